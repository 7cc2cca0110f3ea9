/*
 * Draws a presentation state over an image cell: shutters as grey rectangles and graphic
 * annotations in their own colours. ShutterRuns turns the shutters into per-row runs of covered
 * stored pixels, and DrawPresentationShutters maps each run through the view data to the screen
 * and fills it. DrawPresentationObjects draws each graphic, converting its points with
 * PresentationToScreen from either stored-pixel or display units. It then puts back the canvas's
 * pen, brush, text colour and background mode. Shutter coordinates in the view are 1-based pixels,
 * while runs are 0-based pixel edges.
 */
#include "view/PresentationDisplay.h"

#include "view/Canvas.h"
#include "view/ViewData.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Whether the centre of pixel (column, row), 1-based, lies inside the polygon or on its outline (even-odd
// rule): a pixel the outline passes through stays visible.
bool InsidePolygon(const std::vector<std::pair<int, int>>& polygon, double x, double y)
{
    // In the first pass, a point on an edge (cross product zero and within the edge's bounding
    // box) counts as inside. This happens before the crossing test, which could put such a point
    // on either side.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const double xi = polygon[i].first, yi = polygon[i].second;
        const double xj = polygon[j].first, yj = polygon[j].second;
        const double cross = (xj - xi) * (y - yi) - (yj - yi) * (x - xi);
        if (cross == 0.0 && x >= std::min(xi, xj) && x <= std::max(xi, xj) && y >= std::min(yi, yj) &&
            y <= std::max(yi, yj))
            return true;
    }
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const double xi = polygon[i].first, yi = polygon[i].second;
        const double xj = polygon[j].first, yj = polygon[j].second;
        // This counts the edges that straddle the horizontal through y and lie to the right of x;
        // an odd count means inside. The straddle test excludes horizontal edges, so the division
        // never has yj equal to yi.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// Whether pixel (column, row), 1-based, is covered by a shutter.
bool Shuttered(const CPresentationView& view, int column, int row)
{
    // One shutter covering the pixel is enough. The rectangle's bounds are inclusive, so the pixel
    // at nShutterLeft itself stays visible.
    if (view.bRectShutter && (column < view.nShutterLeft || column > view.nShutterRight ||
                              row < view.nShutterTop || row > view.nShutterBottom))
        return true;
    if (view.bCircleShutter) {
        const double dx = column - view.nCircleX, dy = row - view.nCircleY;
        // Squared distances are compared, and the radius is widened to double before squaring so
        // that a large radius cannot overflow int.
        if (dx * dx + dy * dy > double(view.nCircleRadius) * view.nCircleRadius)
            return true;
    }
    if (view.bPolygonShutter && !InsidePolygon(view.polygon, column, row))
        return true;
    if (view.bBitmapShutter) {
        // Bitmap coordinates are relative to its top-left pixel and stored row-major with
        // nBitmapColumns bytes per row. A pixel outside the bitmap is never covered by it.
        const int bx = column - view.nBitmapLeft, by = row - view.nBitmapTop;
        if (bx >= 0 && by >= 0 && bx < view.nBitmapColumns && by < view.nBitmapRows &&
            view.bitmap[static_cast<size_t>(by) * view.nBitmapColumns + bx])
            return true;
    }
    return false;
}

COLORREF ColourOf(uint32_t rgb)
{
    // rgb holds red in bits 16-23 and blue in bits 0-7, so its bytes are taken apart and handed to
    // RGB in red, green, blue order.
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

CPoint Rounded(const std::pair<double, double>& p)
{
    return CPoint(static_cast<int>(std::lround(p.first)), static_cast<int>(std::lround(p.second)));
}

// A smooth curve through the points (Catmull-Rom), passing through every one of them.
std::vector<CPresentationPoint> Interpolate(const std::vector<CPresentationPoint>& p)
{
    constexpr int kSteps = 8;
    std::vector<CPresentationPoint> curve;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        // The end segments repeat their end point as the missing neighbour, so the curve starts
        // and ends exactly at the first and last points.
        const CPresentationPoint& p0 = p[i == 0 ? 0 : i - 1];
        const CPresentationPoint& p1 = p[i];
        const CPresentationPoint& p2 = p[i + 1];
        const CPresentationPoint& p3 = p[std::min(i + 2, p.size() - 1)];
        for (int s = 0; s < kSteps; ++s) {
            // The values t = 0 to 7/8 cover each segment without its end, and t = 0 yields b
            // exactly. The last input point is therefore appended after the loop, and a single
            // point gives a curve of just that point.
            const double t = double(s) / kSteps, t2 = t * t, t3 = t2 * t;
            auto f = [&](double a, double b, double c, double d) {
                return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                              (-a + 3 * b - 3 * c + d) * t3);
            };
            curve.emplace_back(f(p0.first, p1.first, p2.first, p3.first),
                               f(p0.second, p1.second, p2.second, p3.second));
        }
    }
    curve.push_back(p.back());
    return curve;
}

