// The density meter: the modality value under its point against the value read from the stored pixels,
// its units, the edge of the image, and its label below left of the point.
#include "graphics/DensityMeter.h"
#include "res/Resource.h"
#include "tests/graphics/GraphicsFixture.h"

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;

namespace {

class DensityMeterTest : public CGraphicsTest {};

TEST_F(DensityMeterTest, ReadsTheModalityValueUnderItsPoint)
{
    std::vector<int> stored = Scattered(24 * 16, 0, 3000);
    stored[5 * 24 + 7] = 24; // -1000 HU with the intercept of -1024
    CViewData& vd = Load(CtSpec(24, 16, stored));
    const CModalityPixels pixels = ReadModalityPixels(m_lastFile);
    auto meter = Make<CDensityMeter>(vd, ID_DENSITY_METER, 7, 5);
    EXPECT_EQ(meter->GetValue(), -1000);
    EXPECT_EQ(meter->GetLabelText(), "-1000 HU");
    for (const CPoint p : {CPoint(0, 0), CPoint(23, 15), CPoint(11, 3), CPoint(0, 15)}) {
        meter->SetPoint2(p.x, p.y);
        EXPECT_EQ(meter->GetValue(), pixels.At(p.x, p.y)) << p.x << "," << p.y;
    }
    meter->SetPoint1(11, 3); // either point reads
    EXPECT_EQ(meter->GetValue(), pixels.At(11, 3));
    // The pointer is clamped onto the edge inclusively: past the last column or row the edge pixel reads.
    meter->SetPoint2(24, 16);
    EXPECT_EQ(meter->GetValue(), pixels.At(23, 15));
}

TEST_F(DensityMeterTest, EightBitAndMrValuesWithTheirUnits)
{
    CImageSpec ct8 = GraySpec(8, 8, {});
    ct8.sopClassUID = kCtClass;
    const std::vector<int> stored = Scattered(64, 0, 255);
    ct8.pixels.assign(stored.begin(), stored.end());
    ct8.rescaleSlope = "2.5";
    ct8.rescaleIntercept = "-100";
    CViewData& vd8 = Load(ct8);
    const CModalityPixels pixels8 = ReadModalityPixels(m_lastFile);
    auto meter8 = Make<CDensityMeter>(vd8, ID_DENSITY_METER, 3, 6);
    EXPECT_EQ(meter8->GetValue(), pixels8.At(3, 6));
    EXPECT_EQ(meter8->GetValue(), static_cast<long>(stored[6 * 8 + 3] * 2.5 - 100));

    CImageSpec mr = GraySpec(8, 8, {});
    mr.sopClassUID = kMrClass;
    mr.bitsAllocated = 16;
    mr.bitsStored = 16;
    mr.pixels = tavolin::fixture::Samples16(std::vector<int>(64, 40000)); // above the signed 16-bit range
    CViewData& vdMr = Load(mr);
    auto meterMr = Make<CDensityMeter>(vdMr, ID_DENSITY_METER, 1, 1);
    EXPECT_EQ(meterMr->GetValue(), 40000);
    EXPECT_EQ(meterMr->GetLabelText(), "40000 "); // no units: the number and a space
}

TEST_F(DensityMeterTest, ReadsTheFrameShown)
{
    CImageSpec desc = CtSpec(4, 4, {});
    desc.numberOfFrames = 3;
    std::vector<int> stored(48);
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] =
            1024 + 100 * static_cast<int>(i / 16) + static_cast<int>(i % 16); // frame f: 100 f HU + index
    desc.pixels = tavolin::fixture::Samples16(stored);
    CViewData& vd = Load(desc);
    vd.m_nFrame = 2;
    auto meter = Make<CDensityMeter>(vd, ID_DENSITY_METER, 1, 2);
    EXPECT_EQ(meter->GetValue(), 200 + 2 * 4 + 1);
}

TEST_F(DensityMeterTest, NothingOnImagesThatAreNotMeasurable)
{
    CViewData& vd = LoadPlain(8, 8);
    auto meter = Make<CDensityMeter>(vd, ID_DENSITY_METER, 3, 3);
    EXPECT_EQ(meter->GetValue(), 0);
    EXPECT_EQ(meter->GetLabelText(), "");
    CRecordingCanvas canvas;
    meter->Draw(canvas, kCell);
    EXPECT_TRUE(canvas.m_calls.empty());
}

TEST_F(DensityMeterTest, LabelHangsBelowLeftOfThePointWithoutMarksOrLeader)
{
    std::vector<int> stored(100 * 100, 1024);
    CViewData& vd = Load(CtSpec(100, 100, stored));
    SetView(vd, 1.0, 50, 50);
    auto meter = Make<CDensityMeter>(vd, ID_DENSITY_METER, 20, 20);
    meter->SetPoint2(30, 40); // on screen (80, 90)
    CRecordingCanvas canvas;
    meter->Draw(canvas, kCell);
    const CSize size = LabelSize("0 HU");
    EXPECT_EQ(LabelBoxes(canvas), std::vector<CRect>{CRect(CPoint(80 - 5 - size.cx, 95), size)});
    EXPECT_EQ(Texts(canvas), std::vector<std::string>{"0 HU"});
    EXPECT_TRUE(canvas.Calls(CRecordedCall::Line).empty());
    // It cannot be grabbed, moved or relabelled; its label is hit where it was drawn.
    EXPECT_FALSE(meter->HitTest(30, 40, true));
    EXPECT_FALSE(meter->HitTestHandle(30, 40));
    meter->SetGrabPoint(30, 40);
    meter->Move(35, 45);
    EXPECT_EQ(meter->GetPoint2(), CPoint(30, 40));
    EXPECT_EQ(meter->GetGrabPoint(), CPoint());
    const CPoint label = vd.ScreenToImage(80 - 5 - size.cx, 95, kCell, false);
    EXPECT_TRUE(meter->HitTestLabel(label.x, label.y, false));
}

} // namespace
