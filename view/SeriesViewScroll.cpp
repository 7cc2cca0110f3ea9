// Scrolling a series view: the scroll bar's range, page and position, the wheel, the keys, and
// synchronised scrolling with the other series of a split window.
#include "view/SeriesView.h"

#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "view/SeriesViewWindow.h"
#include "view/ViewData.h"

#include <algorithm>
#include <cmath>

void CSeriesView::ConfigureScrollBar(int nCellsPerPage, int nPos)
{
    const int n = ImageCount();
    if (nCellsPerPage < n) {
        m_nScrollMin = 0;
        m_nScrollMax = n - 1;
        m_nScrollPage = nCellsPerPage;
        m_bScrollBarVisible = true;
        SetScrollPos(nPos);
    } else {
        m_nScrollMin = m_nScrollMax = m_nScrollPage = 0;
        m_bScrollBarVisible = false;
        SetScrollPos(0);
    }
}

// The page size bounds the position, as a scroll bar does: the last position shows a full page.
void CSeriesView::SetScrollPos(int nPos)
{
    const int nLast = m_nScrollMax - std::max(m_nScrollPage - 1, 0);
    m_nScrollPos = std::max(m_nScrollMin, std::min(nPos, std::max(nLast, m_nScrollMin)));
    m_pWindow->SetScrollBar(m_nScrollMin, m_nScrollMax, m_nScrollPage, m_nScrollPos, m_bScrollBarVisible);
}

void CSeriesView::OnVScroll(int nCode, int nPos)
{
    const int p = m_nScrollPos;
    int q = p;
    switch (nCode) {
    case SB_LINEUP:
        q = p - 1;
        break;
    case SB_LINEDOWN:
        q = p + 1;
        break;
    case SB_PAGEUP:
        q = p - m_nColumns; // a page of the scroll bar is one grid row
        break;
    case SB_PAGEDOWN:
        q = p + m_nColumns;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        q = nPos;
        break;
    case SB_TOP:
        q = m_nScrollMin;
        break;
    case SB_BOTTOM:
        q = m_nScrollMax;
        break;
    default:
        break;
    }
    q = std::max(m_nScrollMin, std::min(q, m_nScrollMax));
    PauseCine();
    SetScrollPos(q);
    if (m_nScrollPos != p) {
        SetActiveCell(0);
        RedrawAll();
    }
    SyncPartnerToPosition();
}

void CSeriesView::SyncPartnerToPosition()
{
    if (m_pSyncPartner == nullptr || m_pSeries == nullptr)
        return;
    for (auto& pEntry : m_pSeries->m_images) {
        if (pEntry->m_nInstanceNumber >= m_nScrollPos + 1) {
            m_pSyncPartner->SynchronizeTo(pEntry->m_dSliceLocation);
            return;
        }
    }
}

void CSeriesView::OnMouseWheel(int nDelta)
{
    // One image per notch, whatever the size of the step.
    const int nPos = nDelta < 0 ? m_nScrollPos + 1 : m_nScrollPos - 1;
    PauseCine();
    SetScrollPos(nPos);
    SyncPartnerToPosition();
    SetActiveCell(m_nActiveCell);
    RedrawAll();
}

void CSeriesView::OnKeyDown(int nKey)
{
    const int nOld = m_nScrollPos;
    bool bPositionKey = true;
    switch (nKey) {
    case VK_PRIOR:
        SetScrollPos(std::max(m_nScrollPos - m_nScrollPage, m_nScrollMin));
        break;
    case VK_NEXT:
        SetScrollPos(std::min(m_nScrollPos + m_nScrollPage, m_nScrollMax));
        break;
    case VK_HOME:
        SetScrollPos(m_nScrollMin);
        break;
    case VK_END:
        SetScrollPos(m_nScrollMax);
        break;
    case VK_UP:
        SetScrollPos(m_nScrollPos - 1);
        break;
    case VK_DOWN:
        SetScrollPos(m_nScrollPos + 1);
        break;
    case VK_LEFT:
        bPositionKey = false;
        OnPreviousSeries(0);
        break;
    case VK_RIGHT:
        bPositionKey = false;
        OnNextSeries(0);
        break;
    default:
        bPositionKey = false;
        break;
    }
    // A key that moves nothing (Up on the first image, an unknown key) repaints nothing: held at the end
    // of a series it would otherwise re-render every cell at the key-repeat rate.
    if (bPositionKey && m_nScrollPos != nOld) {
        SetActiveCell(m_nActiveCell);
        RedrawAll();
    }
}

void CSeriesView::SynchronizeTo(double dSliceLocation)
{
    const int n = ImageCount();
    if (n == 0)
        return;
    int nBest = 0;
    double dBest = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = std::fabs(m_pSeries->m_images[static_cast<size_t>(i)]->m_dSliceLocation -
                                   dSliceLocation + m_dSyncOffset);
        if (i == 0 || d < dBest) {
            nBest = i;
            dBest = d;
        }
    }
    SetScrollPos(nBest);
    RedrawAll();
    SetActiveCell(m_nActiveCell);
}
