// The drawing tools of the series view driven by mouse calls on real image files: tool selection and
// its menu states, drawing lines, angles, ellipses and notes, selecting, reshaping and moving objects,
// labels, the density meter, the cursor over objects, the context menu and its commands, and objects
// loaded from the file that resist every change.
#include "ObjectsFixture.h"

#include "graphics/DensityMeter.h"
#include "graphics/Ellipse.h"
#include "graphics/LinearObject.h"

using namespace tavolin::test;

namespace {

using ToolSelection = CObjectsTest;
using DrawingTools = CObjectsTest;
using ObjectEditing = CObjectsTest;
using ObjectCursor = CObjectsTest;
using ObjectContextMenu = CObjectsTest;

} // namespace

TEST_F(ToolSelection, ToggleTurnsOtherModesOffAndMenuStatesFollow)
{
    for (int nID = ID_LINE; nID <= ID_MOVE_OBJECTS; ++nID) {
        SelectTool(nID);
        EXPECT_EQ(m_view.GetMeasureTool(), nID);
        for (int nOther = ID_LINE; nOther <= ID_MOVE_OBJECTS; ++nOther)
            EXPECT_EQ(Update(nOther).m_nCheck, nOther == nID ? 1 : 0) << nID << " " << nOther;
    }
    SelectTool(ID_MOVE_OBJECTS); // the second selection turns the tool off
    EXPECT_EQ(m_view.GetMeasureTool(), -1);

    // Density Meter is offered on CT only; on the secondary capture it is disabled and unchecked even
    // while it is the tool.
    SelectTool(ID_DENSITY_METER);
    EXPECT_TRUE(Update(ID_DENSITY_METER).m_bEnabled);
    m_view.OnKeyDown(VK_END);
    ASSERT_EQ(m_view.GetScrollPos(), 2);
    const CCmdUI meter = Update(ID_DENSITY_METER);
    EXPECT_FALSE(meter.m_bEnabled);
    EXPECT_EQ(meter.m_nCheck, 0);
    EXPECT_TRUE(Update(ID_LINE).m_bEnabled);

    // Visible flips the objects switch; both need an image.
    EXPECT_EQ(Update(ID_OBJECTS_VISIBLE).m_nCheck, 1);
    m_view.OnCmdMsg(ID_OBJECTS_VISIBLE, nullptr);
    EXPECT_EQ(m_view.AreObjectsVisible(), 0);
    EXPECT_EQ(Update(ID_OBJECTS_VISIBLE).m_nCheck, 0);

    CFakeSeriesViewWindow window;
    CSeriesView empty(&window);
    EXPECT_FALSE([&] {
        CCmdUI ui(ID_OBJECTS_VISIBLE);
        empty.OnCmdMsg(ID_OBJECTS_VISIBLE, &ui);
        return ui.m_bEnabled;
    }());
    empty.OnCmdMsg(ID_LINE, nullptr);
    EXPECT_EQ(empty.GetMeasureTool(), -1);
}

TEST_F(DrawingTools, LineIsDrawnByDragAndMeasuredInMillimetres)
{
    SelectTool(ID_LINE);
    DragFromTo(Screen(10, 10), Screen(50, 10));
    ASSERT_EQ(Drawn().size(), 1u);
    auto* pLine = dynamic_cast<CLinearObject*>(Drawn()[0]);
    ASSERT_NE(pLine, nullptr);
    EXPECT_EQ(pLine->GetKind(), ID_LINE);
    EXPECT_EQ(pLine->GetPoint1(), CPoint(10, 10));
    EXPECT_EQ(pLine->GetPoint2(), CPoint(50, 10));
    EXPECT_EQ(Current().m_pSelectedObject, pLine);
    EXPECT_EQ(Current().m_pNewObject, nullptr);
    EXPECT_FALSE(m_window.m_bCapture);
    // 40 columns of 0.5 mm.
    Paint();
    EXPECT_TRUE(Holds(TakeTexts(), "20.00 mm"));

    // A click without a drag leaves nothing; so does a press beside the displayed image.
    Click(Screen(20, 60));
    DragFromTo(CPoint(403, 100), CPoint(300, 100));
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_FALSE(m_window.m_bCapture);

    // A drag leaving the image stops at the last point inside.
    Press(Screen(10, 30));
    Drag(Screen(30, 40));
    Drag(CPoint(500, 500));
    Release(CPoint(500, 500));
    ASSERT_EQ(Drawn().size(), 2u);
    EXPECT_EQ(Drawn()[1]->GetPoint2(), CPoint(30, 40));
}

