// A long video in a series view with background decoding: a jump to a frame outside the decoded window
// asks the decode pool for that window instead of decoding it on the spot; the cell waits, marked, and
// shows exactly the frame asked for once the window arrives. The newest jump wins, and what needs the
// pixels at once (a clean export) still decodes them at once.
#include "FakeClock.h"
#include "FakeSeriesViewWindow.h"

#include "export/ImageExport.h"
#include "media/Codecs.h"
#include "media/DecodeCache.h"
#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "res/Resource.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/support/TestData.h"
#include "tests/support/VideoEncode.h"
#include "view/ViewData.h"

#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/oflog/oflog.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

using namespace tavolin::test;

namespace {

constexpr int kFrames = 45, kWindow = 8;

class SeriesViewVideoWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        if (WriteNumberedVideo(m_dir.path(), "video", kFrames).empty())
            GTEST_SKIP() << "the MPEG-2 encoder is not there";
        auto entry = std::make_unique<CImageEntry>();
        entry->m_nInstanceNumber = 1;
        entry->m_strMediaDir = m_dir.path().string();
        entry->m_fileIDComponents = {"video"};
        m_series.m_images.push_back(std::move(entry));
        CDecodeCache::SetCurrent(&m_cache);
        // Made while the cache is current, so the view listens for what arrives.
        m_pSeriesView = std::make_unique<CSeriesView>(&m_view);
        m_pSeriesView->SetClock(&m_clock);
        m_view.m_panes = {m_pSeriesView.get()};
        m_view.m_pCanvas = &m_canvas;
        m_pSeriesView->LoadSeries(&m_series, 0);
        Repaint();
        m_cache.WaitIdle();
        ASSERT_TRUE(Entry().IsLoaded());
        ASSERT_NE(m_pSeriesView->GetCurrentViewData(), nullptr);
    }
    void TearDown() override
    {
        m_pSeriesView.reset();
        CDecodeCache::SetCurrent(nullptr);
    }

    CImageEntry& Entry() { return *m_series.m_images[0]; }
    CViewData& ViewData() { return *m_pSeriesView->GetCurrentViewData(); }
    void Repaint()
    {
        m_canvas.m_calls.clear();
        m_pSeriesView->RedrawAll();
        m_pSeriesView->OnPaint(CRect(0, 0, 800, 600));
    }
    // Shows frame f as the user's jump does: the frame is set and the view painted.
    void Jump(int f)
    {
        ViewData().SetFrame(f);
        Repaint();
    }
    int Count(CRecordedCall::EKind kind) const
    {
        return static_cast<int>(
            std::count_if(m_canvas.m_calls.begin(), m_canvas.m_calls.end(),
                          [kind](const CRecordedCall& call) { return call.kind == kind; }));
    }
    bool SaysFrame(int f) const
    {
        char text[32];
        std::snprintf(text, sizeof text, "Frame: %4d", f + 1);
        return std::any_of(m_canvas.m_calls.begin(), m_canvas.m_calls.end(), [&](const CRecordedCall& call) {
            return call.kind == CRecordedCall::Text && call.text == text;
        });
    }
    bool SaysAnyFrame() const
    {
        return std::any_of(m_canvas.m_calls.begin(), m_canvas.m_calls.end(), [](const CRecordedCall& call) {
            return call.kind == CRecordedCall::Text && call.text.rfind("Frame:", 0) == 0;
        });
    }
    // The frame the cell's rendering shows, read from the number it carries.
    int ShownFrame()
    {
        const CImageBuffer* bitmap = ViewData().GetBitmap();
        if (!bitmap)
            return -1;
        return FrameNumber([&](int x, int y) { return int(bitmap->Row(y)[x]); }, 96, 64);
    }

    CFakeClock m_clock;
    tavolin::CCodecScope m_codecs;
    CVideoWindowBytes m_windowBytes{uint64_t(96) * 64 * 3 * kWindow};
    CTempDir m_dir;
    CSeriesEntry m_series;
    CDecodeCache m_cache{size_t(1) << 30, 2, nullptr};
    CFakeSeriesViewWindow m_view;
    CRecordingCanvas m_canvas;
    std::unique_ptr<CSeriesView> m_pSeriesView;
};

TEST_F(SeriesViewVideoWindow, AJumpWaitsForItsWindowFromThePoolThenShowsTheFrame)
{
    ASSERT_TRUE(Entry().IsFrameHeld(0));
    ASSERT_FALSE(Entry().IsFrameHeld(30));
    const int heldFirst = Entry().m_nVideoFirst;
    const int redraws = m_view.m_nRedraws;
    Jump(30);
    // Nothing was decoded here: the held window is the one before, and the cell waits, marked, without
    // an overlay naming a frame it does not show.
    EXPECT_EQ(Entry().m_nVideoFirst, heldFirst);
    EXPECT_FALSE(Entry().IsFrameHeld(30));
    EXPECT_EQ(Count(CRecordedCall::Image), 0);
    EXPECT_FALSE(SaysAnyFrame());
    // The window arrives and the cell is painted with the frame asked for and its number.
    m_canvas.m_calls.clear();
    m_cache.WaitIdle();
    EXPECT_GT(m_view.m_nRedraws, redraws);
    EXPECT_TRUE(Entry().IsFrameHeld(30));
    EXPECT_LE(Entry().m_pImage->getFrameCount(), unsigned(kWindow));
    EXPECT_EQ(Count(CRecordedCall::Image), 1);
    EXPECT_TRUE(SaysFrame(30));
    EXPECT_EQ(ShownFrame(), 30);
    // Steps inside the window need no waiting.
    for (int f : {31, 29}) {
        Jump(f);
        EXPECT_EQ(Count(CRecordedCall::Image), 1) << f;
        EXPECT_TRUE(SaysFrame(f)) << f;
        EXPECT_EQ(ShownFrame(), f);
    }
}

