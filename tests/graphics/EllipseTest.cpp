// The ellipse: its area against pi a b scaled by the spacing, its mean against a brute-force mean of the
// file's stored pixels over the same spans, spans clipped at the image's last row and column, the label,
// the outline hit test and the drawing.
#include "graphics/Ellipse.h"
#include "res/Resource.h"
#include "tests/graphics/GraphicsFixture.h"

#include <cmath>
#include <cstdio>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;

namespace {

constexpr double kPi = 3.14159265358979323846;

using CSpans = std::vector<std::pair<int, int>>;

// The interior of the ellipse in the box, one span per row, cut to the image: worked out here row by row
// from the ellipse's equation, as the region the mean must cover.
CSpans ExpectedSpans(CPoint p1, CPoint p2, int columns, int rows, int& firstRow)
{
    // The corners may come in either order, so they are sorted first; for CornersReversed, (30,
    // 20) and (10, 4) give x0 = 10, y0 = 4, y1 = 20, a = 10, b = 8 and the centre (20, 12).
    const int x0 = std::min(p1.x, p2.x), y0 = std::min(p1.y, p2.y), y1 = std::max(p1.y, p2.y);
    const double a = (std::max(p1.x, p2.x) - x0) / 2.0, b = (y1 - y0) / 2.0;
    const double cx = x0 + a, cy = y0 + b;
    CSpans spans;
    // Rows above the image are dropped and the loop stops at rows - 1. For
    // TouchingLastRowAndColumn, y1 = 30 on a 30-row image, so row 30 gets no span.
    firstRow = std::max(y0, 0);
    for (int row = firstRow; row <= std::min(y1, rows - 1); ++row) {
        // Half the span's width comes from x²/a² + y²/b² = 1. The max with 0 keeps the square root
        // real at the top and bottom rows. For Small, a = 2, b = 1, cx = 2, cy = 1: row 0 gives
        // half 0, so the span is {2, 2}; row 1 gives half 2, so the span is {0, 4}.
        const double half = a * std::sqrt(std::max(0.0, 1.0 - (row - cy) * (row - cy) / (b * b)));
        // floor(v + 0.5) rounds each end to the nearest column, halves going right. The ends are
        // then clamped to columns 0 through columns - 1.
        spans.emplace_back(std::max(static_cast<int>(std::floor(cx - half + 0.5)), 0),
                           std::min(static_cast<int>(std::floor(cx + half + 0.5)), columns - 1));
    }
    return spans;
}

// Span i covers row firstRow + i, read on the given frame. An empty span list gives 0.0 rather
// than dividing by zero.
double BruteForceMean(const CModalityPixels& pixels, const CSpans& spans, int firstRow, int frame = 0)
{
    // The stored values are integers, so they are summed exactly; the only rounding is the one
    // final division.
    long long sum = 0, count = 0;
    for (size_t i = 0; i < spans.size(); ++i)
        for (int x = spans[i].first; x <= spans[i].second; ++x, ++count)
            sum += pixels.At(x, firstRow + static_cast<int>(i), frame);
    return count ? double(sum) / double(count) : 0.0;
}

// szName becomes the test's suffix; p1 is the corner given to Make and p2 the one given to
// SetPoint2.
struct CEllipseCase {
    const char* szName;
    CPoint p1, p2;
};

// On a CT image of 40 columns and 30 rows, with row spacing 0.8 and column spacing 0.5.
const CEllipseCase kEllipseCases[] = {
    {"Small", {0, 0}, {4, 2}},
    {"Wide", {5, 5}, {30, 12}},
    {"CornersReversed", {30, 20}, {10, 4}},
    {"OddSides", {1, 1}, {8, 6}},
    {"Tall", {3, 1}, {9, 29}},
    // Corners on column = columns and row = rows, where the tools' clamping may put them.
    {"TouchingLastRowAndColumn", {25, 15}, {40, 30}},
    {"WholeImage", {0, 0}, {40, 30}},
};

class EllipseMeasure : public CGraphicsTest, public ::testing::WithParamInterface<CEllipseCase> {};

TEST_P(EllipseMeasure, AreaAndMeanMatchTheirIndependentComputation)
{
    const CEllipseCase& c = GetParam();
    // The spacing "0.8\\0.5" is row spacing 0.8 and column spacing 0.5. Horizontal semi-axes are
    // therefore scaled by 0.5 and vertical ones by 0.8.
    CViewData& vd = Load(CtSpec(40, 30, Scattered(40 * 30, 0, 2000), "0.8\\0.5"));
    const CModalityPixels pixels = ReadModalityPixels(m_lastFile);
    auto ellipse = Make<CEllipse>(vd, ID_ELLIPSE, c.p1.x, c.p1.y);
    ellipse->SetPoint2(c.p2.x, c.p2.y);

    const double a = std::abs(c.p2.x - c.p1.x) / 2.0, b = std::abs(c.p2.y - c.p1.y) / 2.0;
    // Millimetres squared divided by 100 give square centimetres. For Wide, a = 12.5 and b = 3.5
    // give pi × 6.25 × 2.8 / 100 ≈ 0.5498.
    EXPECT_NEAR(ellipse->GetArea(), kPi * (a * 0.5) * (b * 0.8) / 100.0, 1e-12);
    // The pixel area is pi a b rounded to the nearest integer; for Small that is pi × 2 × 1 ≈
    // 6.28, so 6.
    EXPECT_EQ(ellipse->GetAreaPixels(), static_cast<int>(std::lround(kPi * a * b)));

    int firstRow = 0;
    const CSpans spans = ExpectedSpans(c.p1, c.p2, 40, 30, firstRow);
    // The spans are compared exactly, so CEllipse must round each end the same way ExpectedSpans
    // does.
    EXPECT_EQ(ellipse->GetSpans(), spans);
    EXPECT_EQ(ellipse->GetFirstSpanRow(), firstRow);
    const double mean = BruteForceMean(pixels, spans, firstRow);
    EXPECT_DOUBLE_EQ(ellipse->GetMean(), mean);
    EXPECT_EQ(ellipse->GetUnits(), "HU");
    char label[128];
    // The expected label has two lines, the area and then the mean in HU, each formatted to two
    // decimals after Round2.
    std::snprintf(label, sizeof label, "Area: %.2f sq. cm\nMean: %.2f HU", Round2(ellipse->GetArea()),
                  Round2(mean));
    EXPECT_EQ(ellipse->GetLabelText(), label);
}

INSTANTIATE_TEST_SUITE_P(Cases, EllipseMeasure, ::testing::ValuesIn(kEllipseCases),
                         [](const ::testing::TestParamInfo<CEllipseCase>& info) {
                             return info.param.szName;
                         });

class EllipseTest : public CGraphicsTest {};

TEST_F(EllipseTest, SmallBoxSpansSevenPixels)
{
    CViewData& vd = Load(CtSpec(8, 4, Scattered(32, 0, 3000)));
    const CModalityPixels pixels = ReadModalityPixels(m_lastFile);
    auto ellipse = Make<CEllipse>(vd, ID_ELLIPSE, 0, 0);
    ellipse->SetPoint2(4, 2);
    // Rows 0 and 2 give half 0, so they are single pixels; row 1 spans all five columns. That
    // makes seven pixels in all.
    EXPECT_EQ(ellipse->GetSpans(), (CSpans{{2, 2}, {0, 4}, {2, 2}}));
    const double sum = pixels.At(2, 0) + pixels.At(0, 1) + pixels.At(1, 1) + pixels.At(2, 1) +
                       pixels.At(3, 1) + pixels.At(4, 1) + pixels.At(2, 2);
    EXPECT_DOUBLE_EQ(ellipse->GetMean(), sum / 7.0);
}

TEST_F(EllipseTest, AreaFollowsTheSpacingOrCountsPixels)
{
    struct {
        const char* szPixelSpacing;
        const char* szImagerSpacing;
        double dArea;
        const char* szFirstLine;
    } const cases[] = {
        {"0.5\\0.5", "", 0.39269908169872414, "Area: 0.39 sq. cm"},
        {"", "", 157.07963267948966 / 100.0, "Area: 157 pixels"}, // the same formula on pixels
        // Row spacing 0.5, column spacing 0.25: semi-axes of 2.5 mm each.
        {"0.5\\0.25", "", kPi * 2.5 * 2.5 / 100.0, "Area: 0.20 sq. cm"},
        {"", "1\\2", kPi * 20.0 * 5.0 / 100.0, "Area: 3.14 sq. cm (detector)"},
    };
    for (const auto& c : cases) {
        CImageSpec desc = GraySpec(64, 64, std::vector<uint8_t>(64 * 64, 0));
        desc.pixelSpacing = c.szPixelSpacing;
        if (*c.szImagerSpacing)
            desc.extra.emplace_back(DCM_ImagerPixelSpacing, c.szImagerSpacing);
        CViewData& vd = Load(desc);
        auto ellipse = Make<CEllipse>(vd, ID_ELLIPSE, 10, 10);
        ellipse->SetPoint2(30, 20);
        EXPECT_NEAR(ellipse->GetArea(), c.dArea, 1e-12) << c.szFirstLine;
        // The spacing never changes the pixel count: lround(pi × 10 × 5) = 157 in every case.
        EXPECT_EQ(ellipse->GetAreaPixels(), 157);
        // Not measurable (a secondary capture): the area alone.
        EXPECT_EQ(ellipse->GetLabelText(), c.szFirstLine);
    }
}

TEST_F(EllipseTest, EightBitImageWithFractionalRescaleTruncatesEachValue)
{
    CImageSpec desc = GraySpec(16, 12, {});
    const std::vector<int> stored = Scattered(16 * 12, 0, 255);
    desc.pixels.assign(stored.begin(), stored.end());
    // Giving the 8-bit capture a CT class makes its values measurable, so a mean is taken.
    desc.sopClassUID = kCtClass;
    desc.rescaleSlope = "0.37";
    desc.rescaleIntercept = "-10.5";
    CViewData& vd = Load(desc);
    const CModalityPixels pixels = ReadModalityPixels(m_lastFile);
    auto ellipse = Make<CEllipse>(vd, ID_ELLIPSE, 2, 1);
    ellipse->SetPoint2(15, 11);
    int firstRow = 0;
    const CSpans spans = ExpectedSpans({2, 1}, {15, 11}, 16, 12, firstRow);
    // Stored values 0 to 255 give modality values from -10.5 to about 83.85. For example, stored
    // 10 gives -6.8, which truncates to -6 but floors to -7.
    EXPECT_DOUBLE_EQ(ellipse->GetMean(), BruteForceMean(pixels, spans, firstRow));
    // The values straddle zero, where truncation and flooring differ.
    EXPECT_EQ(pixels.At(0, 0), static_cast<long>(std::trunc(stored[0] * 0.37 - 10.5)));
}

TEST_F(EllipseTest, MeanLineFollowsTheImagesUnits)
{
    CImageSpec mr = GraySpec(20, 20, {});
    mr.sopClassUID = kMrClass;
    mr.bitsAllocated = 16;
    mr.bitsStored = 12;
    // Every pixel is 300, so the mean is exactly 300 whatever the spans are.
    mr.pixels = tavolin::fixture::Samples16(std::vector<int>(400, 300));
    CViewData& vd = Load(mr);
    auto ellipse = Make<CEllipse>(vd, ID_ELLIPSE, 2, 2);
    ellipse->SetPoint2(12, 8);
    // The box 2..12 × 2..8 has a = 5 and b = 3, so lround(pi × 15) = 47 pixels.
    EXPECT_EQ(ellipse->GetLabelText(), "Area: 47 pixels\nMean: 300.00 "); // no units: ends in a space

    CViewData& capture = LoadPlain(20, 20);
    auto unmeasured = Make<CEllipse>(capture, ID_ELLIPSE, 2, 2);
    unmeasured->SetPoint2(12, 8);
    EXPECT_EQ(unmeasured->GetMean(), 0.0);
    EXPECT_EQ(unmeasured->GetLabelText(), "Area: 47 pixels");
}

TEST_F(EllipseTest, MeanIsTakenOnTheFrameShown)
{
    CImageSpec desc = CtSpec(6, 4, {});
    desc.numberOfFrames = 2;
    // Each frame holds 6 × 4 = 24 values; with this CT's intercept of -1024, stored 1024 reads 0
    // HU.
    std::vector<int> stored(48, 1024);                  // frame 0: 0 HU
    std::fill(stored.begin() + 24, stored.end(), 1124); // frame 1: 100 HU
    desc.pixels = tavolin::fixture::Samples16(stored);
    CViewData& vd = Load(desc);
    auto ellipse = Make<CEllipse>(vd, ID_ELLIPSE, 0, 0);
    ellipse->SetPoint2(4, 2);
    EXPECT_DOUBLE_EQ(ellipse->GetMean(), 0.0);
    vd.m_nFrame = 1;
    // Setting the point again recomputes the measurement while frame 1 is shown.
    ellipse->SetPoint2(5, 3);
    EXPECT_DOUBLE_EQ(ellipse->GetMean(), 100.0);
}

TEST_F(EllipseTest, FlatBoxKeepsTheLastMeasurementAndAMoveTakesTheNewPixels)
{
    CViewData& vd = Load(CtSpec(40, 30, Scattered(40 * 30, 0, 2000)));
    const CModalityPixels pixels = ReadModalityPixels(m_lastFile);
    auto ellipse = Make<CEllipse>(vd, ID_ELLIPSE, 5, 5);
    ellipse->SetPoint2(15, 11);
    const double area = ellipse->GetArea(), mean = ellipse->GetMean();
    const CSpans spans = ellipse->GetSpans();
    // A zero-height box has no area, so area, mean and spans all keep their previous values.
    ellipse->SetPoint2(15, 5); // no height
    EXPECT_EQ(ellipse->GetArea(), area);
    EXPECT_EQ(ellipse->GetMean(), mean);
    EXPECT_EQ(ellipse->GetSpans(), spans);

    ellipse->SetPoint2(15, 11);
    ellipse->SetGrabPoint(10, 8);
    // The grab at (10, 8) moved to (12, 9) shifts both corners by (2, 1): (5, 5) becomes (7, 6)
    // and (15, 11) becomes (17, 12). The size is unchanged, so the area is too.
    ellipse->Move(12, 9);
    EXPECT_EQ(ellipse->GetPoint1(), CPoint(7, 6));
    EXPECT_EQ(ellipse->GetArea(), area);
    int firstRow = 0;
    const CSpans moved = ExpectedSpans({7, 6}, {17, 12}, 40, 30, firstRow);
    // The mean, unlike the area, is read again over the pixels under the moved spans.
    EXPECT_DOUBLE_EQ(ellipse->GetMean(), BruteForceMean(pixels, moved, firstRow));
}

TEST_F(EllipseTest, OutlineIsHitNearTheEllipseAndCornersGrabOffIt)
{
    CViewData& vd = LoadPlain(100, 100);
    SetView(vd, 1.0, 50, 50);
    auto ellipse = Make<CEllipse>(vd, ID_ELLIPSE, 20, 20);
    // The box is 20..60 × 20..40, so the centre is (40, 30) with a = 20 and b = 10.
    ellipse->SetPoint2(60, 40);
    struct {
        CPoint at;
        bool hit;
    } const cases[] = {{{40, 20}, true},  {{60, 30}, true},  {{54, 37}, true}, {{40, 30}, false},
                       {{40, 19}, false}, {{16, 16}, false}, {{20, 20}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ellipse->HitTest(c.at.x, c.at.y, false), c.hit) << c.at.x << "," << c.at.y;
    // The handle test, unlike the outline test, hits near the box corner (20, 20).
    EXPECT_TRUE(ellipse->HitTestHandle(21, 21));

    // With grab, a point within two screen pixels of a corner grabs that corner.
    ASSERT_TRUE(ellipse->HitTest(59, 21, true));
    // (59, 21) is within two pixels of the corner (60, 20), so the grab point snaps to that
    // corner.
    EXPECT_EQ(ellipse->GetGrabPoint(), CPoint(60, 20));
    EXPECT_EQ(ellipse->IsSelected(), 1);
    ASSERT_TRUE(ellipse->HitTest(40, 40, true));
    // (40, 40) is the bottom of the ellipse, far from any corner, so the grab point is the point
    // itself.
    EXPECT_EQ(ellipse->GetGrabPoint(), CPoint(40, 40));
    EXPECT_FALSE(ellipse->HitTest(40, 30, true));
    // A miss with grab clears the selection.
    EXPECT_EQ(ellipse->IsSelected(), 0);
}

TEST_F(EllipseTest, DrawsTheOutlineTwiceAndItsLabelAboveTheBox)
{
    CViewData& vd = LoadPlain(100, 100);
    SetView(vd, 1.0, 50, 50);
    auto ellipse = Make<CEllipse>(vd, ID_ELLIPSE, 10, 10); // on screen (60, 60)
    CRecordingCanvas unmeasured;
    ellipse->Draw(unmeasured, kCell);
    // The box still has zero size, so there is no area and no label is drawn.
    EXPECT_TRUE(Texts(unmeasured).empty()); // no area yet, no label

    ellipse->SetPoint2(30, 20); // on screen (80, 70)
    CRecordingCanvas canvas;
    ellipse->Draw(canvas, kCell);
    const std::vector<CRecordedCall> outlines = canvas.Calls(CRecordedCall::Ellipse);
    ASSERT_EQ(outlines.size(), 2u);
    // A black outline offset one pixel down and right, with a null brush, lies under the white
    // outline drawn at the box itself.
    EXPECT_EQ(outlines[0].rect, CRect(61, 61, 81, 71));
    EXPECT_EQ(outlines[0].pen, CPen(PS_SOLID, 1, RGB(0, 0, 0)));
    EXPECT_TRUE(outlines[0].brush.bNull);
    EXPECT_EQ(outlines[1].rect, CRect(60, 60, 80, 70));
    EXPECT_EQ(outlines[1].pen, CPen(PS_SOLID, 1, RGB(255, 255, 255)));
    // There are 16 lines for the four markers and two more with the leader; the last recorded line
    // is the dotted leader checked below.
    EXPECT_EQ(canvas.Calls(CRecordedCall::Line).size(), 16u + 2u); // four markers and a leader

    const CSize size = LabelSize("Area: 157 pixels");
    // The label sits 5 pixels right of the box's left edge (60 + 5) and its bottom is 5 pixels
    // above the box's top.
    const CRect box(CPoint(65, 60 - 5 - size.cy), size);
    EXPECT_EQ(LabelBoxes(canvas), std::vector<CRect>{box});
    // The leader starts at the corner nearest the label's centre, (80, 60), and meets its nearest corner.
    const CRecordedCall leader = canvas.Calls(CRecordedCall::Line).back();
    EXPECT_EQ(leader.pen.nStyle, PS_DOT);
    // (80, 60) is the box's top-right corner on screen.
    EXPECT_EQ(leader.from, CPoint(80, 60));
    EXPECT_EQ(leader.to, CPoint(box.left, box.bottom));
}

} // namespace
