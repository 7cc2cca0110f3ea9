// A series view: one series shown as a grid of image cells, scrolled by scroll bar, wheel and keys.
// Holds the grid geometry, the scroll state, the active cell and current view data, the navigation
// commands, and the per-view state that the tools, cine and graphic objects work on. Talks to its
// window only through CSeriesViewWindow, so it runs without a display.
//
// Owns its cell rectangles and drawing objects; the window owns the back buffer. Does not own its series,
// its sync partner or the view data used for reference lines.
#pragma once

#include "res/CmdTarget.h"
#include "view/Canvas.h"
#include "view/Clock.h"
#include "view/Geometry.h"
#include "view/PlaneMarks.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CSeriesEntry;
struct CPresentationEntry;
struct CImageEntry;
class CSeriesViewWindow;
class CViewData;
class CGraphicObject;
struct CViewPreferences;

// Scroll-bar codes and keys (the classic values).
enum EScrollCode {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};
enum EVirtualKey {
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
};
enum ECineState { CINE_PLAYING = 0, CINE_PAUSED = 1, CINE_STOPPED = 2 };

class CSeriesView : public CCmdTarget {
public:
    explicit CSeriesView(CSeriesViewWindow* pWindow);
    ~CSeriesView() override;
    CSeriesView(const CSeriesView&) = delete;
    CSeriesView& operator=(const CSeriesView&) = delete;

    // Events from the window.
    void OnSize(int nWidth, int nHeight);
    void OnPaint(const CRect& paintRect);
    void OnVScroll(int nCode, int nPos);
    void OnMouseWheel(int nDelta);
    void OnKeyDown(int nKey);
    void OnLButtonDown(const CPoint& point);
    void OnLButtonUp(const CPoint& point);
    void OnMouseMove(const CPoint& point);
    void OnSetCursor(const CPoint& point);
    void OnRButtonDown(const CPoint& point);
    void OnRButtonUp(const CPoint& point);
    void OnTimer(int nTimerID);
    // The frame's active view changed: this view is (bActivate) or is no longer its active view.
    void OnActivateView(bool bActivate) { m_bActiveView = bActivate ? 1 : 0; }

    bool OnCmdMsg(int nID, CCmdUI* pUI) override;

    // Operations other parts of the program call.
    // Shares the user's kept choices (null: the built-in defaults). The view takes its mouse tool and
    // switches from them at once, its grid at each LoadSeries and its cine rate at each image without a
    // rate of its own, and writes back what the user changes.
    void UsePreferences(CViewPreferences* pPreferences);
    void LoadSeries(CSeriesEntry* pSeries, int nPaneIndex);
    void SetActiveCell(int nIndex);
    void RedrawCurrentCell(CViewData* pViewData);
    void RedrawAll();
    // The planes of open MPR windows, drawn over the images of their frame of reference; all cells are
    // drawn again when they change.
    void SetPlaneMarks(const std::vector<CPlaneMark>& marks);

    // Linked display of two panes (Compare): what of the active image's display the other pane of the
    // frame follows (ELinkDisplay bits, 0 for nothing). Zoom follows as the same millimetres per screen
    // pixel where both images have a spacing, pan as the same place relative to the image's size.
    enum ELinkDisplay { LinkWindowLevel = 1, LinkZoom = 2, LinkPan = 4 };
    void SetDisplayLink(int nFlags);
    int GetDisplayLink() const { return m_nDisplayLink; }
    // What a view follows: the linked parts of another view's image display, applied to each of this
    // view's images as it is drawn.
    struct CFollowedDisplay {
        int nFlags = 0;
        double dCentre = 0.0, dWidth = 0.0;
        int bFit = 0;
        double dZoom = 1.0;              // the source's zoom
        double dSpacing = 0.0;           // the source's column spacing (0: none), so zoom × spacing ratio
        double dRelX = 0.5, dRelY = 0.5; // the source's centre over its image's size
    };
    void FollowDisplay(const CFollowedDisplay& followed);
    const CFollowedDisplay& GetFollowedDisplay() const { return m_followed; }
    const std::vector<CPlaneMark>& GetPlaneMarks() const { return m_planeMarks; }
    void DrawCellIntoBuffer(CViewData* pViewData, const CRect& cell);
    // The active cell's corner marks, when cell is the active cell of a grid of several.
    void DrawActiveMarksIfActive(CCanvas& canvas, const CRect& cell);
    // Cell nCell drawn again from its image, as it shows when not active.
    void RedrawCellContent(int nCell);
    // The view data shown in the cell under the point (null in a gap or an empty cell) and the cell.
    std::shared_ptr<CViewData> CellAtPoint(const CPoint& point, CRect* pCell = nullptr);
    std::shared_ptr<CViewData> ViewDataOfActiveCell();
    void SetCurrentReference(CViewData* pViewData);
    void SynchronizeTo(double dSliceLocation);
    // Focus, and the frame's active view on a click; repaints both views when it changes.
    void ActivateThisView();

