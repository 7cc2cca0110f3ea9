// "Compare": two series of one patient picked in the browser with Ctrl-click open side by side, headed
// by their study dates, their scrolling linked by slice position when they share a frame of reference.
#include "media/Codecs.h"
#include "media/Media.h"
#include "media/PatientEntry.h"
#include "res/Resource.h"
#include "tests/ui/UiFixture.h"
#include "tools/fixture/DemoMedia.h"
#include "ui/ChildFrame.h"
#include "ui/DICOMDIRBrowser.h"
#include "ui/MainFrame.h"
#include "ui/SeriesViewWidget.h"
#include "view/SeriesView.h"
#include "view/ViewData.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

struct CDemoApp {
    CDemoApp()
    {
        tavolin::fixture::CDemoOptions options = tavolin::fixture::CDemoOptions::Small();
        std::string error;
        {
            tavolin::CCodecScope codecs; // the demo writes JPEG 2000
            EXPECT_TRUE(tavolin::fixture::WriteDemoMedia(dir.path().string(), options, error)) << error;
        }
        EXPECT_TRUE(app.InitInstance(dir.path().string(), false));
    }
    CSeriesEntry* Series(int patient, int study, int series)
    {
        return app.Media()
            .m_patients[size_t(patient)]
            ->m_studies[size_t(study)]
            ->m_series[size_t(series)]
            .get();
    }
    tavolin::test::CTempDir dir;
    CTavolinApp app;
};

QTreeWidgetItem* ItemOf(QTreeWidget* pTree, const CSeriesEntry* pSeries)
{
    QTreeWidgetItemIterator it(pTree);
    for (; *it; ++it)
        if ((*it)->text(0).toStdString().find(pSeries->m_strSeriesDescription) != std::string::npos &&
            !pSeries->m_strSeriesDescription.empty())
            return *it;
    return nullptr;
}

} // namespace

TEST(CompareTest, TheBrowserComparesTwoSeriesOfOnePatient)
{
    CDemoApp demo;
    CSeriesEntry* pCt = demo.Series(0, 0, 0);
    CSeriesEntry* pCoronal = demo.Series(0, 0, 1);
    CSeriesEntry* pMr = demo.Series(1, 0, 0);
    CDICOMDIRBrowser browser(demo.app.Media());
    QTreeWidget* pTree = browser.Tree();
    ASSERT_NE(ItemOf(pTree, pCt), nullptr);
    ASSERT_NE(ItemOf(pTree, pMr), nullptr);
    pTree->clearSelection();
    ItemOf(pTree, pCt)->setSelected(true);
    EXPECT_FALSE(browser.CompareButton()->isEnabled()); // one series
    ItemOf(pTree, pMr)->setSelected(true);
    EXPECT_FALSE(browser.CompareButton()->isEnabled()); // two patients
    ItemOf(pTree, pMr)->setSelected(false);
    ItemOf(pTree, pCoronal)->setSelected(true);
    ASSERT_TRUE(browser.CompareButton()->isEnabled());
    browser.CompareButton()->click();
    EXPECT_EQ(browser.result(), QDialog::Accepted);
    ASSERT_EQ(browser.m_compareSeries.size(), 2u);
    EXPECT_TRUE((browser.m_compareSeries[0] == pCt && browser.m_compareSeries[1] == pCoronal) ||
                (browser.m_compareSeries[0] == pCoronal && browser.m_compareSeries[1] == pCt));
}

TEST(CompareTest, SeriesOfOneFrameOfReferenceScrollTogetherUnderTheirStudyDates)
{
    CDemoApp demo;
    CSeriesEntry* pLeft = demo.Series(1, 0, 0); // two MR series of one frame of reference
    CSeriesEntry* pRight = demo.Series(1, 0, 1);
    demo.app.CompareSeries(pLeft, pRight);
    QApplication::processEvents();
    CChildFrame* pChild = demo.app.MainFrame()->ActiveChild();
    ASSERT_NE(pChild, nullptr);
    ASSERT_EQ(pChild->GetPaneCount(), 2);
    EXPECT_EQ(pChild->GetPane(0)->View().GetSeries(), pLeft);
    EXPECT_EQ(pChild->GetPane(1)->View().GetSeries(), pRight);
    const QList<QLabel*> headings = pChild->findChildren<QLabel*>("studyHeading");
    ASSERT_EQ(headings.size(), 2);
    for (QLabel* pHeading : headings)
        EXPECT_TRUE(pHeading->text().startsWith("2024-03-12")) << pHeading->text().toStdString();
    EXPECT_TRUE(pChild->IsSyncScroll());
    // Scrolling the left series takes the right one to the same slice location.
    CSeriesView& left = pChild->GetPane(0)->View();
    CSeriesView& right = pChild->GetPane(1)->View();
    ASSERT_GT(pLeft->m_images.size(), 2u);
    left.OnCmdMsg(ID_GRID_1X1, nullptr); // one image at a time, so each notch scrolls
    right.OnCmdMsg(ID_GRID_1X1, nullptr);
    left.OnMouseWheel(-120);
    left.OnMouseWheel(-120);
    ASSERT_GT(left.GetScrollPos(), 0);
    EXPECT_DOUBLE_EQ(pRight->m_images[size_t(right.GetScrollPos())]->m_dSliceLocation,
                     pLeft->m_images[size_t(left.GetScrollPos())]->m_dSliceLocation);

    // Window/level, zoom and pan linked from the Window menu: off at first, each an option of its own.
    CMainFrame* pFrame = demo.app.MainFrame();
    for (int nID : {ID_LINK_WINDOW_LEVEL, ID_LINK_ZOOM, ID_LINK_PAN}) {
        CCmdUI ui(nID);
        ASSERT_TRUE(pFrame->RouteUpdate(nID, &ui)) << nID;
        EXPECT_TRUE(ui.m_bEnabled);
        EXPECT_EQ(ui.m_nCheck, 0);
    }
    ASSERT_TRUE(pFrame->RouteCommand(ID_LINK_WINDOW_LEVEL));
    CCmdUI linked(ID_LINK_WINDOW_LEVEL);
    pFrame->RouteUpdate(ID_LINK_WINDOW_LEVEL, &linked);
    EXPECT_EQ(linked.m_nCheck, 1);
    EXPECT_EQ(right.GetDisplayLink(), CSeriesView::LinkWindowLevel);
    // A window set on the left image reaches the right one when the left is drawn.
    left.OnActivateView(true);
    right.OnActivateView(false);
    left.GetCurrentViewData()->SetWindow(77.0, 555.0);
    left.RedrawAll();
    pChild->GetPane(0)->repaint();
    pChild->GetPane(1)->repaint();
    QApplication::processEvents();
    double c = 0.0, w = 0.0;
    right.GetCurrentViewData()->GetWindow(c, w);
    EXPECT_EQ(c, 77.0);
    EXPECT_EQ(w, 555.0);
}

TEST(CompareTest, SeriesWithoutACommonFrameOfReferenceAreNotLinked)
{
    CAppFixture f; // its images carry no frame of reference
    f.app.CompareSeries(f.Series(0, 0), f.Series(0, 1));
    QApplication::processEvents();
    CChildFrame* pChild = f.app.MainFrame()->ActiveChild();
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(pChild->GetPaneCount(), 2);
    EXPECT_FALSE(pChild->IsSyncScroll());
}
