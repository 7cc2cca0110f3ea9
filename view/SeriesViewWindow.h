// The part of the platform a series view needs from its window: sizes, the back buffer and its canvas,
// repainting, the vertical scroll bar, focus, capture, cursor, timers, message boxes, the modal dialogs
// and pop-up menus it opens, and its frame (titles, the other panes, activation). CSeriesViewWidget
// implements it with Qt; tests implement it with a fake.
#pragma once

#include "res/UiResources.h"
#include "view/Geometry.h"

#include <string>
#include <vector>

class CCanvas;
class CPredefinedWindowsCollection;
class CSeriesView;

// Message box types and results (the classic values).
enum EMessageBox { MB_OK = 0x0, MB_ICONERROR = 0x10, MB_ICONINFORMATION = 0x40, IDOK = 1, IDCANCEL = 2 };

class CSeriesViewWindow {
public:
    virtual ~CSeriesViewWindow() = default;

    virtual CSize GetClientSize() const = 0;
    // Replaces the back buffer by one of the given size; its content is undefined until painted.
    virtual void CreateBackBuffer(int nWidth, int nHeight) = 0;
    // A canvas drawing into the back buffer, or null before the first CreateBackBuffer.
    virtual CCanvas* GetBackBufferCanvas() = 0;
    // Invalidates the rectangle (the whole client area when null) and repaints it at once.
    virtual void RedrawWindow(const CRect* pRect) = 0;
    // Drawing shown on the window above the back buffer and never in it (the spy glass, the window-zoom
    // rubber band): a canvas on a transparent layer of the client size, or null before the first
    // CreateBackBuffer. What is drawn there shows at the next repaint of its rectangle; ClearWindowLayer
    // makes a rectangle of the layer (all of it when null) transparent again.
    virtual CCanvas* GetWindowLayerCanvas() = 0;
    virtual void ClearWindowLayer(const CRect* pRect) = 0;

    // The vertical scroll bar: range nMin..nMax, page size and position; hidden and disabled when
    // bVisible is false.
    virtual void SetScrollBar(int nMin, int nMax, int nPage, int nPos, bool bVisible) = 0;

    virtual void SetFocus() = 0;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual bool HasCapture() const = 0;
    // A cursor resource id, or 0 for the arrow.
    virtual void SetCursor(int nCursorID) = 0;
    virtual void SetTimer(int nTimerID, int nElapseMs) = 0;
    virtual void KillTimer(int nTimerID) = 0;

    virtual int MessageBox(const std::string& strText, const std::string& strCaption, int nType) = 0;
    // The "Grid Configurator" dialog; true on OK with the chosen rows and columns.
    virtual bool DoGridConfigDialog(int& nRows, int& nColumns) = 0;
    // The "Cine Frame Rate Setup" dialog on a rate in frames per second; true on OK.
    virtual bool DoFrameRateDialog(double& dRate) = 0;
    // The application's window presets, or null when there are none to offer.
    virtual const CPredefinedWindowsCollection* GetPredefinedWindows() = 0;
    // Shows the first pop-up of a menu resource at a client point; returns the chosen command or 0.
    virtual int TrackPopupMenu(int nMenuID, const CPoint& point) = 0;
    // Shows a pop-up of the given items (a menu resource's pop-up as the view edited it) at a client
    // point; returns the chosen command or 0. The view runs the command itself.
    virtual int TrackPopupMenu(const std::vector<CMenuItemDef>& items, const CPoint& point) = 0;
    // Asks for the text of a new annotation; false when the user cancels.
    virtual bool DoAnnotationTextDialog(std::string& strText) = 0;

    // The frame: its window text (then the main frame's title is refreshed), the views of all its panes
    // (this one included), and making this view the frame's active view.
    virtual void SetFrameTitle(const std::string& strTitle) = 0;
    virtual void UpdateFrameTitles() = 0;
    virtual std::vector<CSeriesView*> GetFramePanes() = 0;
    virtual void ActivateView() = 0;
};
