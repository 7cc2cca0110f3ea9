/*
 * Implements the behaviour shared by the graphic objects drawn over an image: kind names for
 * reading and writing, a replaceable factory, grabbing and dragging points and labels, and drawing
 * a label box with a dotted leader line. Points and the label's top-left corner are kept in image
 * pixels, but the label's width and height are in screen pixels, and the view data's zoom and
 * coordinate conversions bridge the two. Drag uses the grab point to decide whether to move one
 * point, the whole object or the label. DrawLabel re-measures the text on every draw and stores
 * the size that later hit tests read.
 */
#include "view/GraphicObject.h"

#include "media/ImagePlaneData.h"
#include "res/Resource.h"
#include "view/ViewData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Maps a kind id to the name used by KindFromName and KindName; both scan the table in order, so
// the first match wins.
struct CKindName {
    int nKind;
    const char* szName;
};
constexpr CKindName kKindNames[] = {
    {ID_LINE, "Line"},   {ID_ANGLE, "Angle"},           {ID_ELLIPSE, "Ellipse"},
    {ID_ARROW, "Arrow"}, {ID_ANNOTATION, "Annotation"}, {ID_DENSITY_METER, "Density"},
};

// Null until SetGraphicObjectMaker installs a maker, so CreateGraphicObject returns null until
// then.
GraphicObjectMaker g_pGraphicObjectMaker = nullptr;

// Adds 0.5 to every distance, so the order of candidates in Nearest is unchanged; (0,0) to (3,4)
// gives 5.5.
double Distance(const CPoint& a, const CPoint& b)
{
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy) + 0.5;
}

} // namespace

// The comparison is case-sensitive, and an unknown name gives -1.
int KindFromName(const std::string& name)
{
    for (const CKindName& k : kKindNames)
        if (name == k.szName)
            return k.nKind;
    return -1;
}

// An unknown kind gives an empty string.
std::string KindName(int nKind)
{
    for (const CKindName& k : kKindNames)
        if (k.nKind == nKind)
            return k.szName;
    return {};
}

// Any other name, including an empty one, gives LABEL_ATTACHED.
int LabelStateFromName(const std::string& name)
{
    if (name == "Selected")
        return LABEL_SELECTED;
    if (name == "Detached")
        return LABEL_DETACHED;
    return LABEL_ATTACHED;
}

// Example: -1.236 becomes floor(-123.6 + 0.5) = -124, which prints as -1.24.
double Round2(double x)
{
    // Halves round up, for negative values too: truncating towards zero would show -1000 as -999.99.
    // Adding 0.0 turns -0 into 0, so "-0.00" is never printed.
    return std::floor(x * 100.0 + 0.5) / 100.0 + 0.0;
}

void SetGraphicObjectMaker(GraphicObjectMaker maker)
{
    g_pGraphicObjectMaker = maker;
}

std::unique_ptr<CGraphicObject> CreateGraphicObject(CViewData* pViewData, int nKind, int x, int y)
{
    return g_pGraphicObjectMaker ? g_pGraphicObjectMaker(pViewData, nKind, x, y) : nullptr;
}

// Every point starts at the click, and the label is an empty rectangle there until the first
// DrawLabel sizes it; arrows and annotations get 2-pixel pens, while the dotted leader pens are
// always 1 pixel.
CGraphicObject::CGraphicObject(CViewData* pViewData, int nKind, int x, int y)
    : m_pt1(x, y), m_pt2(x, y), m_rcLabel(x, y, x, y), m_nKind(nKind), m_pViewData(pViewData)
{
    const bool thick = nKind == ID_ARROW || nKind == ID_ANNOTATION;
    m_nPenWidth = thick ? 2 : 1;
    // Reset to (0,0,0,0) rather than left at the click point.
    if (nKind == ID_ARROW)
        m_rcLabel = CRect(); // an arrow has no label
    m_pFont = std::make_unique<CFont>(GetStockFont(DEFAULT_GUI_FONT));
    m_pLabelBrush = std::make_unique<CBrush>(GetSysColor(COLOR_INFOBK));
    m_pWhiteBrush = std::make_unique<CBrush>(RGB(255, 255, 255));
    m_pShadowBrush = std::make_unique<CBrush>(RGB(0, 0, 0));
    m_pWhitePen = std::make_unique<CPen>(PS_SOLID, m_nPenWidth, RGB(255, 255, 255));
    m_pShadowPen = std::make_unique<CPen>(PS_SOLID, m_nPenWidth, RGB(0, 0, 0));
    m_pWhiteDotPen = std::make_unique<CPen>(PS_DOT, 1, RGB(255, 255, 255));
    m_pShadowDotPen = std::make_unique<CPen>(PS_DOT, 1, RGB(0, 0, 0));
}

