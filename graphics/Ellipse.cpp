#include "graphics/Ellipse.h"

#include "media/ImageEntry.h"
#include "res/Resource.h"
#include "res/UiResources.h"
#include "view/ViewData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kPi = 3.141592653589793;

} // namespace

CEllipse::CEllipse(CViewData* pViewData, int nKind, int x, int y) : CGraphicObject(pViewData, nKind, x, y) {}

CEllipse::~CEllipse() = default;

void CEllipse::SetPoint4(int x, int y)
{
    m_pt1.x = x;
    m_pt2.y = y;
    Measure();
}

void CEllipse::SetPoint5(int x, int y)
{
    m_pt2.x = x;
    m_pt1.y = y;
    Measure();
}

std::vector<CPoint> CEllipse::AxisEnds() const
{
    // The ellipse touches its box at the middles of the sides; the corners may lie outside a region that
    // holds the whole ellipse.
    const int cx = (m_pt1.x + m_pt2.x) / 2, cy = (m_pt1.y + m_pt2.y) / 2;
    return {CPoint(cx, m_pt1.y), CPoint(cx, m_pt2.y), CPoint(m_pt1.x, cy), CPoint(m_pt2.x, cy)};
}

void CEllipse::Measure()
{
    ComputeArea();
    ComputeMean();
}

void CEllipse::ComputeArea()
{
    if (!m_pViewData)
        return;
    const double a = std::abs(m_pt1.x - m_pt2.x) * 0.5, b = std::abs(m_pt1.y - m_pt2.y) * 0.5;
    if (a == 0.0 || b == 0.0)
        return;
    double rowSpacing = 0.0, columnSpacing = 0.0;
    m_calibration = GetCalibration(AxisEnds(), rowSpacing, columnSpacing);
    // The horizontal semi-axis spans columns, the vertical one rows.
    const double ma = columnSpacing != 0.0 ? a * columnSpacing : a;
    const double mb = rowSpacing != 0.0 ? b * rowSpacing : b;
    m_dArea = ma * kPi * mb / 100.0; // square millimetres to square centimetres
    m_nAreaPixels = static_cast<int>(a * kPi * b + 0.5);
}

void CEllipse::ComputeMean()
{
    CImageEntry* entry = m_pViewData ? m_pViewData->GetImageEntry() : nullptr;
    if (!entry || !entry->m_pImage)
        return;
    const int xmin = std::min(m_pt1.x, m_pt2.x), ymin = std::min(m_pt1.y, m_pt2.y);
    const int ymax = std::max(m_pt1.y, m_pt2.y);
    const double a = (std::max(m_pt1.x, m_pt2.x) - xmin) * 0.5, b = (ymax - ymin) * 0.5;
    if (a == 0.0 || b == 0.0)
        return;
    const double cx = xmin + a;
    // A corner may lie on the image's right or bottom edge (points are clamped to it inclusively): rows
    // and columns beyond the last pixel are left out, so only pixels of the image are read.
    const int columns = m_pViewData->GetColumns(), rows = m_pViewData->GetRows();
    m_spans.clear();
    m_nFirstSpanRow = std::max(ymin, 0);
    for (int i = 0; i <= ymax - ymin; ++i) {
        const int row = ymin + i;
        if (row < 0 || row >= rows)
            continue;
        const double q = (i - b) / b;
        const double o = std::sqrt(std::max(0.0, 1.0 - q * q));
        const int first = static_cast<int>(cx - o * a + 0.5);
        const int last = static_cast<int>(cx + 0.5 + o * a);
        m_spans.emplace_back(std::max(first, 0), std::min(last, columns - 1));
    }
    const int lastRow = m_nFirstSpanRow + static_cast<int>(m_spans.size()) - 1;
    // The value is of the shown frame's own pixels, decoded now if a long video's window lies elsewhere.
    entry->HoldFrame(std::max(m_pViewData->m_nFrame, 0));
    m_dMean = entry->GetMeanValue(m_nFirstSpanRow, lastRow, m_spans, m_strUnits, m_pViewData->m_nFrame);
}

std::vector<CPoint> CEllipse::Corners() const
{
    return {m_pt1, m_pt2, GetPoint4(), GetPoint5()};
}

bool CEllipse::HitTestHandle(int x, int y)
{
    for (const CPoint& corner : Corners()) {
        if (IsOnHandle(x, y, corner)) {
            m_bSelected = 1;
            return true;
        }
    }
    return false;
}