TEST_F(DrawingTools, AngleTakesThreeClicksAndKeepsTheCaptureBetweenThem)
{
    SelectTool(ID_ANGLE);
    Click(CPoint(404, 100)); // beside the image: nothing starts
    EXPECT_TRUE(Drawn().empty());

    Click(Screen(20, 20));
    ASSERT_EQ(Drawn().size(), 1u);
    auto* pAngle = dynamic_cast<CLinearObject*>(Drawn()[0]);
    ASSERT_NE(pAngle, nullptr);
    EXPECT_TRUE(m_window.m_bCapture);
    Drag(Screen(40, 20)); // moves with no button held reach the view through the capture
    EXPECT_EQ(pAngle->GetPoint2(), CPoint(40, 20));
    Click(Screen(40, 20));
    EXPECT_TRUE(m_window.m_bCapture);
    Drag(Screen(20, 40));
    Click(Screen(20, 40));
    EXPECT_FALSE(m_window.m_bCapture);
    EXPECT_EQ(pAngle->GetPoint1(), CPoint(20, 20));
    EXPECT_EQ(pAngle->GetPoint2(), CPoint(40, 20));
    EXPECT_EQ(pAngle->GetPoint3(), CPoint(20, 40));
    EXPECT_DOUBLE_EQ(pAngle->GetAngle(), 90.0);
    Paint();
    EXPECT_TRUE(Holds(TakeTexts(), "90.00\xC2\xB0"));
    EXPECT_EQ(Current().m_pNewObject, nullptr);

    // Another tool in the middle of an angle drops it and gives the capture back.
    Click(Screen(70, 20));
    ASSERT_EQ(Drawn().size(), 2u);
    SelectTool(ID_LINE);
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_FALSE(m_window.m_bCapture);
}

TEST_F(DrawingTools, EllipseShowsAreaAndTheMeanOfTheTissueUnderIt)
{
    m_view.OnKeyDown(VK_DOWN);
    ASSERT_EQ(m_view.GetScrollPos(), 1);
    Paint();
    SelectTool(ID_ELLIPSE);
    // a = 10, b = 5 pixels of 0.5 mm: pi * 5 * 2.5 mm2 = 0.39 cm2; water reads 0 HU, air -1000 HU.
    DragFromTo(Screen(10, 20), Screen(30, 30));
    DragFromTo(Screen(60, 60), Screen(80, 70));
    ASSERT_EQ(Drawn().size(), 2u);
    auto* pWater = dynamic_cast<CEllipse*>(Drawn()[0]);
    auto* pAir = dynamic_cast<CEllipse*>(Drawn()[1]);
    ASSERT_TRUE(pWater != nullptr && pAir != nullptr);
    EXPECT_DOUBLE_EQ(pWater->GetMean(), 0.0);
    EXPECT_DOUBLE_EQ(pAir->GetMean(), -1000.0);
    Paint();
    const std::vector<std::string> texts = TakeTexts();
    EXPECT_TRUE(Holds(texts, "Area: 0.39 sq. cm\nMean: 0.00 HU"));
}

TEST_F(DrawingTools, DensityMeterShowsTheModalityValueOnlyWhileHeld)
{
    SelectTool(ID_DENSITY_METER);
    m_canvas.m_calls.clear();
    Press(Screen(37, 12));
    ASSERT_EQ(Drawn().size(), 1u);
    auto* pMeter = dynamic_cast<CDensityMeter*>(Drawn()[0]);
    ASSERT_NE(pMeter, nullptr);
    const int nFirst = StoredValue0(37, 12) - 1024;
    EXPECT_EQ(pMeter->GetValue(), nFirst);
    EXPECT_TRUE(Holds(TakeTexts(), std::to_string(nFirst) + " HU"));
    Drag(Screen(38, 40));
    const int nSecond = StoredValue0(38, 40) - 1024;
    EXPECT_EQ(pMeter->GetValue(), nSecond);
    EXPECT_TRUE(Holds(TakeTexts(), std::to_string(nSecond) + " HU"));
    Release(Screen(38, 40));
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(Current().m_pSelectedObject, nullptr);
    EXPECT_FALSE(Holds(TakeTexts(), std::to_string(nSecond) + " HU"));
    EXPECT_FALSE(m_window.m_bCapture);
}

