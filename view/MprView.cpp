/*
 * Turns the window's mouse, wheel and key calls into changes of one shared state (the crosshair
 * centre m_centre, each pane's plane, zoom and pan, the display's window and slab, and the
 * measurements), and paints that state through one CMprPainter per pane. Every change of the
 * centre goes through SetCentre and ApplyCentre, so all three planes keep passing through it. A
 * press chooses a drag mode in m_drag, moves act on it, and the release clears it; an angle
 * instead spans three clicks tracked by m_nAnglePhase. Pixel and patient positions are converted
 * with PaneRect and PaneImage, which depend on OnSize and the device scale.
 */
#include "view/MprView.h"

#include "res/Resource.h"
#include "res/UiResources.h"
#include "view/GraphicObject.h"
#include "view/SeriesView.h"
#include "volume/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace tavolin::volume;

namespace {

// In layout pixels of the screen (more device pixels on a scaled one).
constexpr int kGap = 2;            // between panes
// Both reaches are multiplied by m_dScale in LineAt; a press within kCentreReach of the centre
// counts as no line, so a drag near the crossing moves the centre instead of turning planes.
constexpr double kLineReach = 5.0; // how near a crosshair line a press takes it
constexpr double kCentreReach = 16.0;
constexpr double kPi = 3.14159265358979323846;

} // namespace

// The window is kept so that Reset can restore it; Reset also drops the measurements and rebuilds
// the planes for the new volume.
void CMprView::SetVolume(std::shared_ptr<const CVolume> pVolume, double dCentre, double dWidth)
{
    m_pVolume = std::move(pVolume);
    m_dInitialCentre = dCentre;
    m_dInitialWidth = dWidth;
    Reset();
}

double CMprView::CMeasurement::Length() const
{
    return tavolin::volume::Length(Sub(to, from));
}

double CMprView::CMeasurement::Degrees() const
{
    // The vertex is from and the arms end at to and third; an arm of zero length yields 0 rather
    // than dividing by zero, and the clamp keeps rounding from pushing acos outside its domain.
    // Example: arms (1,0,0) and (0,1,0) give a dot product of 0, which is 90 degrees.
    const CVector3 a = Sub(to, from), b = Sub(third, from);
    const double la = tavolin::volume::Length(a), lb = tavolin::volume::Length(b);
    if (la <= 0.0 || lb <= 0.0)
        return 0.0;
    return std::acos(std::clamp(Dot(a, b) / (la * lb), -1.0, 1.0)) * 180.0 / kPi;
}

void CMprView::CMeasurement::Axes(CVector3& centre, CVector3& semiRow, CVector3& semiColumn) const
{
    // The box's diagonal is projected onto the stored row and column, and fabs makes a drag in any
    // direction give the same size. Example: from (0,0,0) to (10,6,0) with row x and column y
    // gives semi-axes 5 and 3, so Area is about 47.12 mm², shown as 0.47 sq. cm.
    centre = Scale(Add(from, to), 0.5);
    const CVector3 d = Sub(to, from);
    semiRow = Scale(row, std::fabs(Dot(d, row)) / 2.0);
    semiColumn = Scale(column, std::fabs(Dot(d, column)) / 2.0);
}

double CMprView::CMeasurement::Area() const
{
    CVector3 centre, a, b;
    Axes(centre, a, b);
    return kPi * tavolin::volume::Length(a) * tavolin::volume::Length(b);
}

std::string CMprView::CMeasurement::Text(const std::string& units) const
{
    char text[96];
    // Line and angle return here; only the ellipse falls through to the area text below.
    switch (kind) {
    case Line:
        std::snprintf(text, sizeof text, "%.2f ", Length());
        return text + LoadResString(IDS_MM);
    case Angle:
        std::snprintf(text, sizeof text, "%.2f\xC2\xB0", Degrees());
        return text;
    case Ellipse:
        break;
    }
    // In square centimetres, as the series view's ellipse reads.
    std::snprintf(text, sizeof text, "%.2f %s", Area() / 100.0, LoadResString(IDS_SQ_CM).c_str());
    std::string label = LoadResString(IDS_AREA) + text;
    if (bMean) {
        std::snprintf(text, sizeof text, "%.2f", Round2(dMean));
        // The mean line is added only once MeasureEllipse has found a mean, and units are left out
        // when the volume has none.
        label += "\n" + LoadResString(IDS_MEAN) + text + (units.empty() ? "" : " " + units);
    }
    return label;
}

