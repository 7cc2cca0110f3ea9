// The series view's image tools and commands: the tool modes (zoom tools, pan, adjust), "Apply to All",
// the overlay switch, inversion, Pixel to Pixel and Fit, rotation and flips, and the palettes. The window
// commands live in SeriesViewWindows.cpp, the mouse handling of the tools in SeriesViewMouse.cpp.
#include "view/SeriesView.h"

#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "res/Resource.h"
#include "view/Palette.h"
#include "view/SeriesViewWindow.h"
#include "view/ViewData.h"

#include <algorithm>

namespace {

using Entry = CCmdEntry<CSeriesView>;

} // namespace

bool CSeriesView::OnToolsCmdMsg(int nID, CCmdUI* pUI)
{
    static const Entry table[] = {
        {ID_INVERT, ID_INVERT, &CSeriesView::OnInvert, &CSeriesView::OnUpdateNeverChecked},
        {ID_APPLY_TO_ALL, ID_APPLY_TO_ALL, &CSeriesView::OnApplyToAll, &CSeriesView::OnUpdateApplyToAll},
        {ID_FREE_ZOOM, ID_WINDOW_ZOOM, &CSeriesView::OnZoomTool, &CSeriesView::OnUpdateZoomTool},
        {ID_SPY_GLASS, ID_SPY_GLASS, &CSeriesView::OnZoomTool, &CSeriesView::OnUpdateZoomTool},
        {ID_PIXEL_TO_PIXEL, ID_PIXEL_TO_PIXEL, &CSeriesView::OnPixelToPixel,
         &CSeriesView::OnUpdateNeverChecked},
        {ID_FIT, ID_FIT, &CSeriesView::OnFit, &CSeriesView::OnUpdateNeverChecked},
        {ID_MOVE_PAN, ID_MOVE_PAN, &CSeriesView::OnMovePan, &CSeriesView::OnUpdateMovePan},
        {ID_OVERLAY, ID_OVERLAY, &CSeriesView::OnOverlay, &CSeriesView::OnUpdateOverlay},
        {ID_OVERLAY_PLANES, ID_OVERLAY_PLANES_INVERTED, &CSeriesView::OnOverlayPlanes,
         &CSeriesView::OnUpdateOverlayPlanes},
        {ID_ADJUST, ID_ADJUST, &CSeriesView::OnAdjust, &CSeriesView::OnUpdateAdjust},
        {ID_ROTATE_LEFT, ID_ROTATE_RIGHT, &CSeriesView::OnRotate, &CSeriesView::OnUpdateNeedsViewData},
        {ID_FLIP_HORIZONTAL, ID_FLIP_HORIZONTAL, &CSeriesView::OnFlip, &CSeriesView::OnUpdateNeedsViewData},
        {ID_FLIP_VERTICAL, ID_FLIP_VERTICAL, &CSeriesView::OnFlip, &CSeriesView::OnUpdateNeedsViewData},
        {ID_PALETTE_BRAIN, ID_PALETTE_TISSUE, &CSeriesView::OnPalette, &CSeriesView::OnUpdatePalette},
        {ID_TOOLS_OFF, ID_TOOLS_OFF, &CSeriesView::OnToolsOff, nullptr},
    };
    // Commands no entry here handles fall through to the window commands.
    return DispatchCmdMsg(*this, table, nID, pUI) || OnWindowsCmdMsg(nID, pUI);
}

// Runs fn on every image of the series, loading each one first. This is how Apply to All reaches
// images that are not on screen.
void CSeriesView::ForEachImage(const std::function<void(CViewData&)>& fn)
{
    for (int i = 0; i < ImageCount(); ++i) {
        std::shared_ptr<CViewData> pViewData = ViewDataOfImage(i);
        // An image that cannot be loaded is left as it is; the others still follow.
        if (pViewData && pViewData->LoadIfNeeded())
            fn(*pViewData);
    }
}

void CSeriesView::OnUpdateNeedsViewData(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pCurrentViewData != nullptr);
}

void CSeriesView::OnUpdateNeverChecked(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(0);
}