    // Accessors used by the frame and the tests.
    CSeriesEntry* GetSeries() const { return m_pSeries; }
    int GetLayoutCommand() const { return m_nLayoutCommand; }
    int GetRows() const { return m_nRows; }
    int GetColumns() const { return m_nColumns; }
    int GetCellCount() const { return m_nCellCount; }
    int GetActiveCell() const { return m_nActiveCell; }
    const std::vector<CRect>& GetCellRects() const { return m_cellRects; }
    int GetScrollPos() const { return m_nScrollPos; }
    int GetScrollMax() const { return m_nScrollMax; }
    int GetScrollPage() const { return m_nScrollPage; }
    bool IsScrollBarVisible() const { return m_bScrollBarVisible; }
    const std::shared_ptr<CViewData>& GetCurrentViewData() const { return m_pCurrentViewData; }
    int IsActiveView() const { return m_bActiveView; }
    int IsReferencePlaneOn() const { return m_bReferencePlaneOn; }
    // The browse command turns all three reference-line switches on for a split view.
    void SetReferenceSwitches(int bOn);
    CSeriesView* GetSyncPartner() const { return m_pSyncPartner; }
    void SetSyncPartner(CSeriesView* pPartner, double dOffset)
    {
        m_pSyncPartner = pPartner;
        m_dSyncOffset = dOffset;
    }
    double GetSyncOffset() const { return m_dSyncOffset; }
    CViewData* GetReferenceCurrent() const { return m_pReferenceCurrent; }
    int GetCineState() const { return m_nCineState; }
    // Tool state, for the frame and the tests.
    int GetZoomTool() const { return m_nZoomTool; }
    int GetMeasureTool() const { return m_nMeasureTool; }
    int IsPanMode() const { return m_bPanMode; }
    int IsAdjustMode() const { return m_bAdjustMode; }
    int IsApplyToAll() const { return m_bApplyToAll; }
    int IsOverlayVisible() const { return m_bOverlayVisible; }
    int AreOverlayPlanesShown() const { return m_bOverlayPlanes; }
    int AreOverlayPlanesInverted() const { return m_bOverlayPlanesInverted; }
    const CRect& GetZoomRect() const { return m_zoomRect; }
    const CRect& GetSpyRect() const { return m_spyRect; }
    int AreObjectsVisible() const { return m_bObjectsVisible; }
    CGraphicObject* GetContextObject() const { return m_pContextObject; }
    double GetCineRate() const { return m_dCineRate; }
    // The time cine playback measures its rate by; the steady clock unless a test sets another.
    void SetClock(const CClock* pClock) { m_pClock = pClock != nullptr ? pClock : &CClock::System(); }
    // The cine timer's interval for a rate in frames per second, in milliseconds.
    static int CineInterval(double dRate);