std::vector<CPlaneMark> CMprView::PlaneMarks() const
{
    std::vector<CPlaneMark> marks;
    // Marks are matched to series by frame of reference, so a volume without one yields none;
    // otherwise there is one mark per pane.
    if (!m_pVolume || m_pVolume->m_strFrameOfReferenceUID.empty())
        return marks;
    for (const CMprPaneView& pane : m_panes)
        marks.push_back({m_pVolume->m_strFrameOfReferenceUID, pane.plane.m_centre, pane.plane.Normal(),
                         MprPlaneColour(pane.plane.m_orientation)});
    return marks;
}

void CMprView::SetTool(ETool tool)
{
    // While m_nAnglePhase is above 0 the unfinished angle is the last measurement, so it is
    // removed before the tool changes.
    if (m_nAnglePhase > 0 && !m_measurements.empty())
        m_measurements.pop_back();
    m_nAnglePhase = 0;
    m_tool = tool;
}

bool CMprView::OnPlane(int nPane, const CVector3& p) const
{
    const CMprPlane& plane = m_panes[size_t(nPane)].plane;
    // The tolerance is half of one sampling step along the plane's normal, so a point stays
    // visible only on the slice it was drawn on.
    return std::fabs(Dot(Sub(p, plane.m_centre), plane.Normal())) <= plane.StepAlongNormal(*m_pVolume) / 2.0;
}

void CMprView::PaintSegment(CCanvas& canvas, int nPane, const CVector3& a, const CVector3& b) const
{
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    PanePixel(nPane, a, x0, y0);
    PanePixel(nPane, b, x1, y1);
    canvas.MoveTo(int(std::lround(x0)), int(std::lround(y0)));
    canvas.LineTo(int(std::lround(x1)), int(std::lround(y1)));
}

void CMprView::MeasureEllipse(CMeasurement& m) const
{
    CVector3 centre, a, b;
    m.Axes(centre, a, b);
    m.bMean = EllipseMean(*m_pVolume, centre, a, b, m.dMean);
}

void CMprView::PaintMeasurements(CCanvas& canvas)
{
    CCanvasStateSaver saver(canvas);
    canvas.SelectPen(CPen(PS_SOLID, 1, RGB(255, 255, 0)));
    canvas.SetTextColor(RGB(255, 255, 0));
    canvas.SetBkMode(TRANSPARENT);
    for (const CMeasurement& m : m_measurements) {
        // A measurement whose points have left its pane's plane after a scroll or rotation is
        // skipped, not deleted, and appears again when the plane returns.
        if (m.nPane < 0 || !OnPlane(m.nPane, m.from) || !OnPlane(m.nPane, m.to) ||
            (m.kind == CMeasurement::Angle && !OnPlane(m.nPane, m.third)))
            continue;
        // Clipping to the pane keeps lines and labels out of the neighbouring panes; it is reset
        // at the end of each measurement.
        canvas.SetClipRect(PaneRect(m.nPane));
        // The label stands beside the line's end, the angle's vertex or the ellipse's lower right.
        CVector3 anchor = m.to;
        switch (m.kind) {
        case CMeasurement::Line:
            PaintSegment(canvas, m.nPane, m.from, m.to);
            break;
        case CMeasurement::Angle:
            PaintSegment(canvas, m.nPane, m.from, m.to);
            PaintSegment(canvas, m.nPane, m.from, m.third);
            anchor = m.from;
            break;
        case CMeasurement::Ellipse: {
            CVector3 centre, a, b;
            m.Axes(centre, a, b);
            // One closed outline: its corners join, where separate segments of a line wider than a
            // pixel (on a scaled screen) would leave notches between them.
            constexpr int kSegments = 64;
            std::array<CPoint, kSegments> outline;
            for (int k = 0; k < kSegments; ++k) {
                const double t = 2.0 * kPi * k / kSegments;
                double px = 0.0, py = 0.0;
                PanePixel(m.nPane, Add(centre, Add(Scale(a, std::cos(t)), Scale(b, std::sin(t)))), px, py);
                outline[size_t(k)] = CPoint(int(std::lround(px)), int(std::lround(py)));
            }
            // The hollow brush draws only the outline; the previous brush is restored so later
            // fills are not affected.
            const CBrush oldBrush = canvas.SelectBrush(CBrush::Hollow());
            canvas.Polygon(outline.data(), kSegments);
            canvas.SelectBrush(oldBrush);
            // The label anchor is one corner of the ellipse's box: centre plus both semi-axes.
            anchor = Add(centre, Add(a, b));
            break;
        }
        }
        double x = 0.0, y = 0.0;
        PanePixel(m.nPane, anchor, x, y);
        // Beside the anchor, as large on the screen at every scale; an ellipse's mean on a line of its own
        // below its area.
        const auto scaled = [&canvas](int n) {
            return static_cast<int>(std::lround(n * canvas.DeviceScale()));
        };
        const int ax = int(std::lround(x)), ay = int(std::lround(y));
        const std::string text = m.Text(m_pVolume->m_strUnits);
        int top = ay - scaled(6);
        // Each line of the label is drawn separately. When no newline is left, find returns npos,
        // min turns it into the text's length, and start then passes the end, which ends the loop.
        for (size_t start = 0; start <= text.size();) {
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            const int height = canvas.GetTextExtent(line).cy;
            canvas.DrawOutlinedText(line, CRect(ax + scaled(6), top, ax + scaled(260), top + height + 2),
                                    DT_LEFT | DT_TOP, RGB(0, 0, 0));
            top += height;
            start = end + 1;
        }
        canvas.ResetClip();
    }
}

