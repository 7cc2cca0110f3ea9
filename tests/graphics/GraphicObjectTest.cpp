// What every graphic object shares: names and rounding, the maker, handles, the label's hit test, states,
// detaching and leader, whole moves, the dragging order and the marker cross.
#include "graphics/Ellipse.h"
#include "graphics/LinearObject.h"
#include "res/Resource.h"
#include "tests/graphics/GraphicsFixture.h"

#include <cstdio>

using namespace tavolin::test;

namespace {

TEST(GraphicObjectHelpers, Round2KeepsTwoDecimalsRoundingHalvesUp)
{
    // Negative values round like positive ones: an exact -1000 HU stays -1000.00 (truncating towards
    // zero after adding a half would show -999.99).
    struct {
        double in, out;
    } const cases[] = {{0.125, 0.13},   {-1000.456, -1000.46}, {-1000.0, -1000.0},
                       {-0.004, 0.0},   {-2.344, -2.34},       {2.5, 2.5},
                       {37.254, 37.25}, {1e12, 1e12}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Round2(c.in), c.out) << c.in;
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", Round2(-0.004));
    EXPECT_STREQ(text, "0.00"); // never "-0.00"
}

TEST(GraphicObjectHelpers, KindsAndLabelStatesMapFromTheirStoredNames)
{
    const std::pair<const char*, int> kinds[] = {{"Line", ID_LINE},
                                                 {"Angle", ID_ANGLE},
                                                 {"Ellipse", ID_ELLIPSE},
                                                 {"Arrow", ID_ARROW},
                                                 {"Annotation", ID_ANNOTATION},
                                                 {"Density", ID_DENSITY_METER},
                                                 {"line", -1},
                                                 {"Line ", -1},
                                                 {"", -1},
                                                 {"Circle", -1}};
    for (const auto& [name, kind] : kinds) {
        EXPECT_EQ(KindFromName(name), kind) << name;
        if (kind != -1) {
            EXPECT_EQ(KindName(kind), name);
        }
    }
    EXPECT_EQ(KindName(ID_MOVE_OBJECTS), "");
    EXPECT_EQ(LabelStateFromName("Selected"), LABEL_SELECTED);
    EXPECT_EQ(LabelStateFromName("Detached"), LABEL_DETACHED);
    EXPECT_EQ(LabelStateFromName("detached"), LABEL_ATTACHED);
    EXPECT_EQ(LabelStateFromName(""), LABEL_ATTACHED);
}

class GraphicObjectTest : public CGraphicsTest {};

TEST_F(GraphicObjectTest, MakerBuildsEachKindsClassAndNothingWithoutRegistration)
{
    CViewData& vd = LoadPlain(100, 100);
    EXPECT_NE(dynamic_cast<CEllipse*>(CreateGraphicObject(&vd, ID_ELLIPSE, 1, 2).get()), nullptr);
    for (int kind : {ID_LINE, ID_ANGLE, ID_ARROW, ID_ANNOTATION}) {
        auto object = CreateGraphicObject(&vd, kind, 1, 2);
        ASSERT_NE(dynamic_cast<CLinearObject*>(object.get()), nullptr) << kind;
        EXPECT_EQ(object->GetKind(), kind);
        EXPECT_EQ(object->GetPoint1(), CPoint(1, 2));
        EXPECT_EQ(object->GetPoint2(), CPoint(1, 2));
        EXPECT_EQ(object->GetPenWidth(), kind == ID_ARROW || kind == ID_ANNOTATION ? 2 : 1);
    }
    EXPECT_EQ(CreateGraphicObject(&vd, ID_MOVE_OBJECTS, 1, 2), nullptr);
    SetGraphicObjectMaker(nullptr);
    EXPECT_EQ(CreateGraphicObject(&vd, ID_LINE, 1, 2), nullptr);
    RegisterGraphicObjects();
}

// Handles reach two screen pixels either way: at zoom 4 only the handle's own pixel, at zoom 0.5 three
// image pixels more each way.
TEST_F(GraphicObjectTest, HandleToleranceIsTwoScreenPixels)
{
    CViewData& vd = LoadPlain(100, 100);
    auto line = Make(vd, ID_LINE, 50, 50);
    line->SetPoint2(90, 90);
    struct {
        double zoom;
        CPoint at;
        bool hit;
    } const cases[] = {{4.0, {50, 50}, true},  {4.0, {51, 50}, false}, {4.0, {50, 49}, false},
                       {0.5, {53, 53}, true},  {0.5, {47, 47}, true},  {0.5, {54, 50}, false},
                       {0.5, {50, 46}, false}, {1.0, {51, 51}, true},  {1.0, {52, 50}, false}};
    for (const auto& c : cases) {
        SetView(vd, c.zoom, 50, 50);
        line->SetSelected(0);
        EXPECT_EQ(line->HitTestHandle(c.at.x, c.at.y), c.hit) << c.zoom << " " << c.at.x << "," << c.at.y;
        EXPECT_EQ(line->IsSelected(), c.hit ? 1 : 0);
    }
}

// A horizontal line from (20, 50) to (60, 50), no spacing: "40 pixels", below right of point 1.
class GraphicLabelTest : public GraphicObjectTest {
protected:
    void SetUp() override
    {
        m_vd = &LoadPlain(100, 100);
        SetView(*m_vd, 2.0, 50, 50);
        m_line = Make(*m_vd, ID_LINE, 20, 50);
        m_line->SetPoint2(60, 50);
    }
    CRect Draw()
    {
        CRecordingCanvas canvas;
        m_line->Draw(canvas, kCell);
        const std::vector<CRect> boxes = LabelBoxes(canvas);
        EXPECT_EQ(boxes.size(), 1u);
        return boxes.empty() ? CRect() : boxes.front();
    }
    CViewData* m_vd = nullptr;
    std::unique_ptr<CGraphicObject> m_line;
};

TEST_F(GraphicLabelTest, LabelIsHitOverItsScreenSizeTakenBackToImagePixels)
{
    EXPECT_FALSE(m_line->HitTestLabel(20, 50, false)); // never drawn: an empty label rectangle
    const CRect box = Draw();
    const CSize size = LabelSize("40 pixels");
    EXPECT_EQ(box.Size(), size);
    // At zoom 2 the label covers half its screen size in image pixels, from where it was placed.
    const CRect& label = m_line->GetLabelRect();
    EXPECT_EQ(label.TopLeft(), m_vd->ScreenToImage(box.left, box.top, kCell, false));
    const int w = static_cast<int>(size.cx / 2.0 + 0.5), h = static_cast<int>(size.cy / 2.0 + 0.5);
    EXPECT_TRUE(m_line->HitTestLabel(label.left, label.top, false));
    EXPECT_TRUE(m_line->HitTestLabel(label.left + w - 1, label.top + h - 1, false));
    EXPECT_FALSE(m_line->HitTestLabel(label.left + w, label.top, false));
    EXPECT_FALSE(m_line->HitTestLabel(label.left, label.top + h, false));
    EXPECT_FALSE(m_line->HitTestLabel(label.left - 1, label.top, false));
    EXPECT_EQ(m_line->GetLabelState(), LABEL_ATTACHED); // tests without grab change nothing
    EXPECT_EQ(m_line->IsSelected(), 0);
}

TEST_F(GraphicLabelTest, GrabSelectsMoveDetachesAndResetPlacesItAgain)
{
    const CRect attached = Draw();
    const CPoint at(m_line->GetLabelRect().left + 1, m_line->GetLabelRect().top + 1);
    ASSERT_TRUE(m_line->HitTestLabel(at.x, at.y, true));
    EXPECT_EQ(m_line->GetLabelState(), LABEL_SELECTED);
    EXPECT_EQ(m_line->IsSelected(), 1);
    EXPECT_EQ(m_line->GetGrabPoint(), at);

    m_line->MoveLabel(at.x, at.y); // to the grab point itself: nothing
    EXPECT_EQ(m_line->GetLabelState(), LABEL_SELECTED);
    EXPECT_EQ(Draw(), attached);

    // Dragging with the label grabbed moves the label only.
    m_line->SetLabelGrabbed(1);
    m_line->Drag(at.x + 10, at.y + 20);
    EXPECT_EQ(m_line->GetLabelState(), LABEL_DETACHED);
    EXPECT_EQ(m_line->GetGrabPoint(), CPoint(at.x + 10, at.y + 20));
    EXPECT_EQ(m_line->GetPoint1(), CPoint(20, 50));
    const CPoint stored = m_line->GetLabelRect().TopLeft();
    EXPECT_EQ(stored, CPoint(at.x + 9, at.y + 19));
    // A detached label stays at its image position, whatever the zoom.
    SetView(*m_vd, 3.0, 40, 45);
    EXPECT_EQ(Draw().TopLeft(), m_vd->ImageToScreen(stored.x, stored.y, kCell));
    EXPECT_EQ(m_line->GetLabelRect().TopLeft(), stored);

    m_line->SetLabelState(LABEL_ATTACHED);
    SetView(*m_vd, 2.0, 50, 50);
    EXPECT_EQ(Draw(), attached);
}

TEST_F(GraphicLabelTest, LeaderRunsFromTheNearestPointToTheNearestCornerUnlessThePointIsCovered)
{
    SetView(*m_vd, 1.0, 50, 50);
    CRecordingCanvas canvas;
    m_line->Draw(canvas, kCell);
    // Points on screen (70, 100) and (110, 100); the label below right of point 1, 5 pixels off.
    const CSize size = LabelSize("40 pixels");
    ASSERT_EQ(LabelBoxes(canvas), std::vector<CRect>{CRect(CPoint(75, 105), size)});
    std::vector<CRecordedCall> dotted;
    for (const CRecordedCall& call : canvas.Calls(CRecordedCall::Line))
        if (call.pen.nStyle == PS_DOT)
            dotted.push_back(call);
    // The box's centre is nearer point 2, which is nearest the top-right corner.
    const CPoint corner(75 + size.cx, 105);
    ASSERT_EQ(dotted.size(), 2u);
    EXPECT_EQ(dotted[0].pen.color, RGB(0, 0, 0));
    EXPECT_EQ(dotted[0].from, CPoint(111, 101));
    EXPECT_EQ(dotted[0].to, CPoint(corner.x + 1, corner.y + 1));
    EXPECT_EQ(dotted[1].pen.color, RGB(255, 255, 255));
    EXPECT_EQ(dotted[1].from, CPoint(110, 100));
    EXPECT_EQ(dotted[1].to, corner);

    // A label lying over point 1 needs no leader.
    m_line->SetLabelState(LABEL_DETACHED);
    m_line->SetLabelPosition(15, 45);
    CRecordingCanvas covered;
    m_line->Draw(covered, kCell);
    for (const CRecordedCall& call : covered.Calls(CRecordedCall::Line))
        EXPECT_NE(call.pen.nStyle, PS_DOT);
    EXPECT_EQ(Texts(covered), std::vector<std::string>{"40 pixels"});
}

TEST_F(GraphicLabelTest, DrawingLeavesTheCanvasAsItFoundIt)
{
    CRecordingCanvas canvas;
    canvas.SelectPen(CPen(PS_DASH, 3, RGB(1, 2, 3)));
    canvas.SelectBrush(CBrush(RGB(4, 5, 6)));
    canvas.SelectFont(CFont("Courier", 140));
    canvas.SetTextColor(RGB(7, 8, 9));
    canvas.SetBkMode(OPAQUE);
    m_line->Draw(canvas, kCell);
    EXPECT_EQ(canvas.GetPen(), CPen(PS_DASH, 3, RGB(1, 2, 3)));
    EXPECT_EQ(canvas.GetBrush(), CBrush(RGB(4, 5, 6)));
    EXPECT_EQ(canvas.GetFont(), CFont("Courier", 140));
    EXPECT_EQ(canvas.GetTextColor(), RGB(7, 8, 9));
    EXPECT_EQ(canvas.GetBkMode(), OPAQUE);
    // The label itself: black text on no background, in the GUI font.
    const std::vector<CRecordedCall> texts = canvas.Calls(CRecordedCall::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].font, GetStockFont(DEFAULT_GUI_FONT));
    EXPECT_EQ(texts[0].textColor, RGB(0, 0, 0));
    EXPECT_EQ(texts[0].nBkMode, TRANSPARENT);
}

