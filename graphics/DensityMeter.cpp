#include "graphics/DensityMeter.h"

#include "media/ImageEntry.h"
#include "view/ViewData.h"

#include <algorithm>
#include <cstdio>

CDensityMeter::CDensityMeter(CViewData* pViewData, int nKind, int x, int y)
    : CGraphicObject(pViewData, nKind, x, y)
{
    ReadValue(x, y);
}

CDensityMeter::~CDensityMeter() = default;

void CDensityMeter::SetPoint1(int x, int y)
{
    m_pt1 = CPoint(x, y);
    ReadValue(x, y);
}

void CDensityMeter::SetPoint2(int x, int y)
{
    m_pt2 = CPoint(x, y);
    ReadValue(x, y);
}

void CDensityMeter::ReadValue(int x, int y)
{
    CImageEntry* entry = m_pViewData ? m_pViewData->GetImageEntry() : nullptr;
    if (!entry || !entry->m_bMeasurable)
        return;
    // The pointer is clamped to the image's edges inclusively; on the edge past the last column or row
    // the meter reads the last pixel.
    x = std::clamp(x, 0, std::max(m_pViewData->GetColumns() - 1, 0));
    y = std::clamp(y, 0, std::max(m_pViewData->GetRows() - 1, 0));
    // The value is of the shown frame's own pixels, decoded now if a long video's window lies elsewhere.
    entry->HoldFrame(std::max(m_pViewData->m_nFrame, 0));
    m_nValue = entry->GetPixelValue(m_strUnits, x, y, m_pViewData->m_nFrame);
}

bool CDensityMeter::IsLabelShown() const
{
    const CImageEntry* entry = m_pViewData ? m_pViewData->GetImageEntry() : nullptr;
    return entry && entry->m_bMeasurable;
}

std::string CDensityMeter::ComposeLabelText() const
{
    char text[32] = "";
    std::snprintf(text, sizeof text, "%d ", m_nValue);
    return text + m_strUnits;
}

void CDensityMeter::Draw(CCanvas& canvas, const CRect& cell)
{
    if (!IsLabelShown())
        return;
    CCanvasStateSaver saver(canvas);
    DrawLabel(canvas, cell, ComposeLabelText(), true, {}, TEST_ANCHOR);
}

CPoint CDensityMeter::AttachedLabelPosition(const CRect& cell, int w, int /*h*/)
{
    // Below left of the point, its top-right corner the margin away from it each way.
    const CPoint p = ToScreen(m_pt2, cell);
    return CPoint(p.x - m_nLabelMargin - w, p.y + m_nLabelMargin);
}
