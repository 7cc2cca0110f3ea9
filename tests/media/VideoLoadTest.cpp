// Video transfer syntaxes (MPEG-2, H.264, HEVC) loaded as multi-frame images: streams encoded here with
// libavcodec, wrapped in DICOM, and loaded as the viewer loads any image; damaged and lying streams.
#include "codec/VideoCodec.h"
#include "media/Codecs.h"
#include "media/DecodeCache.h"
#include "media/ImageEntry.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestData.h"
#include "tests/support/VideoEncode.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/oflog/oflog.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

using namespace tavolin::fixture;
using namespace tavolin::test;
namespace fs = std::filesystem;

namespace {

class VideoLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        tavolin::RegisterCodecs();
    }
    static void TearDownTestSuite() { tavolin::UnregisterCodecs(); }
    CTempDir m_dir;
};

std::unique_ptr<CImageEntry> LoadEntry(const fs::path& path, std::string& error)
{
    auto entry = std::make_unique<CImageEntry>();
    entry->m_strMediaDir = path.parent_path().string();
    entry->m_fileIDComponents = {path.filename().string()};
    entry->Load(error);
    return entry;
}

// The 8-bit values of frame f as the image holds them after decoding (one per sample).
std::vector<uint8_t> FrameValues(const CImageEntry& entry, int f, int samples)
{
    const DiPixel* pixels = entry.m_pImage->getInterData();
    const size_t count = size_t(entry.m_pImage->getWidth()) * entry.m_pImage->getHeight();
    std::vector<uint8_t> values(count * samples);
    if (!pixels || pixels->getRepresentation() != EPR_Uint8)
        return {};
    if (samples == 1) {
        const auto* data = static_cast<const Uint8*>(pixels->getData()) + count * f;
        values.assign(data, data + count);
    } else {
        // Colour images keep one plane per sample, each holding every frame.
        const auto* const* planes = static_cast<const Uint8* const*>(pixels->getData());
        for (size_t i = 0; i < count; ++i)
            for (int s = 0; s < samples; ++s)
                values[i * samples + s] = planes[s][count * f + i];
    }
    return values;
}

struct CCodecCase {
    const char* desc;
    const char* encoder;
    const char* decoder;
    E_TransferSyntax xfer;
};

const CCodecCase kCodecs[] = {
    {"MPEG-2 main profile", "mpeg2video", "mpeg2video", EXS_MPEG2MainProfileAtMainLevel},
    {"MPEG-2 high level", "mpeg2video", "mpeg2video", EXS_MPEG2MainProfileAtHighLevel},
    {"H.264 high profile", "libx264", "h264", EXS_MPEG4HighProfileLevel4_1},
    {"H.264 for 2D video", "libx264", "h264", EXS_MPEG4HighProfileLevel4_2_For2DVideo},
    {"HEVC main profile", "libx265", "hevc", EXS_HEVCMainProfileLevel5_1},
};

} // namespace

// A grey loop decodes to the stream's own luminance, frame for frame exactly as libavcodec decodes the
// same stream on its own, at the stream's rate when the file names none.
TEST_F(VideoLoad, GreyStreamsPlayEveryFrameAsLibavcodecDecodesThem)
{
    for (const CCodecCase& c : kCodecs) {
        SCOPED_TRACE(c.desc);
        CVideoSpec videoDesc;
        videoDesc.strEncoder = c.encoder;
        const std::vector<uint8_t> stream = EncodeVideoStream(videoDesc);
        if (stream.empty()) {
            std::printf("encoder %s not available: %s skipped\n", c.encoder, c.desc);
            continue;
        }
        const std::vector<std::vector<uint8_t>> expected = DecodeLumaPlanes(c.decoder, stream);
        ASSERT_EQ(expected.size(), 12u);
        CVideoFile file;
        file.xfer = c.xfer;
        const fs::path path =
            WriteVideoFile(m_dir.path(), std::string(c.encoder) + std::to_string(c.xfer), file, stream);
        std::string error;
        const auto entry = LoadEntry(path, error);
        ASSERT_TRUE(entry->IsLoaded()) << error;
        ASSERT_EQ(entry->m_pImage->getStatus(), EIS_Normal);
        EXPECT_TRUE(entry->m_pImage->isMonochrome());
        ASSERT_EQ(entry->m_pImage->getFrameCount(), 12u);
        for (int f = 0; f < 12; ++f)
            EXPECT_EQ(FrameValues(*entry, f, 1), expected[f]) << "frame " << f;
        ASSERT_TRUE(entry->m_pCine);
        EXPECT_EQ(entry->m_pCine->m_nNumberOfFrames, 12);
        EXPECT_NEAR(entry->m_pCine->m_dFrameTime, 40.0, 1e-6);
        ASSERT_EQ(entry->m_pCine->m_pFrameIncrementPointer.size(), 1u);
        EXPECT_EQ(entry->m_pCine->m_pFrameIncrementPointer.front(), 0x00181063u);
    }
}

