// Volumes built from generated phantoms: layout, resampling, tilt, and what does not form a volume.
#include "VolumePhantom.h"

#include <gtest/gtest.h>

#include <algorithm>

using tavolin::test::CPhantom;

TEST(VolumeTest, EvenSlicesInAnyOrderKeepTheirPixels)
{
    CPhantom phantom;
    // Sorted, these are 0 to 10 mm in even 2.5 mm steps, so there are five slices and no notice.
    phantom.z = {5.0, 0.0, 10.0, 2.5, 7.5}; // shuffled: the volume orders them along the normal
    CVolume volume;
    std::string reason;
    ASSERT_TRUE(phantom.Build(volume, reason)) << reason;
    EXPECT_EQ(volume.m_nWidth, 40);
    EXPECT_EQ(volume.m_nHeight, 36);
    EXPECT_EQ(volume.m_nDepth, 5);
    EXPECT_NEAR(volume.m_dSliceSpacing, 2.5, 1e-9);
    EXPECT_EQ(volume.m_strNotice, "");
    EXPECT_EQ(volume.m_strFrameOfReferenceUID, "1.2.3");
    for (int k = 0; k < 5; ++k) {
        // An exact match is possible because multiples of 2.5 are exact in binary floating point.
        const int acquired = int(std::find(phantom.z.begin(), phantom.z.end(), k * 2.5) - phantom.z.begin());
        const std::vector<int32_t> pixels = phantom.Pixels(acquired);
        for (int y = 0; y < volume.m_nHeight; ++y)
            for (int x = 0; x < volume.m_nWidth; ++x)
                ASSERT_EQ(volume.Value(x, y, k), pixels[size_t(y * 40 + x)]) << x << "," << y << "," << k;
    }
    // The grid maps back onto the patient.
    const CVector3 p = volume.ToPatient(3, 4, 2);
    EXPECT_NEAR(p[0], -14.0 + 3 * 0.7, 1e-9);
    EXPECT_NEAR(p[1], -12.0 + 4 * 0.8, 1e-9);
    EXPECT_NEAR(p[2], 15.0, 1e-9);
    const CVector3 v = volume.ToVoxel(p);
    EXPECT_NEAR(v[0], 3.0, 1e-9);
    EXPECT_NEAR(v[1], 4.0, 1e-9);
    EXPECT_NEAR(v[2], 2.0, 1e-9);
}

TEST(VolumeTest, UnevenSpacingIsResampledToTheSmallestStepWithANotice)
{
    CPhantom phantom;
    // The gaps are 2, 2, 3 and 2 mm. The grid steps by the smallest gap from 0 mm and stops at 8
    // mm, which gives five slices.
    phantom.z = {0.0, 2.0, 4.0, 7.0, 9.0};
    CVolume volume;
    std::string reason;
    ASSERT_TRUE(phantom.Build(volume, reason)) << reason;
    EXPECT_EQ(volume.m_nDepth, 5); // 0, 2, 4, 6, 8
    EXPECT_NEAR(volume.m_dSliceSpacing, 2.0, 1e-9);
    EXPECT_EQ(volume.m_strNotice, "Uneven slice spacing (2.00 to 3.00 mm) resampled to 2.00 mm.");
    const std::vector<int32_t> at4 = phantom.Pixels(2), at7 = phantom.Pixels(3), at0 = phantom.Pixels(0);
    for (int y = 0; y < volume.m_nHeight; ++y) {
        for (int x = 0; x < volume.m_nWidth; ++x) {
            const size_t i = size_t(y * 40 + x);
            ASSERT_EQ(volume.Value(x, y, 0), at0[i]);
            ASSERT_EQ(volume.Value(x, y, 2), at4[i]);
            // 6 mm lies two thirds of the way from the slice at 4 mm to the one at 7 mm.
            const double expected = at4[i] + (at7[i] - at4[i]) * 2.0 / 3.0;
            // The 0.5 allowance covers the interpolated value being held as a whole number.
            ASSERT_NEAR(volume.Value(x, y, 3), expected, 0.5 + 1e-6);
        }
    }
}

