// The series view's grid, scrolling and navigation rules, driven through a fake window on a catalogue
// built in memory (its images have no files, so every cell stays black but has view data).
#include "FakeSeriesViewWindow.h"

#include "media/PatientEntry.h"
#include "res/Resource.h"
#include "view/ViewData.h"
#include "view/ViewPreferences.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One patient, one study with series of the given image counts; slice locations 10 * index + offset.
struct CStudyFixture {
    explicit CStudyFixture(std::vector<int> counts, double dSliceStep = 10.0)
    {
        patient.m_strPatientName = "Doe^Jane";
        auto pStudy = std::make_unique<CStudyEntry>();
        pStudy->m_strStudyID = "S7";
        pStudy->m_strStudyInstanceUID = "1.2.3";
        pStudy->m_pPatient = &patient;
        for (size_t s = 0; s < counts.size(); ++s) {
            auto pSeries = std::make_unique<CSeriesEntry>();
            pSeries->m_strSeriesInstanceUID = "1.2.3." + std::to_string(s + 1);
            pSeries->m_pStudy = pStudy.get();
            for (int i = 0; i < counts[s]; ++i) {
                auto pImage = std::make_unique<CImageEntry>();
                pImage->m_nInstanceNumber = i + 1;
                pImage->m_dSliceLocation = dSliceStep * i;
                pSeries->m_images.push_back(std::move(pImage));
            }
            pStudy->m_series.push_back(std::move(pSeries));
        }
        patient.m_studies.push_back(std::move(pStudy));
    }
    CSeriesEntry* Series(size_t i) { return patient.m_studies[0]->m_series[i].get(); }
    CPatientEntry patient;
};

struct CViewFixture {
    CViewFixture() : view(&window) { window.m_panes = {&view}; }
    CFakeSeriesViewWindow window;
    CSeriesView view;
};

// The image index shown in the active cell.
int ActiveImage(const CSeriesView& view)
{
    return view.GetScrollPos() + view.GetActiveCell();
}

} // namespace

