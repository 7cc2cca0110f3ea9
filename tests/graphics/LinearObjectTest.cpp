// Lines, angles, arrows and annotations: lengths and angles against their closed forms, the label's text
// and its place beside point 1, the segment hit test, and what each kind draws.
#include "graphics/LinearObject.h"
#include "res/Resource.h"
#include "tests/graphics/GraphicsFixture.h"

#include <cmath>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;

namespace {

constexpr double kPi = 3.14159265358979323846;

// One line on an image with the given spacings: its length and its label.
struct CLengthCase {
    const char* szName;
    const char* szPixelSpacing;  // (0028,0030) "row\column", "" for none
    const char* szImagerSpacing; // (0018,1164), "" for none
    CPoint p1, p2;
    double dLength; // worked out by hand from the spacing that applies
    const char* szLabel;
};

const CLengthCase kLengthCases[] = {
    {"Square", "0.5\\0.5", "", {10, 10}, {13, 14}, 2.5, "2.50 mm"},
    // Row spacing 0.5, column spacing 0.25: 4 columns are 1 mm, 8 rows 4 mm.
    {"NonSquare", "0.5\\0.25", "", {0, 0}, {4, 8}, std::sqrt(17.0), "4.12 mm"},
    {"NonSquareTransposed", "0.5\\0.25", "", {0, 0}, {8, 4}, std::sqrt(8.0), "2.83 mm"},
    {"NoSpacing", "", "", {10, 10}, {13, 14}, 5.0, "5 pixels"},
    {"RoundsPixels", "", "", {0, 0}, {1, 1}, std::sqrt(2.0), "1 pixels"},
    // Without Pixel Spacing the detector's spacing measures: 30 columns of 0.1 mm, 40 rows of 0.2 mm.
    {"ImagerSpacing", "", "0.2\\0.1", {0, 0}, {30, 40}, std::sqrt(73.0), "8.54 mm (detector)"},
    {"PixelSpacingBeforeImager", "1\\1", "0.2\\0.2", {0, 0}, {3, 4}, 5.0, "5.00 mm"},
    {"ZeroPixelSpacingGivesWayToImager", "0\\0.5", "0.4\\0.4", {0, 0}, {3, 4}, 2.0, "2.00 mm (detector)"},
    // One spacing value of zero: that axis stays in pixels, and the label shows pixels.
    {"HalfSpacingShowsPixels", "", "0\\0.3", {0, 0}, {3, 4}, std::sqrt(0.81 + 16.0), "5 pixels"},
};

class LineLength : public CGraphicsTest, public ::testing::WithParamInterface<CLengthCase> {};

TEST_P(LineLength, MatchesTheClosedFormWithTheSpacingThatApplies)
{
    const CLengthCase& c = GetParam();
    CImageSpec desc = GraySpec(64, 64, std::vector<uint8_t>(64 * 64, 0));
    desc.pixelSpacing = c.szPixelSpacing;
    if (*c.szImagerSpacing)
        desc.extra.emplace_back(DCM_ImagerPixelSpacing, c.szImagerSpacing);
    CViewData& vd = Load(desc);
    auto line = Make<CLinearObject>(vd, ID_LINE, c.p1.x, c.p1.y);
    line->SetPoint2(c.p2.x, c.p2.y);
    EXPECT_NEAR(line->GetLength(), c.dLength, 1e-9);
    EXPECT_EQ(line->GetLabelText(), c.szLabel);
    // Either end may move: the length follows.
    line->SetPoint1(c.p2.x, c.p2.y);
    line->SetPoint2(c.p1.x, c.p1.y);
    EXPECT_NEAR(line->GetLength(), c.dLength, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineLength, ::testing::ValuesIn(kLengthCases),
                         [](const ::testing::TestParamInfo<CLengthCase>& info) { return info.param.szName; });

struct CAngleCase {
    const char* szName;
    CPoint p2, p3; // the vertex is (50, 50)
    double dDegrees;
};

const CAngleCase kAngleCases[] = {
    {"Right", {60, 50}, {50, 60}, 90.0},
    {"Straight", {60, 50}, {40, 50}, 180.0},
    {"SameDirection", {60, 50}, {90, 50}, 0.0},
    {"CoincidingArms", {60, 70}, {60, 70}, 0.0},
    {"ZeroLengthArm", {50, 50}, {60, 70}, 0.0},
    {"Diagonal", {60, 50}, {60, 60}, 45.0},
    // Measured the other way round, with atan2, and rounded as labels are.
    {"Oblique", {100, 50}, {137, 100}, Round2(std::atan2(50.0, 87.0) * 180.0 / kPi)},
    {"ObtuseUpwards", {40, 40}, {90, 45}, Round2((kPi - std::atan2(5.0, 40.0) - kPi / 4) * 180.0 / kPi)},
};

class AngleMeasure : public CGraphicsTest, public ::testing::WithParamInterface<CAngleCase> {};

TEST_P(AngleMeasure, IsTheAngleBetweenTheArmsInDegrees)
{
    const CAngleCase& c = GetParam();
    // Pixel spacing plays no part in an angle.
    CViewData& vd = LoadPlain(160, 160, "0.5\\0.25");
    auto angle = Make<CLinearObject>(vd, ID_ANGLE, 50, 50);
    angle->SetPoint2(c.p2.x, c.p2.y);
    angle->SetPoint3(c.p3.x, c.p3.y);
    EXPECT_DOUBLE_EQ(angle->GetAngle(), c.dDegrees);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.2f\xC2\xB0", c.dDegrees);
    EXPECT_EQ(angle->GetLabelText(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AngleMeasure, ::testing::ValuesIn(kAngleCases),
                         [](const ::testing::TestParamInfo<CAngleCase>& info) { return info.param.szName; });

class LinearObjectTest : public CGraphicsTest {
protected:
    // A 100 x 100 image without spacing at zoom 1: image (x, y) is screen (x + 50, y + 50).
    void SetUp() override
    {
        m_vd = &LoadPlain(100, 100);
        SetView(*m_vd, 1.0, 50, 50);
    }
    std::unique_ptr<CLinearObject> Make(int kind, CPoint p1, CPoint p2, CPoint p3 = CPoint())
    {
        auto object = CGraphicsTest::Make<CLinearObject>(*m_vd, kind, p1.x, p1.y);
        object->SetPoint2(p2.x, p2.y);
        if (kind == ID_ANGLE)
            object->SetPoint3(p3.x, p3.y);
        return object;
    }
    CViewData* m_vd = nullptr;
};

TEST_F(LinearObjectTest, HorizontalLineKeepsItsLabelBelowRight)
{
    auto line = Make(ID_LINE, {20, 50}, {60, 50});
    CRecordingCanvas canvas;
    line->Draw(canvas, kCell);
    EXPECT_EQ(LabelBoxes(canvas), std::vector<CRect>{CRect(CPoint(75, 105), LabelSize("40 pixels"))});
    EXPECT_GT(line->GetLabelHeight(), 0);
    EXPECT_EQ(Texts(canvas), std::vector<std::string>{"40 pixels"});
}

TEST_F(LinearObjectTest, LineGoingDownRightFlipsItsLabelAbovePoint1)
{
    auto line = Make(ID_LINE, {20, 20}, {80, 80});
    CRecordingCanvas canvas;
    line->Draw(canvas, kCell);
    const CSize size = LabelSize("85 pixels");
    // Its bottom-left corner 5 pixels right of and above point 1 at (70, 70).
    EXPECT_EQ(LabelBoxes(canvas), std::vector<CRect>{CRect(CPoint(75, 70 - 5 - size.cy), size)});
    EXPECT_EQ(line->GetLabelHeight(), -size.cy);
    EXPECT_EQ(line->GetLabelWidth(), size.cx);
}

TEST_F(LinearObjectTest, AngleLabelAvoidsBothArms)
{
    struct {
        const char* szName;
        CPoint p2, p3;
        bool bAbove, bLeft;
    } const cases[] = {
        {"arms down-right and up-right: above left", {80, 80}, {80, 20}, true, true},
        {"arms down-right and down-left: above right", {80, 80}, {20, 80}, true, false},
        {"arms up-left and up-right: below right", {20, 20}, {80, 20}, false, false},
        // A horizontal or vertical arm never counts as crossing the label's far edges.
        {"arms right and down: below right", {90, 50}, {50, 90}, false, false},
    };
    for (const auto& c : cases) {
        auto angle = Make(ID_ANGLE, {50, 50}, c.p2, c.p3);
        CRecordingCanvas canvas;
        angle->Draw(canvas, kCell);
        const std::vector<CRect> boxes = LabelBoxes(canvas);
        ASSERT_EQ(boxes.size(), 1u) << c.szName;
        const CSize size = LabelSize(angle->GetLabelText());
        // The vertex is at (100, 100); the label keeps 5 pixels from it each way.
        const CPoint expected(c.bLeft ? 100 - 5 - size.cx : 105, c.bAbove ? 100 - 5 - size.cy : 105);
        EXPECT_EQ(boxes[0], CRect(expected, size)) << c.szName;
        EXPECT_EQ(angle->GetLabelHeight() < 0, c.bAbove) << c.szName;
        EXPECT_EQ(angle->GetLabelWidth() < 0, c.bLeft) << c.szName;
    }
}

TEST_F(LinearObjectTest, AngleShowsNoLabelWhilePlacingItsSecondPoint)
{
    auto angle = Make(ID_ANGLE, {50, 50}, {80, 50}, {50, 50});
    angle->m_bPlacing = 1;
    EXPECT_EQ(angle->GetLabelText(), "");
    CRecordingCanvas placing;
    angle->Draw(placing, kCell);
    EXPECT_TRUE(LabelBoxes(placing).empty());
    EXPECT_FALSE(placing.Calls(CRecordedCall::Line).empty()); // its first arm is drawn
    angle->m_bPlacing = 0;
    CRecordingCanvas placed;
    angle->Draw(placed, kCell);
    EXPECT_EQ(Texts(placed), std::vector<std::string>{"0.00\xC2\xB0"});
}

TEST_F(LinearObjectTest, LineLabelShowsTheLengthWhenThereIsOneOrAText)
{
    auto line = Make(ID_LINE, {20, 20}, {20, 20});
    EXPECT_EQ(line->GetLabelText(), "");
    CRecordingCanvas empty;
    line->Draw(empty, kCell);
    EXPECT_TRUE(empty.m_calls.empty()); // no segment, no markers, no label
    // A text (a stored line may carry one) makes the label appear; it still shows the length.
    line->SetText("note");
    EXPECT_EQ(line->GetText(), "note");
    EXPECT_EQ(line->GetLabelText(), "0 pixels");
    line->SetPoint2(23, 24);
    EXPECT_EQ(line->GetLabelText(), "5 pixels");
}

TEST_F(LinearObjectTest, AnnotationLabelIsItsText)
{
    auto note = Make(ID_ANNOTATION, {20, 20}, {40, 30});
    EXPECT_EQ(note->GetLabelText(), "");
    note->SetText("Aorta\nwall");
    CRecordingCanvas canvas;
    note->Draw(canvas, kCell);
    EXPECT_EQ(Texts(canvas), std::vector<std::string>{"Aorta\nwall"});
    EXPECT_EQ(LabelBoxes(canvas).front().Size(), LabelSize("Aorta\nwall")); // two lines high
    EXPECT_EQ(canvas.Calls(CRecordedCall::Polygon).size(), 2u);
}

TEST_F(LinearObjectTest, ArrowDrawsShaftHeadAndStartMarkerButNoLabel)
{
    // Screen (100, 100) to (160, 100): 60 pixels long.
    auto arrow = Make(ID_ARROW, {50, 50}, {110, 50});
    CRecordingCanvas canvas;
    arrow->Draw(canvas, kCell);
    EXPECT_TRUE(LabelBoxes(canvas).empty());
    EXPECT_TRUE(Texts(canvas).empty());
    EXPECT_EQ(arrow->GetLabelRect(), CRect());
    EXPECT_FALSE(arrow->HitTestLabel(0, 0, false));
    EXPECT_EQ(arrow->GetLabelText(), "");

    const std::vector<CRecordedCall> lines = canvas.Calls(CRecordedCall::Line);
    ASSERT_EQ(lines.size(), 6u); // one marker (four strokes) and two shafts
    EXPECT_EQ(lines[0].from, CPoint(97, 101));
    // The shaft stops 6 pixels short of the tip; the shadow lies one pixel right and down.
    EXPECT_EQ(lines[4].from, CPoint(101, 101));
    EXPECT_EQ(lines[4].to, CPoint(155, 101));
    EXPECT_EQ(lines[4].pen, CPen(PS_SOLID, 2, RGB(0, 0, 0)));
    EXPECT_EQ(lines[5].from, CPoint(100, 100));
    EXPECT_EQ(lines[5].to, CPoint(154, 100));
    EXPECT_EQ(lines[5].pen, CPen(PS_SOLID, 2, RGB(255, 255, 255)));
    // The head: 18 pixels long and 12 wide, filled.
    const std::vector<CRecordedCall> heads = canvas.Calls(CRecordedCall::Polygon);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0].points, (std::vector<CPoint>{{161, 101}, {143, 107}, {143, 95}, {161, 101}}));
    EXPECT_EQ(heads[0].brush, CBrush(RGB(0, 0, 0)));
    EXPECT_EQ(heads[1].points, (std::vector<CPoint>{{160, 100}, {142, 106}, {142, 94}, {160, 100}}));
    EXPECT_EQ(heads[1].brush, CBrush(RGB(255, 255, 255)));
    EXPECT_EQ(heads[1].pen, CPen(PS_SOLID, 1, RGB(255, 255, 255)));
}

TEST_F(LinearObjectTest, SegmentShorterThanAScreenPixelDrawsNothing)
{
    // At zoom 0.5 image columns 51 and 52 land on the same screen column.
    SetView(*m_vd, 0.5, 50, 50);
    auto line = Make(ID_LINE, {51, 50}, {52, 50});
    CRecordingCanvas canvas;
    line->Draw(canvas, kCell);
    for (const CRecordedCall& call : canvas.Calls(CRecordedCall::Line))
        EXPECT_EQ(call.pen.nStyle, PS_DOT) << "only a leader may be drawn";
    EXPECT_EQ(Texts(canvas), std::vector<std::string>{"1 pixels"});
}

TEST_F(LinearObjectTest, SegmentIsHitWithinFourImagePixels)
{
    auto line = Make(ID_LINE, {10, 50}, {90, 50});
    struct {
        CPoint at;
        bool hit;
    } const cases[] = {{{50, 53}, true}, {{50, 47}, true}, {{50, 54}, false}, {{6, 50}, true},
                       {{5, 50}, false}, {{94, 52}, true}, {{95, 50}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(line->HitTest(c.at.x, c.at.y, false), c.hit) << c.at.x << "," << c.at.y;
    EXPECT_EQ(line->IsSelected(), 0); // without grab nothing changes

    ASSERT_TRUE(line->HitTest(30, 52, true));
    EXPECT_EQ(line->IsSelected(), 1);
    EXPECT_EQ(line->GetGrabPoint(), CPoint(30, 52));
    EXPECT_FALSE(line->HitTest(30, 54, true)); // a miss with grab deselects
    EXPECT_EQ(line->IsSelected(), 0);

    // An angle is hit on either arm, and grabbed at the handle of its third point.
    auto angle = Make(ID_ANGLE, {50, 50}, {90, 50}, {50, 90});
    EXPECT_TRUE(angle->HitTest(52, 70, false));
    ASSERT_TRUE(angle->HitTest(51, 89, true));
    EXPECT_EQ(angle->GetGrabPoint(), CPoint(50, 90));
    angle->Drag(60, 95);
    EXPECT_EQ(angle->GetPoint3(), CPoint(60, 95));
    EXPECT_EQ(angle->GetAngle(), Round2(std::atan2(45.0, 10.0) * 180.0 / kPi));
}

} // namespace