// A stream with colour comes out as RGB close to the colours encoded.
TEST_F(VideoLoad, ColourStreamsDecodeToRgb)
{
    for (const char* encoder : {"mpeg2video", "libx264"}) {
        SCOPED_TRACE(encoder);
        CVideoSpec videoDesc;
        videoDesc.strEncoder = encoder;
        videoDesc.nFrames = 6;
        // Grey at first; from the fourth frame a red block, so the first frames alone say nothing.
        videoDesc.pattern = [](int f, int x, int y, uint8_t& luma, uint8_t& cb, uint8_t& cr) {
            const bool red = f >= 3 && x < 48 && y < 32;
            luma = red ? 81 : 128;
            cb = red ? 90 : 128;
            cr = red ? 240 : 128;
        };
        const std::vector<uint8_t> stream = EncodeVideoStream(videoDesc);
        if (stream.empty())
            continue;
        CVideoFile file;
        file.xfer = std::string(encoder) == "libx264" ? EXS_MPEG4HighProfileLevel4_1
                                                      : EXS_MPEG2MainProfileAtMainLevel;
        file.nFrames = 6;
        const fs::path path = WriteVideoFile(m_dir.path(), std::string("colour-") + encoder, file, stream);
        std::string error;
        const auto entry = LoadEntry(path, error);
        ASSERT_TRUE(entry->IsLoaded()) << error;
        ASSERT_FALSE(entry->m_pImage->isMonochrome());
        ASSERT_EQ(entry->m_pImage->getFrameCount(), 6u);
        auto at = [&](int f, int x, int y) {
            const std::vector<uint8_t> values = FrameValues(*entry, f, 3);
            const size_t i = (size_t(y) * 96 + x) * 3;
            return std::vector<int>{values[i], values[i + 1], values[i + 2]};
        };
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(at(0, 10, 10)[k], 130, 8); // grey (limited range 128 spread to full range)
            EXPECT_NEAR(at(5, 80, 50)[k], 130, 8);
        }
        const std::vector<int> red = at(5, 10, 10);
        EXPECT_GT(red[0], 200);
        EXPECT_LT(red[1], 50);
        EXPECT_LT(red[2], 50);
    }
}