TEST_F(GraphicObjectTest, MarkerCrossIsAWhiteCrossOverABlackOneShiftedDownRight)
{
    CViewData& vd = LoadPlain(100, 100);
    SetView(vd, 1.0, 50, 50);
    auto arrow = Make(vd, ID_ARROW, 30, 40);
    arrow->SetPoint2(70, 40);
    CRecordingCanvas canvas;
    arrow->Draw(canvas, kCell);
    const std::vector<CRecordedCall> lines = canvas.Calls(CRecordedCall::Line);
    ASSERT_GE(lines.size(), 4u);
    const int x = 80, y = 90; // point 1 on screen
    const CPen black(PS_SOLID, 1, RGB(0, 0, 0)), white(PS_SOLID, 1, RGB(255, 255, 255));
    const struct {
        CPoint from, to;
        CPen pen;
    } expected[] = {{{x - 3, y + 1}, {x + 5, y + 1}, black},
                    {{x + 1, y - 3}, {x + 1, y + 5}, black},
                    {{x - 4, y}, {x + 4, y}, white},
                    {{x, y - 4}, {x, y + 4}, white}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].from, expected[i].from) << i;
        EXPECT_EQ(lines[i].to, expected[i].to) << i;
        EXPECT_EQ(lines[i].pen, expected[i].pen) << i;
    }
}

