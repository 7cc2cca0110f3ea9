// A series view with background decoding: cells wait with a placeholder, are painted when their image
// arrives, the next pages are decoded ahead in the direction of travel, and once everything has arrived
// the view shows exactly what it shows when every image loads on the spot.
#include "FakeSeriesViewWindow.h"

#include "media/Codecs.h"
#include "media/DecodeCache.h"
#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"
#include "view/ViewData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using tavolin::test::CRecordedCall;
using tavolin::test::CRecordingCanvas;
using tavolin::test::CTempDir;

namespace {

constexpr int kImages = 20;

class SeriesViewDecode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tavolin::RegisterCodecs(); }
    static void TearDownTestSuite() { tavolin::UnregisterCodecs(); }
    void TearDown() override { CDecodeCache::SetCurrent(nullptr); }

    void SetUp() override
    {
        for (int i = 0; i < kImages; ++i) {
            tavolin::fixture::CImageSpec desc;
            desc.rows = desc.columns = 32;
            desc.bitsStored = 12;
            desc.instanceNumber = i + 1;
            desc.windows = {{1000.0 + 10 * i, 2000.0}};
            std::vector<int> values(32 * 32);
            for (size_t k = 0; k < values.size(); ++k)
                values[k] = static_cast<int>((k * 7 + static_cast<size_t>(i) * 50) % 4096);
            desc.pixels = tavolin::fixture::Samples16(values);
            ASSERT_TRUE(
                tavolin::fixture::SaveImage((m_dir.path() / ("I" + std::to_string(i))).string(), desc));
        }
    }

    std::unique_ptr<CSeriesEntry> MakeSeries() const
    {
        auto series = std::make_unique<CSeriesEntry>();
        for (int i = 0; i < kImages; ++i) {
            auto entry = std::make_unique<CImageEntry>();
            entry->m_nInstanceNumber = i + 1;
            entry->m_strMediaDir = m_dir.path().string();
            entry->m_fileIDComponents = {"I" + std::to_string(i)};
            series->m_images.push_back(std::move(entry));
        }
        return series;
    }

    CTempDir m_dir;
};

struct CViewFixture {
    CViewFixture() : view(&window)
    {
        window.m_panes = {&view};
        window.m_pCanvas = &canvas;
    }
    // What a full repaint draws: image rectangles and texts, in order.
    std::vector<std::string> Repaint()
    {
        canvas.m_calls.clear();
        view.RedrawAll();
        view.OnPaint(CRect(0, 0, 800, 600));
        std::vector<std::string> drawn;
        for (const CRecordedCall& call : canvas.m_calls) {
            if (call.kind == CRecordedCall::Image)
                drawn.push_back("image " + std::to_string(call.rect.left) + "," +
                                std::to_string(call.rect.top) + " " + std::to_string(call.rect.Width()) +
                                "x" + std::to_string(call.rect.Height()));
            else if (call.kind == CRecordedCall::Text)
                drawn.push_back("text " + call.text);
        }
        return drawn;
    }
    int Placeholders() const
    {
        int dots = 0;
        for (const CRecordedCall& call : canvas.m_calls)
            dots += call.kind == CRecordedCall::FillRect && call.brush.color == RGB(110, 110, 110);
        return dots / 3;
    }
    CFakeSeriesViewWindow window;
    CRecordingCanvas canvas;
    CSeriesView view;
};

TEST_F(SeriesViewDecode, CellsWaitForTheirImagesThenShowWhatLoadingOnTheSpotShows)
{
    // Everything loaded on the spot, the way the tests and tools run.
    auto plainSeries = MakeSeries();
    CViewFixture plain;
    plain.view.LoadSeries(plainSeries.get(), 0);
    std::vector<std::vector<std::string>> expected;
    expected.push_back(plain.Repaint());
    for (int key : {VK_DOWN, VK_DOWN, VK_NEXT, VK_UP}) {
        plain.view.OnKeyDown(key);
        expected.push_back(plain.Repaint());
    }

    auto series = MakeSeries();
    CDecodeCache cache(size_t(1) << 30, 2, nullptr);
    CDecodeCache::SetCurrent(&cache);
    CViewFixture f;
    f.view.LoadSeries(series.get(), 0);
    // Nothing is waited for, not even the active image: every cell waits, marked.
    f.canvas.m_calls.clear();
    f.view.RedrawAll();
    f.view.OnPaint(CRect(0, 0, 800, 600));
    EXPECT_EQ(f.Placeholders(), 4);
    EXPECT_FALSE(series->m_images[0]->IsLoaded());
    // Arriving images are painted into their cells.
    const int redraws = f.window.m_nRedraws;
    f.canvas.m_calls.clear();
    cache.WaitIdle();
    EXPECT_GE(f.window.m_nRedraws - redraws, 4);
    int images = 0;
    for (const CRecordedCall& call : f.canvas.m_calls)
        images += call.kind == CRecordedCall::Image;
    EXPECT_EQ(images, 4);
    // The active image, set up when it arrived, is the current one with its cine attributes read.
    ASSERT_NE(f.view.GetCurrentViewData(), nullptr);
    EXPECT_TRUE(f.view.GetCurrentViewData()->GetImageEntry()->IsLoaded());
    EXPECT_EQ(f.Repaint(), expected[0]);

    size_t step = 1;
    for (int key : {VK_DOWN, VK_DOWN, VK_NEXT, VK_UP}) {
        f.view.OnKeyDown(key);
        cache.WaitIdle();
        EXPECT_EQ(f.Repaint(), expected[step]) << "after step " << step;
        ++step;
    }
}

TEST_F(SeriesViewDecode, TheNextTwoPagesAreDecodedAheadAndOneBehind)
{
    auto series = MakeSeries();
    CDecodeCache cache(size_t(1) << 30, 2, nullptr);
    CDecodeCache::SetCurrent(&cache);
    CViewFixture f;
    // The window repaints at once, as the widget does.
    auto press = [&](int key) {
        f.view.OnKeyDown(key);
        f.view.OnPaint(CRect(0, 0, 800, 600));
        cache.WaitIdle();
    };
    f.view.LoadSeries(series.get(), 0);
    f.view.OnPaint(CRect(0, 0, 800, 600));
    cache.WaitIdle();
    press(VK_NEXT); // position 4, moving down: 8 to 15 ahead, 0 to 3 behind
    auto ready = [&](int i) {
        const CImageEntry& e = *series->m_images[static_cast<size_t>(i)];
        return e.IsLoaded() || cache.Contains(e);
    };
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(ready(i)) << i;
    for (int i = 16; i < kImages; ++i)
        EXPECT_FALSE(ready(i)) << i;
    // Moving up: two pages above are wanted, and one below.
    press(VK_END); // position 16
    press(VK_UP);  // position 15, moving up
    for (int i = 7; i < kImages; ++i)
        EXPECT_TRUE(ready(i)) << i;
}

} // namespace
