// Reslicing checked against the stored pixels, an independent trilinear computation and brute-force
// projections of slabs, on generated phantoms (even, uneven, tilted).
#include "volume/Reslice.h"
#include "VolumePhantom.h"
#include "view/MprPainter.h"
#include "volume/MprPlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using tavolin::test::CPhantom;

namespace {

// Returns the patient point of pixel (column, row) on the plane, moved w times the plane's normal
// off it. A w of zero leaves the point on the plane. The slab test steps w in mm along the normal
// to reach samples in front of and behind a pixel.
CVector3 At(const CReslicePlane& plane, double column, double row, double w = 0.0)
{
    CVector3 p = plane.ToPatient(column, row);
    for (int i = 0; i < 3; ++i)
        p[size_t(i)] += plane.normal[size_t(i)] * w;
    return p;
}

// The phantom's voxel coordinates of a patient point, from its own description (not the volume's).
bool PhantomVoxel(const CPhantom& phantom, double step, const CVector3& p, double v[3])
{
    // Slice height is measured from the lowest entry of phantom.z, and the slice index is that
    // height divided by step. This matches the volume only when its slices lie step apart from the
    // lowest one. The gantry tilt shears each slice along y in proportion to its height, so the
    // row coordinate removes (first + z) times Shear() before dividing by the row spacing. Columns
    // are unsheared. It returns true for any point, inside the volume or not; callers use Interior
    // to test the coordinates.
    const double first = *std::min_element(phantom.z.begin(), phantom.z.end());
    const double z = p[2] - phantom.origin[2] - first;
    v[2] = z / step;
    v[1] = (p[1] - phantom.origin[1] - (first + z) * phantom.Shear()) / phantom.rowSpacing;
    v[0] = (p[0] - phantom.origin[0]) / phantom.columnSpacing;
    return true;
}

// Trilinear interpolation of the volume's modality values, in doubles, or false outside.
bool Trilinear(const CVolume& volume, const double v[3], double& value)
{
    const int n[3] = {volume.m_nWidth, volume.m_nHeight, volume.m_nDepth};
    int i[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
        // A position more than 1e-7 voxel beyond either end of an axis is outside. The slack keeps
        // positions that land on a face only through rounding.
        if (v[a] < -1e-7 || v[a] > n[a] - 1 + 1e-7)
            return false;
        // The base index is clamped to n - 2 so that the cell i..i+1 always exists. With 12 voxels
        // and v = 11, i becomes 10 and f becomes 1, which puts all the weight on voxel 11. The
        // 1e-9 nudge lets a value just under an integer start its own cell, and the lower clamp
        // keeps a slightly negative position in cell 0. Both clamps need at least two voxels per
        // axis.
        i[a] = std::min(int(std::floor(v[a] + 1e-9)), n[a] - 2);
        i[a] = std::max(i[a], 0);
        f[a] = v[a] - i[a];
    }
    value = 0.0;
    // Bits 0, 1 and 2 of c choose the lower or upper neighbour in x, y and z, covering the cell's
    // eight corners. Each weight is the product of the per-axis fractions, so f = (0.25, 0, 0)
    // gives 0.75 to voxel i and 0.25 to i + 1 along x. The eight weights sum to 1.
    for (int c = 0; c < 8; ++c) {
        const int dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
        const double w = (dx ? f[0] : 1 - f[0]) * (dy ? f[1] : 1 - f[1]) * (dz ? f[2] : 1 - f[2]);
        value += w * double(volume.Value(i[0] + dx, i[1] + dy, i[2] + dz));
    }
    return true;
}

// Away from the volume's faces, where rounding the position may put a pixel just in or out.
bool Interior(const CVolume& volume, const double v[3])
{
    // Refuses positions outside the volume or within 0.01 voxel of any face, so that comparisons
    // never hinge on whether Reslice counts such a pixel in or out.
    const int n[3] = {volume.m_nWidth, volume.m_nHeight, volume.m_nDepth};
    for (int a = 0; a < 3; ++a)
        if (v[a] < 0.01 || v[a] > n[a] - 1.01)
            return false;
    return true;
}

std::vector<uint16_t> Render(const CVolume& volume, const CMprImage& image, CResliceOptions options = {})
{
    // The buffer is filled with 0xABCD so that a pixel Reslice leaves unwritten shows up as that
    // value instead of a plausible zero. The row stride passed is the image width, which matches
    // the r * nWidth + col indexing the tests use.
    std::vector<uint16_t> out(size_t(image.nWidth) * size_t(image.nHeight), 0xABCD);
    Reslice(volume, image.plane, image.nWidth, image.nHeight, out.data(), image.nWidth, options);
    return out;
}

// One phantom to test: a label for failure messages, the slice positions in mm, and the gantry
// tilt in degrees passed to CPhantom::tiltDegrees.
struct CPhantomCase {
    const char* name;
    std::vector<double> z;
    double tilt;
};

std::vector<CPhantomCase> Phantoms()
{
    // Three geometries: evenly spaced slices, slices with mixed 1.5 and 3.0 mm gaps, and evenly
    // spaced slices on a 12 degree tilted gantry.
    return {{"even", CPhantom::Even(12, 2.5), 0.0},
            {"uneven", {0.0, 1.5, 3.0, 4.5, 7.5, 9.0, 12.0, 13.5}, 0.0},
            {"tilted", CPhantom::Even(10, 2.0), 12.0}};
}

} // namespace

