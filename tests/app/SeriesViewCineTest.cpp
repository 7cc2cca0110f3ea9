// Cine playback driven through a fake window and a clock the tests move by hand: the rate rules, play,
// pause, stop and the single steps on multi-frame images and on series of single frames, the commands'
// states, and the rate kept whatever the timer does. The images are small files, so loading reads their
// frames and cine attributes, and the overlay says which image and frame a cell shows.
#include "FakeClock.h"
#include "FakeSeriesViewWindow.h"

#include "media/PatientEntry.h"
#include "res/Resource.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"
#include "view/Clock.h"
#include "view/ViewData.h"
#include "view/ViewPreferences.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace {

using tavolin::test::CRecordedCall;
using tavolin::test::CRecordingCanvas;

// One study in a temporary folder; every image is a 4 x 4 file with its instance number.
class CCineMedia {
public:
    CCineMedia()
    {
        auto pStudy = std::make_unique<CStudyEntry>();
        pStudy->m_strStudyInstanceUID = "1.2.3";
        pStudy->m_pPatient = &m_patient;
        m_pStudy = pStudy.get();
        m_patient.m_studies.push_back(std::move(pStudy));
    }

    // Single-frame images with instance numbers 1 to n.
    CSeriesEntry* AddSeries(int nImages)
    {
        CSeriesEntry* pSeries = NewSeries();
        for (int i = 0; i < nImages; ++i) {
            tavolin::fixture::CImageSpec desc;
            desc.instanceNumber = i + 1;
            AddImage(pSeries, *tavolin::fixture::MakeImage(desc), desc.instanceNumber);
        }
        return pSeries;
    }

    // One image of nFrames frames with a Frame Time and, when given, a Frame Increment Pointer.
    CSeriesEntry* AddMultiFrame(int nFrames, const std::string& strFrameTime,
                                std::optional<DcmTagKey> pointer = DCM_FrameTime)
    {
        CSeriesEntry* pSeries = NewSeries();
        tavolin::fixture::CImageSpec desc;
        desc.numberOfFrames = nFrames > 1 ? nFrames : 0;
        desc.extra = {{DCM_FrameTime, strFrameTime}};
        auto pFile = tavolin::fixture::MakeImage(desc);
        if (pointer)
            pFile->getDataset()->putAndInsertTagKey(DCM_FrameIncrementPointer, *pointer);
        AddImage(pSeries, *pFile, 1);
        return pSeries;
    }

private:
    CSeriesEntry* NewSeries()
    {
        auto pSeries = std::make_unique<CSeriesEntry>();
        pSeries->m_strSeriesInstanceUID = "1.2.3." + std::to_string(m_pStudy->m_series.size() + 1);
        pSeries->m_pStudy = m_pStudy;
        m_pStudy->m_series.push_back(std::move(pSeries));
        return m_pStudy->m_series.back().get();
    }

    void AddImage(CSeriesEntry* pSeries, DcmFileFormat& file, int nInstance)
    {
        const std::string strName = "F" + std::to_string(m_nFiles++);
        EXPECT_TRUE(tavolin::fixture::SaveFile((m_dir.path() / strName).string(), file));
        auto pImage = std::make_unique<CImageEntry>();
        pImage->m_strMediaDir = m_dir.path().string();
        pImage->m_fileIDComponents = {strName};
        pImage->m_nInstanceNumber = nInstance;
        pSeries->m_images.push_back(std::move(pImage));
    }

    tavolin::test::CTempDir m_dir;
    CPatientEntry m_patient;
    CStudyEntry* m_pStudy = nullptr;
    int m_nFiles = 0;
};

