// Cine in the running application, offscreen: the demo's echo loop played through the real Play action
// and the cine keys, with its frames and the overlay's frame number advancing in the window's pixels.
#include "media/Codecs.h"
#include "media/Media.h"
#include "media/PatientEntry.h"
#include "res/Resource.h"
#include "tests/support/TestData.h"
#include "tools/fixture/DemoMedia.h"
#include "ui/ChildFrame.h"
#include "ui/MainFrame.h"
#include "ui/SeriesViewWidget.h"
#include "ui/TavolinApp.h"
#include "view/SeriesView.h"
#include "view/ViewData.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

TEST(Cine, PlayRunsTheEchoLoopAndTheKeysStepIt)
{
    tavolin::test::CTempDir dir;
    {
        tavolin::CCodecScope codecs;
        std::string strError;
        ASSERT_TRUE(tavolin::fixture::WriteDemoMedia(dir.path().string(),
                                                     tavolin::fixture::CDemoOptions::Small(), strError))
            << strError;
    }
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(dir.path().string(), false));
    CMainFrame* pFrame = app.MainFrame();
    pFrame->show();
    QApplication::setActiveWindow(pFrame);
    CSeriesEntry* pEcho = tavolin::fixture::FindSeries(app.Media().m_patients, "US");
    ASSERT_NE(pEcho, nullptr);
    app.ViewSeries(pEcho, false, false);
    CSeriesViewWidget* pPane = pFrame->ActiveChild()->GetPane(0);
    pPane->setFocus();
    QApplication::processEvents();
    CSeriesView& view = pPane->View();
    CViewData& echo = *view.GetCurrentViewData();
    ASSERT_EQ(echo.m_bMultiFrame, 1);
    EXPECT_DOUBLE_EQ(view.GetCineRate(), 25.0); // Frame Time 40 ms
    const CRect cell = view.GetCellRects()[0];
    const QRect cellRect(cell.left, cell.top, cell.Width(), cell.Height());
    pPane->viewport()->repaint();
    const QImage first = pPane->BackBuffer().copy(cellRect);

    QAction* pPlay = pFrame->Action(ID_CINE_PLAY);
    EXPECT_EQ(pPlay->toolTip(), "Play (Space)");
    pPlay->trigger();
    pFrame->UpdateCommandUI();
    EXPECT_EQ(pPlay->text(), "Pause");
    EXPECT_TRUE(pPlay->isChecked());
    EXPECT_EQ(pPlay->toolTip(), "Pause (Space)");
    // The loop runs on the timer: within a second (25 frames) every frame of the 4 has been shown and the
    // cell's pixels have changed with them.
    bool bSawLast = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&]() {
            bSawLast = bSawLast || echo.m_nFrame == 3;
            return bSawLast && echo.m_nFrame == 1;
        },
        3000));
    EXPECT_NE(pPane->BackBuffer().copy(cellRect), first);

    // Space pauses; the keys then step one frame each way, wrapping.
    QTest::keyClick(pPane, Qt::Key_Space);
    EXPECT_EQ(view.GetCineState(), CINE_PAUSED);
    QApplication::processEvents(); // the update pass that follows every command enables the steps
    const int nFrame = echo.m_nFrame;
    QTest::qWait(200);
    EXPECT_EQ(echo.m_nFrame, nFrame);
    QTest::keyClick(pPane, Qt::Key_Period);
    EXPECT_EQ(echo.m_nFrame, (nFrame + 1) % 4);
    QTest::keyClick(pPane, Qt::Key_Comma);
    QTest::keyClick(pPane, Qt::Key_Comma);
    EXPECT_EQ(echo.m_nFrame, (nFrame + 3) % 4);

    // Stop brings back the first frame, pixel for pixel.
    ASSERT_TRUE(pFrame->RouteCommand(ID_CINE_STOP));
    EXPECT_EQ(echo.m_nFrame, 0);
    EXPECT_EQ(pPane->BackBuffer().copy(cellRect), first);
    pFrame->UpdateCommandUI();
    EXPECT_EQ(pPlay->text(), "Play");
    EXPECT_FALSE(pPlay->isChecked());
    EXPECT_FALSE(pFrame->Action(ID_CINE_FRAME_FORWARD)->isEnabled());
}