void CMprView::Reset()
{
    // Measurements and the window are reset even without a volume; the planes and centre need one.
    m_measurements.clear();
    m_nAnglePhase = 0;
    m_display.dCentre = m_dInitialCentre;
    m_display.dWidth = m_dInitialWidth;
    m_display.dSlabThickness = 0.0;
    if (!m_pVolume)
        return;
    for (int i = 0; i < 3; ++i) {
        m_panes[size_t(i)] = CMprPaneView();
        // Each pane index becomes its orientation; default construction also resets zoom and pan.
        m_panes[size_t(i)].plane = CMprPlane::Orthogonal(*m_pVolume, EMprOrientation(i));
    }
    m_centre = m_pVolume->Centre();
    ApplyCentre();
}

void CMprView::Fit()
{
    // Only zoom and pan change; the planes and the centre stay as they are.
    for (CMprPaneView& pane : m_panes) {
        pane.dZoom = 1.0;
        pane.dPanRow = pane.dPanColumn = 0.0;
    }
}

void CMprView::SetSlab(double dThickness, ESlabMode mode)
{
    // A negative thickness becomes 0, which is treated as no slab.
    m_display.dSlabThickness = std::clamp(dThickness, 0.0, kMaxSlabThickness);
    m_display.slabMode = mode;
}

void CMprView::ApplyCentre()
{
    // The invariant is that every plane's centre equals m_centre; this is the only place that sets
    // them, by way of SetCentre and Reset.
    for (CMprPaneView& pane : m_panes)
        pane.plane.m_centre = m_centre;
}

void CMprView::SetCentre(const CVector3& centre)
{
    m_centre = centre;
    ApplyCentre();
}

void CMprView::Scroll(int nPane, int nSteps)
{
    if (!m_pVolume || nPane < 0 || nPane > 2)
        return;
    const CMprPlane& plane = m_panes[size_t(nPane)].plane;
    const CVector3 n = plane.Normal();
    // One step is the plane's sampling step along its normal, so a single step moves one slice.
    CVector3 moved = Add(m_centre, Scale(n, nSteps * plane.StepAlongNormal(*m_pVolume)));
    // The centre stays inside the volume: scrolling stops at its first and last plane.
    const CVector3 v = m_pVolume->ToVoxel(moved);
    const CVector3 clamped = {std::clamp(v[0], 0.0, double(m_pVolume->m_nWidth - 1)),
                              std::clamp(v[1], 0.0, double(m_pVolume->m_nHeight - 1)),
                              std::clamp(v[2], 0.0, double(m_pVolume->m_nDepth - 1))};
    // Past the volume, the move along the normal is shortened to where the clamped voxel lies.
    // Example: on an axial plane at the last slice, a +1 step gives z = depth, which is clamped to
    // depth-1, so the centre stays on the last slice while keeping its position in the plane.
    if (clamped != v) {
        const CVector3 edge = m_pVolume->ToPatient(clamped[0], clamped[1], clamped[2]);
        moved = Add(m_centre, Scale(n, Dot(Sub(edge, m_centre), n)));
    }
    SetCentre(moved);
}

void CMprView::OnSize(int nWidth, int nHeight)
{
    m_nWidth = nWidth;
    m_nHeight = nHeight;
}