CGraphicObject::~CGraphicObject() = default;

// x and y are in image pixels; a label 60 screen pixels wide at zoom 2 covers 30 image pixels. A
// grab records the grab point and selects the object, and only an attached label becomes selected,
// so a detached one stays detached.
bool CGraphicObject::HitTestLabel(int x, int y, bool bGrab)
{
    if (!m_pViewData)
        return false;
    // The label's size is in screen pixels; the zoom of each axis takes it back to image pixels.
    const int left = m_rcLabel.left, top = m_rcLabel.top;
    const int right =
        left + static_cast<int>((m_rcLabel.right - m_rcLabel.left) / m_pViewData->GetZoomX() + 0.5);
    const int bottom =
        top + static_cast<int>((m_rcLabel.bottom - m_rcLabel.top) / m_pViewData->GetZoomY() + 0.5);
    const bool hit = left <= x && x < right && top <= y && y < bottom;
    if (hit && bGrab) {
        m_ptGrab = CPoint(x, y);
        if (m_nLabelState == LABEL_ATTACHED)
            m_nLabelState = LABEL_SELECTED;
        m_bSelected = 1;
    }
    return hit;
}

// Shifts the points by the offset from the grab point, as a single step: if any shifted point
// would leave the image bounds, none of them moves. Angles move three points and every other kind
// two. The grab point is not updated here, because Drag does that.
void CGraphicObject::Move(int x, int y)
{
    if (!m_pViewData)
        return;
    const int dx = x - m_ptGrab.x, dy = y - m_ptGrab.y;
    CPoint* points[] = {&m_pt1, &m_pt2, &m_pt3};
    const int count = m_nKind == ID_ANGLE ? 3 : 2;
    for (int i = 0; i < count; ++i)
        if (!m_pViewData->m_imageBounds.PtInRect(CPoint(points[i]->x + dx, points[i]->y + dy)))
            return;
    for (int i = 0; i < count; ++i) {
        points[i]->x += dx;
        points[i]->y += dy;
    }
    OnMoved();
    OnChanged();
}

// Offsets the stored rectangle by the motion since the grab and moves the grab point along. The
// first real move turns a selected label into a detached one.
void CGraphicObject::MoveLabel(int x, int y)
{
    if (x == m_ptGrab.x && y == m_ptGrab.y)
        return;
    // The size moves along so that hit tests before the next draw see the label whole.
    m_rcLabel.OffsetRect(x - m_ptGrab.x, y - m_ptGrab.y);
    m_ptGrab = CPoint(x, y);
    if (m_nLabelState == LABEL_SELECTED)
        m_nLabelState = LABEL_DETACHED;
    OnChanged();
}

// The grab point must match a point exactly, and point 1 is tried first, so it wins when points
// coincide. A grab on no point moves the whole object. The grab point then follows the cursor, so
// each call moves by the step since the last call. A grabbed label that is still attached does not
// move.
void CGraphicObject::Drag(int x, int y)
{
    if (!IsLabelGrabbed()) {
        const CPoint grab = GetGrabPoint();
        if (GetPoint1() == grab)
            SetPoint1(x, y);
        else if (GetPoint2() == grab)
            SetPoint2(x, y);
        else if (m_nKind == ID_ANGLE && GetPoint3() == grab)
            SetPoint3(x, y);
        else if (m_nKind == ID_ELLIPSE && GetPoint4() == grab)
            SetPoint4(x, y);
        else if (m_nKind == ID_ELLIPSE && GetPoint5() == grab)
            SetPoint5(x, y);
        else
            Move(x, y);
        SetGrabPoint(x, y);
    } else if (GetLabelState() != LABEL_ATTACHED) {
        MoveLabel(x, y);
    }
}

// Returns empty while the label is hidden, without composing the text.
std::string CGraphicObject::GetLabelText() const
{
    return IsLabelShown() ? ComposeLabelText() : std::string();
}

// Moves the top-left corner to (x, y) and keeps the width and height.
void CGraphicObject::SetLabelPosition(int x, int y)
{
    m_rcLabel.OffsetRect(x - m_rcLabel.left, y - m_rcLabel.top);
}

// Each point setter re-measures at once, so the label text matches the new geometry.
void CGraphicObject::SetPoint1(int x, int y)
{
    m_pt1 = CPoint(x, y);
    Measure();
}

