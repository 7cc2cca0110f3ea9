// The overlay planes of an image drawn over its windowed pixels, at image resolution, so that they
// follow zoom, pan, true proportions, the spy glass and every turn and flip exactly as the pixels do.
#include "media/ImageEntry.h"
#include "view/SeriesView.h"
#include "view/ViewData.h"

#include <algorithm>

void CViewData::SetOverlayPlanesShown(int shown)
{
    if (m_bOverlayPlanes == (shown ? 1 : 0))
        return;
    m_bOverlayPlanes = shown ? 1 : 0;
    SetDirty();
}

void CViewData::SetActiveOverlayGroups(uint16_t mask)
{
    if (m_nActiveOverlayGroups == mask)
        return;
    m_nActiveOverlayGroups = mask;
    SetDirty();
}

void CViewData::SetOverlayPlanesInverted(int inverted)
{
    if (m_bOverlayPlanesInverted == (inverted ? 1 : 0))
        return;
    m_bOverlayPlanesInverted = inverted ? 1 : 0;
    SetDirty();
}

bool CViewData::AreOverlayPlanesInverted() const
{
    return m_pView ? m_pView->AreOverlayPlanesInverted() != 0 : m_bOverlayPlanesInverted != 0;
}

bool CViewData::HasShownOverlayPlanes() const
{
    if (!m_bOverlayPlanes || !m_pImage || !m_pImage->m_pOverlayPlanes || m_pImage->m_pOverlayPlanes->empty())
        return false;
    if (m_pView && !m_pView->AreOverlayPlanesShown())
        return false;
    const int frame = std::max(m_nFrame, 0);
    return std::any_of(m_pImage->m_pOverlayPlanes->begin(), m_pImage->m_pOverlayPlanes->end(),
                       [&](const COverlayPlane& plane) {
                           return (m_nActiveOverlayGroups >> OverlayGroupBit(plane.nGroup)) & 1u &&
                                  plane.FrameFor(frame) >= 0;
                       });
}

void CViewData::DrawOverlayPlanes(CImageBuffer& bitmap, const CRect& rect) const
{
    CRect area;
    if (!area.IntersectRect(
            rect, CRect(0, 0, std::min(bitmap.nWidth, GetColumns()), std::min(bitmap.nHeight, GetRows()))))
        return;
    // The pixels under any shown plane are gathered first, so a pixel under two planes is inverted once.
    const int width = area.Width();
    std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(area.Height()), 0);
    const int storedColumns = IsTurned() ? GetRows() : GetColumns();
    const int storedRows = IsTurned() ? GetColumns() : GetRows();
    const int frame = std::max(m_nFrame, 0);
    bool any = false;
    for (const COverlayPlane& plane : *m_pImage->m_pOverlayPlanes) {
        const int overlayFrame = plane.FrameFor(frame);
        if (!((m_nActiveOverlayGroups >> OverlayGroupBit(plane.nGroup)) & 1u) || overlayFrame < 0)
            continue;
        // Only the overlay rows and columns that fall on the stored image are visited.
        const long long top = static_cast<long long>(plane.nOriginRow) - 1;
        const long long left = static_cast<long long>(plane.nOriginColumn) - 1;
        const int firstRow = static_cast<int>(std::clamp<long long>(-top, 0, plane.nRows));
        const int lastRow = static_cast<int>(std::clamp<long long>(storedRows - top, 0, plane.nRows));
        const int firstColumn = static_cast<int>(std::clamp<long long>(-left, 0, plane.nColumns));
        const int lastColumn =
            static_cast<int>(std::clamp<long long>(storedColumns - left, 0, plane.nColumns));
        for (int r = firstRow; r < lastRow; ++r) {
            const int y = static_cast<int>(top + r);
            for (int c = firstColumn; c < lastColumn; ++c) {
                if (!plane.IsSet(overlayFrame, r, c))
                    continue;
                const int x = static_cast<int>(left + c);
                // A stored pixel spans [x, x + 1) × [y, y + 1): its shown pixel is the corner nearest the
                // origin of its turned and flipped square.
                const CPoint a = StoredToImage(x, y), b = StoredToImage(x + 1, y + 1);
                const CPoint p(std::min(a.x, b.x), std::min(a.y, b.y));
                if (!area.PtInRect(p))
                    continue;
                mask[static_cast<size_t>(p.y - area.top) * width + (p.x - area.left)] = 1;
                any = true;
            }
        }
    }
    if (!any)
        return;
    const bool inverted = AreOverlayPlanesInverted();
    const int planes = CImageBuffer::PlaneCount(bitmap.format);
    const uint8_t colour[3] = {static_cast<uint8_t>(kOverlayPlaneColor & 0xFF),
                               static_cast<uint8_t>((kOverlayPlaneColor >> 8) & 0xFF),
                               static_cast<uint8_t>((kOverlayPlaneColor >> 16) & 0xFF)};
    for (int y = area.top; y < area.bottom; ++y) {
        const uint8_t* m = mask.data() + static_cast<size_t>(y - area.top) * width;
        for (int p = 0; p < planes; ++p) {
            uint8_t* row = bitmap.Row(y, p) + area.left;
            // One grey plane cannot hold the colour: white stands in.
            const uint8_t value = planes == 3 ? colour[p] : 255;
            for (int x = 0; x < width; ++x)
                if (m[x])
                    row[x] = inverted ? static_cast<uint8_t>(255 - row[x]) : value;
        }
    }
}