// For every phantom and every voxel slice k, an axial plane placed at slice k's height must put
// each pixel on a voxel centre and return that voxel's stored value. This must hold with the
// default options and with nearest interpolation. Pixels off the volume must come back as 0.
TEST(ResliceTest, PlanesThroughAcquiredSlicesReturnTheStoredPixels)
{
    for (const CPhantomCase& c : Phantoms()) {
        CPhantom phantom;
        phantom.z = c.z;
        phantom.tiltDegrees = c.tilt;
        CVolume volume;
        std::string reason;
        ASSERT_TRUE(phantom.Build(volume, reason)) << c.name << ": " << reason;
        CMprPlane axial = CMprPlane::Orthogonal(volume, EMprOrientation::Axial);
        for (int k = 0; k < volume.m_nDepth; ++k) {
            // ToPatient(0, 0, k)[2] is the height of slice k. With a tilted gantry the shear moves
            // slices along y only, so every voxel of the slice shares that height.
            axial.SetPosition(volume.ToPatient(0, 0, k)[2]);
            const CMprImage image = axial.Image(volume);
            EXPECT_NEAR(image.dColumnSpacing, 0.7, 1e-9);
            EXPECT_NEAR(image.dRowSpacing, 0.8, 1e-9);
            for (CResliceOptions options : {CResliceOptions{}, CResliceOptions{EInterpolation::Nearest, 1}}) {
                const std::vector<uint16_t> out = Render(volume, image, options);
                int matched = 0;
                for (int r = 0; r < image.nHeight; ++r) {
                    for (int col = 0; col < image.nWidth; ++col) {
                        // Mapping back through the volume's own ToVoxel must give integers within
                        // 1e-6. This proves the axial image lies on the voxel lattice before any
                        // values are compared.
                        const CVector3 v = volume.ToVoxel(image.plane.ToPatient(col, r));
                        const long x = std::lround(v[0]), y = std::lround(v[1]);
                        ASSERT_NEAR(v[0], x, 1e-6);
                        ASSERT_NEAR(v[1], y, 1e-6);
                        ASSERT_NEAR(v[2], k, 1e-6);
                        if (x < 0 || y < 0 || x >= volume.m_nWidth || y >= volume.m_nHeight) {
                            ASSERT_EQ(out[size_t(r * image.nWidth + col)], 0);
                            continue;
                        }
                        // The output is in stored units here and is compared with Stored directly;
                        // the other tests add m_nOffset to the output to reach Value.
                        ASSERT_EQ(out[size_t(r * image.nWidth + col)], volume.Stored(int(x), int(y), k))
                            << c.name << " slice " << k << " at " << x << "," << y;
                        ++matched;
                    }
                }
                // Every voxel of the slice must be matched in each pass, so the image must cover
                // the volume's full width by height.
                EXPECT_EQ(matched, volume.m_nWidth * volume.m_nHeight) << c.name;
            }
        }
    }
}

