/*
 * Turns a volume and a chosen orientation into planes and sampling grids for the MPR panes.
 * Orthogonal starts a plane at the volume's centre, using the volume axes that best match each
 * pane's wanted directions. Image lays a pixel grid on the plane that is anchored to the voxel
 * lattice and reaches to the volume's corners. Pane uses that whole-volume grid to fit the volume
 * into a screen rectangle with zoom and pan. PlaneData and Distance turn a grid back into image
 * geometry and millimetres.
 */
#include "volume/MprPlane.h"

#include "res/Translate.h"
#include "volume/VectorMath.h"
#include "volume/Volume.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace tavolin::volume;

namespace {

// The spacing that moves at most one voxel along any axis of the volume for a unit step along d.
double SpacingAlong(const CVolume& volume, const CVector3& d)
{
    const CVector3 v = volume.VectorToVoxel(d);
    // Takes the largest voxel displacement caused by a unit step. For example, d mapping to (0.5,
    // 0.25, 0) voxels gives a spacing of 2, so each step moves at most one voxel. A zero vector
    // falls back to 1.
    const double m = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
    return m > 0.0 ? 1.0 / m : 1.0;
}

} // namespace

const char* MprOrientationName(EMprOrientation orientation)
{
    switch (orientation) {
    case EMprOrientation::Axial:
        return TR_NOOP("Volume", "Axial");
    case EMprOrientation::Coronal:
        return TR_NOOP("Volume", "Coronal");
    case EMprOrientation::Sagittal:
        return TR_NOOP("Volume", "Sagittal");
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

CMprPlane CMprPlane::Orthogonal(const CVolume& volume, EMprOrientation orientation)
{
    // The wanted normal, row and column of each pane, in patient axes.
    static const CVector3 kWanted[3][3] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  // axial
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, // coronal
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, // sagittal
    };
    // Indexes the table by the enum's value, which relies on Axial, Coronal and Sagittal being 0,
    // 1 and 2.
    const CVector3* wanted = kWanted[int(orientation)];
    const std::array<CVector3, 3> frame = {volume.RowDirection(), volume.ColumnDirection(), volume.Normal()};
    // The assignment of the volume's axes to normal, row and column that follows the wanted ones best.
    std::array<int, 3> order = {0, 1, 2}, best = order;
    double bestScore = -1.0;
    // Tries all six assignments, starting from the sorted order {0,1,2} that next_permutation
    // needs. The strict comparison keeps the first best one when scores tie.
    do {
        double score = 0.0;
        for (int i = 0; i < 3; ++i)
            score += std::fabs(Dot(frame[size_t(order[size_t(i)])], wanted[i]));
        if (score > bestScore) {
            bestScore = score;
            best = order;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    auto pick = [&](int role) {
        const CVector3& axis = frame[size_t(best[size_t(role)])];
        // Flips the chosen axis so it points along the wanted direction (non-negative dot
        // product). The normal's role only takes part in the scoring.
        return Dot(axis, wanted[role]) < 0.0 ? Scale(axis, -1.0) : axis;
    };
    CMprPlane plane;
    plane.m_orientation = orientation;
    plane.m_centre = volume.Centre();
    plane.m_row = pick(1);
    plane.m_column = pick(2);
    return plane;
}

CVector3 CMprPlane::Normal() const
{
    // The sign makes the largest-magnitude component positive; on a tie the lower axis index wins.
    // For example, (0, -0.8, 0.6) becomes (0, 0.8, -0.6).
    CVector3 n = Normalised(Cross(m_row, m_column));
    int major = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(n[size_t(i)]) > std::fabs(n[size_t(major)]))
            major = i;
    return n[size_t(major)] < 0.0 ? Scale(n, -1.0) : n;
}

double CMprPlane::Position() const
{
    return Dot(m_centre, Normal());
}

void CMprPlane::SetPosition(double mm)
{
    const CVector3 n = Normal();
    // Moves the centre along the normal by the difference. If the current position is 10 and mm is
    // 15, the centre moves 5 mm along n, while row and column stay the same.
    m_centre = Add(m_centre, Scale(n, mm - Dot(m_centre, n)));
}

double CMprPlane::StepAlongNormal(const CVolume& volume) const
{
    return SpacingAlong(volume, Normal());
}

void CMprPlane::Rotate(const CVector3& axis, double radians)
{
    // Renormalising keeps both directions at unit length despite rounding in the rotation.
    m_row = Normalised(Rotated(m_row, axis, radians));
    m_column = Normalised(Rotated(m_column, axis, radians));
}

CMprImage CMprPlane::Image(const CVolume& volume) const
{
    return Image(volume, SpacingAlong(volume, m_row), SpacingAlong(volume, m_column));
}

CMprImage CMprPlane::Image(const CVolume& volume, double su, double sv) const
{
    const CVector3 n = Normalised(Cross(m_row, m_column));
    // The grid is anchored where the voxel lattice crosses the plane, so a plane along acquired slices
    // puts its pixels on their voxels.
    const CVector3 centreVoxel = volume.ToVoxel(m_centre);
    // Takes the nearest voxel centre, then projects it along the normal onto the plane, so the
    // grid passes through that voxel.
    CVector3 anchor =
        volume.ToPatient(std::round(centreVoxel[0]), std::round(centreVoxel[1]), std::round(centreVoxel[2]));
    anchor = Sub(anchor, Scale(n, Dot(Sub(anchor, m_centre), n)));
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    // Bits 0, 1 and 2 of corner choose the first or last index on each axis, covering all eight
    // corners of the volume.
    for (int corner = 0; corner < 8; ++corner) {
        const CVector3 p =
            volume.ToPatient((corner & 1) ? volume.m_nWidth - 1 : 0, (corner & 2) ? volume.m_nHeight - 1 : 0,
                             (corner & 4) ? volume.m_nDepth - 1 : 0);
        const CVector3 r = Sub(p, anchor);
        u0 = std::min(u0, Dot(r, m_row));
        u1 = std::max(u1, Dot(r, m_row));
        v0 = std::min(v0, Dot(r, m_column));
        v1 = std::max(v1, Dot(r, m_column));
    }
    // The 1e-6 tolerance stops a corner lying exactly on a grid line from gaining an extra column
    // through rounding. For example, -3.0000000001 floors to -3, not -4.
    const double first = std::floor(u0 / su + 1e-6), last = std::ceil(u1 / su - 1e-6);
    const double top = std::floor(v0 / sv + 1e-6), bottom = std::ceil(v1 / sv - 1e-6);
    CMprImage image;
    image.dColumnSpacing = su;
    image.dRowSpacing = sv;
    // Limits each side to between 1 and 16384 pixels.
    image.nWidth = static_cast<int>(std::clamp(last - first + 1.0, 1.0, 16384.0));
    image.nHeight = static_cast<int>(std::clamp(bottom - top + 1.0, 1.0, 16384.0));
    // The origin is grid index (first, top) counted from the anchor, so anchor-aligned pixels keep
    // integer indices.
    image.plane.origin = Add(Add(anchor, Scale(m_row, first * su)), Scale(m_column, top * sv));
    image.plane.u = Scale(m_row, su);
    image.plane.v = Scale(m_column, sv);
    image.plane.normal = n;
    return image;
}

CMprImage CMprPlane::Pane(const CVolume& volume, int width, int height, double zoom, double panRow,
                          double panColumn) const
{
    const CMprImage whole = Image(volume);
    const double extentU = whole.nWidth * whole.dColumnSpacing, extentV = whole.nHeight * whole.dRowSpacing;
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The coarser of the two fits wins, so the whole extent fits on both axes. For example, 300 mm
    // over 600 px gives 0.5 and 200 mm over 200 px gives 1, so the spacing is 1. Zoom 2 then makes
    // it 0.5.
    const double spacing = std::max(extentU / width, extentV / height) / std::clamp(zoom, 1e-3, 1e3);
    const CVector3 middle = whole.plane.ToPatient((whole.nWidth - 1) / 2.0, (whole.nHeight - 1) / 2.0);
    const CVector3 centre = Add(middle, Add(Scale(m_row, panRow), Scale(m_column, panColumn)));
    CMprImage image;
    image.nWidth = width;
    image.nHeight = height;
    image.dColumnSpacing = image.dRowSpacing = spacing;
    image.plane = whole.plane;
    image.plane.u = Scale(m_row, spacing);
    image.plane.v = Scale(m_column, spacing);
    // Places the pan-shifted centre exactly at pixel ((width-1)/2, (height-1)/2).
    image.plane.origin = Sub(centre, Add(Scale(m_row, spacing * (width - 1) / 2.0),
                                         Scale(m_column, spacing * (height - 1) / 2.0)));
    return image;
}

void CMprPlane::ToPixel(const CMprImage& image, const CVector3& p, double& x, double& y)
{
    const CVector3 r = Sub(p, image.plane.origin);
    // Dividing the projection by the squared step length gives fractional pixels. This inverts
    // ToPatient exactly when u and v are perpendicular.
    x = Dot(r, image.plane.u) / Dot(image.plane.u, image.plane.u);
    y = Dot(r, image.plane.v) / Dot(image.plane.v, image.plane.v);
}

CImagePlaneData CMprImage::PlaneData(const std::string& frameOfReferenceUID) const
{
    CImagePlaneData data;
    data.m_strFrameOfReferenceUID = frameOfReferenceUID;
    data.m_dRowSpacing = dRowSpacing;
    data.m_dColumnSpacing = dColumnSpacing;
    data.m_rowDirection = Normalised(plane.u);
    data.m_columnDirection = Normalised(plane.v);
    data.m_position = plane.origin;
    // Clamped to the 16-bit range of rows and columns.
    data.m_nRows = static_cast<uint16_t>(std::clamp(nHeight, 0, 65535));
    data.m_nColumns = static_cast<uint16_t>(std::clamp(nWidth, 0, 65535));
    data.ComputeGeometry();
    return data;
}

double CMprImage::Distance(double x0, double y0, double x1, double y1) const
{
    // Measures in patient space, so the column and row spacings are both taken into account.
    return Length(Sub(plane.ToPatient(x1, y1), plane.ToPatient(x0, y0)));
}