// The file's own timing wins over the stream's: a Frame Time as it stands, else the Cine Rate.
TEST_F(VideoLoad, FileTimingOverridesTheStreamRate)
{
    const std::vector<uint8_t> stream = EncodeVideoStream(CVideoSpec());
    ASSERT_FALSE(stream.empty());
    const struct {
        const char* desc;
        std::vector<std::pair<DcmTagKey, std::string>> extra;
        double dFrameTime;
    } cases[] = {
        {"frame time", {{DCM_FrameTime, "33.3"}, {DCM_FrameIncrementPointer, ""}}, 33.3},
        {"cine rate", {{DCM_CineRate, "10"}}, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        CVideoFile file;
        file.extra = c.extra;
        const fs::path path = WriteVideoFile(m_dir.path(), c.desc, file, stream);
        std::string error;
        const auto entry = LoadEntry(path, error);
        ASSERT_TRUE(entry->IsLoaded()) << error;
        ASSERT_TRUE(entry->m_pCine);
        EXPECT_NEAR(entry->m_pCine->m_dFrameTime, c.dFrameTime, 1e-6);
    }
}

// A file that declares more frames than its stream holds shows the frames there are; one that declares
// fewer shows only those.
TEST_F(VideoLoad, FrameCountIsWhatTheStreamHoldsUpToTheDeclaredCount)
{
    const std::vector<uint8_t> stream = EncodeVideoStream(CVideoSpec());
    ASSERT_FALSE(stream.empty());
    const std::vector<std::vector<uint8_t>> expected = DecodeLumaPlanes("mpeg2video", stream);
    for (const auto& [declared, shown] : {std::pair{40, 12}, std::pair{5, 5}}) {
        CVideoFile file;
        file.nFrames = declared;
        const fs::path path =
            WriteVideoFile(m_dir.path(), "declared" + std::to_string(declared), file, stream);
        std::string error;
        const auto entry = LoadEntry(path, error);
        ASSERT_TRUE(entry->IsLoaded()) << error;
        ASSERT_EQ(entry->m_pImage->getFrameCount(), static_cast<unsigned long>(shown));
        EXPECT_EQ(entry->m_pCine->m_nNumberOfFrames, shown);
        EXPECT_EQ(FrameValues(*entry, shown - 1, 1), expected[shown - 1]);
    }
}

// Damaged and lying streams fail to load (or load what decodes) without holding more than the window.
TEST_F(VideoLoad, HostileStreamsFailCleanly)
{
    const std::vector<uint8_t> good = EncodeVideoStream(CVideoSpec());
    ASSERT_FALSE(good.empty());
    std::mt19937 random(7);
    std::vector<uint8_t> garbage(200000);
    for (auto& b : garbage)
        b = static_cast<uint8_t>(random());
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 3);
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + std::min<size_t>(good.size(), 24));
    CVideoSpec bigSpec;
    bigSpec.nWidth = 640;
    bigSpec.nHeight = 480;
    bigSpec.nFrames = 2;
    const std::vector<uint8_t> big = EncodeVideoStream(bigSpec);
    ASSERT_FALSE(big.empty());

    struct CCase {
        const char* desc;
        std::vector<uint8_t> stream;
        CVideoFile file;
        bool bLoads;
    };
    CVideoFile small; // 96 x 64, 12 frames
    CVideoFile tiny;  // a stream of 640 x 480 filed as a 16 x 16 image
    tiny.nRows = tiny.nColumns = 16;
    tiny.nFrames = 2;
    CVideoFile huge; // a tiny stream claiming the largest image a header can: bounded by the window
    huge.nRows = huge.nColumns = 65535;
    huge.nFrames = 100000;
    CVideoFile manyFrames; // a small stream claiming a long loop: the window holds what decodes
    manyFrames.nFrames = 2000000000;
    const CCase cases[] = {
        {"random bytes", garbage, small, false},   {"only the start of a header", headerOnly, small, false},
        {"truncated", truncated, small, true},     {"frames far larger than the image", big, tiny, false},
        {"huge image claimed", good, huge, false}, {"two billion frames claimed", good, manyFrames, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.desc);
        const fs::path path = WriteVideoFile(m_dir.path(), c.desc, c.file, c.stream);
        std::string error;
        std::unique_ptr<CImageEntry> entry;
        CAllocationScope scope;
        entry = LoadEntry(path, error);
        const bool loaded = entry->IsLoaded() && entry->m_pImage->getStatus() == EIS_Normal;
        EXPECT_EQ(loaded, c.bLoads) << error;
        if (loaded) {
            EXPECT_GE(entry->m_pImage->getFrameCount(), 1u);
            EXPECT_LE(entry->m_pImage->getFrameCount(), 12u);
        }
        // The file, its stream, the decoded frames and the intermediate copy, never the claimed size.
        EXPECT_LT(scope.PeakBytes(), size_t(64) << 20);
    }
}

