/*
 * Measures, hit-tests, draws and places labels for the straight-segment objects. Measure
 * dispatches on the kind: lines get a calibrated length and angles an arc-cosine angle. Both are
 * read later by ComposeLabelText, which also depends on the calibration kept by ComputeLength.
 * Draw turns image points to screen points, draws each segment with a one-pixel shadow, and hands
 * the label text and anchors to the base class, which calls back into AttachedLabelPosition. That
 * method tries positions around point 1 and keeps the side it picks in the signed label width and
 * height, which LabelCollides reads while testing.
 */
#include "graphics/LinearObject.h"

#include "res/Resource.h"
#include "res/UiResources.h"
#include "view/ViewData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kPi = 3.141592653589793;
// The degree sign, in UTF-8 as all text of the program.
constexpr const char* kDegreeSign = "\xC2\xB0";
// After a length in pixels on an image whose regions calibrate other parts, not this one.
constexpr const char* kUncalibrated = " (uncalibrated)";

// v truncated towards zero, when it is a screen coordinate at all.
bool TruncateToInt(double v, int& out)
{
    // Also false for NaN, since every comparison with NaN fails, so callers skip drawing rather
    // than convert a non-finite or huge double to int.
    if (!(std::fabs(v) < 1e9))
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

CLinearObject::CLinearObject(CViewData* pViewData, int nKind, int x, int y)
    : CGraphicObject(pViewData, nKind, x, y), m_penHeadWhite(PS_SOLID, 1, RGB(255, 255, 255)),
      m_penHeadShadow(PS_SOLID, 1, RGB(0, 0, 0))
{
    if (nKind == ID_ANGLE)
        m_pt3 = CPoint(x, y);
    else
        m_bPlacing = 1;
}

CLinearObject::~CLinearObject() = default;

void CLinearObject::SetText(const std::string& text)
{
    // OnChanged runs before the assignment and only on a real change, so setting the same text
    // twice notifies once.
    if (text != m_strText)
        OnChanged();
    m_strText = text;
}

void CLinearObject::Measure()
{
    if (m_nKind == ID_LINE)
        ComputeLength();
    else if (m_nKind == ID_ANGLE)
        ComputeAngle();
}

void CLinearObject::ComputeLength()
{
    if (!m_pViewData)
        return;
    // The differences are taken in double, so large coordinates cannot overflow int before they
    // are squared.
    double dx = double(m_pt1.x) - m_pt2.x, dy = double(m_pt1.y) - m_pt2.y;
    const double pixels = std::sqrt(dx * dx + dy * dy);
    double rowSpacing = 0.0, columnSpacing = 0.0;
    m_calibration = GetCalibration({m_pt1, m_pt2}, rowSpacing, columnSpacing);
    // Columns lie the column spacing apart across x, rows the row spacing apart down y.
    if (columnSpacing != 0.0)
        dx *= columnSpacing;
    if (rowSpacing != 0.0)
        dy *= rowSpacing;
    // Example: from (0,0) to (30,40) is 50 pixels; with column spacing 0.2 and row spacing 0.1 it
    // becomes sqrt(6*6 + 4*4), about 7.21. An axis whose spacing is 0 stays in pixels.
    m_dLength = std::sqrt(dx * dx + dy * dy);
    // The pixel count is rounded half up from the uncalibrated distance, so it does not depend on
    // the spacing.
    m_nLengthPixels = static_cast<int>(pixels + 0.5);
}

void CLinearObject::ComputeAngle()
{
    // The angle reads 0 when the two arm ends coincide, when either arm has zero length, or when c
    // falls outside [-1, 1].
    m_dAngle = 0.0;
    if (m_pt2 == m_pt3)
        return;
    // The arm vectors are kept in long long so that their squares and dot product cannot overflow
    // int.
    const long long ux = m_pt2.x - m_pt1.x, uy = m_pt2.y - m_pt1.y;
    const long long vx = m_pt3.x - m_pt1.x, vy = m_pt3.y - m_pt1.y;
    const double lengths = std::sqrt(double(ux * ux + uy * uy)) * std::sqrt(double(vx * vx + vy * vy));
    if (lengths == 0.0)
        return;
    const double c = double(ux * vx + uy * vy) / lengths;
    // Rounding can push c just past ±1, where acos would give NaN; such an angle keeps the 0 set
    // above.
    if (c < -1.0 || c > 1.0)
        return;
    // Example: vertex (0,0), arms to (10,0) and (0,10) give c = 0, acos = π/2, so 90.00 degrees.
    m_dAngle = Round2(std::acos(c) * 180.0 / kPi);
}

bool CLinearObject::HitTestHandle(int x, int y)
{
    const bool hit = IsOnHandle(x, y, m_pt1) || IsOnHandle(x, y, m_pt2) ||
                     (m_nKind == ID_ANGLE && IsOnHandle(x, y, m_pt3));
    // A handle hit selects the object, but a miss leaves the selection as it was.
    if (hit)
        m_bSelected = 1;
    return hit;
}

bool CLinearObject::HitTest(int x, int y, bool bGrab)
{
    if (HitSegment(m_pt1, m_pt2, x, y, bGrab))
        return true;
    return m_nKind == ID_ANGLE && HitSegment(m_pt1, m_pt3, x, y, bGrab);
}

bool CLinearObject::HitSegment(const CPoint& a, const CPoint& b, int x, int y, bool bGrab)
{
    // A cheap box test first: the point must lie within 5 pixels of the segment's bounding box on
    // each axis.
    if (!(std::min(a.x, b.x) - 5 < x && x < std::max(a.x, b.x) + 5 && std::min(a.y, b.y) - 5 < y &&
          y < std::max(a.y, b.y) + 5))
        return false;
    const long long ex = b.x - a.x, ey = b.y - a.y;
    const double length = std::sqrt(double(ex * ex + ey * ey));
    // A zero-length segment is never hit.
    if (length == 0.0)
        return false;
    const long long cross = (static_cast<long long>(a.y) - y) * ex - (static_cast<long long>(a.x) - x) * ey;
    // The distance to the line is |cross| / length. Example: a = (0,0), b = (10,0), point (5,3):
    // cross = (0-3)*10 - (0-5)*0 = -30, and 30/10 = 3 < 4, so it is a hit.
    const bool hit = double(std::llabs(cross)) / length < 4.0;
    if (!bGrab)
        return hit;
    // When grabbing, a miss clears the selection as well, unlike HitTestHandle.
    m_bSelected = hit ? 1 : 0;
    if (hit) {
        // The grab snaps to a handle under the point, in the order point 1, point 2, point 3. Only
        // if no handle is under it does the grab keep the point itself.
        if (IsOnHandle(x, y, m_pt1))
            m_ptGrab = m_pt1;
        else if (IsOnHandle(x, y, m_pt2))
            m_ptGrab = m_pt2;
        else if (m_nKind == ID_ANGLE && IsOnHandle(x, y, m_pt3))
            m_ptGrab = m_pt3;
        else
            m_ptGrab = CPoint(x, y);
    }
    return hit;
}

void CLinearObject::Draw(CCanvas& canvas, const CRect& cell)
{
    if (!m_pViewData)
        return;
    CCanvasStateSaver saver(canvas);
    // Point 3 is converted for every kind, but only angles use it.
    const CPoint p1 = ToScreen(m_pt1, cell), p2 = ToScreen(m_pt2, cell), p3 = ToScreen(m_pt3, cell);
    DrawSegment(canvas, p1, p2);
    if (m_nKind == ID_ANGLE)
        DrawSegment(canvas, p1, p3);
    // An arrow draws no label and gives no anchors.
    if (m_nKind == ID_ARROW)
        return;
    std::vector<CPoint> anchors = {p1, p2};
    if (m_nKind == ID_ANGLE)
        anchors.push_back(p3);
    // The anchors are the segment ends on screen; an angle adds its second arm's end.
    DrawLabel(canvas, cell, ComposeLabelText(), IsLabelShown(), anchors, TEST_FIRST_POINT);
}

std::string CLinearObject::ComposeLabelText() const
{
    char text[128] = "";
    if (m_nKind == ID_LINE) {
        double rowSpacing = 0.0, columnSpacing = 0.0;
        GetCalibration({m_pt1, m_pt2}, rowSpacing, columnSpacing);
        // The text depends on the calibration kind kept by the last ComputeLength and on the
        // spacings just read. Other units show the region's extent; uncalibrated shows pixels with
        // a suffix; a missing spacing shows bare pixels; otherwise the length is shown in
        // millimetres.
        if (m_calibration.eKind == CRegionCalibration::OtherUnits)
            return RegionExtentText(m_calibration, m_pt1, m_pt2);
        if (m_calibration.eKind == CRegionCalibration::Uncalibrated)
            std::snprintf(text, sizeof text, "%d %s%s", m_nLengthPixels, LoadResString(IDS_PIXELS).c_str(),
                          kUncalibrated);
        else if (rowSpacing == 0.0 || columnSpacing == 0.0)
            std::snprintf(text, sizeof text, "%d %s", m_nLengthPixels, LoadResString(IDS_PIXELS).c_str());
        else
            return MeasurementText(m_calibration, m_dLength, LoadResString(IDS_MM), 1);
        return text;
    }
    if (m_nKind == ID_ANGLE) {
        // The degree sign is multi-byte UTF-8; the 128-byte buffer bounds the text.
        std::snprintf(text, sizeof text, "%.2f%s", m_dAngle, kDegreeSign);
        return text;
    }
    // Annotations show their own text, and arrows show nothing.
    return m_nKind == ID_ANNOTATION ? m_strText : std::string();
}

bool CLinearObject::IsLabelShown() const
{
    // The label hides for arrows. Other kinds show it once a length is measured, once placing has
    // ended, or once there is text. m_dLength is only measured for lines, so an annotation still
    // being placed with no text stays unlabelled.
    return m_nKind != ID_ARROW && (m_dLength != 0.0 || m_bPlacing == 0 || !m_strText.empty());
}

void CLinearObject::DrawSegment(CCanvas& canvas, const CPoint& a, const CPoint& b)
{
    // A zero-length segment draws nothing, not even its markers.
    if (a == b)
        return;
    DrawMarker(canvas, a.x, a.y);
    const int adx = std::abs(b.x - a.x), ady = std::abs(b.y - a.y);
    if (m_nKind == ID_ARROW || m_nKind == ID_ANNOTATION) {
        // Arrow shadows go one pixel down, and one pixel right too unless the arrow is exactly
        // diagonal.
        const int k = adx == ady ? 0 : 1;
        DrawArrow(canvas, CPoint(a.x + k, a.y + 1), CPoint(b.x + k, b.y + 1), *m_pShadowPen, m_penHeadShadow,
                  *m_pShadowBrush);
        DrawArrow(canvas, a, b, *m_pWhitePen, m_penHeadWhite, *m_pWhiteBrush);
        return;
    }
    // The shadow goes one pixel right as well only where the line is clearly flatter or steeper than the
    // diagonal.
    const int k = std::abs(adx - ady) >= 20 ? 1 : 0;
    // The caller's pen is restored after the shadow line and the white line are drawn.
    const CPen previous = canvas.SelectPen(*m_pShadowPen);
    canvas.MoveTo(a.x + k, a.y + 1);
    canvas.LineTo(b.x + k, b.y + 1);
    canvas.SelectPen(*m_pWhitePen);
    canvas.MoveTo(a);
    canvas.LineTo(b);
    canvas.SelectPen(previous);
    DrawMarker(canvas, b.x, b.y);
}

void CLinearObject::DrawArrow(CCanvas& canvas, const CPoint& start, const CPoint& tip, const CPen& shaftPen,
                              const CPen& headPen, const CBrush& headBrush)
{
    // Point a, b is the tip here, not the segment end points of the class.
    const int x = start.x, y = start.y, a = tip.x, b = tip.y;
    // The shaft stops 6 pixels short of the tip, inside the head.
    const CPen previousPen = canvas.SelectPen(shaftPen);
    canvas.MoveTo(x, y);
    const double dx = double(a) - x, dy = double(b) - y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double t = length - 6.0;
    const double ux = x + dx / length * t;
    // For a vertical shaft dx is 0, so y comes from the shortened length directly, with the sign
    // of dy. Otherwise it follows the line's slope from ux.
    const double uy = dx / length != 0.0 ? y + (ux - x) * dy / dx : (dy > 0 ? y + t : y - t);
    int endX = 0, endY = 0;
    // A zero-length arrow makes dx/length NaN, which TruncateToInt refuses, so no shaft is drawn.
    if (TruncateToInt(ux, endX) && TruncateToInt(uy, endY))
        canvas.LineTo(endX, endY);
    canvas.SelectPen(previousPen);

    // The head: a filled triangle 18 pixels long and 12 wide at its base, in integer arithmetic.
    const long long idx = a - x, idy = b - y;
    // The head uses the truncated integer length w. All of its divisions are integer, so its
    // corners are exact for the same inputs on every platform.
    const long long w = static_cast<long long>(std::sqrt(double(idx * idx + idy * idy)));
    if (w == 0)
        return;
    // Example: start (0,0), tip (100,0): w = 100, base (82,0), e1 = 0, e2 = 6, so the corners are
    // (82,6) and (82,-6). For arrows shorter than 18 pixels the base lies behind the start.
    const long long baseX = (w - 18) * idx / w, baseY = (w - 18) * idy / w;
    const long long e1 = idy * 6 / w, e2 = idx * 6 / w;
    // The tip is repeated last to close the polygon.
    const CPoint head[4] = {CPoint(a, b), CPoint(int(x + baseX - e1), int(y + baseY + e2)),
                            CPoint(int(x + baseX + e1), int(y + baseY - e2)), CPoint(a, b)};
    const CPen pen = canvas.SelectPen(headPen);
    const CBrush brush = canvas.SelectBrush(headBrush);
    canvas.Polygon(head, 4);
    canvas.SelectBrush(brush);
    canvas.SelectPen(pen);
}

CPoint CLinearObject::AttachedLabelPosition(const CRect& cell, int w, int h)
{
    const CPoint p1 = ToScreen(m_pt1, cell);
    int x = p1.x, y = p1.y;
    // The signed label size records the side the label lies on: a negative height means above
    // point 1 and a negative width means left of it. LabelCollides reads this, so it must be set
    // before each test.
    m_nLabelWidth = w;
    m_nLabelHeight = h;
    if (m_nKind != ID_ANGLE) {
        if (LabelCollides(cell, x, y, w, h, p1, ToScreen(m_pt2, cell), m_pt2)) {
            y -= h; // flipped above point 1; there is no second try
            m_nLabelHeight = -h;
        }
    } else {
        // Around the vertex: below right, above right, above left, below left, until neither arm is
        // covered. Two arms cannot cover all four; should they, the label stays below right.
        struct CPlace {
            int dx, dy, sw, sh;
        };
        // Each place gives the top-left offset from point 1 and the signed size that records its
        // side.
        const CPlace places[] = {{0, 0, w, h}, {0, -h, w, -h}, {-w, -h, -w, -h}, {-w, 0, -w, h}};
        const CPoint p2 = ToScreen(m_pt2, cell), p3 = ToScreen(m_pt3, cell);
        const CPlace* chosen = &places[0];
        for (const CPlace& place : places) {
            // The signed size is set before testing so that LabelCollides picks the edges away
            // from this place.
            m_nLabelWidth = place.sw;
            m_nLabelHeight = place.sh;
            const int cx = p1.x + place.dx, cy = p1.y + place.dy;
            if (!LabelCollides(cell, cx, cy, w, h, p1, p2, m_pt2) &&
                !LabelCollides(cell, cx, cy, w, h, p1, p3, m_pt3)) {
                chosen = &place;
                break;
            }
        }
        // The loop leaves the last tried size behind, so the chosen one is stored again.
        m_nLabelWidth = chosen->sw;
        m_nLabelHeight = chosen->sh;
        x = p1.x + chosen->dx;
        y = p1.y + chosen->dy;
    }
    // A gap of the margin each way from the point the label hangs from.
    const int m = m_nLabelMargin;
    // The label is moved away from whichever corner touches point 1. Example: p1 = (100,50), w =
    // 40, h = 12, margin 3: below right gives (103,53); flipped above gives y = 38 and returns
    // (103,35).
    if (p1 == CPoint(x, y))
        return CPoint(x + m, y + m);
    if (p1 == CPoint(x, y + h))
        return CPoint(x + m, y - m);
    if (p1 == CPoint(x + w, y))
        return CPoint(x - m, y + m);
    if (p1 == CPoint(x + w, y + h))
        return CPoint(x - m, y - m);
    return CPoint(x, y);
}

bool CLinearObject::LabelCollides(const CRect& cell, int x, int y, int w, int h, const CPoint& p1s,
                                  const CPoint& q, const CPoint& qImage) const
{
    // The inside test spans x+1 to x+w and y+1 to y+h. A q that coincides with point 1 on screen
    // is not counted.
    if (q != p1s && x + 1 <= q.x && q.x < x + 1 + w && y + 1 <= q.y && q.y < y + 1 + h)
        return true;
    // The edges away from point 1: the bottom one unless the label lies above, the right one unless it
    // lies to the left.
    const long long farY = m_nLabelHeight < 0 ? y : y + h;
    const long long farX = m_nLabelWidth < 0 ? x : x + w;
    // The first edge is the horizontal line y = farY (0*x - w*y + w*farY = 0), and the second is
    // the vertical line x = farX (h*x - h*farX = 0).
    return EdgeCrossing(cell, x, y, w, h, p1s, q, qImage, 0, -w, w * farY) ||
           EdgeCrossing(cell, x, y, w, h, p1s, q, qImage, h, 0, -h * farX);
}

bool CLinearObject::EdgeCrossing(const CRect& cell, int x, int y, int w, int h, const CPoint& p1s,
                                 const CPoint& q, const CPoint& qImage, long long d, long long e,
                                 long long f) const
{
    // a*x + b*y + c = 0 is the line through p1s and q; substituting p1s gives 0.
    const long long a = static_cast<long long>(q.y) - p1s.y;
    const long long b = static_cast<long long>(p1s.x) - q.x;
    const long long c =
        (static_cast<long long>(q.x) - p1s.x) * p1s.y - (static_cast<long long>(q.y) - p1s.y) * p1s.x;
    // When the segment is parallel to the edge there is no single crossing.
    if (a * e == b * d)
        return false; // parallel
    // The crossing's y comes from solving the two line equations together.
    const double yi = double(c * d - a * f) / double(a * e - b * d);
    int iy = 0, ix = 0;
    // A horizontal segment (a = 0) gives no crossing here. Coordinates too large or non-finite
    // also count as no crossing.
    if (a == 0 || !TruncateToInt(yi + 0.5, iy) || !TruncateToInt((b * yi + c) / double(a) + 0.5, ix))
        return false;
    // (b*y + c)/a is minus the crossing's x, so the rounded value is negated.
    ix = -ix;
    // The crossing must lie on the label box, edges included.
    if (!(x <= ix && ix < x + w + 1 && y <= iy && iy < y + h + 1))
        return false;
    // The crossing is taken back to image coordinates so that it can be compared with the image
    // points of the segment.
    const CPoint j = m_pViewData->ScreenToImage(ix, iy, cell, false);
    if (IsOnHandle(j.x, j.y, m_pt1))
        return false; // where the segment leaves point 1 it always touches the label's corner
    // The comparison is strict, so a crossing at the segment's far end, or anywhere on an
    // axis-aligned segment, does not count.
    return std::min(m_pt1.x, qImage.x) < j.x && j.x < std::max(m_pt1.x, qImage.x) &&
           std::min(m_pt1.y, qImage.y) < j.y && j.y < std::max(m_pt1.y, qImage.y);
}