struct CCineFixture {
    CCineFixture() : view(&window)
    {
        window.m_panes = {&view};
        window.m_pCanvas = &canvas;
        view.SetClock(&clock);
    }
    void Command(int nID) { EXPECT_TRUE(view.OnCmdMsg(nID, nullptr)) << nID; }
    CCmdUI State(int nID)
    {
        CCmdUI ui(nID);
        EXPECT_TRUE(view.OnCmdMsg(nID, &ui)) << nID;
        return ui;
    }
    // The timer fires dMs after the last moment the clock was moved to, if it is running.
    void Tick(double dMs)
    {
        clock.Advance(dMs);
        if (window.m_bTimerRunning)
            view.OnTimer(window.m_nTimerID);
    }
    int CurrentInstance() const { return view.GetCurrentViewData()->GetImageEntry()->m_nInstanceNumber; }
    int CurrentFrame() const { return view.GetCurrentViewData()->m_nFrame; }
    // Whether a text was drawn since the canvas was last cleared, inside the cell when one is given.
    bool Drew(const std::string& strText, const CRect* pCell = nullptr) const
    {
        for (const CRecordedCall& call : canvas.Calls(CRecordedCall::Text))
            if (call.text == strText && (pCell == nullptr || pCell->PtInRect(call.rect.CenterPoint())))
                return true;
        return false;
    }

    CFakeSeriesViewWindow window;
    CRecordingCanvas canvas;
    CFakeClock clock;
    CSeriesView view;
};

std::string FrameText(int nFrame)
{
    char text[32];
    std::snprintf(text, sizeof text, "Frame: %4d", nFrame);
    return text;
}

std::string ImageText(int nInstance)
{
    return "Img. #: " + std::to_string(nInstance);
}

} // namespace

TEST(CineRate, FollowsTheFrameTimeOfTheActiveImage)
{
    struct Case {
        const char* pszName;
        int nFrames;
        const char* pszFrameTime;
        std::optional<DcmTagKey> pointer;
        double dRate;
        int nInterval;
        int bMultiFrame;
    };
    const Case cases[] = {
        {"40 ms", 10, "40", DCM_FrameTime, 25.0, 40, 1},
        {"33 ms", 10, "33", DCM_FrameTime, 1000.0 / 33, 33, 1},
        {"16.7 ms: the interval is truncated", 10, "16.7", DCM_FrameTime, 1000.0 / 16.7, 16, 1},
        {"pointer to the Frame Time Vector", 10, "40", DCM_FrameTimeVector, 25.0, 40, 1},
        {"no pointer", 10, "40", std::nullopt, 25.0, 40, 1},
        {"a Frame Time of 0 gives no rate", 10, "0", DCM_FrameTime, 25.0, 40, 1},
        {"5 ms: the timer wakes no faster than every 10 ms", 10, "5", DCM_FrameTime, 200.0, 10, 1},
        {"one frame", 1, "40", DCM_FrameTime, 25.0, 40, 0},
    };
    CCineMedia media;
    CCineFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        f.view.LoadSeries(media.AddMultiFrame(c.nFrames, c.pszFrameTime, c.pointer), 0);
        EXPECT_DOUBLE_EQ(f.view.GetCineRate(), c.dRate);
        EXPECT_EQ(f.view.GetCurrentViewData()->m_bMultiFrame, c.bMultiFrame);
        f.Command(ID_CINE_PLAY);
        EXPECT_TRUE(f.window.m_bTimerRunning);
        EXPECT_EQ(f.window.m_nTimerInterval, c.nInterval);
        f.Command(ID_CINE_STOP);
        EXPECT_FALSE(f.window.m_bTimerRunning);
    }
    // Rates outside what a timer can wait for are kept in bounds.
    EXPECT_EQ(CSeriesView::CineInterval(0.01), 10000);
    EXPECT_EQ(CSeriesView::CineInterval(0.0), 10000);
}