TEST(ResliceTest, OtherPlanesMatchAnIndependentTrilinearComputation)
{
    for (const CPhantomCase& c : Phantoms()) {
        CPhantom phantom;
        phantom.z = c.z;
        phantom.tiltDegrees = c.tilt;
        CVolume volume;
        std::string reason;
        ASSERT_TRUE(phantom.Build(volume, reason)) << reason;
        std::vector<CMprPlane> planes;
        for (EMprOrientation o :
             {EMprOrientation::Axial, EMprOrientation::Coronal, EMprOrientation::Sagittal}) {
            CMprPlane plane = CMprPlane::Orthogonal(volume, o);
            // Moving 0.37 mm off the default position puts samples between lattice positions, so
            // interpolation is really exercised. The oblique copy is turned about two axes so that
            // it cuts all three.
            plane.SetPosition(plane.Position() + 0.37); // between the acquired slices and columns
            planes.push_back(plane);
            CMprPlane oblique = CMprPlane::Orthogonal(volume, o);
            oblique.Rotate({0.6, 0.0, 0.8}, 0.5);
            oblique.Rotate({0.0, 1.0, 0.0}, -0.3);
            planes.push_back(oblique);
        }
        int compared = 0;
        for (const CMprPlane& plane : planes) {
            // A spacing of 0.0 selects the plane's own default image spacing; 0.31 mm samples more
            // finely than any voxel spacing.
            for (double spacing : {0.0, 0.31}) {
                const CMprImage image =
                    spacing > 0.0 ? plane.Image(volume, spacing, spacing) : plane.Image(volume);
                const std::vector<uint16_t> out = Render(volume, image);
                for (int r = 0; r < image.nHeight; ++r) {
                    for (int col = 0; col < image.nWidth; ++col) {
                        double v[3], value = 0.0;
                        // The expected voxel position comes from the phantom's description rather
                        // than the volume's ToVoxel, so an error in the volume's own mapping
                        // cannot cancel out.
                        PhantomVoxel(phantom, volume.m_dSliceSpacing, image.plane.ToPatient(col, r), v);
                        if (!Interior(volume, v))
                            continue;
                        ASSERT_TRUE(Trilinear(volume, v, value));
                        const double got =
                            double(out[size_t(r * image.nWidth + col)]) + double(volume.m_nOffset);
                        // The allowance of 1.0 covers rounding the interpolated value to an
                        // integer pixel.
                        ASSERT_LE(std::fabs(got - value), 1.0)
                            << c.name << " " << MprOrientationName(plane.m_orientation) << " at " << col
                            << "," << r;
                        ++compared;
                    }
                }
            }
        }
        // Guards against the Interior filter or a small image leaving too few pixels compared for
        // the test to mean anything.
        EXPECT_GT(compared, 20000) << c.name;
    }
}

