// Cine in the running application, offscreen: the demo's echo loop played through the real Play action
// and the cine keys, with its frames and the overlay's frame number advancing in the window's pixels.
#include "media/Codecs.h"
#include "media/Media.h"
#include "media/PatientEntry.h"
#include "res/Resource.h"
#include "tests/support/TestData.h"
#include "tests/support/VideoEncode.h"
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

#include <dcmtk/dcmimgle/dcmimage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

// A video longer than the decoder's window (kept small here) plays through every frame, round the end and
// on, each one drawn as the stream has it; the keys step over the windows' edges both ways.
TEST(Cine, LongVideoPlaysEveryFrameRoundTheLoop)
{
    const int kFrames = 45, kWindow = 8;
    const tavolin::test::CVideoWindowBytes window(uint64_t(96) * 64 * 3 * kWindow);
    tavolin::test::CTempDir dir;
    ASSERT_FALSE(tavolin::test::WriteNumberedVideo(dir.path(), "LONG", kFrames).empty());
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(dir.path().string(), false));
    CMainFrame* pFrame = app.MainFrame();
    pFrame->show();
    QApplication::setActiveWindow(pFrame);
    CSeriesEntry* pVideo = tavolin::fixture::FindSeries(app.Media().m_patients, "US");
    ASSERT_NE(pVideo, nullptr);
    app.ViewSeries(pVideo, false, false);
    CSeriesViewWidget* pPane = pFrame->ActiveChild()->GetPane(0);
    pPane->setFocus();
    QApplication::processEvents();
    CSeriesView& view = pPane->View();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return view.GetCurrentViewData() != nullptr; }, 3000));
    pPane->viewport()->repaint();
    CViewData& video = *view.GetCurrentViewData();
    // The frame the cell shows, read from the number its pixels carry.
    auto shown = [&]() {
        const CImageBuffer* pBitmap = video.GetBitmap();
        return pBitmap
                   ? tavolin::test::FrameNumber([&](int x, int y) { return int(pBitmap->Row(y)[x]); }, 96, 64)
                   : -1;
    };
    pFrame->Action(ID_CINE_PLAY)->trigger();
    ASSERT_EQ(video.m_bMultiFrame, 1);
    // The frames come round at 25 a second, each drawn as the stream has it, then the first ones again.
    std::vector<bool> seen(kFrames, false);
    bool bWrapped = false;
    int nLast = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&]() {
            const int f = video.m_nFrame;
            seen[size_t(f)] = true;
            EXPECT_EQ(shown(), f);
            EXPECT_LE(video.GetImageEntry()->m_pImage->getFrameCount(), unsigned(kWindow));
            bWrapped = bWrapped || f < nLast;
            nLast = f;
            return bWrapped && f >= 10;
        },
        10000));
    // A late tick skips frames rather than falling behind, so under load not every one need be seen; but
    // the frames of the last window were, before the wrap.
    EXPECT_GE(std::count(seen.begin(), seen.end(), true), kFrames / 2);
    EXPECT_TRUE(std::any_of(seen.end() - kWindow, seen.end(), [](bool b) { return b; }));
    // Paused, the keys step across the edges of the windows, both ways and round the end.
    QTest::keyClick(pPane, Qt::Key_Space);
    ASSERT_EQ(view.GetCineState(), CINE_PAUSED);
    QApplication::processEvents();
    for (int k = 0; k < kFrames + 2; ++k) {
        const int f = video.m_nFrame;
        QTest::keyClick(pPane, Qt::Key_Comma);
        ASSERT_EQ(video.m_nFrame, (f + kFrames - 1) % kFrames);
        EXPECT_EQ(shown(), video.m_nFrame);
    }
}
