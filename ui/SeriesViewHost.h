// What a series view's window asks of the frame it lives in: titles, the frame's panes and its active
// view, pop-up menus and the modal dialogs the view opens. CChildFrame implements it, so the widget
// knows no frame or dialog class and the frame can be replaced by a stand-in in tests.
#pragma once

#include <QPoint>
#include <QString>

#include <vector>

class CPredefinedWindowsCollection;
class CSeriesView;
class CSeriesViewWidget;
class QWidget;

class CSeriesViewHost {
public:
    virtual ~CSeriesViewHost() = default;

    virtual void SetTitle(const QString& strTitle) = 0;
    virtual void UpdateTitles() = 0;
    virtual std::vector<CSeriesView*> GetPaneViews() const = 0;
    virtual void SetActiveView(CSeriesViewWidget* pPane) = 0;
    // Gives the keyboard focus to the frame's active view (after the focus handling now under way).
    virtual void FocusActivePane() = 0;
    // Shows the first pop-up of a menu resource at a global point; the chosen command or 0.
    virtual int TrackPopupMenu(int nMenuID, const QPoint& globalPoint) = 0;
    // The "Grid Configurator" dialog over pParent; true on OK with the chosen rows and columns.
    virtual bool DoGridConfigDialog(QWidget* pParent, int& nRows, int& nColumns) = 0;
    // The "Cine Frame Rate Setup" dialog over pParent on a rate in frames per second; true on OK.
    virtual bool DoFrameRateDialog(QWidget* pParent, double& dRate) = 0;
    // The application's window presets.
    virtual const CPredefinedWindowsCollection* PredefinedWindows() const = 0;
};