TEST(CineMultiFrame, PlaysWrapsStepsAndStopsOnTheFirstFrame)
{
    CCineMedia media;
    CCineFixture f;
    f.view.LoadSeries(media.AddMultiFrame(10, "40"), 0);
    ASSERT_EQ(f.CurrentFrame(), 0);
    f.Command(ID_CINE_PLAY);
    EXPECT_EQ(f.view.GetCineState(), CINE_PLAYING);
    for (int k = 1; k <= 12; ++k) {
        f.canvas.m_calls.clear();
        f.Tick(40);
        EXPECT_EQ(f.CurrentFrame(), k % 10) << k; // from frame 9 back to 0
        EXPECT_TRUE(f.Drew(FrameText(k % 10 + 1))) << k;
    }

    f.Command(ID_CINE_PLAY); // pause
    EXPECT_EQ(f.view.GetCineState(), CINE_PAUSED);
    EXPECT_FALSE(f.window.m_bTimerRunning);
    f.clock.Advance(1000);
    f.view.OnTimer(1); // a tick that was under way changes nothing
    EXPECT_EQ(f.CurrentFrame(), 2);

    // Single steps wrap on a multi-frame image in both directions.
    for (int k = 0; k < 7; ++k)
        f.Command(ID_CINE_FRAME_FORWARD);
    EXPECT_EQ(f.CurrentFrame(), 9);
    f.Command(ID_CINE_FRAME_FORWARD);
    EXPECT_EQ(f.CurrentFrame(), 0);
    f.canvas.m_calls.clear();
    f.Command(ID_CINE_FRAME_BACK);
    EXPECT_EQ(f.CurrentFrame(), 9);
    EXPECT_TRUE(f.Drew(FrameText(10)));

    // Playing on from a pause takes up where it stopped, at the image's rate.
    f.Command(ID_CINE_PLAY);
    f.Tick(40);
    EXPECT_EQ(f.CurrentFrame(), 0);

    f.canvas.m_calls.clear();
    f.Command(ID_CINE_STOP);
    EXPECT_EQ(f.view.GetCineState(), CINE_STOPPED);
    EXPECT_FALSE(f.window.m_bTimerRunning);
    EXPECT_EQ(f.CurrentFrame(), 0);
    EXPECT_TRUE(f.Drew(FrameText(1)));
}

TEST(CineSeries, PlaysTheImagesOfTheSeriesInTheActiveCellAndStopBringsBackTheFirst)
{
    CCineMedia media;
    CCineFixture f;
    f.view.LoadSeries(media.AddSeries(5), 0);
    f.view.SetActiveCell(1); // image 2
    const CRect cell = f.view.GetCellRects()[1];
    EXPECT_EQ(f.view.GetCurrentViewData()->m_bMultiFrame, 0);
    f.Command(ID_CINE_PLAY);
    for (int nInstance : {3, 4, 5, 1, 2, 3}) {
        f.canvas.m_calls.clear();
        f.Tick(40);
        EXPECT_EQ(f.CurrentInstance(), nInstance);
        EXPECT_TRUE(f.Drew(ImageText(nInstance), &cell)) << nInstance;
        EXPECT_EQ(f.view.GetScrollPos(), 0);
        EXPECT_EQ(f.view.GetActiveCell(), 1);
    }
    f.canvas.m_calls.clear();
    f.Command(ID_CINE_STOP);
    EXPECT_EQ(f.CurrentInstance(), 2);
    EXPECT_TRUE(f.Drew(ImageText(2), &cell));

    // Single steps stop at the ends of the series.
    f.Command(ID_CINE_PLAY);
    f.Command(ID_CINE_PLAY);
    for (int nInstance : {3, 4, 5, 5}) {
        f.Command(ID_CINE_FRAME_FORWARD);
        EXPECT_EQ(f.CurrentInstance(), nInstance);
    }
    for (int nInstance : {4, 3, 2, 1, 1}) {
        f.Command(ID_CINE_FRAME_BACK);
        EXPECT_EQ(f.CurrentInstance(), nInstance);
    }
}

