// The series view's image tools and commands: zoom, pan, window/level by mouse, rotation, flips,
// inversion, the stored and predefined windows, palettes, the overlay switch and "Apply to All".
#include "view/SeriesView.h"

#include "res/Resource.h"

namespace {

using Entry = CCmdEntry<CSeriesView>;

} // namespace

bool CSeriesView::OnToolsCmdMsg(int nID, CCmdUI* pUI)
{
    // Claimed here and shown disabled until their handlers exist.
    static const Entry table[] = {
        {ID_INVERT, ID_FIT, nullptr, &CSeriesView::OnUpdateLater},
        {ID_MOVE_PAN, ID_OVERLAY, nullptr, &CSeriesView::OnUpdateLater},
        {ID_ADJUST, ID_FLIP_VERTICAL, nullptr, &CSeriesView::OnUpdateLater},
        {ID_PALETTE_BRAIN, ID_PALETTE_TISSUE, nullptr, &CSeriesView::OnUpdateLater},
        {ID_STORED_WINDOW_FIRST, ID_PREDEFINED_WINDOW_LAST, nullptr, &CSeriesView::OnUpdateLater},
    };
    return DispatchCmdMsg(*this, table, nID, pUI);
}
