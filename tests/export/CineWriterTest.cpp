// Videos written from frames decode, with libavcodec, to as many frames at the same rate, each close to
// the frame given.
#include "export/CineWriter.h"
#include "media/Codecs.h"
#include "tests/support/TestData.h"
#include "tests/support/VideoDecode.h"
#include "tests/support/VideoEncode.h"
#include "tools/fixture/DemoMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// A bright square moving over a ramp: frame i of n.
CImageBuffer Pattern(int width, int height, int i)
{
    // BGRX32 stores four bytes per pixel, blue first, so Row(y) + 4 * x is pixel x's blue byte and
    // the next two bytes are green and red.
    CImageBuffer frame;
    frame.Allocate(width, height, EPixelFormat::BGRX32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = frame.Row(y) + 4 * x;
            // The 16 by 16 square starts at column 4 and moves 3 columns per frame. For i = 11 it
            // covers columns 37 to 52, which still fits inside the 64-wide cases.
            const bool square = x >= 4 + 3 * i && x < 20 + 3 * i && y >= 10 && y < 26;
            // The background is a ramp: blue rises 3 per column and green 4 per row, both wrapping
            // through the uint8_t cast. Red rises 5 per frame, so even the background differs from
            // one frame to the next.
            p[0] = square ? 230 : static_cast<uint8_t>(x * 3);
            p[1] = square ? 230 : static_cast<uint8_t>(y * 4);
            p[2] = square ? 230 : static_cast<uint8_t>(60 + i * 5);
            p[3] = 0xFF;
        }
    return frame;
}

// The mean absolute difference of the colour channels over the decoded frame's area.
double MeanError(const CImageBuffer& a, const CImageBuffer& b)
{
    // The loops run over b's size, so a must be at least as large. When an MP4 is decoded 64 wide
    // from a 65-wide source, the source's last column is never compared.
    double sum = 0;
    for (int y = 0; y < b.nHeight; ++y)
        for (int x = 0; x < b.nWidth; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(a.Row(y)[4 * x + c]) - int(b.Row(y)[4 * x + c]));
    // The sum is divided by three channels times the pixel count, giving the mean error per colour
    // sample on a 0 to 255 scale.
    return sum / (3.0 * b.nWidth * b.nHeight);
}

// Each case writes twelve frames, then decodes the file and checks four things: the frame count,
// the rate, the width, and that each frame is closer to its own pattern than to the one before it.
TEST(CineWriter, AnMp4OrGifDecodesToTheSameFramesAtTheSameRate)
{
    // maxError is the tolerance per format. The GIF case allows ten times the error of the MP4
    // cases.
    struct Case {
        const char* name;
        int width, height;
        double rate;
        double maxError;
    };
    tavolin::test::CTempDir dir;
    // odd.mp4 uses odd dimensions (65 by 49) and a non-integer rate of 12.5.
    for (const Case& c : {Case{"loop.mp4", 64, 48, 25.0, 4.0}, Case{"odd.mp4", 65, 49, 12.5, 4.0},
                          Case{"loop.gif", 64, 48, 10.0, 40.0}}) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path() / c.name).string();
        constexpr int kFrames = 12;
        CCineWriter writer;
        std::string error;
        // Open comes first, then every Write, then Close. Each call returns false and fills error
        // on failure.
        ASSERT_TRUE(writer.Open(path, c.width, c.height, c.rate, error)) << error;
        for (int i = 0; i < kFrames; ++i)
            ASSERT_TRUE(writer.Write(Pattern(c.width, c.height, i), error)) << error;
        ASSERT_TRUE(writer.Close(error)) << error;
        const tavolin::test::CDecodedVideo decoded = tavolin::test::DecodeVideo(path);
        ASSERT_EQ(decoded.frames.size(), static_cast<size_t>(kFrames));
        EXPECT_NEAR(decoded.dRate, c.rate, 0.01);
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(decoded.frames[i].nWidth,
                      std::string(c.name).find("gif") != std::string::npos ? c.width : c.width & ~1);
            EXPECT_LT(MeanError(Pattern(c.width, c.height, i), decoded.frames[i]), c.maxError)
                << "frame " << i;
            if (i > 0) {
                // Matching its own pattern better than its predecessor's shows that no frame was
                // dropped, repeated or shifted by one.
                EXPECT_GT(MeanError(Pattern(c.width, c.height, i - 1), decoded.frames[i]),
                          MeanError(Pattern(c.width, c.height, i), decoded.frames[i]))
                    << "frame " << i << " is its own, not its neighbour";
            }
        }
    }
    // A writer never closed leaves no file behind.
    {
        // The writer is destroyed at the closing brace without Close ever being called.
        CCineWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open((dir.path() / "cancelled.mp4").string(), 64, 48, 25, error));
        ASSERT_TRUE(writer.Write(Pattern(64, 48, 0), error));
    }
    // This check runs after the scope has ended, so the writer's destructor has already run.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cancelled.mp4"));
}

} // namespace

