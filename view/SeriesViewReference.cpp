// Reference lines between the series of a split window: each view projects the current image of the
// active view onto the images it shows; and the planes of MPR windows over the images of their frame.
#include "view/SeriesView.h"

#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "view/ReferencePlanes.h"
#include "view/ViewData.h"

#include <algorithm>

void CSeriesView::SetCurrentReference(CViewData* pViewData)
{
    if (!m_bReferencePlaneOn || m_pSeries == nullptr)
        return;
    m_pReferenceCurrent = pViewData;
    // Only the images around the shown page are projected; the others are when they come into view.
    const int s = std::max(m_nScrollPos - 2, 0);
    const int n = ImageCount();
    for (int i = s; i <= s + 5 && i < n; ++i) {
        std::shared_ptr<CViewData> pOwn = GetViewData(*m_pSeries->m_images[static_cast<size_t>(i)], this);
        CReferencePlanes* pPlanes = pOwn->GetReferencePlanes();
        // An image never shown has no plane to project onto yet; it takes the reference when it is
        // drawn (DrawCellIntoBuffer), and the ones already shown still follow the active view.
        if (pPlanes != nullptr)
            pPlanes->SetCurrent(pViewData);
    }
    RedrawAll();
}

void CSeriesView::SetPlaneMarks(const std::vector<CPlaneMark>& marks)
{
    if (marks == m_planeMarks)
        return;
    m_planeMarks = marks;
    RedrawAll();
}
