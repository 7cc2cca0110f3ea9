// Cells of video images: a stream that decodes is drawn frame by frame, one that does not says so.
#include "media/Codecs.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/support/VideoEncode.h"
#include "tests/view/RenderFixture.h"
#include "view/CellPainter.h"
#include "view/ViewData.h"

#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/oflog/oflog.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tavolin::test;

TEST(VideoCell, UndecodableStreamSaysSoWhereADecodedOneIsDrawn)
{
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    tavolin::CCodecScope codecs;
    CTempDir dir;
    std::vector<uint8_t> garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
    const struct {
        const char* desc;
        std::vector<uint8_t> stream;
        bool bDecodes;
    } cases[] = {
        {"encoded", EncodeVideoStream(CVideoSpec()), true},
        {"garbage", garbage, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        ASSERT_FALSE(c.stream.empty());
        auto entry = LoadEntry(WriteVideoFile(dir.path(), c.desc, CVideoFile(), c.stream));
        CViewData viewData(entry.get(), nullptr);
        viewData.m_nFrame = c.bDecodes ? 7 : 0;
        CRecordingCanvas canvas;
        CCellPaintOptions options;
        options.bOverlayVisible = 0;
        DrawCell(canvas, &viewData, CRect(0, 0, 402, 302), options);
        const auto texts = canvas.Calls(CRecordedCall::Text);
        const bool said = std::any_of(texts.begin(), texts.end(), [](const CRecordedCall& call) {
            return call.text == "Video stream cannot be decoded" && call.textColor == RGB(255, 255, 255);
        });
        EXPECT_EQ(said, !c.bDecodes);
        EXPECT_EQ(canvas.Calls(CRecordedCall::Image).size(), c.bDecodes ? 1u : 0u);
    }
}

// A video longer than the decoder's window is drawn frame by frame wherever the frame lies: stepped
// forward and back, jumped to at random and wrapping round, each cell shows the frame asked for (read
// from the number it carries), the window the user set survives the move to another window of frames,
// and the decoded image never holds more than the window.
TEST(VideoCell, LongVideoDrawsEveryFrameThroughItsWindow)
{
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    tavolin::CCodecScope codecs;
    CTempDir dir;
    const int kFrames = 45, kWindow = 8;
    const CVideoWindowBytes window(uint64_t(96) * 64 * 3 * kWindow);
    const std::filesystem::path path = WriteNumberedVideo(dir.path(), "long", kFrames);
    ASSERT_FALSE(path.empty());
    auto entry = LoadEntry(path);
    ASSERT_TRUE(entry->IsLoaded());
    CViewData viewData(entry.get(), nullptr);
    viewData.Initialise();
    viewData.m_bMultiFrame = 1;
    viewData.SetWindow(125, 250);
    auto shown = [&](int f) {
        viewData.SetFrame(f);
        const CImageBuffer* bitmap = viewData.GetBitmap();
        EXPECT_LE(entry->m_pImage->getFrameCount(), unsigned(kWindow));
        if (!bitmap)
            return -1;
        return FrameNumber([&](int x, int y) { return int(bitmap->Row(y)[x]); }, 96, 64);
    };
    for (int f : FrameVisits(kFrames))
        EXPECT_EQ(shown(f), f);
    double centre = 0.0, width = 0.0;
    viewData.GetWindow(centre, width);
    EXPECT_DOUBLE_EQ(centre, 125.0);
    EXPECT_DOUBLE_EQ(width, 250.0);

    // A cell drawn at a frame outside the window brings the window there.
    viewData.SetFrame(kFrames - 3);
    CRecordingCanvas canvas;
    CCellPaintOptions options;
    DrawCell(canvas, &viewData, CRect(0, 0, 402, 302), options);
    EXPECT_EQ(canvas.Calls(CRecordedCall::Image).size(), 1u);
    const int held = entry->ImageFrame(kFrames - 3);
    EXPECT_GE(held, 0);
    EXPECT_LT(held, static_cast<int>(entry->m_pImage->getFrameCount()));
}