TEST_F(GraphicObjectTest, MoveIsRefusedWholeWhenAnyPointWouldLeaveTheImage)
{
    CViewData& vd = LoadPlain(100, 80);
    auto line = Make(vd, ID_LINE, 10, 10);
    line->SetPoint2(90, 10);
    line->SetGrabPoint(50, 10);
    line->Move(60, 10); // point 2 would land on column 100 = columns
    EXPECT_EQ(line->GetPoint1(), CPoint(10, 10));
    EXPECT_EQ(line->GetPoint2(), CPoint(90, 10));
    line->Move(59, 79);
    EXPECT_EQ(line->GetPoint1(), CPoint(19, 79));
    EXPECT_EQ(line->GetPoint2(), CPoint(99, 79));
    EXPECT_EQ(line->GetGrabPoint(), CPoint(50, 10)); // the drag sets it, not the move

    // An angle's third point counts too.
    auto angle = Make(vd, ID_ANGLE, 50, 40);
    angle->SetPoint2(60, 40);
    angle->SetPoint3(50, 5);
    angle->SetGrabPoint(50, 40);
    angle->Move(50, 34);
    EXPECT_EQ(angle->GetPoint3(), CPoint(50, 5));
    angle->Move(50, 35);
    EXPECT_EQ(angle->GetPoint1(), CPoint(50, 35));
    EXPECT_EQ(angle->GetPoint3(), CPoint(50, 0));
}