void CGraphicObject::SetPoint2(int x, int y)
{
    m_pt2 = CPoint(x, y);
    Measure();
}

void CGraphicObject::SetPoint3(int x, int y)
{
    m_pt3 = CPoint(x, y);
    Measure();
}

// The test is strictly less than, so at zoom 4 the tolerance is under 0.5 image pixels.
bool CGraphicObject::IsOnHandle(int x, int y, const CPoint& handle) const
{
    if (!m_pViewData)
        return false;
    // Two screen pixels either way, in image pixels of each axis.
    const double tx = 2.0 / m_pViewData->GetZoomX(), ty = 2.0 / m_pViewData->GetZoomY();
    return std::fabs(double(x) - handle.x) < tx && std::fabs(double(y) - handle.y) < ty;
}

// Needs m_pViewData; unlike its callers' neighbours, there is no null check here.
CPoint CGraphicObject::ToScreen(const CPoint& p, const CRect& cell) const
{
    return m_pViewData->ImageToScreen(p.x, p.y, cell);
}

// Draws a black cross one pixel down and right, then a white cross on top of it, and restores the
// caller's pen. Since LineTo skips the end point, the white arm runs from x-4 to x+3.
void CGraphicObject::DrawMarker(CCanvas& canvas, int x, int y)
{
    const CPen previous = canvas.SelectStockPen(BLACK_PEN);
    canvas.MoveTo(x - 3, y + 1);
    canvas.LineTo(x + 5, y + 1);
    canvas.MoveTo(x + 1, y - 3);
    canvas.LineTo(x + 1, y + 5);
    canvas.SelectStockPen(WHITE_PEN);
    canvas.MoveTo(x - 4, y);
    canvas.LineTo(x + 4, y);
    canvas.MoveTo(x, y - 4);
    canvas.LineTo(x, y + 4);
    canvas.SelectPen(previous);
}

// Ties keep the earlier candidate because the test is strict; an empty list gives (0,0).
CPoint CGraphicObject::Nearest(const std::vector<CPoint>& candidates, const CPoint& target)
{
    CPoint nearest = candidates.empty() ? CPoint() : candidates.front();
    double best = candidates.empty() ? 0.0 : Distance(nearest, target);
    for (size_t i = 1; i < candidates.size(); ++i) {
        const double d = Distance(candidates[i], target);
        if (d < best) {
            best = d;
            nearest = candidates[i];
        }
    }
    return nearest;
}

// Both spacings are 0 when there is no view data or no image plane.
void CGraphicObject::GetSpacing(double& dRowSpacing, double& dColumnSpacing) const
{
    dRowSpacing = dColumnSpacing = 0.0;
    if (m_pViewData && m_pViewData->GetPlane())
        std::tie(dRowSpacing, dColumnSpacing) =
            m_pViewData->ShownSpacing(m_pViewData->GetPlane()->GetEffectiveSpacing());
}

// A region calibration, when there is one, replaces the plane spacing for both axes.
CRegionCalibration CGraphicObject::GetCalibration(const std::vector<CPoint>& points, double& dRowSpacing,
                                                  double& dColumnSpacing) const
{
    const CRegionCalibration calibration =
        m_pViewData ? m_pViewData->RegionCalibration(points) : CRegionCalibration();
    if (calibration.eKind == CRegionCalibration::None)
        GetSpacing(dRowSpacing, dColumnSpacing);
    else {
        dRowSpacing = calibration.dRowSpacing;
        dColumnSpacing = calibration.dColumnSpacing;
    }
    return calibration;
}

// The spacing suffix appears only for plane spacing. The corrected value divides by the
// magnification to the given power; an area of 100 with factor 1.25 and power 2 gives 64.00.
std::string CGraphicObject::MeasurementText(const CRegionCalibration& calibration, double value,
                                            const std::string& units, int power) const
{
    char text[128] = "";
    const CImagePlaneData* plane = m_pViewData ? m_pViewData->GetPlane().get() : nullptr;
    const bool projection = plane && calibration.eKind == CRegionCalibration::None;
    const std::string suffix = projection ? plane->GetSpacingSuffix() : std::string();
    std::snprintf(text, sizeof text, "%.2f %s%s", Round2(value), units.c_str(), suffix.c_str());
    std::string result = text;
    // A factor of 1 corrects nothing; only a real one is offered beside the detector's value.
    if (projection && plane->GetSpacingKind() == CImagePlaneData::SPACING_DETECTOR &&
        plane->m_dMagnificationFactor > 0.0 && std::fabs(plane->m_dMagnificationFactor - 1.0) > 1e-6) {
        std::snprintf(text, sizeof text, "\n%.2f %s (corrected)",
                      Round2(value / std::pow(plane->m_dMagnificationFactor, power)), units.c_str());
        result += text;
    }
    return result;
}

