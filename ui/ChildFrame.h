// A series window: one series view, or two side by side with equal widths in a split view. Holds the
// synchronised-scrolling switch of its two views, the frame's active view, and removes its views'
// view data from the catalogue when it closes.
#pragma once

#include "res/CmdTarget.h"
#include "ui/SeriesViewHost.h"

#include <QMdiSubWindow>

#include <vector>

class QSplitter;
class CMainFrame;
class CSeriesView;
class CSeriesViewWidget;
struct CPatientEntry;

class CChildFrame : public QMdiSubWindow, public CCmdTarget, public CSeriesViewHost {
    Q_OBJECT
public:
    // bSplitView: two panes (the main frame's split-view flag at creation).
    CChildFrame(CMainFrame* pMainFrame, bool bSplitView);
    ~CChildFrame() override;

    bool OnCmdMsg(int nID, CCmdUI* pUI) override;

    int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
    CSeriesViewWidget* GetPane(int nColumn) const;
    CSeriesViewWidget* GetActivePane() const { return m_pActivePane; }
    bool IsSyncScroll() const { return m_bSyncScroll; }

    // CSeriesViewHost
    void SetTitle(const QString& strTitle) override;
    void UpdateTitles() override;
    std::vector<CSeriesView*> GetPaneViews() const override;
    void SetActiveView(CSeriesViewWidget* pPane) override;
    void FocusActivePane() override;
    int TrackPopupMenu(int nMenuID, const QPoint& globalPoint) override;
    bool DoGridConfigDialog(QWidget* pParent, int& nRows, int& nColumns) override;
    bool DoFrameRateDialog(QWidget* pParent, double& dRate) override;
    const CPredefinedWindowsCollection* PredefinedWindows() const override;

    // Tooltip and status prompt of "Switch to Single View", which name the state the command leads to.
    QString SingleViewText(bool bTooltip) const;

    void OnSyncScroll(int nID);
    void OnUpdateSyncScroll(CCmdUI* pCmdUI);
    void OnFileClose(int nID);
    // Export Image, Export Cine and Copy, on the active pane.
    void OnExportImage(int nID);
    void OnUpdateExportImage(CCmdUI* pCmdUI);
    void OnNextPane(int nID);
    void OnMpr(int nID);
    // Compare: a heading over each pane with its series' study date and description.
    void ShowStudyHeadings();
    // Links the two panes' scrolling by slice position when their series share a frame of reference
    // (false, and nothing linked, when they do not: the user aligns a pair and links them).
    bool LinkByPosition();
    void OnUpdateMpr(CCmdUI* pCmdUI);
    // Link Window/Level, Link Zoom and Link Pan: options of a window of two panes.
    void OnLinkDisplay(int nID);
    void OnUpdateLinkDisplay(CCmdUI* pCmdUI);

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void RemoveViewData();

    CMainFrame* m_pMainFrame;
    QSplitter* m_pSplitter;
    std::vector<CSeriesViewWidget*> m_panes;
    CSeriesViewWidget* m_pActivePane = nullptr;
    bool m_bStaticSplit = false;
    bool m_bSyncScroll = false;
    int m_nDisplayLink = 0; // CSeriesView::ELinkDisplay bits
};