    // Rows and columns of a grid command (32826 to 32836); false for other ids.
    static bool GridOfCommand(int nID, int& nRows, int& nColumns);
    // The grid command of rows x columns: a preset's, else the configurable grid's.
    static int CommandOfGrid(int nRows, int nColumns);
    // The cell rectangles of a W x H client area split into rows x columns.
    static std::vector<CRect> LayoutCells(int nWidth, int nHeight, int nRows, int nColumns);

private:
    // The mouse tool and switches written to the shared preferences, after the user changed them.
    void KeepTools();
    // Every image of the view rendered again (a switch that changes the rendering flipped), and repainted.
    void RenderAllAgain();
    // A presentation state just applied shows its overlay planes and graphics even where the kept
    // switches had hidden them; the kept switches stay as the user left them.
    void ShowPresentationLayers();
    // Grid and scrolling.
    void Layout();
    // The cell rectangles and count of the current grid, without the back buffer or a repaint.
    void LayoutCellRects();
    void ConfigureScrollBar(int nCellsPerPage, int nPos);
    void SetScrollPos(int nPos);
    void MoveActiveFrame(int nOld, int nNew);
    void PaintCells(CCanvas& canvas);
    void SyncPartnerToPosition();
    void ReleaseSeries();
    std::shared_ptr<CViewData> ViewDataOfImage(int nIndex);
    int ImageCount() const;
    void PauseCine();
    void StopCine();

    // Background decoding (SeriesViewDecode.cpp): whether a shown image has yet to arrive, the mark
    // drawn meanwhile, the images wanted next, and the cell painted when its image arrives.
    bool IsWaitingForImage(const CImageEntry& entry) const;
    void DrawPlaceholder(const CRect& cell);
    void PrefetchAround();
    void OnImageDecoded(CImageEntry& entry);
    void ListenForDecodedImages(bool bListen);
    // The current image's frame count for the overlay, and the reference lines it casts on the panes.
    void SetUpCurrentImage();

    // Command routing by concern: image tools and windows (SeriesViewTools.cpp), cine
    // (SeriesViewCine.cpp), drawing tools and graphic objects (SeriesViewObjects.cpp).
    bool OnToolsCmdMsg(int nID, CCmdUI* pUI);
    bool OnWindowsCmdMsg(int nID, CCmdUI* pUI);
    bool OnCineCmdMsg(int nID, CCmdUI* pUI);
    bool OnObjectsCmdMsg(int nID, CCmdUI* pUI);

    // Cine playback (SeriesViewCine.cpp).
    void CineSetUp();
    void EnsureCineSetUp();
    void EndCine();
    void StartCineTimer();
    void AdvanceCine(long long nSteps);
    void StepCine(int nDirection);
    void OnCineFrameBack(int nID);
    void OnCinePlay(int nID);
    void OnCineStop(int nID);
    void OnCineFrameForward(int nID);
    void OnCineSpeed(int nID);
    void OnUpdateCineStep(CCmdUI* pCmdUI);
    void OnUpdateCinePlay(CCmdUI* pCmdUI);
    void OnUpdateCineStop(CCmdUI* pCmdUI);
    void OnUpdateCineSpeed(CCmdUI* pCmdUI);

    // The drawing tools' part of the mouse handlers (SeriesViewObjects.cpp): press, drag and release
    // while a drawing tool is on, and the cursor over objects (a cursor id, or -1 when the drawing
    // tools have no say at that point).
    void ToolPress(const CPoint& point);
    void ToolDrag(const CPoint& point);
    void ToolRelease(const CPoint& point);
    int ToolCursor(const CPoint& point);