// An ellipse (or circle) as a closed outline: centre, and the half axes as vectors.
std::vector<CPresentationPoint> Outline(const CPresentationPoint& c, const CPresentationPoint& a,
                                        const CPresentationPoint& b)
{
    // The outline has 72 segments of 5 degrees each. Its last point is not joined to its first
    // here; callers mark it closed so that it is drawn as a polygon.
    constexpr int kSegments = 72;
    std::vector<CPresentationPoint> outline;
    for (int i = 0; i < kSegments; ++i) {
        const double t = 2 * kPi * i / kSegments;
        outline.emplace_back(c.first + a.first * std::cos(t) + b.first * std::sin(t),
                             c.second + a.second * std::cos(t) + b.second * std::sin(t));
    }
    return outline;
}

void DrawGraphic(CCanvas& canvas, const CViewData& viewData, const CPresentationView& view,
                 const CPresentationGraphic& g, const CRect& cell)
{
    auto screen = [&](const CPresentationPoint& p, bool display) {
        return PresentationToScreen(viewData, view, p, display, cell);
    };
    const COLORREF colour = ColourOf(g.rgb);
    canvas.SelectPen(CPen(PS_SOLID, 1, colour));
    // A filled graphic uses a solid brush of its colour; otherwise the brush is hollow, so Polygon
    // draws only the outline.
    canvas.SelectBrush(g.bFilled ? CBrush(colour) : CBrush::Hollow());
    if (g.eType == CPresentationGraphic::Text) {
        canvas.SetTextColor(colour);
        canvas.SetBkMode(TRANSPARENT);
        std::string text;
        // Carriage returns are dropped, so CRLF line breaks reach DrawText as single line feeds.
        for (char ch : g.strText)
            if (ch != '\r')
                text += ch;
        CPoint anchor;
        if (g.bHasAnchor)
            anchor = Rounded(screen(g.anchor, g.bAnchorDisplayUnits));
        if (g.bHasBox) {
            const CPoint a = Rounded(screen(g.boxTopLeft, g.bBoxDisplayUnits));
            const CPoint b = Rounded(screen(g.boxBottomRight, g.bBoxDisplayUnits));
            // The corners are sorted after mapping, because turns and flips can swap them on
            // screen.
            CRect box(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
            const unsigned align = g.eJustification == CPresentationGraphic::Right    ? DT_RIGHT
                                   : g.eJustification == CPresentationGraphic::Centre ? DT_CENTER
                                                                                      : DT_LEFT;
            canvas.DrawText(text, box, align | DT_NOCLIP);
            if (g.bHasAnchor && g.bAnchorVisible) {
                canvas.MoveTo(box.CenterPoint());
                canvas.LineTo(anchor);
            }
        } else if (g.bHasAnchor) {
            // Without a box the text is placed beside its anchor point.
            CRect box(anchor.x + 3, anchor.y + 3, anchor.x + 3, anchor.y + 3);
            // DT_CALCRECT only sizes box to the text, starting from an empty box 3 pixels right of
            // and below the anchor. The second call then draws the text there.
            canvas.DrawText(text, box, DT_LEFT | DT_CALCRECT);
            canvas.DrawText(text, box, DT_LEFT | DT_NOCLIP);
            if (g.bAnchorVisible) {
                // This draws a 7-pixel cross. LineTo leaves out its end point, so -3 to +4 covers
                // -3 to +3.
                canvas.MoveTo(anchor.x - 3, anchor.y);
                canvas.LineTo(anchor.x + 4, anchor.y);
                canvas.MoveTo(anchor.x, anchor.y - 3);
                canvas.LineTo(anchor.x, anchor.y + 4);
            }
        }
        return;
    }
    std::vector<CPresentationPoint> points;
    bool closed = false;
    switch (g.eType) {
    case CPresentationGraphic::Point:
        for (const CPresentationPoint& p : g.points) {
            const CPoint s = Rounded(screen(p, g.bDisplayUnits));
            canvas.MoveTo(s.x - 3, s.y);
            canvas.LineTo(s.x + 4, s.y);
            canvas.MoveTo(s.x, s.y - 3);
            canvas.LineTo(s.x, s.y + 4);
        }
        return;
    case CPresentationGraphic::Polyline:
        points = g.points;
        // An open polyline is drawn as a polygon when it is filled or when its last point repeats
        // its first. For example, a triangle given as A, B, C, A is drawn closed.
        closed = g.bFilled || (points.size() > 2 && points.front() == points.back());
        break;
    case CPresentationGraphic::Interpolated:
        points = Interpolate(g.points);
        // Closure is judged on the input points, not on the interpolated curve.
        closed = g.bFilled || (g.points.size() > 2 && g.points.front() == g.points.back());
        break;
    case CPresentationGraphic::Circle: {
        // For a circle, the first point is the centre and the second a point on the circle. Their
        // distance serves as both half axes.
        const CPresentationPoint& c = g.points[0];
        const double r = std::hypot(g.points[1].first - c.first, g.points[1].second - c.second);
        points = Outline(c, {r, 0.0}, {0.0, r});
        closed = true;
        break;
    }
    case CPresentationGraphic::Ellipse: {
        // For an ellipse, points 0 and 1 end one axis and points 2 and 3 the other. The centre is
        // the first axis's midpoint, so (0,0) and (10,0) give centre (5,0) and half axis (5,0).
        const CPresentationPoint c((g.points[0].first + g.points[1].first) / 2,
                                   (g.points[0].second + g.points[1].second) / 2);
        const CPresentationPoint a((g.points[1].first - g.points[0].first) / 2,
                                   (g.points[1].second - g.points[0].second) / 2);
        const CPresentationPoint b((g.points[3].first - g.points[2].first) / 2,
                                   (g.points[3].second - g.points[2].second) / 2);
        points = Outline(c, a, b);
        closed = true;
        break;
    }
    default:
        return;
    }
    std::vector<CPoint> onScreen;
    onScreen.reserve(points.size());
    for (const CPresentationPoint& p : points)
        onScreen.push_back(Rounded(screen(p, g.bDisplayUnits)));
    if (closed) {
        canvas.Polygon(onScreen.data(), static_cast<int>(onScreen.size()));
    } else {
        canvas.MoveTo(onScreen.front());
        for (size_t i = 1; i < onScreen.size(); ++i)
            canvas.LineTo(onScreen[i]);
        // LineTo leaves out the end point: the last one is drawn too.
        canvas.LineTo(onScreen.back().x + 1, onScreen.back().y);
    }
}

} // namespace

