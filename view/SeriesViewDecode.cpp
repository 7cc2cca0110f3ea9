// Background decoding for a series view: a shown cell whose image is still being decoded shows a
// placeholder, the images about to be shown are decoded ahead (two pages in the direction of travel,
// one behind), and a cell is painted as soon as its image arrives. Without a decode cache every image
// loads on the spot and none of this runs.
#include "view/SeriesView.h"

#include "media/DecodeCache.h"
#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "view/SeriesViewWindow.h"
#include "view/ViewData.h"

#include <algorithm>

namespace {

// Pages decoded ahead in the direction of travel, and behind.
constexpr int kPagesAhead = 2;
constexpr int kPagesBehind = 1;
// Small pages still look this many images ahead, so a held key does not outrun the decoders.
constexpr int kMinAhead = 8;

} // namespace

bool CSeriesView::IsWaitingForImage(const CImageEntry& entry) const
{
    const CDecodeCache* pCache = CDecodeCache::Current();
    return pCache != nullptr && entry.m_pFileFormat == nullptr && !pCache->Contains(entry);
}

void CSeriesView::DrawPlaceholder(const CRect& cell)
{
    CCanvas* pCanvas = m_pWindow->GetBackBufferCanvas();
    if (pCanvas == nullptr)
        return;
    CRect inner = cell;
    inner.DeflateRect(1, 1);
    pCanvas->FillRect(inner, m_backgroundBrush);
    // Three small grey dots in the middle of the black cell: the image is on its way.
    const CBrush dots(RGB(110, 110, 110));
    const int cx = (inner.left + inner.right) / 2, cy = (inner.top + inner.bottom) / 2;
    for (int k = -1; k <= 1; ++k)
        pCanvas->FillRect(CRect(cx + 8 * k - 2, cy - 2, cx + 8 * k + 2, cy + 2), dots);
    DrawActiveMarksIfActive(*pCanvas, cell);
}

void CSeriesView::PrefetchAround()
{
    CDecodeCache* pCache = CDecodeCache::Current();
    const int n = ImageCount();
    if (pCache == nullptr || n == 0)
        return;
    const int p = m_nScrollPos;
    const int page = std::max(m_nCellCount, 1);
    const int ahead = std::max(page * kPagesAhead, kMinAhead);
    const int direction = p >= m_nPrefetchPos ? 1 : -1;
    m_nPrefetchPos = p;
    std::vector<CImageEntry*> wanted;
    auto want = [&](int i) {
        if (i >= 0 && i < n)
            wanted.push_back(m_pSeries->m_images[static_cast<size_t>(i)].get());
    };
    for (int i = p; i < p + page; ++i)
        want(i);
    if (direction > 0) {
        for (int i = p + page; i < p + page + ahead; ++i)
            want(i);
        for (int i = p - 1; i >= p - page * kPagesBehind; --i)
            want(i);
    } else {
        for (int i = p - 1; i >= p - ahead; --i)
            want(i);
        for (int i = p + page; i < p + page * (1 + kPagesBehind); ++i)
            want(i);
    }
    pCache->Prefetch(this, wanted);
}

void CSeriesView::OnImageDecoded(CImageEntry& entry)
{
    // A long video's window of frames arrives for an image already loaded and set up: the cell is only
    // painted again.
    bool bArrived = false;
    const CDecodeCache* pCache = CDecodeCache::Current();
    const bool bWindowArrived = pCache != nullptr && pCache->WindowAhead(entry, bArrived) >= 0 && bArrived;
    const int n = ImageCount();
    const int p = m_nScrollPos;
    const int v = std::min({m_nCellCount, n - p, static_cast<int>(m_cellRects.size())});
    for (int k = 0; k < v; ++k) {
        if (m_pSeries->m_images[static_cast<size_t>(p + k)].get() != &entry)
            continue;
        std::shared_ptr<CViewData> pViewData = GetViewData(entry, this);
        // Of a window, only a cell waiting for one of its frames is painted: another pane showing the
        // video elsewhere keeps its frame rather than asking for its own window back in turn.
        bool bCame = false;
        if (bWindowArrived && (!pViewData || !entry.IsWindowAsked(std::max(pViewData->m_nFrame, 0), bCame)))
            continue;
        CRect cell = m_cellRects[static_cast<size_t>(k)];
        // The mark goes first: an image that failed to decode leaves its cell black.
        if (CCanvas* pCanvas = m_pWindow->GetBackBufferCanvas()) {
            CRect inner = cell;
            inner.DeflateRect(1, 1);
            pCanvas->FillRect(inner, m_backgroundBrush);
        }
        DrawCellIntoBuffer(pViewData.get(), cell);
        cell.InflateRect(2, 2);
        m_pWindow->RedrawWindow(&cell);
        if (pViewData == m_pCurrentViewData && !bWindowArrived)
            SetUpCurrentImage();
    }
}

void CSeriesView::ListenForDecodedImages(bool bListen)
{
    CDecodeCache* pCache = CDecodeCache::Current();
    if (pCache == nullptr)
        return;
    if (bListen) {
        pCache->AddListener(this, [this](CImageEntry& entry) { OnImageDecoded(entry); });
    } else {
        pCache->Prefetch(this, {});
        pCache->RemoveListener(this);
    }
}
