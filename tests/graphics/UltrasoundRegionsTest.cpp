// Measurements on ultrasound images calibrated region by region: lengths and areas inside one region in
// centimetres against the closed form with that region's deltas, other units along each axis, pixels
// marked uncalibrated across regions or outside them, hostile deltas and overlaps, turned images, and the
// rulers of the region under the cell's centre.
#include "media/UltrasoundRegions.h"
#include "graphics/Ellipse.h"
#include "graphics/LinearObject.h"
#include "res/Resource.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tests/support/TestData.h"
#include "view/OverlayInfo.h"

#include <cmath>
#include <cstdio>
#include <limits>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;
using tavolin::fixture::CUltrasoundRegionSpec;
using tavolin::test::TestDataDir;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A 200 x 140 ultrasound image: an image-wide region without units, two 2D regions in centimetres of
// different deltas side by side (A: 0.5 mm square pixels; B: 0.2 mm across, 0.4 mm down) and a spectral
// Doppler strip below them in seconds across and cm/s down (its delta negative, as scanners write it).
const std::vector<CUltrasoundRegionSpec> kTwoRegions = {
    {0, 0, 199, 139, 0, 0, 0.0, 0.0, 0},
    {10, 10, 89, 89, 3, 3, 0.05, 0.05, 1},
    {110, 10, 189, 89, 3, 3, 0.02, 0.04, 1},
    {10, 95, 189, 134, 4, 7, 0.01, -2.0, 3},
};

class UltrasoundRegionsTest : public CGraphicsTest {
protected:
    CViewData& LoadUltrasound(const std::vector<CUltrasoundRegionSpec>& regions,
                              const std::string& spacing = "")
    {
        CImageSpec desc = GraySpec(200, 140, std::vector<uint8_t>(200 * 140, 60));
        desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.6.1";
        desc.modality = "US";
        desc.pixelSpacing = spacing;
        auto file = tavolin::fixture::MakeImage(desc);
        tavolin::fixture::PutUltrasoundRegions(*file->getDataset(), regions);
        return LoadFile(*file);
    }
    std::string LineLabel(CViewData& vd, CPoint a, CPoint b, double* length = nullptr)
    {
        auto line = Make<CLinearObject>(vd, ID_LINE, a.x, a.y);
        line->SetPoint2(b.x, b.y);
        if (length)
            *length = line->GetLength();
        return line->GetLabelText();
    }
};

struct CLineCase {
    const char* szName;
    CPoint p1, p2;
    double dLength; // worked out by hand from the region's deltas, in mm (pixels when not calibrated)
    const char* szLabel;
};

TEST_F(UltrasoundRegionsTest, LinesTakeTheDeltasOfTheOneRegionHoldingThem)
{
    const CLineCase cases[] = {
        // 30 columns and 40 rows of 0.5 mm.
        {"InRegionA", {20, 20}, {50, 60}, 25.0, "25.00 mm"},
        // 30 columns of 0.2 mm, 40 rows of 0.4 mm.
        {"InRegionB", {120, 20}, {150, 60}, std::sqrt(6.0 * 6.0 + 16.0 * 16.0), "17.09 mm"},
        {"CrossesRegions", {50, 50}, {150, 50}, 100.0, "100 pixels (uncalibrated)"},
        // Inside the image-wide region only, which has no units.
        {"OutsideEveryCalibratedRegion", {2, 2}, {2, 7}, 5.0, "5 pixels (uncalibrated)"},
        {"OneEndOutside", {80, 50}, {95, 50}, 15.0, "15 pixels (uncalibrated)"},
        // 50 columns of 0.01 s, 20 rows of 2 cm/s.
        {"DopplerUnitsAlongEachAxis", {20, 100}, {70, 120}, std::hypot(50.0, 20.0), "0.50 s, 40.00 cm/s"},
    };
    CViewData& vd = LoadUltrasound(kTwoRegions);
    for (const CLineCase& c : cases) {
        SCOPED_TRACE(c.szName);
        double length = 0.0;
        EXPECT_EQ(LineLabel(vd, c.p1, c.p2, &length), c.szLabel);
        EXPECT_NEAR(length, c.dLength, 1e-9);
    }
}