TEST(VolumeTest, GantryTiltIsCorrectedAlongTheSlices)
{
    CPhantom phantom;
    // Eight slices 2 mm apart. A 15° tilt moves each slice along y by z·tan 15°, about 3.75 mm at
    // 14 mm.
    phantom.z = CPhantom::Even(8, 2.0);
    phantom.tiltDegrees = 15.0;
    CVolume volume;
    std::string reason;
    ASSERT_TRUE(phantom.Build(volume, reason)) << reason;
    EXPECT_EQ(volume.m_strNotice, "Gantry tilt of 15.0\xC2\xB0 corrected.");
    // Every stored pixel sits where its acquired image put it.
    for (int k = 0; k < volume.m_nDepth; k += 3) {
        for (int y = 0; y < volume.m_nHeight; y += 7) {
            // Column 5, every seventh row of every third slice, is compared with the position the
            // phantom gave that acquired pixel.
            const CVector3 p = volume.ToPatient(5, y, k), expected = phantom.PixelPosition(k, 5, y);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(p[size_t(i)], expected[size_t(i)], 1e-9);
        }
    }
    // The spacing is measured along the normal, so the sideways shift does not change it.
    EXPECT_NEAR(volume.m_dSliceSpacing, 2.0, 1e-9);
}

TEST(VolumeTest, ImagesThatDoNotFormAVolumeSayWhy)
{
    // Each case starts from five valid planes 2 mm apart and breaks one rule, expecting its own
    // reason.
    struct CCase {
        const char* name;
        void (*mutate)(std::vector<CImagePlaneData>&);
        const char* reason;
    };
    const CCase cases[] = {
        {"two images", [](std::vector<CImagePlaneData>& p) { p.resize(2); },
         "A volume needs at least three images."},
        {"different size",
         [](std::vector<CImagePlaneData>& p) {
             p[1].m_nRows = 20;
             p[1].ComputeGeometry();
         },
         "The images differ in size."},
        {"different spacing", [](std::vector<CImagePlaneData>& p) { p[2].m_dColumnSpacing = 0.75; },
         "The images differ in pixel spacing."},
        {"not parallel",
         [](std::vector<CImagePlaneData>& p) {
             // Row and column directions turned about the normal by about 5°. They stay unit
             // length and perpendicular, but are no longer parallel to the other planes.
             p[1].m_rowDirection = {0.9961947, 0.0871557, 0};
             p[1].m_columnDirection = {-0.0871557, 0.9961947, 0};
         },
         "The images are not parallel."},
        {"same position", [](std::vector<CImagePlaneData>& p) { p[2].m_position = p[1].m_position; },
         "Two images lie at the same position."},
        {"no orientation",
         [](std::vector<CImagePlaneData>& p) {
             p[0].m_rowDirection = {0, 0, 0};
         },
         "The images have no position and orientation."},
        {"no spacing",
         [](std::vector<CImagePlaneData>& p) {
             for (auto& plane : p)
                 plane.m_dRowSpacing = 0.0;
         },
         "The images have no pixel spacing."},
        {"a gap of many slices",
         [](std::vector<CImagePlaneData>& p) {
             // The last plane moves from 8 to 28 mm, a 22 mm gap where the others are 2 mm.
             p[4].m_position[2] += 20.0;
             p[4].ComputeGeometry();
         },
         "The images are too far apart to form a volume."},
        {"off the line", [](std::vector<CImagePlaneData>& p) { p[2].m_position[0] += 5.0; },
         "The images do not lie along one line."},
        {"other frame of reference",
         [](std::vector<CImagePlaneData>& p) { p[3].m_strFrameOfReferenceUID = "9"; },
         "The images do not share a frame of reference."},
    };
    CPhantom phantom;
    phantom.z = CPhantom::Even(5, 2.0);
    for (const CCase& c : cases) {
        std::vector<CImagePlaneData> planes;
        for (int i = 0; i < 5; ++i)
            planes.push_back(phantom.Plane(i));
        c.mutate(planes);
        CVolumeLayout layout;
        std::string reason;
        // PlanVolume works on planes alone, so no pixels are needed to test refusals.
        EXPECT_FALSE(PlanVolume(planes, layout, reason)) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

TEST(VolumeTest, ValuesWiderThanSixteenBitsAreRefused)
{
    CPhantom phantom;
    phantom.z = CPhantom::Even(3, 1.0);
    std::vector<std::vector<int32_t>> pixels = {phantom.Pixels(0), phantom.Pixels(1), phantom.Pixels(2)};
    // 70000 lies outside any 16-bit range, while the other values include negatives down to -1000.
    pixels[1][0] = 70000;
    std::vector<CVolumeSlice> slices;
    for (int i = 0; i < 3; ++i)
        slices.push_back({phantom.Plane(i), pixels[size_t(i)].data()});
    CVolume volume;
    std::string reason;
    EXPECT_FALSE(BuildVolume(slices, volume, reason));
    EXPECT_EQ(reason, "The values span more than 16 bits.");
    pixels[1][0] = 0;
    // Three 40x36 slices of 16-bit voxels take 8640 bytes, over the 1000-byte limit.
    EXPECT_FALSE(BuildVolume(slices, volume, reason, 1000));
    EXPECT_EQ(reason, "The volume is larger than the memory allows.");
}