void CSeriesView::OnZoomTool(int nID)
{
    if (!m_pCurrentViewData)
        return;
    // The four tool modes exclude one another. A zoom tool always drops the drawing tool, and
    // drops pan and adjust once it is on. Choosing the active zoom tool again turns it off.
    m_nMeasureTool = -1;
    m_nZoomTool = m_nZoomTool == nID ? -1 : nID;
    if (m_nZoomTool != -1)
        m_bPanMode = m_bAdjustMode = 0;
    KeepTools();
}

void CSeriesView::OnUpdateZoomTool(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(pCmdUI->m_nID == m_nZoomTool ? 1 : 0);
}

void CSeriesView::OnMovePan(int /*nID*/)
{
    // Turning pan on drops adjust, zoom and the drawing tool; turning it off leaves them off.
    m_bPanMode = m_bPanMode ? 0 : 1;
    if (m_bPanMode) {
        m_bAdjustMode = 0;
        m_nZoomTool = m_nMeasureTool = -1;
    }
    KeepTools();
}

void CSeriesView::OnUpdateMovePan(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bPanMode);
}

void CSeriesView::OnAdjust(int /*nID*/)
{
    // Turning adjust on drops zoom, the drawing tool and pan; turning it off leaves them off.
    m_bAdjustMode = m_bAdjustMode ? 0 : 1;
    if (m_bAdjustMode) {
        m_nZoomTool = m_nMeasureTool = -1;
        m_bPanMode = 0;
    }
    KeepTools();
}

void CSeriesView::OnUpdateAdjust(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bAdjustMode);
}

void CSeriesView::OnToolsOff(int /*nID*/)
{
    // A drag under way finishes as it began; Esc acts between drags.
    if (m_pWindow->HasCapture())
        return;
    m_nZoomTool = -1;
    m_bPanMode = m_bAdjustMode = 0;
    // The drawing tool goes off through its own command, which knows what an object being placed needs.
    if (m_nMeasureTool != -1)
        OnCmdMsg(m_nMeasureTool, nullptr);
    // Set again here, because OnMeasureTool returns without a current image and would then leave
    // the tool on.
    m_nMeasureTool = -1;
    KeepTools();
    // The cursor is refreshed at the last mouse position so it no longer shows a dropped tool.
    OnSetCursor(m_lastMouseMove);
}

void CSeriesView::OnApplyToAll(int /*nID*/)
{
    // Only a flag: later commands read it to act on every image.
    m_bApplyToAll = m_bApplyToAll ? 0 : 1;
}

void CSeriesView::OnUpdateApplyToAll(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bApplyToAll);
}

void CSeriesView::OnOverlay(int /*nID*/)
{
    m_bOverlayVisible = m_bOverlayVisible ? 0 : 1;
    KeepTools();
    RedrawAll();
}

void CSeriesView::OnUpdateOverlay(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bOverlayVisible);
    pCmdUI->Enable(m_pCurrentViewData != nullptr);
}

void CSeriesView::OnOverlayPlanes(int nID)
{
    // ID_OVERLAY_PLANES toggles the planes; the other ID in the range toggles their inverted
    // display.
    int& flag = nID == ID_OVERLAY_PLANES ? m_bOverlayPlanes : m_bOverlayPlanesInverted;
    flag = flag ? 0 : 1;
    KeepTools();
    RenderAllAgain();
}

void CSeriesView::RenderAllAgain()
{
    // Every rendering this view holds was made under the old setting.
    if (m_pSeries) {
        // Each image keeps one view data per view, keyed by the view. Only this view's entries are
        // marked; other views keep their renderings.
        for (const auto& image : m_pSeries->m_images) {
            auto it = image->m_viewData.find(this);
            if (it != image->m_viewData.end() && it->second)
                it->second->SetDirty();
        }
    }
    if (m_pCurrentViewData)
        m_pCurrentViewData->SetDirty();
    RedrawAll();
}