namespace {

TEST(RenderCine, TheToolWritesTheEchoLoopAsAnMp4OrAGif)
{
    tavolin::CCodecScope codecs;
    tavolin::test::CTempDir dir;
    std::string error;
    // The small demo media is written into a DEMO folder, which the render tool then reads as its
    // source.
    ASSERT_TRUE(tavolin::fixture::WriteDemoMedia((dir.path() / "DEMO").string(),
                                                 tavolin::fixture::CDemoOptions::Small(), error))
        << error;
    struct Case {
        const char* name;
        const char* extra;
        double rate;
    };
    // Series 4 is the echo loop of four frames, at its own 25 frames per second unless told.
    for (const Case& c : {Case{"echo.mp4", "", 25.0}, Case{"echo.gif", " --rate 10 --no-overlay", 10.0}}) {
        SCOPED_TRACE(c.name);
        const std::string out = (dir.path() / c.name).string();
        // The render tool runs through the shell with its output discarded. Only its exit status
        // and the decoded file are checked.
        const std::string command = std::string(TAVOLIN_RENDER_EXECUTABLE) + " " +
                                    (dir.path() / "DEMO").string() + " --series 4 --cine --size 160x120" +
                                    c.extra + " -o " + out + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const tavolin::test::CDecodedVideo video = tavolin::test::DecodeVideo(out);
        // Series 4 has four frames, so the decoded video must have exactly four.
        ASSERT_EQ(video.frames.size(), 4u);
        EXPECT_NEAR(video.dRate, c.rate, 0.01);
        EXPECT_EQ(video.frames.front().nWidth, 160);
        EXPECT_EQ(video.frames.front().nHeight, 120);
    }
}

// A video longer than the decoder's window (kept small here) exports every one of its frames, in order.
TEST(CineExport, LongVideoWritesEveryFrameThroughItsWindow)
{
    tavolin::test::CTempDir dir;
    // Seventy frames is far more than the five the window holds, so the export must refill the
    // window many times.
    const int kFrames = 70;
    std::filesystem::create_directories(dir.path() / "MEDIA");
    // An empty result from WriteNumberedVideo counts as failure.
    ASSERT_FALSE(tavolin::test::WriteNumberedVideo(dir.path() / "MEDIA", "LONG", kFrames).empty());
    const std::string out = (dir.path() / "long.mp4").string();
    // 0.1 MiB holds five frames of 96 x 64 as RGB.
    const std::string command =
        std::string(TAVOLIN_RENDER_EXECUTABLE) + " " + (dir.path() / "MEDIA").string() +
        " --series 0 --cine --size 192x128 --no-overlay --video-memory 0.1 -o " + out + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const tavolin::test::CDecodedVideo video = tavolin::test::DecodeVideo(out);
    ASSERT_EQ(video.frames.size(), size_t(kFrames));
    EXPECT_NEAR(video.dRate, 25.0, 0.01);
    for (int f = 0; f < kFrames; ++f) {
        const CImageBuffer& frame = video.frames[size_t(f)];
        // FrameNumber reads the number drawn into the frame through the green byte (offset 1 of
        // BGRX). Frame f must show f, so no frame is lost or out of order.
        const int shown = tavolin::test::FrameNumber(
            [&](int x, int y) { return int(frame.Row(y)[4 * x + 1]); }, frame.nWidth, frame.nHeight);
        EXPECT_EQ(shown, f);
    }
}

} // namespace