CRect CMprView::PaneRect(int nPane) const
{
    // Two gaps are taken out and the rest is split into thirds, and the last pane takes the
    // remainder. Example: a width of 1000 at scale 2 gives a gap of 4 and panes at 0–330, 334–664
    // and 668–1000.
    const int gap = static_cast<int>(std::lround(kGap * m_dScale));
    const int width = std::max(0, (m_nWidth - 2 * gap) / 3);
    const int left = nPane * (width + gap);
    return CRect(left, 0, nPane == 2 ? m_nWidth : left + width, m_nHeight);
}

int CMprView::PaneAt(const CPoint& point) const
{
    for (int i = 0; i < 3; ++i) {
        const CRect r = PaneRect(i);
        // The right and bottom edges are excluded, so points in the gaps between panes return -1.
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return i;
    }
    return -1;
}

CMprImage CMprView::PaneImage(int nPane) const
{
    const CRect r = PaneRect(nPane);
    const CMprPaneView& pane = m_panes[size_t(nPane)];
    // Nothing is cached; it is rebuilt from the current rect, zoom and pan on every call, so
    // conversions always follow the latest layout.
    return pane.plane.Pane(*m_pVolume, r.Width(), r.Height(), pane.dZoom, pane.dPanRow, pane.dPanColumn);
}

void CMprView::PanePixel(int nPane, const CVector3& p, double& x, double& y) const
{
    CMprPlane::ToPixel(PaneImage(nPane), p, x, y);
    // ToPixel works in the pane's own pixels; the rect's origin turns them into client pixels.
    x += PaneRect(nPane).left;
    y += PaneRect(nPane).top;
}

CVector3 CMprView::PanePoint(int nPane, const CPoint& point) const
{
    const CRect r = PaneRect(nPane);
    return PaneImage(nPane).plane.ToPatient(point.x - r.left, point.y - r.top);
}

void CMprView::Paint(CCanvas& canvas)
{
    // The background is filled first, so the gaps between panes and the whole view without a
    // volume show this colour.
    canvas.FillRect(CRect(0, 0, m_nWidth, m_nHeight), CBrush(RGB(40, 40, 40)));
    if (!m_pVolume)
        return;
    for (int i = 0; i < 3; ++i) {
        std::vector<const CMprPlane*> others;
        for (int j = 0; j < 3; ++j)
            if (j != i)
                others.push_back(&m_panes[size_t(j)].plane);
        // Each painter receives the other two planes to draw as its crosshair lines.
        m_painters[size_t(i)].Paint(canvas, PaneRect(i), *m_pVolume, m_panes[size_t(i)], m_display, others);
    }
    // Measurements are drawn after all panes so they lie over the images.
    PaintMeasurements(canvas);
    // The active pane's frame is drawn twice as thick.
    const CRect r = PaneRect(m_nActive);
    // The frame is inset by about one layout pixel in device pixels, and by at least one pixel.
    const int n = std::max(1, static_cast<int>(std::lround(canvas.DeviceScale())));
    canvas.FrameRect(CRect(r.left + n, r.top + n, r.right - n, r.bottom - n),
                     CBrush(MprPlaneColour(m_panes[size_t(m_nActive)].plane.m_orientation)));
}

int CMprView::LineAt(int nPane, const CPoint& point) const
{
    double cx = 0.0, cy = 0.0;
    PanePixel(nPane, m_centre, cx, cy);
    // The pointer is measured from the centre's pixel, which is where every crosshair line in this
    // pane passes.
    const double px = point.x - cx, py = point.y - cy;
    if (std::hypot(px, py) < kCentreReach * m_dScale)
        return -1;
    const CMprPlane& own = m_panes[size_t(nPane)].plane;
    const CVector3 n = own.Normal();
    for (int j = 0; j < 3; ++j) {
        if (j == nPane)
            continue;
        // The other plane meets this one along the cross product of their normals; its components
        // along the pane's row and column give the line's on-screen direction.
        const CVector3 d = Cross(n, m_panes[size_t(j)].plane.Normal());
        double dx = Dot(d, own.m_row), dy = Dot(d, own.m_column);
        const double length = std::hypot(dx, dy);
        // A plane parallel to this one shows no line and is skipped.
        if (length < 1e-6)
            continue;
        dx /= length;
        dy /= length;
        // With a unit direction, the cross product is the press's perpendicular distance from the
        // line; the first plane within reach is returned.
        if (std::fabs(px * dy - py * dx) <= kLineReach * m_dScale)
            return j;
    }
    return -1;
}

