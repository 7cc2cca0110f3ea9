// The main window: menus (128 without a series window, 129 with one), five tool bars in one row, the
// status bar and the area the series windows live in. Owns one QAction per command id; the actions
// hold no state of their own: an update pass routes every id through the active view, its frame, this
// frame and the application, and copies enabled, checked and text onto the action. A folder or a
// DICOMDIR dropped on the window opens as the media, as Open Media does.
#pragma once

#include "res/CmdTarget.h"
#include "view/PlaneMarks.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QMdiArea;
class QMimeData;
class QMdiSubWindow;
class QToolBar;
class QTimer;
class CChildFrame;
class CSeriesView;
class CTavolinApp;

class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    explicit CMainFrame(CTavolinApp* pApp);
    ~CMainFrame() override;

    bool OnCmdMsg(int nID, CCmdUI* pUI) override;

    // Runs a command along the route; false when no one handles it.
    bool RouteCommand(int nID);
    // Fills pUI along the route; false (and disabled) when no one handles the id.
    bool RouteUpdate(int nID, CCmdUI* pUI);
    void UpdateCommandUI();
    // Merges state changes into one update pass on the next turn of the event loop.
    void RequestUpdate();

    QAction* Action(int nID);
    QToolBar* ToolBar(int nToolBarID) const;
    QMdiArea* MdiArea() const { return m_pMdiArea; }
    CChildFrame* ActiveChild() const;
    CSeriesView* ActiveView() const;
    // The active window when it is not a series window (an MPR window), which takes commands too.
    CCmdTarget* OtherActiveWindow() const;
    // The menu resource on the menu bar: 128 or 129.
    int CurrentMenuID() const { return m_nMenuID; }

    CChildFrame* CreateChildFrame();
    void OnUpdateFrameTitle();
    // Recomposes the title once the platform has finished its own changes (a series window being
    // maximised or restored rewrites the caption itself).
    void RequestTitleUpdate();
    int TrackPopupMenu(int nMenuID, const QPoint& globalPoint);

    // The folder or DICOMDIR file a drag carries (the first local one), or "" when it carries none.
    static QString DroppedMediaPath(const QMimeData* pData);
    // Where the CAP, NUM and SCRL indicators read the lock keys (ELockKey bits, -1 for unknown).
    void SetLockKeySource(std::function<int()> source);
    void UpdateLockIndicators();
    // The series windows, in the order the Window menu lists them.
    QList<QMdiSubWindow*> SeriesWindows() const;

    // The planes a window (an MPR window) shows, drawn in every series window over the images of their
    // frame of reference until the window withdraws them (an empty list) or is destroyed. Merged into
    // one pass over the series windows on the next turn of the event loop.
    void SetPlaneMarks(QObject* pSource, std::vector<CPlaneMark> marks);
    // Every source's marks together.
    std::vector<CPlaneMark> PlaneMarks() const;

    bool m_bSplitView = false;

    void OnToggleToolBar(int nID);
    void OnUpdateToggleToolBar(CCmdUI* pCmdUI);
    void OnViewStatusBar(int nID);
    void OnUpdateViewStatusBar(CCmdUI* pCmdUI);
    void OnBulgarianHelp(int nID);
    void OnUpdateBulgarianHelp(CCmdUI* pCmdUI);
    void OnHelp(int nID);
    void OnAppExit(int nID);
    void OnWindowArrange(int nID);

protected:
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dragMoveEvent(QDragMoveEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;
    bool event(QEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void ApplyPlaneMarks();
    void CreateActions();
    // Minimised series windows lined up along the bottom of the area, left to right; others stay.
    void ArrangeIcons();
    // The numbered list of series windows after the Window menu's own items.
    void FillWindowList(QMenu* pMenu);
    // Sub-menus below pMenu whose items the active view builds when they open ("Stored Values",
    // "Predefined Values") are connected to FillDynamicMenu.
    void ConnectDynamicMenus(QMenu* pMenu);
    void FillDynamicMenu(QMenu* pMenu, int nFirstID);
    void CreateToolBars();
    void CreateStatusBar();
    void SetMenuResource(int nMenuID);
    void OnSubWindowActivated(QMdiSubWindow* pWindow);
    QToolBar* ToolBarOfCommand(int nID) const;

    CTavolinApp* m_pApp;
    QMdiArea* m_pMdiArea;
    std::map<int, QAction*> m_actions;
    std::map<int, QToolBar*> m_toolBars;
    QTimer* m_pUpdateTimer;
    int m_nMenuID = 0;
    std::function<int()> m_lockKeySource;
    std::vector<QAction*> m_windowListActions;
    std::map<QObject*, std::vector<CPlaneMark>> m_planeMarks;
    bool m_bPlaneMarksPending = false;
};
