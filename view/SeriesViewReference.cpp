// Reference lines between the series of a split window: each view projects the current image of the
// active view onto the images it shows.
#include "view/SeriesView.h"

#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "view/ViewData.h"

#include <algorithm>

void CSeriesView::SetCurrentReference(CViewData* pViewData)
{
    if (!m_bReferencePlaneOn || m_pSeries == nullptr)
        return;
    m_pReferenceCurrent = pViewData;
    RedrawAll();
}