TEST(SeriesViewLayout, CellRectanglesFollowTheClientSize)
{
    struct Case {
        int w, h, rows, columns;
        std::vector<CRect> cells;
    };
    const Case cases[] = {
        {800, 600, 2, 2, {{2, 2, 399, 299}, {401, 2, 798, 299}, {2, 301, 399, 598}, {401, 301, 798, 598}}},
        {801, 601, 2, 2, {{2, 2, 400, 300}, {402, 2, 800, 300}, {2, 302, 400, 600}, {402, 302, 800, 600}}},
        {100, 50, 1, 1, {{2, 2, 98, 48}}},
        {101, 51, 1, 3, {{2, 2, 33, 49}, {35, 2, 66, 49}, {68, 2, 99, 49}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSeriesView::LayoutCells(c.w, c.h, c.rows, c.columns), c.cells) << c.w << "x" << c.h;
    }
}

TEST(SeriesViewLoad, GridScrollBarAndTitleFollowTheSeries)
{
    CStudyFixture study({1, 5});
    CViewFixture f;
    f.view.LoadSeries(study.Series(0), 0);
    EXPECT_EQ(f.view.GetLayoutCommand(), ID_GRID_1X1);
    EXPECT_FALSE(f.window.m_bVisible);
    EXPECT_EQ(f.window.m_strTitle, "Doe^Jane \\ S7 \\ 1.2.3.1");

    f.view.LoadSeries(study.Series(1), 0);
    EXPECT_EQ(f.view.GetLayoutCommand(), ID_GRID_2X2);
    EXPECT_EQ(f.view.GetCellCount(), 4);
    EXPECT_TRUE(f.window.m_bVisible);
    EXPECT_EQ(f.window.m_nMax, 4);
    EXPECT_EQ(f.window.m_nPage, 4);
    f.view.OnKeyDown(VK_END);
    EXPECT_EQ(f.view.GetScrollPos(), 1); // positions 0 and 1 are reachable
    EXPECT_NE(f.view.GetCurrentViewData(), nullptr);

    // Without a study ID the title names the study by its UID.
    study.patient.m_studies[0]->m_strStudyID.clear();
    f.view.LoadSeries(study.Series(0), 0);
    EXPECT_EQ(f.window.m_strTitle, "Doe^Jane \\ 1.2.3 \\ 1.2.3.1");
}

TEST(SeriesViewScroll, ScrollBarKeysAndWheel)
{
    CStudyFixture study({10});
    CViewFixture f;
    f.view.LoadSeries(study.Series(0), 0);
    f.view.SetActiveCell(3);

    // Page Down moves by the page size and keeps the active cell.
    f.view.OnKeyDown(VK_NEXT);
    EXPECT_EQ(f.view.GetScrollPos(), 4);
    EXPECT_EQ(f.view.GetActiveCell(), 3);
    EXPECT_EQ(f.view.GetCurrentViewData(), GetViewData(*study.Series(0)->m_images[7], &f.view));

    // The trough moves by one grid row, and a scroll-bar move makes cell 0 active.
    f.view.OnVScroll(SB_PAGEDOWN, 0);
    EXPECT_EQ(f.view.GetScrollPos(), 6);
    EXPECT_EQ(f.view.GetActiveCell(), 0);
    f.view.OnVScroll(SB_PAGEDOWN, 0); // beyond the last full page
    EXPECT_EQ(f.view.GetScrollPos(), 6);
    f.view.OnVScroll(SB_THUMBTRACK, 2);
    EXPECT_EQ(f.view.GetScrollPos(), 2);

    // The wheel moves one image whatever the step size and keeps the active cell.
    f.view.SetActiveCell(2);
    f.view.OnMouseWheel(-360);
    EXPECT_EQ(f.view.GetScrollPos(), 3);
    EXPECT_EQ(f.view.GetActiveCell(), 2);
    f.view.OnMouseWheel(120);
    EXPECT_EQ(f.view.GetScrollPos(), 2);

    f.view.OnKeyDown(VK_HOME);
    EXPECT_EQ(f.view.GetScrollPos(), 0);
    f.view.OnKeyDown(VK_UP);
    EXPECT_EQ(f.view.GetScrollPos(), 0);
    f.view.OnKeyDown(VK_END);
    EXPECT_EQ(f.view.GetScrollPos(), 6);
    f.view.OnKeyDown(VK_PRIOR);
    EXPECT_EQ(f.view.GetScrollPos(), 2);
}

TEST(SeriesViewScroll, PositionBeyondTheLastPageIsStoredAsTheLastPage)
{
    CStudyFixture study({10});
    CViewFixture f;
    f.view.LoadSeries(study.Series(0), 0);
    f.view.OnCmdMsg(ID_GRID_4X4 - 2, nullptr); // 3 x 2
    f.view.OnVScroll(SB_THUMBPOSITION, 5);
    EXPECT_EQ(f.view.GetScrollPos(), 4); // 10 images, 6 cells
}

TEST(SeriesViewCells, EmptyCellKeepsThePreviousActiveCell)
{
    CStudyFixture study({3});
    CViewFixture f;
    f.view.LoadSeries(study.Series(0), 0);
    f.view.SetActiveCell(1);
    f.view.OnLButtonDown(CPoint(500, 400)); // cell 3 shows no image
    EXPECT_EQ(f.view.GetActiveCell(), 1);
    f.view.OnLButtonDown(CPoint(100, 400)); // cell 2
    EXPECT_EQ(f.view.GetActiveCell(), 2);
    f.view.OnLButtonDown(CPoint(400, 100)); // the gap between cells 0 and 1
    EXPECT_EQ(f.view.GetActiveCell(), 2);
    CRect cell;
    EXPECT_EQ(f.view.CellAtPoint(CPoint(500, 400), &cell), nullptr);
    EXPECT_EQ(cell, CRect(401, 301, 798, 598));
}

TEST(SeriesViewSingleView, RoundTripKeepsTheActiveImage)
{
    struct Case {
        int nImages, nPosAfter, nCellAfter;
    };
    for (const Case c : {Case{11, 7, 0}, Case{9, 5, 2}}) {
        CStudyFixture study({c.nImages});
        CViewFixture f;
        f.view.LoadSeries(study.Series(0), 0);
        f.view.OnVScroll(SB_THUMBPOSITION, 4);
        f.view.SetActiveCell(3);
        ASSERT_EQ(ActiveImage(f.view), 7);

        f.view.OnCmdMsg(ID_SINGLE_VIEW, nullptr);
        EXPECT_EQ(f.view.GetLayoutCommand(), ID_GRID_1X1);
        EXPECT_EQ(f.view.GetScrollPos(), 7);
        EXPECT_EQ(f.view.GetActiveCell(), 0);
        CCmdUI ui(ID_SINGLE_VIEW);
        f.view.OnCmdMsg(ID_SINGLE_VIEW, &ui);
        EXPECT_EQ(ui.m_strText, "Switch to Multi View");
        EXPECT_EQ(ui.m_nCheck, 1);

        f.view.OnCmdMsg(ID_SINGLE_VIEW, nullptr);
        EXPECT_EQ(f.view.GetLayoutCommand(), ID_GRID_2X2);
        EXPECT_EQ(f.view.GetScrollPos(), c.nPosAfter) << c.nImages;
        EXPECT_EQ(f.view.GetActiveCell(), c.nCellAfter) << c.nImages;
        EXPECT_EQ(ActiveImage(f.view), 7);
    }
}

TEST(SeriesViewSingleView, MultiViewAfterChoosingOneByOneDoesNothing)
{
    CStudyFixture study({6});
    CViewFixture f;
    f.view.LoadSeries(study.Series(0), 0);
    f.view.OnCmdMsg(ID_GRID_1X1, nullptr);
    f.view.OnCmdMsg(ID_SINGLE_VIEW, nullptr);
    EXPECT_EQ(f.view.GetLayoutCommand(), ID_GRID_1X1);
    EXPECT_EQ(f.view.GetCellCount(), 1);
}

TEST(SeriesViewGrid, CommandsSetTheGridAndTheCheckMark)
{
    CStudyFixture study({20});
    CViewFixture f;
    f.view.LoadSeries(study.Series(0), 0);
    f.view.OnVScroll(SB_THUMBPOSITION, 5);
    f.view.OnCmdMsg(ID_GRID_2X3, nullptr);
    EXPECT_EQ(f.view.GetRows(), 2);
    EXPECT_EQ(f.view.GetColumns(), 3);
    EXPECT_EQ(f.view.GetScrollPos(), 0);
    EXPECT_EQ(f.window.m_nPage, 6);
    for (int nID = ID_GRID_1X1; nID <= ID_GRID_NXN; ++nID) {
        CCmdUI ui(nID);
        ASSERT_TRUE(f.view.OnCmdMsg(nID, &ui));
        EXPECT_EQ(ui.m_nCheck, nID == ID_GRID_2X3 ? 1 : 0) << nID;
    }

    // N x N starts from the current grid; Cancel keeps it.
    f.window.m_bGridDialogOk = false;
    f.view.OnCmdMsg(ID_GRID_NXN, nullptr);
    EXPECT_EQ(f.window.m_nGridDialogRows, 2);
    EXPECT_EQ(f.window.m_nGridDialogColumns, 3);
    EXPECT_EQ(f.view.GetCellCount(), 6);
    f.window.m_bGridDialogOk = true;
    f.view.OnCmdMsg(ID_GRID_NXN, nullptr);
    EXPECT_EQ(f.view.GetRows(), 3);
    EXPECT_EQ(f.view.GetColumns(), 5);
    EXPECT_EQ(f.view.GetLayoutCommand(), ID_GRID_NXN);
}

TEST(SeriesViewNavigation, PreviousAndNextStopAtTheEnds)
{
    CStudyFixture study({2, 3, 4});
    CViewFixture f;
    f.view.LoadSeries(study.Series(0), 0);
    auto enabled = [&](int nID) {
        CCmdUI ui(nID);
        f.view.OnCmdMsg(nID, &ui);
        return ui.m_bEnabled;
    };
    EXPECT_FALSE(enabled(ID_PREVIOUS_SERIES));
    EXPECT_TRUE(enabled(ID_NEXT_SERIES));
    f.view.OnCmdMsg(ID_PREVIOUS_SERIES, nullptr);
    EXPECT_EQ(f.view.GetSeries(), study.Series(0));
    f.view.OnKeyDown(VK_RIGHT);
    EXPECT_EQ(f.view.GetSeries(), study.Series(1));
    f.view.OnCmdMsg(ID_NEXT_SERIES, nullptr);
    EXPECT_EQ(f.view.GetSeries(), study.Series(2));
    EXPECT_FALSE(enabled(ID_NEXT_SERIES));
    f.view.OnCmdMsg(ID_NEXT_SERIES, nullptr);
    EXPECT_EQ(f.view.GetSeries(), study.Series(2));
    f.view.OnKeyDown(VK_LEFT);
    EXPECT_EQ(f.view.GetSeries(), study.Series(1));
}

TEST(SeriesViewNavigation, StacksOfOneSeriesAreSteppedThroughOneByOne)
{
    // Three stacks of one enhanced file: entries of one Series Instance UID.
    CStudyFixture study({2, 3, 4});
    for (size_t i = 0; i < 3; ++i)
        study.Series(i)->m_strSeriesInstanceUID = "1.2.3.9";
    CViewFixture f;
    f.view.LoadSeries(study.Series(1), 0);
    f.view.OnCmdMsg(ID_NEXT_SERIES, nullptr);
    EXPECT_EQ(f.view.GetSeries(), study.Series(2));
    f.view.OnCmdMsg(ID_PREVIOUS_SERIES, nullptr);
    EXPECT_EQ(f.view.GetSeries(), study.Series(1));
    f.view.OnCmdMsg(ID_PREVIOUS_SERIES, nullptr);
    EXPECT_EQ(f.view.GetSeries(), study.Series(0));
}

TEST(SeriesViewSync, PartnerFollowsBySliceLocation)
{
    CStudyFixture study({10, 10});
    CViewFixture left;
    CViewFixture right;
    left.view.LoadSeries(study.Series(0), 0);
    right.view.LoadSeries(study.Series(1), 1);
    right.view.OnVScroll(SB_THUMBPOSITION, 3); // 30 mm against 0 mm on the left
    left.view.SetSyncPartner(&right.view, 30.0);
    right.view.SetSyncPartner(&left.view, -30.0);

    left.view.OnVScroll(SB_LINEDOWN, 0); // left now at 10 mm
    EXPECT_EQ(right.view.GetScrollPos(), 4);
    left.view.OnMouseWheel(-120);
    EXPECT_EQ(right.view.GetScrollPos(), 5);
    left.view.OnKeyDown(VK_DOWN); // keys do not move the partner
    EXPECT_EQ(right.view.GetScrollPos(), 5);

    left.view.SetSyncPartner(nullptr, 0.0);
    left.view.OnVScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(right.view.GetScrollPos(), 5);
}

TEST(SeriesViewCommands, FrameToolBarTogglesAreNotTheViews)
{
    CStudyFixture study({4});
    CViewFixture f;
    f.view.LoadSeries(study.Series(0), 0);
    // The frame's tool-bar toggles are not the view's.
    for (int nID : {ID_VIEW_ZOOM_TOOLS, ID_VIEW_IMAGE_TOOLS}) {
        CCmdUI ui(nID);
        EXPECT_FALSE(f.view.OnCmdMsg(nID, &ui)) << nID;
    }
}

// Keys that leave the position as it is repaint nothing; those that move it repaint once.
TEST(SeriesViewScroll, KeysThatChangeNothingRepaintNothing)
{
    CStudyFixture study({10});
    CViewFixture f;
    f.view.LoadSeries(study.Series(0), 0);
    struct Case {
        int key;
        int redraws;
    };
    const Case cases[] = {{VK_UP, 0},   {VK_HOME, 0}, {VK_PRIOR, 0}, {'A', 0},
                          {VK_DOWN, 1}, {VK_END, 1},  {VK_DOWN, 0},  {VK_NEXT, 0},
                          {VK_END, 0},  {VK_HOME, 1}, {VK_LEFT, 0},  {VK_RIGHT, 0}};
    for (const Case& c : cases) {
        const int before = f.window.m_nRedraws;
        const int pos = f.view.GetScrollPos();
        f.view.OnKeyDown(c.key);
        EXPECT_EQ(f.window.m_nRedraws - before > 0 ? 1 : 0, c.redraws) << "key " << c.key << " at " << pos;
    }
}

// What the user chooses in one view starts the next view sharing the preferences: the grid (a preset's
// command, or N x N for another), the mouse tool and the overlay and object switches. A single image is
// still shown alone, Single View is not a grid choice, and a view without preferences keeps the defaults.
TEST(SeriesViewPreferences, GridToolsAndSwitchesStartTheNextView)
{
    CStudyFixture study({20, 1, 30});
    CViewPreferences kept;
    CViewFixture first;
    first.view.UsePreferences(&kept);
    first.view.LoadSeries(study.Series(0), 0);
    EXPECT_EQ(first.view.GetLayoutCommand(), ID_GRID_2X2) << "nothing chosen yet";
    EXPECT_EQ(first.view.GetMeasureTool(), -1);
    first.view.OnCmdMsg(ID_GRID_3X2, nullptr);
    first.view.OnCmdMsg(ID_SINGLE_VIEW, nullptr);
    for (int nID : {ID_OVERLAY, ID_OVERLAY_PLANES_INVERTED, ID_OBJECTS_VISIBLE, ID_SPY_GLASS, ID_ANGLE})
        first.view.OnCmdMsg(nID, nullptr);
    EXPECT_EQ(kept.nGridRows, 3);
    EXPECT_EQ(kept.nGridColumns, 2);
    EXPECT_EQ(kept.nMouseTool, ID_ANGLE) << "the drawing tool took over from the spy glass";

    struct Case {
        const char* pszName;
        size_t nSeries;
        int nLayout, nRows, nColumns;
    };
    const Case cases[] = {{"a series of 30", 2, ID_GRID_3X2, 3, 2}, {"a single image", 1, ID_GRID_1X1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CViewFixture next;
        next.view.UsePreferences(&kept);
        next.view.LoadSeries(study.Series(c.nSeries), 0);
        EXPECT_EQ(next.view.GetLayoutCommand(), c.nLayout);
        EXPECT_EQ(next.view.GetRows(), c.nRows);
        EXPECT_EQ(next.view.GetColumns(), c.nColumns);
        EXPECT_EQ(next.view.GetCellCount(), c.nRows * c.nColumns);
        EXPECT_EQ(next.view.GetMeasureTool(), ID_ANGLE);
        EXPECT_EQ(next.view.GetZoomTool(), -1);
        EXPECT_EQ(next.view.IsOverlayVisible(), 0);
        EXPECT_EQ(next.view.AreOverlayPlanesShown(), 1);
        EXPECT_EQ(next.view.AreOverlayPlanesInverted(), 1);
        EXPECT_EQ(next.view.AreObjectsVisible(), 0);
    }

    // A grid outside the dialog's range or another N x N; each mouse tool; a number that is no tool.
    first.window.m_nGridRows = 5;
    first.window.m_nGridColumns = 7;
    first.view.OnCmdMsg(ID_GRID_NXN, nullptr);
    EXPECT_EQ(kept.nGridRows, 5);
    EXPECT_EQ(kept.nGridColumns, 7);
    for (int nTool : {int(ID_MOVE_PAN), int(ID_ADJUST), int(ID_WINDOW_ZOOM), int(ID_DENSITY_METER),
                      int(ID_OVERLAY), -1}) {
        kept.nMouseTool = nTool;
        CViewFixture next;
        next.view.UsePreferences(&kept);
        next.view.LoadSeries(study.Series(0), 0);
        EXPECT_EQ(next.view.GetLayoutCommand(), ID_GRID_NXN);
        EXPECT_EQ(next.view.GetCellCount(), 35);
        EXPECT_EQ(next.view.IsPanMode(), nTool == ID_MOVE_PAN ? 1 : 0) << nTool;
        EXPECT_EQ(next.view.IsAdjustMode(), nTool == ID_ADJUST ? 1 : 0) << nTool;
        EXPECT_EQ(next.view.GetZoomTool(), nTool == ID_WINDOW_ZOOM ? ID_WINDOW_ZOOM : -1) << nTool;
        EXPECT_EQ(next.view.GetMeasureTool(), nTool == ID_DENSITY_METER ? ID_DENSITY_METER : -1) << nTool;
    }
    kept.nGridRows = kept.nGridColumns = 10000;
    CViewFixture huge;
    huge.view.UsePreferences(&kept);
    huge.view.LoadSeries(study.Series(0), 0);
    EXPECT_EQ(huge.view.GetLayoutCommand(), ID_GRID_2X2) << "an absurd grid gives the default";

    // Esc turns the tool off, and that is kept too.
    kept.nMouseTool = ID_LINE;
    huge.view.UsePreferences(&kept);
    huge.view.OnCmdMsg(ID_TOOLS_OFF, nullptr);
    EXPECT_EQ(kept.nMouseTool, -1);

    CViewFixture plain;
    plain.view.LoadSeries(study.Series(0), 0);
    EXPECT_EQ(plain.view.GetLayoutCommand(), ID_GRID_2X2);
    EXPECT_EQ(plain.view.IsOverlayVisible(), 1);
    EXPECT_EQ(plain.view.AreObjectsVisible(), 1);
}