TEST(CineSeries, ImagesSharingAnInstanceNumberAreAllPlayed)
{
    CCineMedia media;
    CCineFixture f;
    CSeriesEntry* pSeries = media.AddSeries(4);
    pSeries->m_images[2]->m_nInstanceNumber = 2; // numbers 1, 2, 2, 4
    f.view.LoadSeries(pSeries, 0);
    f.Command(ID_CINE_PLAY);
    for (int i : {1, 2, 3, 0, 1}) {
        f.Tick(40);
        EXPECT_EQ(f.view.GetCurrentViewData()->GetImageEntry(),
                  pSeries->m_images[static_cast<size_t>(i)].get())
            << i;
    }
}

TEST(CineSeries, AFullRepaintKeepsThePlayedImageInTheActiveCell)
{
    CCineMedia media;
    CCineFixture f;
    f.view.LoadSeries(media.AddSeries(5), 0);
    f.Command(ID_CINE_PLAY);
    f.Tick(40);
    f.Tick(40);
    f.Command(ID_CINE_PLAY); // paused on image 3, shown in cell 0
    ASSERT_EQ(f.CurrentInstance(), 3);
    f.canvas.m_calls.clear();
    f.view.RedrawAll();
    f.view.OnPaint(CRect(0, 0, 800, 600));
    const CRect cell0 = f.view.GetCellRects()[0];
    const CRect cell2 = f.view.GetCellRects()[2];
    EXPECT_TRUE(f.Drew(ImageText(3), &cell0));
    EXPECT_FALSE(f.Drew(ImageText(1), &cell0));
    EXPECT_TRUE(f.Drew(ImageText(3), &cell2)); // the other cells keep their images
}

TEST(CineCommands, StatesFollowPlayPauseAndStop)
{
    struct Expected {
        const char* pszState;
        bool bSteps;
        const char* pszPlayText;
        int nPlayCheck;
        bool bStop;
    };
    const Expected states[] = {
        {"stopped", false, "Play", 0, false},
        {"playing", false, "Pause", 1, true},
        {"paused", true, "Play", 1, true},
        {"playing again", false, "Pause", 1, true},
    };
    CCineMedia media;
    CCineFixture f;
    f.view.LoadSeries(media.AddMultiFrame(4, "40"), 0);
    for (const Expected& e : states) {
        SCOPED_TRACE(e.pszState);
        EXPECT_EQ(f.State(ID_CINE_FRAME_BACK).m_bEnabled, e.bSteps);
        EXPECT_EQ(f.State(ID_CINE_FRAME_FORWARD).m_bEnabled, e.bSteps);
        const CCmdUI play = f.State(ID_CINE_PLAY);
        EXPECT_TRUE(play.m_bEnabled);
        EXPECT_EQ(play.m_strText, e.pszPlayText);
        EXPECT_EQ(play.m_nCheck, e.nPlayCheck);
        EXPECT_EQ(f.State(ID_CINE_STOP).m_bEnabled, e.bStop);
        EXPECT_TRUE(f.State(ID_CINE_SPEED).m_bEnabled);
        f.Command(ID_CINE_PLAY);
    }
    // Steps are refused outside a pause even when the command arrives.
    f.Command(ID_CINE_STOP);
    f.Command(ID_CINE_FRAME_FORWARD);
    EXPECT_EQ(f.CurrentFrame(), 0);
}