bool CEllipse::HitTest(int x, int y, bool bGrab)
{
    if (!(std::min(m_pt1.x, m_pt2.x) - 5 < x && x < std::max(m_pt1.x, m_pt2.x) + 5 &&
          std::min(m_pt1.y, m_pt2.y) - 5 < y && y < std::max(m_pt1.y, m_pt2.y) + 5))
        return false;
    const double a = std::abs(m_pt2.x - m_pt1.x) * 0.5, b = std::abs(m_pt2.y - m_pt1.y) * 0.5;
    if (a == 0.0 || b == 0.0)
        return false;
    const double cx = std::min(m_pt1.x, m_pt2.x) + a, cy = std::min(m_pt1.y, m_pt2.y) + b;
    const double u = (y - cy) * (y - cy) / (b * b) + (x - cx) * (x - cx) / (a * a);
    const bool on = 0.9 < u && u < 1.1;
    if (!bGrab)
        return on;
    m_bSelected = on ? 1 : 0;
    // A corner's handle grabs the ellipse even off its outline.
    for (const CPoint& corner : Corners()) {
        if (IsOnHandle(x, y, corner)) {
            m_ptGrab = corner;
            m_bSelected = 1;
            return true;
        }
    }
    if (on)
        m_ptGrab = CPoint(x, y);
    return on;
}

void CEllipse::Draw(CCanvas& canvas, const CRect& cell)
{
    if (!m_pViewData)
        return;
    CCanvasStateSaver saver(canvas);
    const CPoint p1 = ToScreen(m_pt1, cell), p2 = ToScreen(m_pt2, cell);
    const CPoint p4(p1.x, p2.y), p5(p2.x, p1.y);
    for (const CPoint& corner : {p1, p4, p5, p2})
        DrawMarker(canvas, corner.x, corner.y);

    CRect box(std::min(p1.x, p2.x) + 1, std::min(p1.y, p2.y) + 1, std::max(p1.x, p2.x) + 1,
              std::max(p1.y, p2.y) + 1);
    canvas.SelectPen(*m_pShadowPen);
    canvas.SelectBrush(CBrush::Hollow());
    canvas.Ellipse(box);
    canvas.SelectPen(*m_pWhitePen);
    box.OffsetRect(-1, -1);
    canvas.Ellipse(box);

    if (m_dArea == 0.0)
        return; // nothing measured yet: no label
    DrawLabel(canvas, cell, ComposeLabelText(), true, {p1, p2, p4, p5}, TEST_ANCHOR);
}

std::string CEllipse::ComposeLabelText() const
{
    double rowSpacing = 0.0, columnSpacing = 0.0;
    GetCalibration(AxisEnds(), rowSpacing, columnSpacing);
    char text[128] = "";
    if (m_calibration.eKind == CRegionCalibration::OtherUnits)
        std::snprintf(text, sizeof text, "%s", RegionExtentText(m_calibration, m_pt1, m_pt2).c_str());
    else if (m_calibration.eKind == CRegionCalibration::Uncalibrated)
        std::snprintf(text, sizeof text, "%d %s (uncalibrated)", m_nAreaPixels,
                      LoadResString(IDS_PIXELS).c_str());
    else if (rowSpacing == 0.0 || columnSpacing == 0.0)
        std::snprintf(text, sizeof text, "%d %s", m_nAreaPixels, LoadResString(IDS_PIXELS).c_str());
    else
        std::snprintf(text, sizeof text, "%s",
                      MeasurementText(m_calibration, m_dArea, LoadResString(IDS_SQ_CM), 2).c_str());
    std::string label = LoadResString(IDS_AREA) + text;
    const CImageEntry* entry = m_pViewData ? m_pViewData->GetImageEntry() : nullptr;
    if (entry && entry->m_bMeasurable) {
        std::snprintf(text, sizeof text, "%.2f ", Round2(m_dMean));
        label += "\n" + LoadResString(IDS_MEAN) + text + m_strUnits;
    }
    return label;
}

CPoint CEllipse::AttachedLabelPosition(const CRect& cell, int /*w*/, int h)
{
    // Above the box, its bottom-left corner the margin right of the box's left side and above its top.
    const CPoint p1 = ToScreen(m_pt1, cell), p2 = ToScreen(m_pt2, cell);
    return CPoint(std::min(p1.x, p2.x) + m_nLabelMargin, std::min(p1.y, p2.y) - m_nLabelMargin - h);
}