TEST_F(DrawingTools, AnnotationAsksForItsTextAndIsDroppedWithout)
{
    SelectTool(ID_ANNOTATION);
    m_window.m_strAnnotationText = "Cyst \xD0\x90";
    DragFromTo(Screen(10, 10), Screen(30, 30));
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Drawn()[0]->GetText(), "Cyst \xD0\x90");
    EXPECT_EQ(m_window.m_nTextDialogs, 1);
    Paint();
    EXPECT_TRUE(Holds(TakeTexts(), "Cyst \xD0\x90"));

    m_window.m_bTextDialogOk = false;
    DragFromTo(Screen(60, 10), Screen(70, 30));
    m_window.m_bTextDialogOk = true;
    m_window.m_strAnnotationText.clear();
    DragFromTo(Screen(60, 10), Screen(70, 30));
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(m_window.m_nTextDialogs, 3);
    EXPECT_FALSE(m_window.m_bCapture);
}

TEST_F(ObjectEditing, PressOnAnObjectSelectsItAndDragsItsHandleOrTheWhole)
{
    SelectTool(ID_LINE);
    DragFromTo(Screen(10, 10), Screen(50, 10));
    CGraphicObject* pLine = Drawn()[0];

    // A press on the end drags that end; no new line is made.
    DragFromTo(Screen(50, 10), Screen(50, 40));
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(pLine->GetPoint1(), CPoint(10, 10));
    EXPECT_EQ(pLine->GetPoint2(), CPoint(50, 40));
    EXPECT_EQ(Current().m_pSelectedObject, pLine);

    // A press on the segment moves the whole line with the pointer.
    DragFromTo(Screen(30, 25), Screen(35, 20));
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(pLine->GetPoint1(), CPoint(15, 5));
    EXPECT_EQ(pLine->GetPoint2(), CPoint(55, 35));

    // Move Objects drags an ellipse's corner and whole objects, and makes nothing on empty ground.
    SelectTool(ID_ELLIPSE);
    DragFromTo(Screen(60, 10), Screen(80, 30));
    CGraphicObject* pEllipse = Drawn()[1];
    SelectTool(ID_MOVE_OBJECTS);
    DragFromTo(Screen(60, 30), Screen(65, 40)); // corner (x1, y2)
    EXPECT_EQ(pEllipse->GetPoint1(), CPoint(65, 10));
    EXPECT_EQ(pEllipse->GetPoint2(), CPoint(80, 40));
    DragFromTo(Screen(15, 5), Screen(20, 5));
    EXPECT_EQ(pLine->GetPoint1(), CPoint(20, 5));
    DragFromTo(Screen(30, 70), Screen(40, 75));
    EXPECT_EQ(Drawn().size(), 2u);
    EXPECT_EQ(Current().m_pSelectedObject, nullptr);
    EXPECT_FALSE(m_window.m_bCapture);

    // A move that would take an end off the image is refused as a whole.
    DragFromTo(Screen(35, 20), Screen(35, 3));
    EXPECT_EQ(pLine->GetPoint1(), CPoint(20, 5));
}

TEST_F(ObjectEditing, LabelIsDraggedAwayAndResetFromTheContextMenu)
{
    SelectTool(ID_LINE);
    DragFromTo(Screen(10, 50), Screen(10, 80));
    Paint();
    CGraphicObject* pLine = Drawn()[0];
    const CPoint label = pLine->GetLabelRect().TopLeft();
    const CPoint grab = LabelPoint(*pLine);
    DragFromTo(Screen(grab), Screen(grab.x + 10, grab.y + 20));
    EXPECT_EQ(pLine->GetLabelState(), LABEL_DETACHED);
    EXPECT_EQ(pLine->GetLabelRect().TopLeft(), CPoint(label.x + 10, label.y + 20));
    EXPECT_EQ(pLine->GetPoint1(), CPoint(10, 50)); // the line itself stays
    EXPECT_EQ(pLine->GetPoint2(), CPoint(10, 80));

    Paint();
    EXPECT_EQ(ContextMenu(Screen(LabelPoint(*pLine)), ID_RESET_LABEL),
              (std::vector<std::string>{"Reset Label", "Delete All Objects", "", "Switch to Multi View"}));
    EXPECT_EQ(pLine->GetLabelState(), LABEL_ATTACHED);
}