TEST_F(GraphicObjectTest, DragMovesTheGrabbedHandleOrTheWholeObject)
{
    CViewData& vd = LoadPlain(100, 100);
    SetView(vd, 1.0, 50, 50);
    auto line = Make(vd, ID_LINE, 10, 10);
    line->SetPoint2(50, 10);
    ASSERT_TRUE(line->HitTest(51, 11, true)); // within a handle of point 2
    EXPECT_EQ(line->GetGrabPoint(), CPoint(50, 10));
    line->Drag(60, 20);
    EXPECT_EQ(line->GetPoint1(), CPoint(10, 10));
    EXPECT_EQ(line->GetPoint2(), CPoint(60, 20));
    EXPECT_EQ(line->GetGrabPoint(), CPoint(60, 20));
    line->Drag(62, 21); // the handle keeps following
    EXPECT_EQ(line->GetPoint2(), CPoint(62, 21));

    ASSERT_TRUE(line->HitTest(36, 16, true)); // on the segment, away from its ends
    line->Drag(41, 20);
    EXPECT_EQ(line->GetPoint1(), CPoint(15, 14));
    EXPECT_EQ(line->GetPoint2(), CPoint(67, 25));

    // A grabbed label that is still attached does not move, nor does the object.
    line->SetLabelGrabbed(1);
    line->Drag(70, 70);
    EXPECT_EQ(line->GetPoint1(), CPoint(15, 14));
    EXPECT_EQ(line->GetLabelState(), LABEL_ATTACHED);

    // An ellipse's derived corners: (x1, y2) moves x1 and y2 only.
    auto ellipse = Make(vd, ID_ELLIPSE, 20, 20);
    ellipse->SetPoint2(60, 40);
    ASSERT_TRUE(ellipse->HitTest(20, 40, true));
    EXPECT_EQ(ellipse->GetGrabPoint(), CPoint(20, 40));
    ellipse->Drag(10, 50);
    EXPECT_EQ(ellipse->GetPoint1(), CPoint(10, 20));
    EXPECT_EQ(ellipse->GetPoint2(), CPoint(60, 50));
    ASSERT_TRUE(ellipse->HitTest(60, 20, true)); // (x2, y1)
    ellipse->Drag(70, 15);
    EXPECT_EQ(ellipse->GetPoint1(), CPoint(10, 15));
    EXPECT_EQ(ellipse->GetPoint2(), CPoint(70, 50));
}

} // namespace