TEST_F(SeriesViewVideoWindow, TheNewestOfTwoQuickJumpsWins)
{
    for (const auto& jumps : {std::pair<int, int>{40, 20}, std::pair<int, int>{10, 44}}) {
        SCOPED_TRACE(std::to_string(jumps.first) + " then " + std::to_string(jumps.second));
        Jump(jumps.first);
        Jump(jumps.second);
        // Only the second jump's window is on its way.
        bool arrived = true;
        const int asked = m_cache.WindowAhead(Entry(), arrived);
        EXPECT_FALSE(arrived);
        EXPECT_LE(asked, jumps.second);
        EXPECT_GT(asked + kWindow, jumps.second);
        m_cache.WaitIdle();
        EXPECT_TRUE(Entry().IsFrameHeld(jumps.second));
        Repaint();
        EXPECT_TRUE(SaysFrame(jumps.second));
        EXPECT_EQ(ShownFrame(), jumps.second);
    }
}

TEST_F(SeriesViewVideoWindow, ACleanExportOfAFarFrameDecodesItAtOnce)
{
    Jump(kFrames - 2);
    ASSERT_FALSE(Entry().IsFrameHeld(kFrames - 2)); // the view is still waiting
    CImageBuffer out;
    ASSERT_TRUE(RenderCleanImage(ViewData(), 0.0, out));
    ASSERT_EQ(out.format, EPixelFormat::BGRX32);
    EXPECT_EQ(FrameNumber([&](int x, int y) { return int(out.Row(y)[x * 4 + 1]); }, out.nWidth, out.nHeight),
              kFrames - 2);
    // The window the view asked for meanwhile is not wanted any more: the view shows the frame at once.
    bool arrived = false;
    EXPECT_EQ(m_cache.WindowAhead(Entry(), arrived), -1);
    Repaint();
    EXPECT_TRUE(SaysFrame(kFrames - 2));
    EXPECT_EQ(ShownFrame(), kFrames - 2);
}

// Two panes showing the video far apart: each shows its own frame, and the windows' arrivals do not set
// the panes asking for their windows back in turn for ever.
TEST_F(SeriesViewVideoWindow, TwoPanesFarApartSettle)
{
    CFakeSeriesViewWindow otherWindow;
    CRecordingCanvas otherCanvas;
    otherWindow.m_pCanvas = &otherCanvas;
    CSeriesView other(&otherWindow);
    otherWindow.m_panes = m_view.m_panes = {m_pSeriesView.get(), &other};
    other.LoadSeries(&m_series, 0);
    other.GetCurrentViewData()->SetFrame(40);
    other.RedrawAll();
    other.OnPaint(CRect(0, 0, 800, 600));
    Jump(5);
    // Windows arrive until no cell waits any more; each pane has shown its own frame meanwhile.
    auto waiting = [&] {
        bool arrived = false;
        return m_cache.WindowAhead(Entry(), arrived) >= 0 && !arrived;
    };
    int rounds = 0;
    for (; rounds < 6 && waiting(); ++rounds)
        m_cache.WaitIdle();
    EXPECT_LE(rounds, 3);
    EXPECT_FALSE(waiting());
    const auto said = [](const CRecordingCanvas& canvas, const std::string& text) {
        const auto texts = canvas.Calls(CRecordedCall::Text);
        return std::any_of(texts.begin(), texts.end(),
                           [&](const CRecordedCall& call) { return call.text == text; });
    };
    EXPECT_TRUE(said(m_canvas, "Frame:    6"));
    EXPECT_TRUE(said(otherCanvas, "Frame:   41"));
    m_view.m_panes = {m_pSeriesView.get()};
}

// Playing on from a frame whose window is still on its way waits for it, the time waited not played
// over, then goes on frame by frame from there.
TEST_F(SeriesViewVideoWindow, CineWaitsForTheWindowItPlaysInto)
{
    Jump(30);
    ASSERT_TRUE(Entry().IsFrameOnItsWay(30));
    EXPECT_TRUE(m_pSeriesView->OnCmdMsg(ID_CINE_PLAY, nullptr));
    ASSERT_EQ(m_pSeriesView->GetCineState(), CINE_PLAYING);
    auto tick = [&](double dMs) {
        m_clock.Advance(dMs);
        if (m_view.m_bTimerRunning)
            m_pSeriesView->OnTimer(m_view.m_nTimerID);
    };
    tick(1000);
    EXPECT_EQ(ViewData().m_nFrame, 30);
    m_canvas.m_calls.clear();
    m_cache.WaitIdle();
    EXPECT_TRUE(SaysFrame(30));
    EXPECT_EQ(ShownFrame(), 30);
    for (int f = 31; f < 34; ++f) {
        m_canvas.m_calls.clear();
        tick(1000.0 / 25);
        EXPECT_EQ(ViewData().m_nFrame, f);
        EXPECT_TRUE(SaysFrame(f));
    }
}

} // namespace