// However long a video is, the frames kept fit the window.
TEST(VideoWindow, FramesKeptFitTheWindow)
{
    for (const auto& [columns, rows, frames] :
         {std::tuple{640u, 480u, 100000u}, std::tuple{1920u, 1080u, 3000u},
          std::tuple{65535u, 65535u, 10u}}) {
        const uint32_t kept = VideoFramesKept(columns, rows, frames);
        EXPECT_GE(kept, 1u);
        if (kept > 1) {
            EXPECT_LE(uint64_t(kept) * columns * rows * 3, kVideoWindowBytes);
        }
    }
    EXPECT_EQ(VideoFramesKept(96, 64, 12), 12u);
}

namespace {

} // namespace

// A video longer than the window reaches every frame, one window at a time: stepped forward and back,
// jumped to at random and after wrapping round, each frame is the stream's own (as libavcodec decodes it
// alone), while the decoded image never holds more than the window.
TEST_F(VideoLoad, LongVideoReachesEveryFrameThroughItsWindow)
{
    const int kFrames = 57, kWindow = 10;
    const CVideoWindowBytes window(uint64_t(96) * 64 * 3 * kWindow);
    const std::vector<uint8_t> stream = EncodeVideoStream(NumberedFrames(kFrames));
    ASSERT_FALSE(stream.empty());
    const std::vector<std::vector<uint8_t>> expected = DecodeLumaPlanes("mpeg2video", stream);
    ASSERT_EQ(expected.size(), size_t(kFrames));
    for (int f = 0; f < kFrames; ++f)
        ASSERT_EQ(FrameNumber(expected[f]), f) << "the pattern does not survive the encoder";
    CVideoFile file;
    file.nFrames = kFrames;
    const fs::path path = WriteVideoFile(m_dir.path(), "long", file, stream);
    std::string error;
    const auto entry = LoadEntry(path, error);
    ASSERT_TRUE(entry->IsLoaded()) << error;
    EXPECT_EQ(entry->FrameCount(), kFrames);
    ASSERT_TRUE(entry->m_pCine);
    EXPECT_EQ(entry->m_pCine->m_nNumberOfFrames, kFrames);
    EXPECT_NEAR(entry->m_pCine->m_dFrameTime, 40.0, 1e-6);

    size_t nMostHeld = 0;
    auto check = [&](int f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_TRUE(entry->HoldFrame(f));
        ASSERT_TRUE(entry->IsLoaded());
        const int held = entry->ImageFrame(f);
        ASSERT_GE(held, 0);
        ASSERT_LT(held, static_cast<int>(entry->m_pImage->getFrameCount()));
        nMostHeld = std::max<size_t>(nMostHeld, entry->m_pImage->getFrameCount());
        const std::vector<uint8_t> values = FrameValues(*entry, held, 1);
        EXPECT_EQ(FrameNumber(values), f);
        EXPECT_EQ(values, expected[f]);
    };
    for (int f : FrameVisits(kFrames))
        check(f);
    EXPECT_EQ(nMostHeld, size_t(kWindow));
    // What the entry (or the decode cache, were it released there) holds: the window's frames, never
    // the whole video's.
    const size_t windowBytes = size_t(96) * 64 * kWindow;
    EXPECT_LT(CDecodeCache::EstimateBytes(*entry), 2 * windowBytes + fs::file_size(path) + 4096);
}

// A long video whose stream ends before its declared frames plays the frames there are, and a window
// asked for past the end falls back on one that decodes.
TEST_F(VideoLoad, LongVideoShorterThanDeclaredEndsWhereItsStreamDoes)
{
    const int kWindow = 8;
    const CVideoWindowBytes window(uint64_t(96) * 64 * 3 * kWindow);
    const fs::path path = WriteNumberedVideo(m_dir.path(), "short", 30, 200);
    ASSERT_FALSE(path.empty());
    std::string error;
    const auto entry = LoadEntry(path, error);
    ASSERT_TRUE(entry->IsLoaded()) << error;
    EXPECT_EQ(entry->FrameCount(), 30);
    EXPECT_EQ(entry->m_pCine->m_nNumberOfFrames, 30);
    ASSERT_TRUE(entry->HoldFrame(29));
    EXPECT_EQ(FrameNumber(FrameValues(*entry, entry->ImageFrame(29), 1)), 29);
    EXPECT_FALSE(entry->HoldFrame(30));
    EXPECT_TRUE(entry->IsLoaded());
}