TEST(CineCommands, ScrollingPausesKeysDoNotAndAnotherCellOrSeriesStops)
{
    CCineMedia media;
    CCineFixture f;
    CSeriesEntry* pSeries = media.AddSeries(8);
    CSeriesEntry* pOther = media.AddSeries(3);
    f.view.LoadSeries(pSeries, 0);
    f.Command(ID_CINE_PLAY);

    f.view.OnKeyDown(VK_DOWN);
    EXPECT_EQ(f.view.GetCineState(), CINE_PLAYING);
    f.view.OnMouseWheel(-120);
    EXPECT_EQ(f.view.GetCineState(), CINE_PAUSED);
    EXPECT_FALSE(f.window.m_bTimerRunning);
    f.Command(ID_CINE_PLAY);
    f.view.OnVScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(f.view.GetCineState(), CINE_PAUSED);
    f.Command(ID_CINE_PLAY);

    // A click in the active cell keeps playing; one in another cell stops, and that cell's old image
    // comes back before the new cell becomes active.
    const int nActive = f.view.GetActiveCell();
    f.view.OnLButtonDown(f.view.GetCellRects()[static_cast<size_t>(nActive)].CenterPoint());
    EXPECT_EQ(f.view.GetCineState(), CINE_PLAYING);
    f.Tick(40);
    const CRect oldCell = f.view.GetCellRects()[static_cast<size_t>(nActive)];
    const int nOldImage = f.view.GetScrollPos() + nActive + 1; // instance shown there by position
    f.canvas.m_calls.clear();
    f.view.OnLButtonDown(f.view.GetCellRects()[static_cast<size_t>(nActive + 1)].CenterPoint());
    EXPECT_EQ(f.view.GetCineState(), CINE_STOPPED);
    EXPECT_FALSE(f.window.m_bTimerRunning);
    EXPECT_TRUE(f.Drew(ImageText(nOldImage), &oldCell));

    // Another series ends playback: its ticks do nothing, and nothing of the old series comes back.
    f.Command(ID_CINE_PLAY);
    f.Tick(40);
    f.view.LoadSeries(pOther, 0);
    EXPECT_EQ(f.view.GetCineState(), CINE_STOPPED);
    EXPECT_FALSE(f.window.m_bTimerRunning);
    f.view.OnTimer(1);
    f.Command(ID_CINE_PLAY);
    f.Command(ID_CINE_STOP);
    EXPECT_EQ(f.view.GetCurrentViewData()->GetImageEntry(), pOther->m_images[0].get());
}

TEST(CineSpeed, DialogPausesTakesTheRateAndPlaysOn)
{
    CCineMedia media;
    CCineFixture f;
    CSeriesEntry* pSeries = media.AddSeries(5);
    f.view.LoadSeries(pSeries, 0);
    f.Command(ID_CINE_PLAY);

    f.window.m_bRateDialogOk = true;
    f.window.m_dRateDialogAnswer = 10.0;
    f.Command(ID_CINE_SPEED);
    EXPECT_DOUBLE_EQ(f.window.m_dRateDialogShown, 25.0);
    EXPECT_DOUBLE_EQ(f.view.GetCineRate(), 10.0);
    EXPECT_EQ(f.view.GetCineState(), CINE_PLAYING);
    EXPECT_EQ(f.window.m_nTimerInterval, 100);
    f.Tick(40);
    EXPECT_EQ(f.CurrentInstance(), 1); // a frame is due every 100 ms now
    f.Tick(60);
    EXPECT_EQ(f.CurrentInstance(), 2);

    // Cancel on a paused cine keeps the rate and plays on.
    f.Command(ID_CINE_PLAY);
    f.window.m_bRateDialogOk = false;
    f.Command(ID_CINE_SPEED);
    EXPECT_DOUBLE_EQ(f.view.GetCineRate(), 10.0);
    EXPECT_EQ(f.view.GetCineState(), CINE_PLAYING);

    // A stopped cine takes the rate and stays stopped; a rate of 0 is refused.
    f.Command(ID_CINE_STOP);
    f.window.m_bRateDialogOk = true;
    f.window.m_dRateDialogAnswer = 12.5;
    f.Command(ID_CINE_SPEED);
    EXPECT_DOUBLE_EQ(f.view.GetCineRate(), 12.5);
    EXPECT_EQ(f.view.GetCineState(), CINE_STOPPED);
    EXPECT_FALSE(f.window.m_bTimerRunning);
    f.window.m_dRateDialogAnswer = 0.0;
    f.Command(ID_CINE_SPEED);
    EXPECT_DOUBLE_EQ(f.view.GetCineRate(), 12.5);

    // The image's own rate returns when the active cell takes another image.
    f.view.SetActiveCell(2);
    EXPECT_DOUBLE_EQ(f.view.GetCineRate(), 25.0);
}

