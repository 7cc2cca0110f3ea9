// The series view's mouse handling: press, drag and release of the zoom tools, pan and adjust (the
// drawing tools get their own hooks at the same places), the spy glass and the window-zoom rubber band
// drawn on the window layer, and the cursor of each tool.
#include "view/SeriesView.h"

#include "media/ImageEntry.h"
#include "res/Resource.h"
#include "view/SeriesViewWindow.h"
#include "view/ViewData.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Free zoom: zoom gained per pixel of upward movement.
constexpr double kFreeZoomStep = 0.005;
// Zoom In and Zoom Out: zoom added or taken per click.
constexpr double kZoomClickStep = 0.1;
// Half the side of the spy glass's square, in screen pixels.
constexpr int kSpyHalfSide = 100;

CRect Normalised(const CPoint& a, const CPoint& b)
{
    return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

// The smallest rectangle holding both (an empty one holds nothing).
CRect Union(const CRect& a, const CRect& b)
{
    if (a.IsRectEmpty())
        return b;
    if (b.IsRectEmpty())
        return a;
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

} // namespace

void CSeriesView::OnLButtonDown(const CPoint& point)
{
    m_pContextObject = nullptr;
    ActivateThisView();
    m_bButtonDown = 1;
    bool bSpyGlass = false;
    if (m_nZoomTool != -1) {
        m_pWindow->SetCapture();
        if (m_pCurrentViewData) {
            if (m_nZoomTool == ID_FREE_ZOOM) {
                m_lastMousePoint = point;
            } else if (m_nZoomTool == ID_WINDOW_ZOOM) {
                m_lastMousePoint = point;
                m_zoomRect = CRect(point.x, point.y, point.x, point.y);
            } else if (m_nZoomTool == ID_SPY_GLASS) {
                bSpyGlass = true;
            }
        }
    } else if (m_bPanMode || m_bAdjustMode) {
        m_pWindow->SetCapture();
        m_lastMousePoint = point;
    } else if (m_nMeasureTool != -1) {
        m_pWindow->SetCapture();
        ToolPress(point);
    }
    // The tool acts on the image of the cell pressed in: a press in another cell makes it active first.
    for (int k = 0; k < static_cast<int>(m_cellRects.size()); ++k) {
        if (m_cellRects[static_cast<size_t>(k)].PtInRect(point)) {
            SetActiveCell(k);
            break;
        }
    }
    // The glass opens over the image just made current, at its zoom of the moment.
    if (bSpyGlass && m_pCurrentViewData) {
        m_dSpyMagnification = m_pCurrentViewData->GetZoom() * m_dSpyFactor;
        OnSetCursor(point);
        m_spyRect = CRect();
        SpyGlass(point);
    }
}

void CSeriesView::OnMouseMove(const CPoint& point)
{
    if (!m_pWindow->HasCapture()) {
        m_lastMouseMove = point;
        return;
    }
    CViewData* pViewData = m_pCurrentViewData.get();
    const bool bInCell = m_nActiveCell >= 0 && m_nActiveCell < static_cast<int>(m_cellRects.size());
    const CRect cell = bInCell ? m_cellRects[static_cast<size_t>(m_nActiveCell)] : CRect();
    if (m_nZoomTool != -1) {
        if (pViewData == nullptr || !m_bButtonDown)
            return;
        if (m_nZoomTool == ID_FREE_ZOOM) {
            // The reference point moves only after more than 5 pixels, so small moves add up quickly.
            const int dy = m_lastMousePoint.y - point.y;
            pViewData->SetZoom(pViewData->GetZoom() + dy * kFreeZoomStep);
            pViewData->SetFit(0);
            if (std::abs(dy) > 5)
                m_lastMousePoint = point;
            RedrawCurrentCell(pViewData);
        } else if (m_nZoomTool == ID_WINDOW_ZOOM) {
            CRect r;
            r.IntersectRect(Normalised(m_lastMousePoint, point), pViewData->m_displayedRect);
            DrawRubberBand(r);
            m_zoomRect = r;
        } else if (m_nZoomTool == ID_SPY_GLASS) {
            SpyGlass(point);
        }
    } else if (m_bPanMode) {
        if (pViewData == nullptr)
            return;
        // The image point under the mouse follows the mouse.
        const CPoint a = pViewData->ScreenToImage(m_lastMousePoint.x, m_lastMousePoint.y, cell, true);
        const CPoint b = pViewData->ScreenToImage(point.x, point.y, cell, true);
        pViewData->m_nCenterX += a.x - b.x;
        pViewData->m_nCenterY += a.y - b.y;
        pViewData->SetFit(0);
        RedrawCurrentCell(pViewData);
        m_lastMousePoint = point;
    } else if (m_bAdjustMode) {
        if (pViewData == nullptr)
            return;
        // Up raises the level, left widens the window (or raises brightness and contrast of a colour
        // image), one unit per pixel.
        const int dx = m_lastMousePoint.x - point.x, dy = m_lastMousePoint.y - point.y;
        if (pViewData->IsMonochrome()) {
            double c = 0.0, w = 0.0;
            pViewData->GetWindow(c, w);
            pViewData->SetWindow(c + dy, w + dx);
        } else {
            pViewData->SetBrightness(pViewData->GetBrightness() + dx);
            pViewData->SetContrast(pViewData->GetContrast() + dy);
        }
        RedrawCurrentCell(pViewData);
        m_lastMousePoint = point;
    } else if (m_nMeasureTool != -1) {
        ToolDrag(point);
    }
}

void CSeriesView::OnLButtonUp(const CPoint& point)
{
    if (!m_pWindow->HasCapture())
        return;
    m_bButtonDown = 0;
    CViewData* pViewData = m_pCurrentViewData.get();
    if (m_nZoomTool != -1) {
        if (pViewData != nullptr) {
            const bool bInCell = m_nActiveCell >= 0 && m_nActiveCell < static_cast<int>(m_cellRects.size());
            const CRect cell = bInCell ? m_cellRects[static_cast<size_t>(m_nActiveCell)] : CRect();
            if (m_nZoomTool == ID_ZOOM_IN || m_nZoomTool == ID_ZOOM_OUT) {
                // Like every zoom change, refused when the image would get narrower than 50 pixels.
                pViewData->SetFit(0);
                pViewData->SetZoom(pViewData->GetZoom() +
                                   (m_nZoomTool == ID_ZOOM_IN ? kZoomClickStep : -kZoomClickStep));
            } else if (m_nZoomTool == ID_WINDOW_ZOOM && !m_zoomRect.IsRectEmpty()) {
                DrawRubberBand(CRect());
                const CRect& z = m_zoomRect;
                pViewData->SetFit(0);
                const CPoint centre =
                    pViewData->ScreenToImage((z.left + z.right) / 2, (z.top + z.bottom) / 2, cell, true);
                pViewData->m_nCenterX = centre.x;
                pViewData->m_nCenterY = centre.y;
                // The rectangle's content fills the cell: its screen size against the cell's, at the
                // present zoom.
                const double ratio = std::min(double(cell.right - cell.left) / (z.right - z.left),
                                              double(cell.bottom - cell.top) / (z.bottom - z.top));
                pViewData->SetZoom(pViewData->GetZoom() * ratio);
            } else if (m_nZoomTool == ID_SPY_GLASS) {
                OnSetCursor(point);
            }
            if (m_bApplyToAll)
                CopyZoomToAll(true);
        }
        // The spy glass and the rubber band go with the repaint.
        EraseSpyGlass();
        DrawRubberBand(CRect());
        RedrawAll();
        m_pWindow->ReleaseCapture();
    } else if (m_bPanMode) {
        if (m_bApplyToAll && pViewData != nullptr) {
            CopyZoomToAll(false);
            RedrawAll();
        }
        m_pWindow->ReleaseCapture();
    } else if (m_bAdjustMode) {
        // Brightness and contrast of a colour image are never copied.
        if (m_bApplyToAll && pViewData != nullptr && pViewData->IsMonochrome()) {
            double c = 0.0, w = 0.0;
            pViewData->GetWindow(c, w);
            ForEachImage([&](CViewData& viewData) {
                if (&viewData != pViewData)
                    viewData.SetWindow(c, w);
            });
            RedrawAll();
        }
        m_pWindow->ReleaseCapture();
    } else if (m_nMeasureTool != -1) {
        ToolRelease(point);
    } else {
        // The tool went off during the drag: the capture still goes back.
        m_pWindow->ReleaseCapture();
    }
}

void CSeriesView::CopyZoomToAll(bool bZoom)
{
    const std::shared_ptr<CViewData> pCurrent = m_pCurrentViewData;
    if (!pCurrent)
        return;
    ForEachImage([&](CViewData& viewData) {
        if (&viewData == pCurrent.get())
            return;
        viewData.SetFit(pCurrent->GetFit());
        viewData.m_nCenterX = pCurrent->m_nCenterX;
        viewData.m_nCenterY = pCurrent->m_nCenterY;
        if (bZoom)
            viewData.SetZoom(pCurrent->GetZoom());
    });
}

void CSeriesView::OnSetCursor(const CPoint& point)
{
    m_lastMouseMove = point;
    int nCursor = 0;
    switch (m_nZoomTool) {
    case ID_FREE_ZOOM:
        nCursor = IDC_FREE_ZOOM;
        break;
    case ID_ZOOM_IN:
        nCursor = IDC_ZOOM_IN;
        break;
    case ID_ZOOM_OUT:
        nCursor = IDC_ZOOM_OUT;
        break;
    case ID_WINDOW_ZOOM:
        nCursor = IDC_WINDOW_ZOOM;
        break;
    case ID_SPY_GLASS:
        // No pointer over the glass while it is shown.
        nCursor = m_bButtonDown ? IDC_NONE : IDC_SPY_GLASS;
        break;
    default:
        if (m_nMeasureTool != -1)
            nCursor = std::max(ToolCursor(point), 0);
        else if (m_bPanMode)
            nCursor = IDC_SIZEALL;
        else if (m_bAdjustMode)
            nCursor = IDC_ADJUST;
        break;
    }
    m_pWindow->SetCursor(nCursor);
}

void CSeriesView::SpyGlass(const CPoint& at)
{
    CViewData* pViewData = m_pCurrentViewData.get();
    if (pViewData == nullptr || m_nActiveCell < 0 || m_nActiveCell >= static_cast<int>(m_cellRects.size()))
        return;
    const CRect cell = m_cellRects[static_cast<size_t>(m_nActiveCell)];
    const CRect& d = pViewData->m_displayedRect;
    CPoint p = at;
    CViewData::ClampPointToRect(p, d);
    CRect q(p.x - kSpyHalfSide, p.y - kSpyHalfSide, p.x + kSpyHalfSide, p.y + kSpyHalfSide);
    const CPoint c = pViewData->ScreenToImage(p.x, p.y, cell, true);
    q.IntersectRect(q, d);
    // The glass magnifies the cell's zoom of the moment of the press, on each axis as the cell does; at
    // the least it shows one image pixel.
    const double mx = m_dSpyMagnification * (pViewData->GetZoomX() / pViewData->GetZoom());
    const double my = m_dSpyMagnification * (pViewData->GetZoomY() / pViewData->GetZoom());
    const CRect source(
        CPoint(c.x + static_cast<int>((q.left - p.x) / mx), c.y + static_cast<int>((q.top - p.y) / my)),
        CSize(std::max(static_cast<int>(q.Width() / mx), 1), std::max(static_cast<int>(q.Height() / my), 1)));
    // The back buffer never holds the glass: the layer is cleared where it was and drawn where it goes,
    // and the window repaints both from the buffer and the layer.
    const CRect previous = m_spyRect;
    m_pWindow->ClearWindowLayer(&previous);
    m_spyRect = q;
    CCanvas* pLayer = m_pWindow->GetWindowLayerCanvas();
    const CImageBuffer* pBitmap = pViewData->GetBitmap();
    if (pLayer != nullptr && pBitmap != nullptr && !q.IsRectEmpty() && !source.IsRectEmpty()) {
        pLayer->SetClipRect(q);
        pLayer->DrawImage(*pBitmap, source, q);
        pLayer->ResetClip();
        pLayer->FrameRect(q, m_inactiveFrameBrush);
    }
    const CRect repaint = Union(previous, q);
    if (!repaint.IsRectEmpty())
        m_pWindow->RedrawWindow(&repaint);
}

void CSeriesView::EraseSpyGlass()
{
    if (m_spyRect.IsRectEmpty())
        return;
    const CRect previous = m_spyRect;
    m_spyRect = CRect();
    m_pWindow->ClearWindowLayer(nullptr);
    m_pWindow->RedrawWindow(&previous);
}

void CSeriesView::DrawRubberBand(const CRect& rect)
{
    // The band of the last drag stays in m_zoomRect until the next press; what is on the layer is
    // tracked apart from it.
    CRect previous = m_rubberBand;
    m_rubberBand = rect;
    if (previous == rect)
        return;
    // An empty band leaves the layer empty, so the window stops composing it.
    if (rect.IsRectEmpty())
        m_pWindow->ClearWindowLayer(nullptr);
    else if (!previous.IsRectEmpty())
        m_pWindow->ClearWindowLayer(&previous);
    if (!rect.IsRectEmpty()) {
        if (CCanvas* pLayer = m_pWindow->GetWindowLayerCanvas()) {
            // White with a black line inside, so it shows on dark and bright images alike.
            pLayer->FrameRect(rect, CBrush(RGB(255, 255, 255)));
            CRect inner = rect;
            inner.DeflateRect(1, 1);
            if (!inner.IsRectEmpty())
                pLayer->FrameRect(inner, CBrush(RGB(0, 0, 0)));
        }
    }
    const CRect repaint = Union(previous, rect);
    if (!repaint.IsRectEmpty())
        m_pWindow->RedrawWindow(&repaint);
}