TEST(ResliceTest, SlabsMatchABruteForceProjection)
{
    CPhantom phantom;
    phantom.z = CPhantom::Even(16, 1.0);
    CVolume volume;
    std::string reason;
    ASSERT_TRUE(phantom.Build(volume, reason)) << reason;
    // The slab checks below rely on the smallest voxel spacing being 0.7 mm, which this assertion
    // pins.
    ASSERT_NEAR(std::min({volume.m_dColumnSpacing, volume.m_dRowSpacing, volume.m_dSliceSpacing}), 0.7, 1e-9);

    // An axial slab of 6 mm about slice 8 holds slices 5 to 11 (the two on its faces included), against
    // the stored voxels.
    for (ESlabMode mode : {ESlabMode::Mip, ESlabMode::MinIp, ESlabMode::Average}) {
        CMprPlane axial = CMprPlane::Orthogonal(volume, EMprOrientation::Axial);
        axial.SetPosition(volume.ToPatient(0, 0, 8)[2]);
        CMprImage image = axial.Image(volume);
        image.plane.dSlabThickness = 6.0;
        image.plane.slabMode = mode;
        const std::vector<uint16_t> out = Render(volume, image);
        for (int y = 0; y < volume.m_nHeight; ++y) {
            for (int x = 0; x < volume.m_nWidth; ++x) {
                // The sentinels of plus and minus 2^30 lie beyond any voxel value, so the first
                // slice always replaces them.
                long best = mode == ESlabMode::MinIp ? 1L << 30 : -(1L << 30);
                double sum = 0.0;
                // With 1 mm slices, 3 mm either side of slice 8 reaches slices 5 and 11, seven
                // slices in all, which is why the mean divides by 7.
                for (int k = 5; k <= 11; ++k) {
                    const long value = volume.Value(x, y, k);
                    best = mode == ESlabMode::MinIp ? std::min(best, value) : std::max(best, value);
                    sum += double(value);
                }
                // The axial image lies on the lattice, so pixel (x, y) is voxel (x, y). The
                // average may differ from the exact mean by up to half a unit from rounding.
                const double got = double(out[size_t(y * image.nWidth + x)]) + double(volume.m_nOffset);
                if (mode == ESlabMode::Average)
                    ASSERT_NEAR(got, sum / 7.0, 0.5 + 1e-4) << x << "," << y;
                else
                    ASSERT_EQ(got, double(best)) << x << "," << y;
            }
        }
    }

    // Oblique slabs, straight and on a tilted gantry: a slab of thickness T holds, for each pixel, the
    // points where the normal through it crosses the voxel planes of the axis the normal crosses most
    // often, within T/2 of the pixel. The test finds those points from the phantom's own description and
    // projects their trilinear values (or the nearest voxels) one by one.
    for (double tilt : {0.0, 12.0}) {
        // The phantom is rebuilt with the tilt into the same volume, replacing the earlier
        // untilted voxels.
        CPhantom sheared = phantom;
        sheared.tiltDegrees = tilt;
        ASSERT_TRUE(sheared.Build(volume, reason)) << reason;
        const int counts[3] = {volume.m_nWidth, volume.m_nHeight, volume.m_nDepth};
        for (EMprOrientation orientation :
             {EMprOrientation::Coronal, EMprOrientation::Axial, EMprOrientation::Sagittal}) {
            CMprPlane plane = CMprPlane::Orthogonal(volume, orientation);
            // Two turns leave the plane oblique to every volume axis, so slab samples fall between
            // voxels.
            plane.Rotate({0.0, 0.0, 1.0}, 0.4);
            plane.Rotate({1.0, 0.0, 0.0}, 0.25);
            // Fine enough that a row is long and each voxel plane is crossed by many pixels.
            CMprImage image = plane.Image(volume, 0.05, 0.5);
            ASSERT_GT(image.nWidth, 600);
            for (EInterpolation interpolation : {EInterpolation::Trilinear, EInterpolation::Nearest}) {
                for (ESlabMode mode : {ESlabMode::Mip, ESlabMode::MinIp, ESlabMode::Average}) {
                    const double thickness = 3.5;
                    image.plane.dSlabThickness = thickness;
                    image.plane.slabMode = mode;
                    CResliceOptions options;
                    options.interpolation = interpolation;
                    const std::vector<uint16_t> out = Render(volume, image, options);
                    int compared = 0, samples = 0;
                    for (int r = 0; r < image.nHeight; ++r) {
                        for (int col = 0; col < image.nWidth; ++col) {
                            const CVector3 p = At(image.plane, col, r);
                            double at[3], ahead[3];
                            PhantomVoxel(sheared, volume.m_dSliceSpacing, p, at);
                            PhantomVoxel(sheared, volume.m_dSliceSpacing, At(image.plane, col, r, 1.0),
                                         ahead);
                            // Axis a is the volume axis whose voxel coordinate changes most over
                            // one unit along the normal, and its integer planes are where samples
                            // are expected. For example, a change of (0.1, -0.3, 0.9) picks a = 2
                            // with perMm 0.9.
                            int a = 0;
                            for (int i = 1; i < 3; ++i)
                                if (std::fabs(ahead[i] - at[i]) > std::fabs(ahead[a] - at[a]))
                                    a = i;
                            const double perMm = ahead[a] - at[a]; // planes per mm along the normal
                            double best = mode == ESlabMode::MinIp ? 1e30 : -1e30, sum = 0.0;
                            int n = 0;
                            bool usable = true;
                            // reach is the half thickness measured in planes of axis a. With perMm
                            // 0.9 it is 1.75 * 0.9 = 1.575, so planes up to 1.575 indices away are
                            // tried. The range is widened by 0.01 so that no plane near either end
                            // is lost to rounding.
                            const double reach = thickness / 2.0 * std::fabs(perMm);
                            for (int k = int(std::ceil(at[a] - reach - 0.01));
                                 k <= int(std::floor(at[a] + reach + 0.01)); ++k) {
                                // t is the signed distance along the normal from the pixel to
                                // where the normal meets plane k. Only planes with |t| within T/2
                                // count, and a plane within 1e-3 of a face makes the pixel
                                // unusable.
                                const double t = (k - at[a]) / perMm;
                                if (std::fabs(std::fabs(t) - thickness / 2.0) < 1e-3) {
                                    usable = false; // on a face: in or out by a rounding
                                    break;
                                }
                                if (std::fabs(t) > thickness / 2.0)
                                    continue;
                                double v[3], value = 0.0;
                                PhantomVoxel(sheared, volume.m_dSliceSpacing, At(image.plane, col, r, t), v);
                                // A sample near or past a face makes the whole pixel unusable,
                                // since the renderer may count it in or out.
                                if (!Interior(volume, v)) {
                                    usable = false;
                                    break;
                                }
                                if (interpolation == EInterpolation::Nearest) {
                                    int i[3];
                                    for (int axis = 0; axis < 3; ++axis) {
                                        i[axis] = int(std::lround(v[axis]));
                                        if (std::fabs(std::fabs(v[axis] - i[axis]) - 0.5) < 1e-6)
                                            usable = false; // halfway: either voxel is the nearest
                                        // The clamp keeps the index in range; Interior has already
                                        // kept v at least 0.01 voxel inside each face.
                                        i[axis] = std::clamp(i[axis], 0, counts[axis] - 1);
                                    }
                                    value = double(volume.Value(i[0], i[1], i[2]));
                                } else {
                                    ASSERT_TRUE(Trilinear(volume, v, value));
                                }
                                best =
                                    mode == ESlabMode::MinIp ? std::min(best, value) : std::max(best, value);
                                sum += value;
                                ++n;
                            }
                            // Pixels with an ambiguous sample, or with no plane inside the slab,
                            // are left out rather than compared.
                            if (!usable || n == 0)
                                continue;
                            const double expected = mode == ESlabMode::Average ? sum / n : best;
                            const double got =
                                double(out[size_t(r * image.nWidth + col)]) + double(volume.m_nOffset);
                            // Nearest MIP and MinIP pick one voxel's value and must match exactly.
                            // Averages and trilinear values may be off by 1 from rounding.
                            ASSERT_LE(std::fabs(got - expected),
                                      interpolation == EInterpolation::Nearest && mode != ESlabMode::Average
                                          ? 0.0
                                          : 1.0)
                                << "tilt " << tilt << " " << MprOrientationName(orientation) << " "
                                << SlabModeName(mode) << " at " << col << "," << r;
                            ++compared;
                            samples += n;
                        }
                    }
                    // At least 1000 pixels per pass must have been compared, and on average each
                    // must hold more than three samples.
                    EXPECT_GT(compared, 1000) << MprOrientationName(orientation);
                    // 3.5 mm across planes about 0.8 mm apart, less the normal's slant.
                    EXPECT_GT(double(samples) / compared, 3.0) << MprOrientationName(orientation);
                }
            }
        }
    }
}