TEST_F(ObjectEditing, ObjectsDrawnStayWhenTheImageIsReadAgain)
{
    SelectTool(ID_LINE);
    DragFromTo(Screen(10, 10), Screen(50, 10));
    CGraphicObject* pLine = Drawn()[0];
    ASSERT_EQ(Current().m_objects.size(), 2u);

    // Scrolling far away unloads the image; coming back loads and initialises it again.
    CViewData* pView = &Current();
    UnloadImage(*m_series.m_images[0], &m_view);
    ASSERT_TRUE(pView->LoadAndInitialise());
    ASSERT_EQ(pView->m_objects.size(), 2u);
    EXPECT_TRUE(pView->m_objects[0]->m_bStored);
    EXPECT_EQ(pView->m_objects[0]->GetPoint2(), CPoint(90, 80));
    EXPECT_EQ(pView->m_objects[1].get(), pLine);
    EXPECT_EQ(pView->m_pSelectedObject, pLine);

    // A stored object that was selected goes with the old reading; nothing points at it afterwards.
    SelectTool(ID_MOVE_OBJECTS);
    Click(Screen(75, 80));
    ASSERT_NE(pView->m_pSelectedObject, nullptr);
    EXPECT_TRUE(pView->m_pSelectedObject->m_bStored);
    pView->Initialise();
    EXPECT_EQ(pView->m_pSelectedObject, nullptr);
    Paint();
    EXPECT_TRUE(Holds(TakeTexts(), "20.00 mm"));
}