    // The image tools and commands (SeriesViewTools.cpp).
    void OnZoomTool(int nID);
    void OnUpdateZoomTool(CCmdUI* pCmdUI);
    void OnMovePan(int nID);
    void OnUpdateMovePan(CCmdUI* pCmdUI);
    void OnAdjust(int nID);
    void OnUpdateAdjust(CCmdUI* pCmdUI);
    void OnToolsOff(int nID);
    void OnApplyToAll(int nID);
    void OnUpdateApplyToAll(CCmdUI* pCmdUI);
    void OnOverlay(int nID);
    void OnUpdateOverlay(CCmdUI* pCmdUI);
    void OnOverlayPlanes(int nID);
    void OnUpdateOverlayPlanes(CCmdUI* pCmdUI);
    void OnInvert(int nID);
    void OnPixelToPixel(int nID);
    void OnFit(int nID);
    void OnRotate(int nID);
    void OnFlip(int nID);
    void OnPalette(int nID);
    void OnUpdatePalette(CCmdUI* pCmdUI);
    void OnUpdateNeedsViewData(CCmdUI* pCmdUI);
    void OnUpdateNeverChecked(CCmdUI* pCmdUI);
    // The window commands (SeriesViewWindows.cpp): reset, stored and predefined windows.
    // Presentation states (SeriesViewPresentation.cpp).
    bool OnPresentationCmdMsg(int nID, CCmdUI* pUI);
    void OnPresentationState(int nID);
    void OnUpdatePresentationStates(CCmdUI* pCmdUI);
    void OnPresentationReset(int nID);
    void OnUpdatePresentationReset(CCmdUI* pCmdUI);

public:
    // The presentation states of the series that reference the current image, in the sub-menu's order.
    std::vector<std::shared_ptr<CPresentationEntry>> CurrentPresentationStates() const;
    // Applies a state to the current image (or, with Apply to All, to every image of the series it
    // references); false with the reason, which the user is told, when it cannot be applied.
    bool ApplyPresentationState(const std::shared_ptr<CPresentationEntry>& entry, std::string& error);
    // Makes the image at index (in the series) the current one, scrolling to it.
    void ShowImage(int nIndex);

private:
    void OnResetWindow(int nID);
    void OnStoredWindow(int nID);
    void OnUpdateStoredWindows(CCmdUI* pCmdUI);
    void OnPredefinedWindow(int nID);
    void OnUpdatePredefinedWindows(CCmdUI* pCmdUI);
    // A window given to the current image, or to every monochrome image with apply to all.
    void ApplyWindow(double dCentre, double dWidth);
    // Runs fn on the view data of every image of the series that loads, in list order.
    void ForEachImage(const std::function<void(CViewData&)>& fn);
    // Turns or flips the current image, or every image with apply to all, and repaints.
    void ChangeOrientation(int nChange);

    // The mouse tools (SeriesViewMouse.cpp).
    void SpyGlass(const CPoint& point);
    void EraseSpyGlass();
    // Draws the window-zoom rubber band at rect on the window layer, erasing the previous one.
    void DrawRubberBand(const CRect& rect);
    // At the end of a zoom or pan drag with apply to all: the current image's fit, centre and, for zooms,
    // zoom given to every other image.
    void CopyZoomToAll(bool bZoom);
    // Drawing tools and objects (SeriesViewObjects.cpp).
    void OnMeasureTool(int nID);
    void OnUpdateMeasureTool(CCmdUI* pCmdUI);
    void OnObjectsVisible(int nID);
    void OnUpdateObjectsVisible(CCmdUI* pCmdUI);
    void OnResetLabel(int nID);
    void OnDeleteObject(int nID);
    void OnDeleteAllObjects(int nID);
    // Selects the first object under image point p, or none; true when nothing was hit.
    bool HitTestObjects(CViewData& viewData, const CPoint& p);
    CGraphicObject* CreateObject(CViewData& viewData, int nKind, const CPoint& p);
    // Removes and destroys an object the user drew, clearing every pointer to it.
    void DestroyObject(CViewData& viewData, CGraphicObject* pObject);
    bool GetActiveCellRect(CRect& cell) const;
    // Repaints the cell that shows the view data, when one does.
    void RedrawCellOf(CViewData* pViewData);
    // The context object when it still lies in its view data's objects and was drawn by the user.
    CGraphicObject* EditableContextObject() const;

    // Commands.
    void OnGrid(int nID);
    void OnUpdateGrid(CCmdUI* pCmdUI);
    void OnSingleView(int nID);
    void OnUpdateSingleView(CCmdUI* pCmdUI);
    void OnPreviousSeries(int nID);
    void OnUpdatePreviousSeries(CCmdUI* pCmdUI);
    void OnNextSeries(int nID);
    void OnUpdateNextSeries(CCmdUI* pCmdUI);
    void OnDropDownButton(int nID);
    int SeriesIndexInStudy() const;
    // The nearest image series before (nStep -1) or after (+1) this one in its study, or -1.
    int NeighbourSeries(int nStep) const;