std::string CGraphicObject::RegionExtentText(const CRegionCalibration& calibration, const CPoint& a,
                                             const CPoint& b) const
{
    if (!m_pViewData)
        return std::string();
    const CPoint sa = m_pViewData->ImageToStored(a.x, a.y), sb = m_pViewData->ImageToStored(b.x, b.y);
    char text[96] = "";
    std::snprintf(text, sizeof text, "%.2f %s, %.2f %s", Round2(std::abs(sb.x - sa.x) * calibration.dDeltaX),
                  calibration.strUnitsX.c_str(), Round2(std::abs(sb.y - sa.y) * calibration.dDeltaY),
                  calibration.strUnitsY.c_str());
    return text;
}

// Measures the text in the object's font from an empty rectangle and adds a 2-pixel margin on each
// side. The size goes into m_rcLabel, whose top-left stays in image pixels. The selected font,
// background mode and text colour are not restored afterwards.
void CGraphicObject::DrawLabel(CCanvas& canvas, const CRect& cell, const std::string& text, bool bShown,
                               const std::vector<CPoint>& anchors, ELeaderTest test)
{
    canvas.SelectFont(*m_pFont);
    CRect measured;
    canvas.DrawText(text, measured, DT_CALCRECT);
    measured.InflateRect(2, 2);
    const int w = measured.Width(), h = measured.Height();
    m_rcLabel.right = m_rcLabel.left + w;
    m_rcLabel.bottom = m_rcLabel.top + h;
    m_nLabelWidth = w;
    m_nLabelHeight = h;
    const CPoint at = m_nLabelState == LABEL_DETACHED ? ToScreen(m_rcLabel.TopLeft(), cell)
                                                      : AttachedLabelPosition(cell, w, h);
    // The size was stored before this return, so hidden labels still hit-test at their real size.
    if (!bShown)
        return;

    CRect box(at.x, at.y, at.x + w, at.y + h);
    canvas.FillRect(box, *m_pLabelBrush);
    // The frame lies one pixel outside the filled box.
    box.InflateRect(1, 1);
    canvas.FrameRect(box, *m_pShadowBrush);
    box.DeflateRect(1, 1);
    if (m_nLabelState != LABEL_DETACHED) {
        // An attached label's stored place follows it, so that a grab and move starts from where it is.
        const CPoint p = m_pViewData->ScreenToImage(at.x, at.y, cell, false);
        m_rcLabel = CRect(p.x, p.y, p.x + w, p.y + h);
    }

    // The anchor nearest the label's centre is joined to the box corner nearest that anchor. The
    // line is skipped when the tested point falls inside the label; TEST_ANCHOR tests that anchor,
    // and otherwise the first anchor is tested.
    if (!anchors.empty()) {
        const CPoint anchor = Nearest(anchors, CPoint(at.x + w / 2, at.y + h / 2));
        const CPoint corner = Nearest(
            {box.TopLeft(), CPoint(box.right, box.top), CPoint(box.left, box.bottom), box.BottomRight()},
            anchor);
        const CPoint tested = test == TEST_ANCHOR ? anchor : anchors.front();
        const CPoint t = m_pViewData->ScreenToImage(tested.x, tested.y, cell, false);
        if (!HitTestLabel(t.x, t.y, false)) {
            // The black dotted line is offset one pixel down and right, under the white one, so
            // the leader shows on light and dark pixels.
            const CPen previous = canvas.SelectPen(*m_pShadowDotPen);
            canvas.MoveTo(anchor.x + 1, anchor.y + 1);
            canvas.LineTo(corner.x + 1, corner.y + 1);
            canvas.SelectPen(*m_pWhiteDotPen);
            canvas.MoveTo(anchor);
            canvas.LineTo(corner);
            canvas.SelectPen(previous);
        }
    }

    // Shrinking the box by 2 pixels removes the margin added when measuring, so the text sits
    // where it was measured.
    canvas.SetBkMode(TRANSPARENT);
    canvas.SetTextColor(RGB(0, 0, 0));
    CRect textBox = box;
    textBox.DeflateRect(2, 2);
    canvas.DrawText(text, textBox, 0);
}