// A coronal image of 10 slices 2.5 mm apart takes its row spacing from the slice spacing, so 4
// rows measure 10 mm. This is checked both through Distance and through the plane data built from
// the image.
TEST(ResliceTest, ATenMillimetreLineOnACoronalPlaneReadsTenMillimetres)
{
    CPhantom phantom;
    phantom.z = CPhantom::Even(10, 2.5);
    CVolume volume;
    std::string reason;
    ASSERT_TRUE(phantom.Build(volume, reason)) << reason;
    const CMprImage image = CMprPlane::Orthogonal(volume, EMprOrientation::Coronal).Image(volume);
    EXPECT_NEAR(image.dColumnSpacing, 0.7, 1e-9);
    EXPECT_NEAR(image.dRowSpacing, 2.5, 1e-9);
    EXPECT_EQ(image.nHeight, 10);
    // Four rows down the coronal plane are 10 mm along the patient's axis.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f mm", image.Distance(12, 2, 12, 6));
    EXPECT_STREQ(text, "10.00 mm");
    const CImagePlaneData data = image.PlaneData(volume.m_strFrameOfReferenceUID);
    const std::pair<double, double> spacing = data.GetEffectiveSpacing();
    // Only the first member of the effective spacing is scaled by the 4 rows, so it must be the
    // row spacing: 4 * 2.5 gives the 10.00 mm expected.
    std::snprintf(text, sizeof text, "%.2f mm", std::hypot(0 * spacing.second, 4 * spacing.first));
    EXPECT_STREQ(text, "10.00 mm");
    // Label index 0 is the top edge and index 2 the left edge, matching the top and left fields of
    // the next test.
    EXPECT_EQ(data.GetOrientationLabel(0), "S"); // up is the head
    EXPECT_EQ(data.GetOrientationLabel(2), "R");
    // A diagonal: 3 columns and 4 rows.
    EXPECT_NEAR(image.Distance(0, 0, 3, 4), std::hypot(3 * 0.7, 10.0), 1e-9);
}