TEST_F(ObjectEditing, StoredObjectsAreSelectedButNeverChanged)
{
    CGraphicObject* pStored = Stored();
    ASSERT_NE(pStored, nullptr);
    for (int nTool : {ID_LINE, ID_MOVE_OBJECTS, ID_ELLIPSE}) {
        SelectTool(nTool);
        DragFromTo(Screen(90, 80), Screen(90, 95)); // its end
        DragFromTo(Screen(75, 80), Screen(75, 90)); // its segment
        EXPECT_EQ(Current().m_pSelectedObject, pStored) << nTool;
    }
    EXPECT_EQ(pStored->GetPoint1(), CPoint(60, 80));
    EXPECT_EQ(pStored->GetPoint2(), CPoint(90, 80));
    EXPECT_TRUE(Drawn().empty());

    // Its label is grabbed but stays where the line puts it.
    Paint();
    const CPoint label = LabelPoint(*pStored);
    DragFromTo(Screen(label), Screen(label.x + 5, label.y - 20));
    EXPECT_NE(pStored->GetLabelState(), LABEL_DETACHED);

    // Hidden objects are still hit: a press with the line tool selects the stored line.
    m_view.OnCmdMsg(ID_OBJECTS_VISIBLE, nullptr);
    TakeTexts();
    Paint();
    EXPECT_FALSE(Holds(TakeTexts(), "15.00 mm"));
    SelectTool(ID_LINE);
    Current().m_pSelectedObject = nullptr;
    Click(Screen(75, 80));
    EXPECT_EQ(Current().m_pSelectedObject, pStored);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(ObjectCursor, HandlesOutlinesStoredObjectsAndTheToolsOwnCursor)
{
    EXPECT_EQ(CursorAt(Screen(20, 20)), 0); // no tool: the arrow
    SelectTool(ID_LINE);
    DragFromTo(Screen(10, 10), Screen(50, 10));
    Paint();
    const CPoint label = LabelPoint(*Drawn()[0]);
    struct Case {
        CPoint at;
        int nCursor;
    };
    const Case cases[] = {
        {Screen(10, 10), IDC_CROSS}, // a handle of the user's line
        {Screen(30, 10), IDC_HAND},  // its segment
        {Screen(label), IDC_HAND},   // its label
        {Screen(60, 80), IDC_NO},    // the stored line's end
        {Screen(75, 81), IDC_NO},    // its segment
        {Screen(20, 60), IDC_LINE},  // the image elsewhere
        {CPoint(1, 1), IDC_LINE},    // outside every cell
    };
    for (const Case& c : cases)
        EXPECT_EQ(CursorAt(c.at), c.nCursor) << c.at.x << "," << c.at.y;

    const std::pair<int, int> tools[] = {
        {ID_ANGLE, 164},         {ID_LINE, 165},    {ID_ANNOTATION, 166},          {ID_ARROW, 167},
        {ID_DENSITY_METER, 168}, {ID_ELLIPSE, 169}, {ID_MOVE_OBJECTS, IDC_SIZEALL}};
    for (const auto& [nTool, nCursor] : tools) {
        SelectTool(nTool);
        EXPECT_EQ(CursorAt(Screen(20, 60)), nCursor) << nTool;
    }
}

TEST_F(ObjectContextMenu, ItemsFollowWhatLiesUnderThePointer)
{
    const std::vector<std::string> single = {"Switch to Single View"};
    // Switch to Multi View is the text while the grid is 1 x 1.
    const std::vector<std::string> multi = {"Switch to Multi View"};
    // Only the stored line on this image: nothing to delete.
    EXPECT_EQ(ContextMenu(Screen(20, 20)), multi);
    EXPECT_EQ(ContextMenu(Screen(75, 80)), multi);
    EXPECT_EQ(m_view.GetContextObject(), nullptr);

    SelectTool(ID_LINE);
    DragFromTo(Screen(10, 10), Screen(50, 10));
    Paint();
    CGraphicObject* pLine = Drawn()[0];
    EXPECT_EQ(ContextMenu(Screen(20, 20)),
              (std::vector<std::string>{"Delete All Objects", "", "Switch to Multi View"}));
    EXPECT_EQ(ContextMenu(Screen(30, 10)),
              (std::vector<std::string>{"Delete Object", "Delete All Objects", "", "Switch to Multi View"}));
    EXPECT_EQ(m_view.GetContextObject(), pLine);
    EXPECT_EQ(ContextMenu(Screen(10, 10)),
              (std::vector<std::string>{"Delete Object", "Delete All Objects", "", "Switch to Multi View"}));

    // Outside the cells nothing but the layout switch; in a grid its text is the single view's.
    EXPECT_EQ(ContextMenu(CPoint(405, 405)), multi);
    m_view.OnCmdMsg(ID_GRID_2X2, nullptr);
    EXPECT_EQ(ContextMenu(CPoint(405, 405)), single);

    // The layout switch runs on this view.
    ContextMenu(CPoint(405, 405), ID_SINGLE_VIEW);
    EXPECT_EQ(m_view.GetLayoutCommand(), ID_GRID_1X1);
}

TEST_F(ObjectContextMenu, DeleteObjectAndDeleteAllKeepTheStoredOnes)
{
    SelectTool(ID_LINE);
    DragFromTo(Screen(10, 10), Screen(50, 10));
    DragFromTo(Screen(10, 30), Screen(50, 30));
    DragFromTo(Screen(10, 50), Screen(50, 50));
    ASSERT_EQ(Drawn().size(), 3u);
    CGraphicObject* pFirst = Drawn()[0];
    CGraphicObject* pThird = Drawn()[2];
    Paint();

    ContextMenu(Screen(30, 30), ID_DELETE_OBJECT);
    EXPECT_EQ(Drawn(), (std::vector<CGraphicObject*>{pFirst, pThird}));
    EXPECT_EQ(m_view.GetContextObject(), nullptr);
    EXPECT_EQ(Current().m_pSelectedObject, nullptr);

    // A right-click on the stored line offers no Delete Object, and the command does nothing to it.
    ContextMenu(Screen(75, 80), ID_DELETE_OBJECT);
    EXPECT_EQ(Current().m_objects.size(), 3u);

    ContextMenu(Screen(20, 20), ID_DELETE_ALL_OBJECTS);
    ASSERT_EQ(Current().m_objects.size(), 1u);
    EXPECT_TRUE(Current().m_objects[0]->m_bStored);
    EXPECT_EQ(Current().m_pNewObject, nullptr);
    Paint();
    EXPECT_TRUE(Holds(TakeTexts(), "15.00 mm")); // the stored line is still drawn
}

TEST_F(ObjectEditing, PressThatOnlyActivatesACellMovesNothingThere)
{
    SelectTool(ID_ELLIPSE);
    DragFromTo(Screen(10, 10), Screen(40, 30));
    CGraphicObject* pEllipse = Drawn()[0];
    ASSERT_EQ(Current().m_pSelectedObject, pEllipse);

    // In a 2 x 2 grid, make another cell active, then drag from the first: that press only activates the
    // first cell again, and its ellipse, still selected from its drawing, stays where it was.
    m_view.OnCmdMsg(ID_GRID_2X2, nullptr);
    Paint();
    const std::vector<CRect>& cells = m_view.GetCellRects();
    const CPoint inOther = cells[1].CenterPoint(), inFirst = cells[0].CenterPoint();
    Click(inOther);
    ASSERT_EQ(m_view.GetActiveCell(), 1);
    for (int nTool : {ID_ELLIPSE, ID_MOVE_OBJECTS}) {
        if (nTool != ID_ELLIPSE)
            SelectTool(nTool);
        DragFromTo(inFirst, CPoint(inFirst.x + 40, inFirst.y + 30));
        ASSERT_EQ(m_view.GetActiveCell(), 0);
        EXPECT_EQ(pEllipse->GetPoint1(), CPoint(10, 10)) << nTool;
        EXPECT_EQ(pEllipse->GetPoint2(), CPoint(40, 30)) << nTool;
        EXPECT_EQ(Drawn().size(), 1u);
        Click(inOther);
    }
}
