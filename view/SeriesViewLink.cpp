// Linked display of the two panes of a window (Compare): the pane the user works in pushes the linked
// parts of its active image's display (window/level, zoom, pan) to the other, whose images take them
// as they are drawn.
#include "view/SeriesView.h"

#include "media/ImagePlaneData.h"
#include "view/SeriesViewWindow.h"
#include "view/ViewData.h"

#include <cmath>

void CSeriesView::SetDisplayLink(int nFlags)
{
    m_nDisplayLink = nFlags;
    // Parts no longer linked are no longer followed; the next change of the active image is pushed.
    m_followed.nFlags &= nFlags;
    m_bLastLinked = false;
    RedrawAll();
}

CSeriesView::CFollowedDisplay CSeriesView::DisplayOf(const CViewData& viewData) const
{
    CFollowedDisplay d;
    d.nFlags = m_nDisplayLink;
    viewData.GetWindow(d.dCentre, d.dWidth);
    d.bFit = viewData.GetFit();
    d.dZoom = viewData.GetZoom();
    const auto& plane = viewData.GetPlane();
    d.dSpacing = plane ? plane->m_dColumnSpacing : 0.0;
    const int w = viewData.m_imageBounds.Width(), h = viewData.m_imageBounds.Height();
    d.dRelX = w > 0 ? double(viewData.m_nCenterX) / w : 0.5;
    d.dRelY = h > 0 ? double(viewData.m_nCenterY) / h : 0.5;
    return d;
}

namespace {

bool SameDisplay(const CSeriesView::CFollowedDisplay& a, const CSeriesView::CFollowedDisplay& b, int nFlags)
{
    if ((nFlags & CSeriesView::LinkWindowLevel) && (a.dCentre != b.dCentre || a.dWidth != b.dWidth))
        return false;
    if ((nFlags & CSeriesView::LinkZoom) && (a.bFit != b.bFit || (!a.bFit && a.dZoom != b.dZoom)))
        return false;
    if ((nFlags & CSeriesView::LinkPan) && (a.dRelX != b.dRelX || a.dRelY != b.dRelY))
        return false;
    return true;
}

} // namespace

void CSeriesView::PushLinkedDisplay(CViewData& viewData)
{
    if (!viewData.IsInitialised())
        return;
    const CFollowedDisplay now = DisplayOf(viewData);
    if (m_bLastLinked && SameDisplay(now, m_lastLinked, m_nDisplayLink))
        return;
    m_lastLinked = now;
    m_bLastLinked = true;
    // The pane the user works in leads from now on.
    m_followed.nFlags = 0;
    for (CSeriesView* pOther : m_pWindow->GetFramePanes())
        if (pOther != nullptr && pOther != this && pOther->m_nDisplayLink != 0)
            pOther->FollowDisplay(now);
}

void CSeriesView::FollowDisplay(const CFollowedDisplay& followed)
{
    m_followed = followed;
    m_followed.nFlags &= m_nDisplayLink;
    if (m_followed.nFlags == 0)
        return;
    if (m_pCurrentViewData && m_pCurrentViewData->IsInitialised()) {
        ApplyFollowed(*m_pCurrentViewData);
        m_lastLinked = DisplayOf(*m_pCurrentViewData);
        m_bLastLinked = true;
    }
    RedrawAll();
}

void CSeriesView::ApplyFollowed(CViewData& viewData) const
{
    if (!viewData.IsInitialised())
        return;
    const CFollowedDisplay& f = m_followed;
    if ((f.nFlags & LinkWindowLevel) && viewData.IsMonochrome()) {
        double c = 0.0, w = 0.0;
        viewData.GetWindow(c, w);
        if (c != f.dCentre || w != f.dWidth)
            viewData.SetWindow(f.dCentre, f.dWidth);
    }
    if (f.nFlags & LinkZoom) {
        if (f.bFit) {
            if (!viewData.GetFit())
                viewData.SetFit(1);
        } else {
            const auto& plane = viewData.GetPlane();
            const double spacing = plane ? plane->m_dColumnSpacing : 0.0;
            // The same millimetres per screen pixel where both have a spacing.
            const double zoom = f.dSpacing > 0.0 && spacing > 0.0 ? f.dZoom * spacing / f.dSpacing : f.dZoom;
            if (viewData.GetFit() || viewData.GetZoom() != zoom) {
                viewData.SetFit(0);
                viewData.SetZoom(zoom);
            }
        }
    }
    if (f.nFlags & LinkPan) {
        viewData.m_nCenterX = int(std::lround(f.dRelX * viewData.m_imageBounds.Width()));
        viewData.m_nCenterY = int(std::lround(f.dRelY * viewData.m_imageBounds.Height()));
    }
}
