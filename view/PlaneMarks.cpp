/*
 * Finds where a marked plane crosses an image and draws that segment on screen. PlaneCutsImage
 * writes the plane as a line in the image's pixel-edge coordinates and intersects it with the
 * image border. DrawPlaneMarks maps the two end points into the cell through the view data's
 * stored-to-screen mapping and clips them to the displayed area, using one pen per mark colour.
 */
#include "view/PlaneMarks.h"

#include "view/Canvas.h"
#include "view/ReferencePlanes.h"
#include "view/ViewData.h"
#include "volume/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace tavolin::volume;

bool CPlaneMark::operator==(const CPlaneMark& other) const
{
    return strFrameOfReferenceUID == other.strFrameOfReferenceUID && point == other.point &&
           normal == other.normal && colour == other.colour;
}

bool PlaneCutsImage(const CImagePlaneData& image, const CPlaneMark& mark, double& x0, double& y0, double& x1,
                    double& y1)
{
    if (image.m_strFrameOfReferenceUID.empty() ||
        image.m_strFrameOfReferenceUID != mark.strFrameOfReferenceUID || image.m_nColumns == 0 ||
        image.m_nRows == 0 || !(image.m_dColumnSpacing > 0.0) || !(image.m_dRowSpacing > 0.0))
        return false;
    // The plane's equation in pixel edges: a·x + b·y + c = 0, the position being the first pixel's centre.
    const double a = Dot(mark.normal, image.m_rowDirection) * image.m_dColumnSpacing;
    const double b = Dot(mark.normal, image.m_columnDirection) * image.m_dRowSpacing;
    // The image position is the centre of pixel 0, which lies at edge coordinate (0.5, 0.5).
    // Subtracting half of a and half of b moves the equation's origin to the image's corner.
    const double c = Dot(mark.normal, Sub(image.m_position, mark.point)) - 0.5 * a - 0.5 * b;
    // Nearly parallel planes (under a tenth of a degree) meet far away or everywhere: no line.
    if (std::hypot(a / image.m_dColumnSpacing, b / image.m_dRowSpacing) < 2e-3)
        return false;
    const double w = image.m_nColumns, h = image.m_nRows;
    // Where the line crosses the four sides of the image, each kept once.
    std::vector<std::pair<double, double>> points;
    auto add = [&points](double x, double y) {
        for (const auto& p : points)
            if (std::fabs(p.first - x) < 1e-9 && std::fabs(p.second - y) < 1e-9)
                return;
        points.emplace_back(x, y);
    };
    // The left and right sides are tested first, then the top and bottom. A crossing exactly at a
    // corner is found twice but kept once by add.
    if (b != 0.0)
        for (double x : {0.0, w}) {
            const double y = -(a * x + c) / b;
            if (y >= 0.0 && y <= h)
                add(x, y);
        }
    if (a != 0.0)
        for (double y : {0.0, h}) {
            const double x = -(b * y + c) / a;
            if (x >= 0.0 && x <= w)
                add(x, y);
        }
    // Fewer than two distinct crossings means the line misses the image or only touches a corner.
    if (points.size() < 2)
        return false;
    x0 = points[0].first;
    y0 = points[0].second;
    x1 = points[1].first;
    y1 = points[1].second;
    return true;
}

void DrawPlaneMarks(CCanvas& canvas, const CViewData& viewData, const CRect& cell, const CRect& displayed,
                    const std::vector<CPlaneMark>& marks)
{
    const auto& plane = viewData.GetPlane();
    if (marks.empty() || !plane)
        return;
    // Stored pixel edges map to the screen affinely (zoom, pan, turns and flips): three corners give it.
    const int w = plane->m_nColumns, h = plane->m_nRows;
    // The images of three corners define the affine map: x/w runs along the origin-to-right vector
    // and y/h along origin-to-down. For example, x = w/2, y = 0 lands midway between origin and
    // right.
    const CPoint origin = viewData.StoredToScreen(0, 0, cell);
    const CPoint right = viewData.StoredToScreen(w, 0, cell), down = viewData.StoredToScreen(0, h, cell);
    auto toScreen = [&](double x, double y) {
        return CPoint(
            int(std::lround(origin.x + (right.x - origin.x) * x / w + (down.x - origin.x) * y / h)),
            int(std::lround(origin.y + (right.y - origin.y) * x / w + (down.y - origin.y) * y / h)));
    };
    CCanvasStateSaver saver(canvas);
    for (const CPlaneMark& mark : marks) {
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
        if (!PlaneCutsImage(*plane, mark, x0, y0, x1, y1))
            continue;
        canvas.SelectPen(CPen(PS_SOLID, 1, mark.colour));
        // The segment is clipped to displayed rather than to cell, so it stays within the part of
        // the cell where the image is shown.
        CReferencePlanes::DrawClippedSegment(canvas, toScreen(x0, y0), toScreen(x1, y1), displayed);
    }
}
