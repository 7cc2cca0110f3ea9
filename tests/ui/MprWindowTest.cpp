// The MPR window opened from a series window: the volume loads through the pool, the window becomes the
// active one and shows three panes; a series that is no volume says why in the status bar.
#include "media/Codecs.h"
#include "media/DecodeCache.h"
#include "media/Media.h"
#include "media/PatientEntry.h"
#include "res/Resource.h"
#include "tests/ui/UiFixture.h"
#include "tools/fixture/DemoMedia.h"
#include "ui/ChildFrame.h"
#include "ui/MainFrame.h"
#include "ui/MprFrame.h"
#include "view/SeriesView.h"

#include <QApplication>
#include <QMdiArea>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

CMprFrame* ActiveMpr(CMainFrame* pFrame)
{
    return qobject_cast<CMprFrame*>(pFrame->MdiArea()->activeSubWindow());
}

} // namespace

TEST(MprWindowTest, OpensOnTheSeriesVolumeAndBecomesTheActiveWindow)
{
    tavolin::test::CTempDir dir;
    tavolin::fixture::CDemoOptions options = tavolin::fixture::CDemoOptions::Small();
    std::string error;
    {
        tavolin::CCodecScope codecs; // the demo writes JPEG 2000
        ASSERT_TRUE(tavolin::fixture::WriteDemoMedia(dir.path().string(), options, error)) << error;
    }
    // The volume is counted in the decode cache's budget while the window is open.
    CDecodeCache cache(size_t(1) << 30, 1, [](std::function<void()> task) {
        QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
    });
    CDecodeCache::SetCurrent(&cache);
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(dir.path().string(), false));
    CSeriesEntry* pCt = app.Media().m_patients[0]->m_studies[0]->m_series[0].get();
    ASSERT_EQ(pCt->m_strModality, "CT");
    app.ViewSeries(pCt, false, false);
    CMainFrame* pFrame = app.MainFrame();
    QApplication::processEvents();

    CCmdUI ui(ID_MPR);
    ASSERT_TRUE(pFrame->RouteUpdate(ID_MPR, &ui));
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_TRUE(pFrame->RouteCommand(ID_MPR));
    QApplication::processEvents();
    CMprFrame* pMpr = ActiveMpr(pFrame);
    ASSERT_NE(pMpr, nullptr);
    for (int i = 0; i < 500 && pMpr->IsLoading(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(pMpr->IsLoading());
    const CVolume* pVolume = pMpr->Widget()->View().GetVolume();
    ASSERT_NE(pVolume, nullptr);
    EXPECT_EQ(pVolume->m_nDepth, int(pCt->m_images.size()));
    EXPECT_EQ(cache.ReservedBytes(), pVolume->Bytes());
    EXPECT_GT(pVolume->Bytes(), size_t(0));
    // The window's commands reach it while it is active: invert turns the panes over.
    CCmdUI invert(ID_INVERT);
    ASSERT_TRUE(pFrame->RouteUpdate(ID_INVERT, &invert));
    EXPECT_TRUE(invert.m_bEnabled);
    EXPECT_EQ(invert.m_nCheck, 0);
    pFrame->RouteCommand(ID_INVERT);
    EXPECT_TRUE(pMpr->Widget()->View().Display().bInvert);
    // The angle and the ellipse are the window's tools too.
    for (int nID : {ID_ANGLE, ID_ELLIPSE}) {
        CCmdUI tool(nID);
        ASSERT_TRUE(pFrame->RouteUpdate(nID, &tool));
        EXPECT_TRUE(tool.m_bEnabled);
        pFrame->RouteCommand(nID);
    }
    EXPECT_EQ(pMpr->Widget()->View().GetTool(), CMprView::ToolEllipse);
    // The series window of the same frame of reference shows where the three planes cut its images,
    // and follows them as they move.
    pMpr->Widget()->Redraw();
    QApplication::processEvents();
    CChildFrame* pSeries = nullptr;
    for (QMdiSubWindow* pWindow : pFrame->SeriesWindows())
        if (CChildFrame* pChild = qobject_cast<CChildFrame*>(pWindow))
            pSeries = pChild;
    ASSERT_NE(pSeries, nullptr);
    CSeriesView* pView = pSeries->GetPaneViews().front();
    ASSERT_EQ(pView->GetPlaneMarks().size(), 3u);
    EXPECT_EQ(pView->GetPlaneMarks()[1].strFrameOfReferenceUID, pVolume->m_strFrameOfReferenceUID);
    const CVector3 before = pView->GetPlaneMarks()[1].point;
    pMpr->Widget()->View().Scroll(1, 2);
    pMpr->Widget()->Redraw();
    QApplication::processEvents();
    EXPECT_NE(pView->GetPlaneMarks()[1].point, before);
    pMpr->close();
    QApplication::processEvents();
    EXPECT_EQ(cache.ReservedBytes(), size_t(0));
    EXPECT_TRUE(pView->GetPlaneMarks().empty());
    CDecodeCache::SetCurrent(nullptr);
}

TEST(MprWindowTest, ASeriesThatIsNoVolumeSaysWhyInTheStatusBar)
{
    CAppFixture f; // its CT images carry no position or orientation
    f.app.ViewSeries(f.Series(0, 0), false, false);
    CMainFrame* pFrame = f.app.MainFrame();
    QApplication::processEvents();
    const int before = pFrame->MdiArea()->subWindowList().size();
    pFrame->RouteCommand(ID_MPR);
    QApplication::processEvents();
    EXPECT_EQ(pFrame->MdiArea()->subWindowList().size(), before);
    EXPECT_EQ(pFrame->statusBar()->currentMessage(), "MPR: The images have no position and orientation.");
}