bool CMprView::OnButtonDown(const CPoint& point, bool bRight, bool bMiddle)
{
    const int pane = PaneAt(point);
    if (pane < 0 || !m_pVolume)
        return false;
    m_nActive = pane;
    m_last = point;
    // The checks are ordered: the right button always windows, then middle or the pan tool pans,
    // then the other tools, and a press that matches none of these acts on the crosshair.
    if (bRight) {
        m_drag = DragWindow;
        return true;
    }
    if (bMiddle || m_tool == ToolPan) {
        m_drag = DragPan;
        return true;
    }
    if (m_tool == ToolAdjust) {
        m_drag = DragWindow;
        return true;
    }
    if (m_tool == ToolZoom) {
        m_drag = DragZoom;
        return true;
    }
    // While an angle is being placed, every click completes it, wherever it lands, and is mapped
    // through the pane the angle was begun in.
    if (m_nAnglePhase > 0 && !m_measurements.empty()) {
        // The click that ends an arm, in the pane the angle was begun in.
        CMeasurement& angle = m_measurements.back();
        m_nActive = angle.nPane;
        if (m_nAnglePhase == 1) {
            // The second arm starts on the first one and only separates once the pointer moves.
            angle.to = angle.third = PanePoint(angle.nPane, point);
            m_nAnglePhase = 2;
        } else {
            angle.third = PanePoint(angle.nPane, point);
            m_nAnglePhase = 0;
        }
        return true;
    }
    if (m_tool == ToolLine || m_tool == ToolAngle || m_tool == ToolEllipse) {
        const CMprPlane& plane = m_panes[size_t(pane)].plane;
        CMeasurement m;
        m.kind = m_tool == ToolLine    ? CMeasurement::Line
                 : m_tool == ToolAngle ? CMeasurement::Angle
                                       : CMeasurement::Ellipse;
        m.nPane = pane;
        // The row and column are copied so the ellipse keeps its box directions after the planes
        // turn.
        m.from = m.to = m.third = PanePoint(pane, point);
        m.row = plane.m_row;
        m.column = plane.m_column;
        m_measurements.push_back(m);
        if (m_tool == ToolAngle)
            m_nAnglePhase = 1;
        else
            m_drag = m_tool == ToolLine ? DragLine : DragEllipse;
        return true;
    }
    if (LineAt(pane, point) >= 0) {
        double cx = 0.0, cy = 0.0;
        PanePixel(pane, m_centre, cx, cy);
        // The pointer's angle about the centre is stored; moves turn the planes by the change from
        // this value.
        m_dLastAngle = std::atan2(point.y - cy, point.x - cx);
        m_drag = DragRotate;
    } else {
        m_drag = DragCentre;
        SetCentre(PanePoint(pane, point));
    }
    // Only crosshair drags reach here, so only they let the painters sample coarsely.
    m_display.bDragging = true;
    return true;
}