// A numbered video of 40 frames, its decoded frames held 8 at a time, and a decode cache in use.
class LongVideoCached : public VideoLoad {
protected:
    static constexpr int kFrames = 40, kWindow = 8;
    void SetUp() override
    {
        m_path = WriteNumberedVideo(m_dir.path(), "long", kFrames);
        CDecodeCache::SetCurrent(&m_cache);
    }
    void TearDown() override { CDecodeCache::SetCurrent(nullptr); }
    CVideoWindowBytes m_window{uint64_t(96) * 64 * 3 * kWindow};
    CDecodeCache m_cache{size_t(1) << 30, 1, nullptr};
    fs::path m_path;
};

// Through the decode cache: the pool decodes the window the entry stands at, and an image released into
// the cache comes back with the window it had, costing the cache a window, not the video.
TEST_F(LongVideoCached, WindowTravelsThroughTheDecodeCache)
{
    const fs::path& path = m_path;
    CDecodeCache& cache = m_cache;
    ASSERT_FALSE(path.empty());
    CImageEntry entry;
    entry.m_strMediaDir = path.parent_path().string();
    entry.m_fileIDComponents = {path.filename().string()};
    entry.m_nVideoFirst = 36; // where a view left it, near the end
    cache.Prefetch(this, {&entry});
    cache.WaitIdle();
    ASSERT_TRUE(cache.Contains(entry));
    std::string error;
    ASSERT_TRUE(entry.Load(error)) << error;
    EXPECT_EQ(entry.FrameCount(), kFrames);
    EXPECT_EQ(entry.m_nVideoFirst, kFrames - kWindow); // as far as a whole window reaches
    EXPECT_EQ(FrameNumber(FrameValues(entry, entry.ImageFrame(35), 1)), 35);
    ASSERT_TRUE(entry.HoldFrame(3));
    entry.Unload();
    ASSERT_TRUE(cache.Contains(entry));
    EXPECT_LT(cache.CachedBytes(), size_t(96) * 64 * kWindow * 2 + fs::file_size(path) + 4096);
    ASSERT_TRUE(entry.Load(error)) << error;
    EXPECT_FALSE(cache.Contains(entry));
    EXPECT_EQ(FrameNumber(FrameValues(entry, entry.ImageFrame(3), 1)), 3);
}

// Playing on through a long video with a decode cache: the decode pool decodes the next window while the
// frames of this one are shown, so the next frames, and the first again after the last, come without
// reading the file (it is gone here); the window ahead counts against the cache's budget.
TEST_F(LongVideoCached, NextWindowIsDecodedAhead)
{
    const fs::path& path = m_path;
    CDecodeCache& cache = m_cache;
    ASSERT_FALSE(path.empty());
    std::string error;
    const auto entry = LoadEntry(path, error);
    ASSERT_TRUE(entry->IsLoaded()) << error;
    // Frame by frame, as cine plays, round the end and on: once the window ahead has arrived the file goes
    // away, and comes back only when the frames have moved on into that window.
    const fs::path moved = m_dir.path() / "elsewhere";
    int nMovedAt = -1; // the window shown when the file went away
    int nTaken = 0;
    for (int f = 0; f < kFrames + 6; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const int frame = f % kFrames;
        ASSERT_TRUE(entry->HoldFrame(frame));
        EXPECT_EQ(FrameNumber(FrameValues(*entry, entry->ImageFrame(frame), 1)), frame);
        if (nMovedAt >= 0 && entry->m_nVideoFirst != nMovedAt) {
            ++nTaken;
            fs::rename(moved, path);
            nMovedAt = -1;
        }
        cache.WaitIdle();
        if (nMovedAt < 0 && cache.CachedCount() == 1) {
            EXPECT_GE(cache.CachedBytes(), size_t(96) * 64 * kWindow);
            fs::rename(path, moved);
            nMovedAt = entry->m_nVideoFirst;
        }
    }
    // Windows from 0, 7, 14, 21, 28 and 32 (the last whole one), then from 0 again.
    EXPECT_EQ(nTaken, 6);
}