    CSeriesViewWindow* m_pWindow;
    CViewPreferences* m_pPreferences = nullptr;

    double m_dSyncOffset = 0.0;
    CSeriesView* m_pSyncPartner = nullptr;
    int m_bActiveView = 1;
    int m_nLayoutCommand;
    int m_nColumns = 2;
    int m_nRows = 2;
    int m_nCellCount = 0;
    int m_nActiveCell = 0;
    std::vector<CRect> m_cellRects;
    CBrush m_inactiveFrameBrush;
    CBrush m_activeFrameBrush;
    int m_bRedrawAll = 1;
    std::vector<CPlaneMark> m_planeMarks;
    // Linked display: the flags, what this view follows, and the display of the current image as last
    // pushed or followed, so that only the user's own changes are pushed to the other pane.
    int m_nDisplayLink = 0;
    CFollowedDisplay m_followed;
    CFollowedDisplay m_lastLinked;
    bool m_bLastLinked = false;
    CFollowedDisplay DisplayOf(const CViewData& viewData) const;
    void ApplyFollowed(CViewData& viewData) const;
    void PushLinkedDisplay(CViewData& viewData);
    int m_nSavedLayoutCommand;
    int m_nSavedColumns = 2;
    int m_nSavedRows = 2;
    std::shared_ptr<CViewData> m_pCurrentViewData;
    std::shared_ptr<CViewData> m_pCineSavedViewData;
    int m_nCineState = CINE_STOPPED;
    double m_dCineRate = 25.0;
    int m_bCineSetUpLoaded = 0; // the set-up saw the current image loaded
    CFont m_referenceFont;
    CViewData* m_pReferenceFirst = nullptr;
    CViewData* m_pReferenceLast = nullptr;
    CViewData* m_pReferenceCurrent = nullptr;
    int m_bShowFirstLastLines = 0;
    int m_bShowCurrentLine = 0;
    int m_bReferencePlaneOn = 0;
    CBrush m_backgroundBrush;
    double m_dSpyFactor = 5.0;
    double m_dSpyMagnification = 1.0;
    CSeriesEntry* m_pSeries = nullptr;
    int m_bApplyToAll = 0;
    int m_bPanMode = 0;
    int m_bAdjustMode = 0;
    int m_bOverlayVisible = 1;
    int m_bOverlayPlanes = 1;
    int m_bOverlayPlanesInverted = 0;
    int m_bObjectsVisible = 1;
    int m_nZoomTool = -1;
    int m_nMeasureTool = -1;
    int m_bButtonDown = 0;
    CPoint m_lastMousePoint;
    CRect m_zoomRect;
    CRect m_spyRect;
    CRect m_rubberBand;     // the window-zoom band now on the window layer
    CPoint m_lastMouseMove; // where the mouse last was, for a cursor set without a mouse message
    int m_nCineTimerID = 0;
    CGraphicObject* m_pContextObject = nullptr;
    // The image the last drawing-tool press landed on: only a drag begun on an image moves its objects.
    CViewData* m_pToolPressViewData = nullptr;
    // The image the context menu was opened on; its commands act there.
    std::weak_ptr<CViewData> m_pContextViewData;

    // Cine keeps its rate by showing, at each tick, the frame due by the time played since the timer
    // was set, so late or early ticks never make it drift.
    const CClock* m_pClock = &CClock::System();
    CClock::time_point m_cineStart;
    long long m_nCineFramesPlayed = 0;

    // The vertical scroll bar's state; the window shows a copy.
    int m_nScrollMin = 0;
    int m_nScrollMax = 0;
    int m_nScrollPage = 0;
    int m_nScrollPos = 0;
    bool m_bScrollBarVisible = false;

    int m_nPrefetchPos = 0; // the scroll position of the last prefetch, for the direction of travel
};