// Each orthogonal pane must carry the patient-axis labels for its top and left edges and a normal
// along the matching patient axis.
TEST(ResliceTest, OrthogonalPanesAreNamedFromThePatientAxes)
{
    CPhantom phantom;
    phantom.z = CPhantom::Even(6, 2.0);
    CVolume volume;
    std::string reason;
    ASSERT_TRUE(phantom.Build(volume, reason)) << reason;
    struct CExpect {
        EMprOrientation o;
        const char *top, *left;
        CVector3 normal;
    };
    for (const CExpect& e : {CExpect{EMprOrientation::Axial, "A", "R", {0, 0, 1}},
                             CExpect{EMprOrientation::Coronal, "S", "R", {0, 1, 0}},
                             CExpect{EMprOrientation::Sagittal, "S", "A", {1, 0, 0}}}) {
        const CMprPlane plane = CMprPlane::Orthogonal(volume, e.o);
        const CImagePlaneData data = plane.Image(volume).PlaneData("");
        EXPECT_EQ(data.GetOrientationLabel(0), e.top) << MprOrientationName(e.o);
        EXPECT_EQ(data.GetOrientationLabel(2), e.left) << MprOrientationName(e.o);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(plane.Normal()[size_t(i)], e.normal[size_t(i)], 1e-12);
    }
}