std::vector<CRect> ShutterRuns(const CPresentationView& view, int columns, int rows)
{
    std::vector<CRect> runs;
    if (!view.HasShutter() || columns <= 0 || rows <= 0)
        return runs;
    for (int row = 1; row <= rows; ++row) {
        int start = 0;
        // The column just past the last one is never covered, so a run that reaches the right edge
        // is still closed and stored.
        for (int column = 1; column <= columns + 1; ++column) {
            const bool covered = column <= columns && Shuttered(view, column, row);
            if (covered && start == 0)
                start = column;
            else if (!covered && start != 0) {
                // The run becomes a rectangle in 0-based pixel edges. For example, columns 3 to 5
                // of row 2 give left 2, top 1, right 5, bottom 2.
                runs.emplace_back(start - 1, row - 1, column - 1, row);
                start = 0;
            }
        }
    }
    return runs;
}

std::pair<double, double> PresentationToScreen(const CViewData& viewData, const CPresentationView& view,
                                               const CPresentationPoint& point, bool displayUnits,
                                               const CRect& cell)
{
    if (!displayUnits)
        return viewData.StoredToScreenExact(point.first, point.second, cell);
    // Display units span the displayed area as shown, from the first pixel's corner to the last's.
    const double left = view.nAreaLeft - 1, top = view.nAreaTop - 1;
    const double width = view.nAreaRight - left, height = view.nAreaBottom - top;
    return viewData.ShownToScreenExact(left + point.first * width, top + point.second * height, cell);
}

void DrawPresentationShutters(CCanvas& canvas, const CViewData& viewData, const CPresentationDisplay& display,
                              const CRect& cell)
{
    const CPresentationView& view = display.view;
    if (!display.shutterRuns.empty()) {
        const CBrush grey(RGB(view.nShutterGrey, view.nShutterGrey, view.nShutterGrey));
        for (const CRect& run : display.shutterRuns) {
            // Each run is mapped corner to corner and sorted afterwards, since a turn or flip can
            // make either corner the top-left on screen.
            const CPoint a = Rounded(viewData.StoredToScreenExact(run.left, run.top, cell));
            const CPoint b = Rounded(viewData.StoredToScreenExact(run.right, run.bottom, cell));
            const CRect r(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
            // When zoomed far out, a run can round to zero size on screen, and such a run is
            // skipped.
            if (!r.IsRectEmpty())
                canvas.FillRect(r, grey);
        }
    }
}

void DrawPresentationObjects(CCanvas& canvas, const CViewData& viewData, const CPresentationDisplay& display,
                             const CRect& cell)
{
    const CPresentationView& view = display.view;
    // These are saved because each graphic selects its own pen and brush and may change the text
    // colour and background mode.
    const CPen pen = canvas.GetPen();
    const CBrush brush = canvas.GetBrush();
    const COLORREF text = canvas.GetTextColor();
    const int mode = canvas.GetBkMode();
    for (const CPresentationGraphic& graphic : view.graphics)
        DrawGraphic(canvas, viewData, view, graphic, cell);
    canvas.SelectPen(pen);
    canvas.SelectBrush(brush);
    canvas.SetTextColor(text);
    canvas.SetBkMode(mode);
}
