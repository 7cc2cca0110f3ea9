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