// A rate chosen in the speed dialog is kept for the images that give no rate of their own, in this view
// and in the next one; an image's own Frame Time still wins. Rates the dialog cannot give are not kept.
TEST(CineSpeed, AChosenRateIsKeptForImagesWithoutTheirOwn)
{
    CCineMedia media;
    CSeriesEntry* pSeries = media.AddSeries(5);
    CViewPreferences kept;
    CCineFixture f;
    f.view.UsePreferences(&kept);
    f.view.LoadSeries(pSeries, 0);
    f.window.m_bRateDialogOk = true;
    for (double dRefused : {0.05, 250.0}) {
        f.window.m_dRateDialogAnswer = dRefused;
        f.Command(ID_CINE_SPEED);
        EXPECT_EQ(kept.dCineRate, 0.0) << dRefused;
    }
    f.window.m_dRateDialogAnswer = 12.5;
    f.Command(ID_CINE_SPEED);
    EXPECT_DOUBLE_EQ(kept.dCineRate, 12.5);
    f.view.SetActiveCell(2);
    EXPECT_DOUBLE_EQ(f.view.GetCineRate(), 12.5);

    struct Case {
        const char* pszName;
        CSeriesEntry* pSeries;
        double dRate;
    };
    const Case cases[] = {
        {"single frames", media.AddSeries(3), 12.5},
        {"a multi-frame image with its Frame Time", media.AddMultiFrame(10, "40"), 25.0},
        {"a multi-frame image with a Frame Time of 0", media.AddMultiFrame(10, "0"), 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CCineFixture next;
        next.view.UsePreferences(&kept);
        next.view.LoadSeries(c.pSeries, 0);
        EXPECT_DOUBLE_EQ(next.view.GetCineRate(), c.dRate);
    }
}

// The timer under a fake clock: however late its ticks come, 30 frames per second for 3 s shows 90
// frames. A player that showed one frame per tick would fall behind with every late tick.
TEST(CineClock, ThirtyFramesPerSecondForThreeSecondsShowsNinetyFrames)
{
    struct Timer {
        const char* pszName;
        double dLateMs;    // each tick this much after the interval
        double dJitterMs;  // and up to this much more, at random
        double dStallAtMs; // one tick this late once the clock passes dStallAtMs (0: none)
        double dStallMs;
    };
    const Timer timers[] = {
        {"on time", 0.0, 0.0, 0.0, 0.0},
        {"restarted after each paint of 5 ms", 5.0, 0.0, 0.0, 0.0},
        {"jittery", 0.0, 25.0, 0.0, 0.0},
        {"held up once for half a second", 0.0, 0.0, 1000.0, 500.0},
    };
    CCineMedia media;
    for (const Timer& t : timers) {
        SCOPED_TRACE(t.pszName);
        CCineFixture f;
        f.view.LoadSeries(media.AddMultiFrame(200, "40"), 0);
        f.window.m_bRateDialogOk = true;
        f.window.m_dRateDialogAnswer = 30.0;
        f.Command(ID_CINE_SPEED);
        f.Command(ID_CINE_PLAY);
        ASSERT_EQ(f.window.m_nTimerInterval, 33);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> jitter(0.0, std::max(t.dJitterMs, 1.0));
        double dNow = 0.0;
        bool bStalled = false;
        int nTicks = 0;
        for (;;) {
            double dWait = f.window.m_nTimerInterval + t.dLateMs + (t.dJitterMs > 0.0 ? jitter(random) : 0.0);
            if (t.dStallMs > 0.0 && !bStalled && dNow >= t.dStallAtMs) {
                dWait += t.dStallMs;
                bStalled = true;
            }
            if (dNow + dWait > 3000.0)
                break;
            dNow += dWait;
            f.Tick(dWait);
            ++nTicks;
        }
        f.Tick(3000.0 - dNow);
        EXPECT_NEAR(f.CurrentFrame(), 90, 1) << nTicks << " ticks";
    }
}
