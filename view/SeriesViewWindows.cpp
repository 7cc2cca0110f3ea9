// The series view's window commands: Reset, the "Stored Values" sub-menu built from the image's stored
// windows and the "Predefined Values" sub-menu built from the application's presets.
#include "view/SeriesView.h"

#include "media/ImageEntry.h"
#include "res/Resource.h"
#include "view/PredefinedWindow.h"
#include "view/SeriesViewWindow.h"
#include "view/ViewData.h"

#include <algorithm>
#include <cstdio>

namespace {

using Entry = CCmdEntry<CSeriesView>;

} // namespace

// The table maps each command id range to its handler and, for the two sub-menus, to the update
// handler that fills them; Reset has no update handler.
bool CSeriesView::OnWindowsCmdMsg(int nID, CCmdUI* pUI)
{
    static const Entry table[] = {
        {ID_RESET_WINDOW, ID_RESET_WINDOW, &CSeriesView::OnResetWindow, nullptr},
        {ID_STORED_WINDOW_FIRST, ID_STORED_WINDOW_LAST, &CSeriesView::OnStoredWindow,
         &CSeriesView::OnUpdateStoredWindows},
        {ID_PREDEFINED_WINDOW_FIRST, ID_PREDEFINED_WINDOW_LAST, &CSeriesView::OnPredefinedWindow,
         &CSeriesView::OnUpdatePredefinedWindows},
    };
    return DispatchCmdMsg(*this, table, nID, pUI);
}

void CSeriesView::ApplyWindow(double dCentre, double dWidth)
{
    // A window narrower than one unit is widened to 1, e.g. a stored width of 0 is applied as 1.
    dWidth = std::max(dWidth, 1.0);
    // With m_bApplyToAll every image of the view takes the window and all cells are redrawn;
    // otherwise only the current image does, once it loads.
    if (m_bApplyToAll) {
        // Colour images take no window; they are only marked for rendering again.
        ForEachImage([&](CViewData& viewData) {
            if (viewData.IsMonochrome())
                viewData.SetWindow(dCentre, dWidth);
            viewData.SetDirty();
        });
        RedrawAll();
    } else if (m_pCurrentViewData->LoadIfNeeded()) {
        m_pCurrentViewData->SetWindow(dCentre, dWidth);
        // Only the current cell is redrawn, since no other image changed.
        RedrawCurrentCell(m_pCurrentViewData.get());
    }
}

void CSeriesView::OnResetWindow(int /*nID*/)
{
    // The window the image took when it was loaded; a colour image gets its stored brightness and
    // contrast back instead, also when it is reset alone.
    auto reset = [](CViewData& viewData) {
        const CImageEntry& entry = *viewData.GetImageEntry();
        if (viewData.IsMonochrome()) {
            // The width is kept at 1 or more here too, as in ApplyWindow.
            viewData.SetWindow(entry.m_dWindowCenter, std::max(entry.m_dWindowWidth, 1.0));
        } else {
            viewData.SetBrightness(entry.m_nDefaultBrightness);
            viewData.SetContrast(entry.m_nDefaultContrast);
        }
    };
    // Colour and monochrome images mix in apply-to-all mode, so the lambda chooses per image
    // between the window and brightness with contrast.
    if (m_bApplyToAll) {
        ForEachImage(reset);
        RedrawAll();
    } else if (m_pCurrentViewData && m_pCurrentViewData->LoadIfNeeded()) {
        reset(*m_pCurrentViewData);
        m_pCurrentViewData->SetDirty();
        RedrawCurrentCell(m_pCurrentViewData.get());
    }
}

void CSeriesView::OnStoredWindow(int nID)
{
    if (!m_pCurrentViewData || !m_pCurrentViewData->LoadIfNeeded())
        return;
    const auto windows = m_pCurrentViewData->GetStoredWindows();
    // The command's offset in its range picks the stored window, e.g. ID_STORED_WINDOW_FIRST + 2
    // takes the third window of the current frame; an offset past the list does nothing.
    const size_t i = static_cast<size_t>(nID - ID_STORED_WINDOW_FIRST);
    if (i >= windows.size())
        return;
    ApplyWindow(windows[i].first, windows[i].second);
}

void CSeriesView::OnUpdateStoredWindows(CCmdUI* pCmdUI)
{
    // The menu is filled only when the update is for the sub-menu itself and the current image
    // loads.
    if (!m_pCurrentViewData || !m_pCurrentViewData->LoadIfNeeded() || !pCmdUI->m_bSubMenu)
        return;
    // GetWindow writes nothing for a colour image, so both values then stay at zero.
    double c0 = 0.0, w0 = 0.0;
    m_pCurrentViewData->GetWindow(c0, w0);
    std::vector<CCmdUIItem> items;
    const auto windows = m_pCurrentViewData->GetStoredWindows();
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto [centre, width] = windows[i];
        char text[96];
        // Both values are rounded to whole numbers, width first, e.g. centre 40 and width 400 read
        // "W: 400; L: 40".
        std::snprintf(text, sizeof text, "W: %.0f; L: %.0f", width, centre);
        // An item is checked only when its centre and width equal the image's current window
        // exactly.
        items.push_back({ID_STORED_WINDOW_FIRST + static_cast<int>(i), text, width == w0 && centre == c0});
    }
    pCmdUI->SetItems(std::move(items));
}

void CSeriesView::OnPredefinedWindow(int nID)
{
    const CPredefinedWindowsCollection* pPresets = m_pWindow->GetPredefinedWindows();
    // Without a presets collection the preset is null, and the command then does nothing.
    const CPredefinedWindow* pPreset = pPresets ? pPresets->Get(nID - ID_PREDEFINED_WINDOW_FIRST) : nullptr;
    if (!m_pCurrentViewData || pPreset == nullptr)
        return;
    // The preset's centre and width are passed to ApplyWindow as doubles, so the preset is applied
    // like a stored window.
    ApplyWindow(pPreset->m_nCenter, pPreset->m_nWidth);
}

void CSeriesView::OnUpdatePredefinedWindows(CCmdUI* pCmdUI)
{
    if (!m_pCurrentViewData || !m_pCurrentViewData->LoadIfNeeded() || !pCmdUI->m_bSubMenu)
        return;
    double c0 = 0.0, w0 = 0.0;
    m_pCurrentViewData->GetWindow(c0, w0);
    std::vector<CCmdUIItem> items;
    if (const CPredefinedWindowsCollection* pPresets = m_pWindow->GetPredefinedWindows()) {
        // Each preset becomes one item, and it is checked by the same exact match as the stored
        // windows.
        for (int i = 0; i < pPresets->GetCount(); ++i) {
            const CPredefinedWindow& preset = *pPresets->Get(i);
            items.push_back({ID_PREDEFINED_WINDOW_FIRST + i, preset.GetMenuText(),
                             preset.m_nWidth == w0 && preset.m_nCenter == c0});
        }
    }
    // With no presets an empty list is still passed on.
    pCmdUI->SetItems(std::move(items));
}