TEST_F(UltrasoundRegionsTest, EllipseAreasTakeTheRegionOrSayUncalibrated)
{
    CViewData& vd = LoadUltrasound(kTwoRegions);
    // Semi-axes 20 and 10 pixels of 0.5 mm: 10 mm x 5 mm x pi, in square centimetres.
    auto inside = Make<CEllipse>(vd, ID_ELLIPSE, 20, 20);
    inside->SetPoint2(60, 40);
    EXPECT_NEAR(inside->GetArea(), 10.0 * 5.0 * kPi / 100.0, 1e-9);
    EXPECT_EQ(inside->GetLabelText(), "Area: 1.57 sq. cm");
    // Region B: semi-axes 20 columns of 0.2 mm and 10 rows of 0.4 mm.
    auto inB = Make<CEllipse>(vd, ID_ELLIPSE, 120, 20);
    inB->SetPoint2(160, 40);
    EXPECT_NEAR(inB->GetArea(), 4.0 * 4.0 * kPi / 100.0, 1e-9);
    EXPECT_EQ(inB->GetLabelText(), "Area: 0.50 sq. cm");
    // Across A and B: 40 x 10 pixels x pi = 1256.6.
    auto across = Make<CEllipse>(vd, ID_ELLIPSE, 60, 20);
    across->SetPoint2(140, 40);
    EXPECT_EQ(across->GetLabelText(), "Area: 1257 pixels (uncalibrated)");
}

TEST_F(UltrasoundRegionsTest, RegionsDecideOverThePixelSpacingOfTheImage)
{
    // A Pixel Spacing beside regions: the regions still decide, and nothing outside them is calibrated.
    CViewData& vd = LoadUltrasound(kTwoRegions, "1\\1");
    EXPECT_EQ(LineLabel(vd, {20, 20}, {50, 60}), "25.00 mm");
    EXPECT_EQ(LineLabel(vd, {50, 50}, {150, 50}), "100 pixels (uncalibrated)");
}

TEST_F(UltrasoundRegionsTest, HostileRegionsFallBackToPixels)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct CHostileCase {
        const char* szName;
        std::vector<CUltrasoundRegionSpec> regions;
        const char* szLabel; // of the line (20, 20)-(50, 60)
    };
    const CHostileCase cases[] = {
        {"ZeroDelta", {{0, 0, 199, 139, 3, 3, 0.0, 0.05}}, "50 pixels (uncalibrated)"},
        {"NaNDelta", {{0, 0, 199, 139, 3, 3, nan, 0.05}}, "50 pixels (uncalibrated)"},
        {"InfiniteDelta", {{0, 0, 199, 139, 3, 3, 0.05, inf}}, "50 pixels (uncalibrated)"},
        {"OverlappingRegionsThatDisagree",
         {{0, 0, 100, 100, 3, 3, 0.05, 0.05}, {10, 10, 120, 120, 3, 3, 0.02, 0.02}},
         "50 pixels (uncalibrated)"},
        {"OverlappingRegionsThatAgree",
         {{0, 0, 100, 100, 3, 3, 0.05, 0.05}, {10, 10, 120, 120, 3, 3, 0.05, 0.05}},
         "25.00 mm"},
        {"InvertedBounds", {{100, 100, 0, 0, 3, 3, 0.05, 0.05}}, "50 pixels (uncalibrated)"},
        {"UnknownUnits", {{0, 0, 199, 139, 3, 99, 0.05, 0.05}}, "50 pixels (uncalibrated)"},
    };
    for (const CHostileCase& c : cases) {
        SCOPED_TRACE(c.szName);
        CViewData& vd = LoadUltrasound(c.regions);
        EXPECT_EQ(LineLabel(vd, {20, 20}, {50, 60}), c.szLabel);
    }
}

TEST_F(UltrasoundRegionsTest, ATurnedImageFindsItsRegionsInTheStoredImage)
{
    CViewData& vd = LoadUltrasound(kTwoRegions);
    vd.ChangeOrientation(CViewData::ROTATE_RIGHT);
    // A right turn takes stored (x, y) to (rows - y, x): region B's line (120, 20)-(150, 60).
    EXPECT_EQ(LineLabel(vd, {140 - 20, 120}, {140 - 60, 150}), "17.09 mm");
    EXPECT_EQ(LineLabel(vd, {140 - 50, 50}, {140 - 50, 150}), "100 pixels (uncalibrated)");
    // The Doppler strip's axes stay those of the stored image.
    EXPECT_EQ(LineLabel(vd, {140 - 100, 20}, {140 - 120, 70}), "0.50 s, 40.00 cm/s");
}