void CSeriesView::OnUpdateOverlayPlanes(CCmdUI* pCmdUI)
{
    const bool planes = pCmdUI->m_nID == ID_OVERLAY_PLANES;
    pCmdUI->SetCheck(planes ? m_bOverlayPlanes : m_bOverlayPlanesInverted);
    // The inverted display can be changed only while the planes themselves are shown.
    pCmdUI->Enable(m_pCurrentViewData != nullptr && (planes || m_bOverlayPlanes));
}

void CSeriesView::OnInvert(int /*nID*/)
{
    if (m_bApplyToAll) {
        // Each image switches on its own, so images that differed before still differ.
        ForEachImage([](CViewData& viewData) { viewData.ToggleInvert(); });
        RedrawAll();
    } else if (m_pCurrentViewData && m_pCurrentViewData->LoadIfNeeded()) {
        m_pCurrentViewData->ToggleInvert();
        RedrawCurrentCell(m_pCurrentViewData.get());
    }
}

void CSeriesView::OnPixelToPixel(int /*nID*/)
{
    if (!m_pCurrentViewData)
        return;
    // A current image is needed even under Apply to All, and all cells are repainted in both
    // cases.
    if (m_bApplyToAll)
        ForEachImage([](CViewData& viewData) { viewData.ResetZoom(); });
    else
        m_pCurrentViewData->ResetZoom();
    RedrawAll();
}

void CSeriesView::OnFit(int /*nID*/)
{
    if (!m_pCurrentViewData)
        return;
    if (m_bApplyToAll)
        ForEachImage([](CViewData& viewData) { viewData.SetFit(1); });
    else
        m_pCurrentViewData->SetFit(1);
    RedrawAll();
}

void CSeriesView::ChangeOrientation(int nChange)
{
    const auto change = static_cast<CViewData::EOrientationChange>(nChange);
    std::vector<CSeriesView*> others;
    // Turns one image and notes every other view that has set up its own view data of it, so those
    // views can be repainted.
    auto turn = [&](CViewData& viewData) {
        viewData.ChangeOrientation(change);
        // Other views of the image show the same decoded pixels, turned now as well.
        for (const auto& [pView, pOther] : viewData.GetImageEntry()->m_viewData)
            if (pOther && pOther->GetView() != nullptr && pOther->GetView() != this &&
                pOther->IsInitialised())
                others.push_back(pOther->GetView());
    };
    if (m_bApplyToAll) {
        ForEachImage(turn);
        RedrawAll();
    } else if (m_pCurrentViewData && m_pCurrentViewData->LoadIfNeeded()) {
        turn(*m_pCurrentViewData);
        RedrawCurrentCell(m_pCurrentViewData.get());
    }
    // Sorted and made unique, so each other view repaints once. Example: two turned images both
    // shown in one other view give two entries but one repaint.
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    for (CSeriesView* pOther : others)
        pOther->RedrawAll();
}

void CSeriesView::OnRotate(int nID)
{
    ChangeOrientation(nID == ID_ROTATE_RIGHT ? CViewData::ROTATE_RIGHT : CViewData::ROTATE_LEFT);
}

void CSeriesView::OnFlip(int nID)
{
    ChangeOrientation(nID == ID_FLIP_HORIZONTAL ? CViewData::FLIP_HORIZONTAL : CViewData::FLIP_VERTICAL);
}

void CSeriesView::OnPalette(int nID)
{
    // Palette commands map to palette IDs by a fixed offset; OnUpdatePalette adds the offset back
    // to check the image's palette.
    const int nPaletteId = nID - kPaletteCommandOffset;
    if (m_bApplyToAll) {
        ForEachImage([nPaletteId](CViewData& viewData) { viewData.SetPalette(nPaletteId); });
        RedrawAll();
    } else if (m_pCurrentViewData) {
        m_pCurrentViewData->SetPalette(nPaletteId);
        RedrawCurrentCell(m_pCurrentViewData.get());
    }
}

void CSeriesView::OnUpdatePalette(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_pCurrentViewData &&
                             m_pCurrentViewData->GetPaletteId() + kPaletteCommandOffset == pCmdUI->m_nID
                         ? 1
                         : 0);
}