// Orthogonal slabs offset from a voxel plane must project exactly those voxel planes along their
// axis that lie within half the thickness of the plane. The result is compared voxel by voxel.
TEST(ResliceTest, SlabsAlongAVolumeAxisProjectTheVoxelPlanesWithinThem)
{
    CPhantom phantom;
    phantom.z = CPhantom::Even(14, 1.25);
    CVolume volume;
    std::string reason;
    ASSERT_TRUE(phantom.Build(volume, reason)) << reason;
    struct CCase {
        EMprOrientation orientation;
        int along;        // the volume axis the slab runs along
        double offset;    // from a voxel plane, in mm
        double thickness; // mm
    };
    const CCase cases[] = {{EMprOrientation::Axial, 2, 0.4, 5.0},
                           {EMprOrientation::Coronal, 1, -0.3, 3.3},
                           {EMprOrientation::Sagittal, 0, 0.2, 2.0}};
    for (const CCase& c : cases) {
        for (ESlabMode mode : {ESlabMode::Mip, ESlabMode::MinIp, ESlabMode::Average}) {
            CMprPlane plane = CMprPlane::Orthogonal(volume, c.orientation);
            const int counts[3] = {volume.m_nWidth, volume.m_nHeight, volume.m_nDepth};
            // The slab is centred near the middle voxel of the volume.
            int voxel[3] = {counts[0] / 2, counts[1] / 2, counts[2] / 2};
            const CVector3 on = volume.ToPatient(voxel[0], voxel[1], voxel[2]);
            // The plane is placed offset mm past the middle voxel on patient coordinate 2 -
            // int(orientation). That coordinate must be the one the case's along axis runs on, or
            // the expected planes below will not match.
            plane.SetPosition(on[size_t(2 - int(c.orientation))] + c.offset);
            CMprImage image = plane.Image(volume);
            image.plane.dSlabThickness = c.thickness;
            image.plane.slabMode = mode;
            const std::vector<uint16_t> out = Render(volume, image);
            const double spacing[3] = {volume.m_dColumnSpacing, volume.m_dRowSpacing, volume.m_dSliceSpacing};
            // centre and half are voxel indices along that axis. For the axial case, with 14
            // slices 1.25 mm apart, centre = 7 + 0.4 / 1.25 = 7.32 and half = 2.5 / 1.25 = 2, so
            // planes 6 to 9 are expected.
            const double centre = voxel[c.along] + c.offset / spacing[c.along];
            const double half = c.thickness / 2.0 / spacing[c.along];
            const int first = int(std::ceil(centre - half)), last = int(std::floor(centre + half));
            ASSERT_LE(first, last);
            int compared = 0;
            for (int r = 0; r < image.nHeight; ++r) {
                for (int col = 0; col < image.nWidth; ++col) {
                    // The pixel's voxel off the slab's axis (the image lies on the lattice).
                    const CVector3 v = volume.ToVoxel(image.plane.ToPatient(col, r));
                    // The pixel fixes the voxel on the two other axes; the slab-axis entry is
                    // overwritten for each plane k.
                    int at[3] = {int(std::lround(v[0])), int(std::lround(v[1])), int(std::lround(v[2]))};
                    double best = mode == ESlabMode::MinIp ? 1e30 : -1e30, sum = 0.0;
                    for (int k = first; k <= last; ++k) {
                        at[c.along] = k;
                        const double value = double(volume.Value(at[0], at[1], at[2]));
                        best = mode == ESlabMode::MinIp ? std::min(best, value) : std::max(best, value);
                        sum += value;
                    }
                    const double expected = mode == ESlabMode::Average ? sum / (last - first + 1) : best;
                    const double got = double(out[size_t(r * image.nWidth + col)]) + double(volume.m_nOffset);
                    // MIP and MinIP must match exactly; the average may be off by half a unit from
                    // rounding.
                    ASSERT_NEAR(got, expected, mode == ESlabMode::Average ? 0.5 + 1e-3 : 0.0)
                        << MprOrientationName(c.orientation) << " " << SlabModeName(mode) << " at " << col
                        << "," << r;
                    ++compared;
                }
            }
            EXPECT_GT(compared, 100);
        }
    }
}