TEST_F(UltrasoundRegionsTest, RulersFollowTheRegionUnderTheCellCentre)
{
    CViewData& vd = LoadUltrasound(kTwoRegions);
    auto calibrationAt = [&](int x, int y) {
        SetView(vd, 1.0, x, y);
        return vd.RegionCalibration({CPoint(vd.m_nCenterX, vd.m_nCenterY)});
    };
    const CRegionCalibration a = calibrationAt(50, 50);
    EXPECT_EQ(a.eKind, CRegionCalibration::Spatial);
    EXPECT_DOUBLE_EQ(a.dColumnSpacing, 0.5);
    const CRegionCalibration b = calibrationAt(150, 50);
    EXPECT_DOUBLE_EQ(b.dColumnSpacing, 0.2);
    EXPECT_DOUBLE_EQ(b.dRowSpacing, 0.4);
    EXPECT_EQ(calibrationAt(100, 50).eKind, CRegionCalibration::Uncalibrated);

    // Drawn: ticks 1 cm apart on the screen under region A at zoom 2 (20 pixels of 0.5 mm = 40 screen
    // pixels), none where the centre lies between the regions.
    auto tickSpacing = [&](int x) {
        SetView(vd, 2.0, x, 50);
        CRecordingCanvas canvas;
        vd.GetOverlay()->DrawRulers(canvas, CRect(0, 0, 400, 400));
        return canvas.Calls(CRecordedCall::Line).size();
    };
    EXPECT_GT(tickSpacing(50), 0u);
    EXPECT_EQ(tickSpacing(100), 0u);
}

TEST(UltrasoundRegionsRead, ReadsEveryRegionAndSkipsItemsWithoutBounds)
{
    DcmDataset ds;
    tavolin::fixture::PutUltrasoundRegions(ds, kTwoRegions);
    DcmItem* broken = nullptr;
    ASSERT_TRUE(ds.findOrCreateSequenceItem(DCM_SequenceOfUltrasoundRegions, broken, -2).good());
    broken->putAndInsertUint16(DCM_PhysicalUnitsXDirection, 3);
    const std::vector<CUltrasoundRegion> regions = ReadUltrasoundRegions(ds);
    ASSERT_EQ(regions.size(), kTwoRegions.size());
    EXPECT_EQ(regions[2].nMinX, 110);
    EXPECT_EQ(regions[2].nMaxY, 89);
    EXPECT_DOUBLE_EQ(regions[2].dDeltaY, 0.04);
    EXPECT_EQ(regions[3].nUnitsY, 7);
    EXPECT_FALSE(regions[0].HasUnits());
}

TEST_F(UltrasoundRegionsTest, RealFileMeasuresInsideItsRegionInMillimetres)
{
    TAVOLIN_REQUIRE_TESTDATA();
    const auto path = TestDataDir() / "extra/us-multiframe-regions" /
                      "cornerstonejs.cornerstoneWADOImageLoader__US-YBR_FULL_422-EVRLE.dcm";
    // The region's bounds and deltas read here straight from the file.
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    DcmItem* region = nullptr;
    ASSERT_TRUE(file.getDataset()->findAndGetSequenceItem(DCM_SequenceOfUltrasoundRegions, region, 0).good());
    Uint32 x0 = 0, y0 = 0;
    Float64 deltaX = 0.0;
    region->findAndGetUint32(DCM_RegionLocationMinX0, x0);
    region->findAndGetUint32(DCM_RegionLocationMinY0, y0);
    region->findAndGetFloat64(DCM_PhysicalDeltaX, deltaX);
    m_entries.push_back(LoadEntry(path));
    m_viewData.push_back(std::make_shared<CViewData>(m_entries.back().get(), nullptr));
    CViewData& vd = *m_viewData.back();
    vd.Initialise();
    const int x = static_cast<int>(x0) + 20, y = static_cast<int>(y0) + 20;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.2f mm", std::round(100 * deltaX * 10.0 * 100) / 100);
    EXPECT_EQ(LineLabel(vd, {x, y}, {x + 100, y}), expected);
    EXPECT_EQ(LineLabel(vd, {0, 0}, {0, 30}), "30 pixels (uncalibrated)");
}

} // namespace
