// The series view's presentation states: the "Presentation States" sub-menu of the states that reference
// the current image, applying one (to the current image, or with Apply to All to every image of the series
// it references), and Reset back to the image's own display.
#include "view/SeriesView.h"

#include "media/ImageEntry.h"
#include "media/PresentationState.h"
#include "media/SeriesEntry.h"
#include "res/Resource.h"
#include "view/SeriesViewWindow.h"
#include "view/ViewData.h"

namespace {

using Entry = CCmdEntry<CSeriesView>;

} // namespace

// Every ID from ID_PRESENTATION_FIRST through ID_PRESENTATION_LAST goes to OnPresentationState,
// where the ID's offset picks the state.
bool CSeriesView::OnPresentationCmdMsg(int nID, CCmdUI* pUI)
{
    static const Entry table[] = {
        {ID_PRESENTATION_RESET, ID_PRESENTATION_RESET, &CSeriesView::OnPresentationReset,
         &CSeriesView::OnUpdatePresentationReset},
        {ID_PRESENTATION_FIRST, ID_PRESENTATION_LAST, &CSeriesView::OnPresentationState,
         &CSeriesView::OnUpdatePresentationStates},
    };
    return DispatchCmdMsg(*this, table, nID, pUI);
}

// Lists, in the series' order, the readable states without an error that reference the current
// image's SOP Instance UID. The menu and OnPresentationState both rebuild this list, so an ID
// offset names the same state in both. The list is empty with no series or no current image.
std::vector<std::shared_ptr<CPresentationEntry>> CSeriesView::CurrentPresentationStates() const
{
    std::vector<std::shared_ptr<CPresentationEntry>> states;
    if (!m_pSeries || !m_pCurrentViewData || !m_pCurrentViewData->GetImageEntry())
        return states;
    const std::string& uid = m_pCurrentViewData->GetImageEntry()->m_strSOPInstanceUID;
    for (const auto& entry : m_pSeries->m_presentations)
        if (entry && entry->pState && entry->strError.empty() && entry->pState->References(uid))
            states.push_back(entry);
    return states;
}

bool CSeriesView::ApplyPresentationState(const std::shared_ptr<CPresentationEntry>& entry, std::string& error)
{
    if (!entry || !entry->pState) {
        // With no message stored for the entry, a generic one is given.
        error = entry && !entry->strError.empty() ? entry->strError : "the presentation state cannot be read";
        return false;
    }
    // Returns true if at least one image took the state. Only the first failure's reason is kept
    // in error. All cells are repainted either way.
    if (m_bApplyToAll && m_pSeries) {
        // Every image of the series the state references; the others keep their display.
        bool applied = false;
        for (int i = 0; i < ImageCount(); ++i) {
            const CImageEntry* image = m_pSeries->m_images[static_cast<size_t>(i)].get();
            if (!image || !entry->pState->References(image->m_strSOPInstanceUID))
                continue;
            std::shared_ptr<CViewData> viewData = ViewDataOfImage(i);
            std::string reason;
            if (viewData && viewData->ApplyPresentation(entry->pState, reason))
                applied = true;
            else if (error.empty())
                error = reason;
        }
        if (applied)
            ShowPresentationLayers();
        RedrawAll();
        return applied;
    }
    if (!m_pCurrentViewData) {
        error = "no image is shown";
        return false;
    }
    if (!m_pCurrentViewData->ApplyPresentation(entry->pState, error))
        return false;
    // After a successful apply, the overlay planes and objects are switched on so the state's
    // layers show.
    ShowPresentationLayers();
    RedrawCurrentCell(m_pCurrentViewData.get());
    return true;
}

void CSeriesView::ShowPresentationLayers()
{
    // Nothing happens without preferences, or when both are already on; otherwise every rendering
    // is made again.
    if (m_pPreferences == nullptr || (m_bOverlayPlanes && m_bObjectsVisible))
        return;
    m_bOverlayPlanes = m_bObjectsVisible = 1;
    RenderAllAgain();
}

void CSeriesView::ShowImage(int nIndex)
{
    if (!m_pSeries || nIndex < 0 || nIndex >= ImageCount())
        return;
    // An image off the shown page is scrolled to first, so that it lies on the page and nIndex -
    // m_nScrollPos is its cell.
    if (nIndex < m_nScrollPos || nIndex >= m_nScrollPos + m_nCellCount)
        OnVScroll(SB_THUMBPOSITION, nIndex);
    SetActiveCell(nIndex - m_nScrollPos);
    RedrawAll();
}

void CSeriesView::OnPresentationState(int nID)
{
    const auto states = CurrentPresentationStates();
    // IDs below ID_PRESENTATION_FIRST wrap to a huge size_t and, like an index past the current
    // list, fail the size check.
    const size_t i = static_cast<size_t>(nID - ID_PRESENTATION_FIRST);
    if (i >= states.size())
        return;
    std::string error;
    if (!ApplyPresentationState(states[i], error))
        m_pWindow->MessageBox("The presentation state cannot be applied: " + error + ".",
                              "Presentation States", MB_OK | MB_ICONERROR);
}

void CSeriesView::OnUpdatePresentationStates(CCmdUI* pCmdUI)
{
    // Only the sub-menu pass fills items; other calls leave the UI untouched.
    if (!pCmdUI->m_bSubMenu)
        return;
    const auto states = CurrentPresentationStates();
    const std::shared_ptr<CPresentationState>* applied =
        m_pCurrentViewData ? m_pCurrentViewData->GetPresentationState() : nullptr;
    std::vector<CCmdUIItem> items;
    // At most ID_PRESENTATION_LAST - ID_PRESENTATION_FIRST + 1 states get items. The state equal
    // to the image's applied one is checked.
    for (size_t i = 0;
         i < states.size() && ID_PRESENTATION_FIRST + static_cast<int>(i) <= ID_PRESENTATION_LAST; ++i)
        items.push_back({ID_PRESENTATION_FIRST + static_cast<int>(i), states[i]->strLabel,
                         applied && *applied == states[i]->pState});
    if (!items.empty())
        items.push_back({ID_PRESENTATION_RESET, "Reset", false});
    pCmdUI->SetItems(std::move(items));
}

void CSeriesView::OnPresentationReset(int /*nID*/)
{
    // With Apply to All, every image that can be loaded is reset; otherwise only the current one.
    if (m_bApplyToAll) {
        ForEachImage([](CViewData& viewData) { viewData.ResetPresentation(); });
        RedrawAll();
    } else if (m_pCurrentViewData) {
        m_pCurrentViewData->ResetPresentation();
        RedrawCurrentCell(m_pCurrentViewData.get());
    }
}

void CSeriesView::OnUpdatePresentationReset(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pCurrentViewData != nullptr);
}