bool CMprView::OnMouseMove(const CPoint& point)
{
    // Placing an angle takes precedence over any drag, and works with or without a button held.
    if (m_nAnglePhase > 0 && !m_measurements.empty() && m_pVolume) {
        // The arm being placed follows the pointer, with or without a button held.
        CMeasurement& angle = m_measurements.back();
        (m_nAnglePhase == 1 ? angle.to : angle.third) = PanePoint(angle.nPane, point);
        if (m_nAnglePhase == 1)
            angle.third = angle.to;
        return true;
    }
    if (m_drag == DragNone || !m_pVolume)
        return false;
    const int dx = point.x - m_last.x, dy = point.y - m_last.y;
    // Window and zoom follow the mouse's travel on the screen, whatever its scale.
    const double sx = dx / m_dScale, sy = dy / m_dScale;
    CMprPaneView& pane = m_panes[size_t(m_nActive)];
    switch (m_drag) {
    case DragWindow:
        // The width changes faster when it is large: at 400, 10 layout pixels to the right add 20.
        // The centre's rate is then taken from the new width.
        m_display.dWidth = std::max(1.0, m_display.dWidth + sx * std::max(1.0, m_display.dWidth / 200.0));
        m_display.dCentre += sy * std::max(1.0, m_display.dWidth / 400.0);
        break;
    case DragPan: {
        const CMprImage image = PaneImage(m_nActive);
        // The pointer's travel is converted to millimetres with the pane image's spacings and
        // subtracted, so the picture follows the pointer.
        pane.dPanRow -= dx * image.dColumnSpacing;
        pane.dPanColumn -= dy * image.dRowSpacing;
        break;
    }
    case DragZoom:
        // Dragging up zooms in: 100 layout pixels up multiplies the zoom by about 2.7, within the
        // range 0.1 to 40.
        pane.dZoom = std::clamp(pane.dZoom * std::pow(1.01, -sy), 0.1, 40.0);
        break;
    case DragCentre: {
        // The point stays on this pane's plane: only the other two planes move.
        const CVector3 p = PanePoint(m_nActive, point);
        const CVector3 n = pane.plane.Normal();
        // Any component along the normal is removed, so the centre stays on the active pane's
        // plane.
        SetCentre(Sub(p, Scale(n, Dot(Sub(p, m_centre), n))));
        break;
    }
    case DragRotate: {
        double cx = 0.0, cy = 0.0;
        PanePixel(m_nActive, m_centre, cx, cy);
        const double angle = std::atan2(point.y - cy, point.x - cx);
        // Screen angles turn clockwise (y runs down); the planes turn about the pane's own normal.
        const CVector3 axis = Normalised(Cross(pane.plane.m_row, pane.plane.m_column));
        // The active pane's plane stays fixed; only the other two turn, by the change in angle
        // since the last move.
        for (int j = 0; j < 3; ++j)
            if (j != m_nActive)
                m_panes[size_t(j)].plane.Rotate(axis, angle - m_dLastAngle);
        m_dLastAngle = angle;
        break;
    }
    case DragLine:
    case DragEllipse:
        if (!m_measurements.empty())
            m_measurements.back().to = PanePoint(m_measurements.back().nPane, point);
        break;
    case DragNone:
        break;
    }
    m_last = point;
    return true;
}

bool CMprView::OnButtonUp(const CPoint& /*point*/)
{
    const bool bWasDragging = m_drag != DragNone;
    // An ellipse's mean is computed once, on release, not on each move.
    if ((m_drag == DragLine || m_drag == DragEllipse) && !m_measurements.empty()) {
        CMeasurement& m = m_measurements.back();
        // A click without a drag measures nothing.
        if (m.kind == CMeasurement::Ellipse ? m.Area() <= 0.0 : m.Length() <= 0.0)
            m_measurements.pop_back();
        else if (m.kind == CMeasurement::Ellipse)
            MeasureEllipse(m);
    }
    m_drag = DragNone;
    // The frame after the release is sampled in full.
    m_display.bDragging = false;
    // Angle clicks never set m_drag, so their releases report nothing to repaint.
    return bWasDragging;
}

bool CMprView::OnMouseWheel(const CPoint& point, int nDelta, bool bZoom)
{
    const int pane = PaneAt(point) >= 0 ? PaneAt(point) : m_nActive;
    if (!m_pVolume)
        return false;
    m_nActive = pane;
    // A delta smaller than one notch still moves one step in its direction. Example: 240 gives 2
    // steps and 40 gives 1.
    const int steps = nDelta / 120 != 0 ? nDelta / 120 : (nDelta > 0 ? 1 : -1);
    if (bZoom) {
        CMprPaneView& view = m_panes[size_t(pane)];
        // Each notch zooms by a factor of 1.1, within the same range as a drag zoom.
        view.dZoom = std::clamp(view.dZoom * std::pow(1.1, steps), 0.1, 40.0);
    } else {
        // Wheel away from the user moves towards the head, the back or the patient's left.
        Scroll(pane, steps);
    }
    return true;
}

bool CMprView::OnKeyDown(int nKey)
{
    if (!m_pVolume)
        return false;
    switch (nKey) {
    case VK_UP:
        Scroll(m_nActive, 1);
        return true;
    case VK_DOWN:
        Scroll(m_nActive, -1);
        return true;
    case VK_PRIOR:
        // Page keys move ten steps at a time.
        Scroll(m_nActive, 10);
        return true;
    case VK_NEXT:
        Scroll(m_nActive, -10);
        return true;
    case VK_LEFT:
        // Adding 2 before the modulo moves the active pane backwards with wraparound: pane 0 goes
        // to pane 2.
        m_nActive = (m_nActive + 2) % 3;
        return true;
    case VK_RIGHT:
        m_nActive = (m_nActive + 1) % 3;
        return true;
    default:
        return false;
    }
}
