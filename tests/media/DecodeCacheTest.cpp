// The decode cache and its pool: images decoded ahead are taken back by loading without the file,
// released images come back as a fresh load gives them, the budget bounds what is kept, and results for
// entries that went away or were scrolled past are dropped. Run under ThreadSanitizer by the test command.
#include "media/DecodeCache.h"
#include "media/Codecs.h"
#include "media/DecoderPool.h"
#include "media/ImageEntry.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;

namespace {

class DecodeCache : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tavolin::RegisterCodecs(); }
    static void TearDownTestSuite() { tavolin::UnregisterCodecs(); }

    void TearDown() override { CDecodeCache::SetCurrent(nullptr); }

    // count 64 × 64 CT images, JPEG 2000 when the encoder is there, with two stored windows each.
    std::vector<std::unique_ptr<CImageEntry>> MakeSeries(int count)
    {
        std::vector<std::unique_ptr<CImageEntry>> entries;
        const E_TransferSyntax xfer =
            CanEncode(EXS_JPEG2000LosslessOnly) ? EXS_JPEG2000LosslessOnly : EXS_LittleEndianExplicit;
        for (int i = 0; i < count; ++i) {
            CImageSpec desc;
            desc.rows = desc.columns = 64;
            desc.bitsStored = 12;
            desc.rescaleSlope = "1";
            desc.rescaleIntercept = "-1024";
            desc.windows = {{40.0 + i, 400.0}, {300.0, 1500.0}};
            std::vector<int> values(64 * 64);
            for (size_t k = 0; k < values.size(); ++k)
                values[k] = static_cast<int>((k * 13 + static_cast<size_t>(i) * 101) % 4096);
            desc.pixels = Samples16(values);
            const std::string name = "IMG" + std::to_string(i);
            EXPECT_TRUE(SaveImage((m_dir.path() / name).string(), desc, xfer));
            auto entry = std::make_unique<CImageEntry>();
            entry->m_strMediaDir = m_dir.path().string();
            entry->m_fileIDComponents = {name};
            entries.push_back(std::move(entry));
        }
        return entries;
    }

    static std::vector<CImageEntry*> Pointers(const std::vector<std::unique_ptr<CImageEntry>>& entries)
    {
        std::vector<CImageEntry*> pointers;
        for (const auto& e : entries)
            pointers.push_back(e.get());
        return pointers;
    }

    CTempDir m_dir;
};

TEST_F(DecodeCache, PrefetchedImagesLoadWithoutTheirFiles)
{
    auto series = MakeSeries(6);
    CDecodeCache cache(size_t(1) << 30, 2, nullptr);
    CDecodeCache::SetCurrent(&cache);
    std::vector<CImageEntry*> arrived;
    cache.AddListener(this, [&](CImageEntry& entry) { arrived.push_back(&entry); });
    cache.Prefetch(this, Pointers(series));
    cache.WaitIdle();
    EXPECT_EQ(cache.CachedCount(), 6u);
    EXPECT_EQ(arrived.size(), 6u);
    // The files are gone: a load can only succeed by taking the decoded image from the cache.
    std::filesystem::remove_all(m_dir.path());
    std::filesystem::create_directories(m_dir.path());
    for (size_t i = 0; i < series.size(); ++i) {
        std::string error;
        ASSERT_TRUE(series[i]->Load(error)) << error;
        double centre = 0, width = 0;
        series[i]->m_pImage->getWindow(centre, width);
        EXPECT_DOUBLE_EQ(centre, 40.0 + static_cast<double>(i));
        EXPECT_EQ(series[i]->m_nStoredWindows, 2);
        ASSERT_NE(series[i]->m_pCine, nullptr);
    }
    EXPECT_EQ(cache.CachedCount(), 0u);
    EXPECT_EQ(cache.CachedBytes(), 0u);
}

TEST_F(DecodeCache, ReleasedImagesComeBackAsAFreshLoadGivesThem)
{
    auto series = MakeSeries(1);
    CDecodeCache cache(size_t(1) << 30, 1, nullptr);
    CDecodeCache::SetCurrent(&cache);
    CImageEntry& entry = *series[0];
    std::string error;
    ASSERT_TRUE(entry.Load(error));
    entry.m_pImage->setWindow(999.0, 3.0);
    entry.m_pImage->setPolarity(EPP_Reverse);
    entry.Unload();
    EXPECT_FALSE(entry.IsLoaded());
    EXPECT_TRUE(cache.Contains(entry));
    ASSERT_TRUE(entry.Load(error));
    double centre = 0, width = 0;
    entry.m_pImage->getWindow(centre, width);
    EXPECT_DOUBLE_EQ(centre, 40.0);
    EXPECT_DOUBLE_EQ(width, 400.0);
    EXPECT_EQ(entry.m_pImage->getPolarity(), EPP_Normal);
}

// Positions of a stack decode only their own frames, ahead on the workers too, and come back from the
// cache with their frame's own window (from the functional groups, which the library does not list).
TEST_F(DecodeCache, StackPositionsDecodeTheirFramesAheadAndComeBackWithTheirOwnWindow)
{
    CImageSpec desc;
    desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.4.1"; // Enhanced MR
    desc.rows = desc.columns = 16;
    desc.numberOfFrames = 4;
    std::vector<int> values;
    for (int k = 0; k < 4; ++k)
        values.insert(values.end(), 16 * 16, 100 * k);
    desc.pixels = Samples16(values);
    auto file = MakeImage(desc);
    std::vector<CEnhancedFrameSpec> frames(4);
    for (int k = 0; k < 4; ++k) {
        frames[k].windowCenter = std::to_string(10 + k);
        frames[k].windowWidth = std::to_string(20 + k);
    }
    PutPerFrameGroups(*file->getDataset(), frames);
    ASSERT_TRUE(SaveFile((m_dir.path() / "MF").string(), *file));
    std::vector<std::unique_ptr<CImageEntry>> positions;
    for (int k = 0; k < 4; ++k) {
        auto entry = std::make_unique<CImageEntry>();
        entry->m_strMediaDir = m_dir.path().string();
        entry->m_fileIDComponents = {"MF"};
        entry->m_nFirstFrame = 3 - k;
        entry->m_nFrameCount = 1;
        positions.push_back(std::move(entry));
    }
    CDecodeCache cache(size_t(1) << 30, 2, nullptr);
    CDecodeCache::SetCurrent(&cache);
    cache.Prefetch(this, Pointers(positions));
    cache.WaitIdle();
    EXPECT_EQ(cache.CachedCount(), 4u);
    std::filesystem::remove_all(m_dir.path());
    std::filesystem::create_directories(m_dir.path());
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        CImageEntry& entry = *positions[static_cast<size_t>(k)];
        const int frame = 3 - k;
        std::string error;
        ASSERT_TRUE(entry.Load(error)) << error;
        EXPECT_EQ(entry.m_pImage->getFirstFrame(), static_cast<unsigned long>(frame));
        EXPECT_EQ(entry.m_pImage->getFrameCount(), 1u);
        double minimum = 0, maximum = 0;
        ASSERT_TRUE(entry.m_pImage->getMinMaxValues(minimum, maximum));
        EXPECT_DOUBLE_EQ(minimum, 100.0 * frame);
        double centre = 0, width = 0;
        entry.m_pImage->getWindow(centre, width);
        EXPECT_DOUBLE_EQ(centre, 10.0 + frame);
        entry.m_pImage->setWindow(999.0, 3.0);
        entry.Unload();
        ASSERT_TRUE(entry.Load(error)) << error;
        entry.m_pImage->getWindow(centre, width);
        EXPECT_DOUBLE_EQ(centre, 10.0 + frame);
        EXPECT_DOUBLE_EQ(width, 20.0 + frame);
    }
}

// A turn or flip changes the decoded pixels in place: such an image is not kept, and comes back as stored.
TEST_F(DecodeCache, TurnedImagesAreNotKept)
{
    auto series = MakeSeries(1);
    CDecodeCache cache(size_t(1) << 30, 1, nullptr);
    CDecodeCache::SetCurrent(&cache);
    CImageEntry& entry = *series[0];
    std::string error;
    ASSERT_TRUE(entry.Load(error));
    const int stored =
        static_cast<int>(*static_cast<const Uint16*>(entry.m_pImage->getInterData()->getData()));
    ASSERT_TRUE(entry.m_pImage->flipImage(1, 0));
    entry.m_bReoriented = true;
    entry.Unload();
    EXPECT_FALSE(cache.Contains(entry));
    EXPECT_FALSE(entry.m_bReoriented);
    ASSERT_TRUE(entry.Load(error));
    EXPECT_EQ(static_cast<int>(*static_cast<const Uint16*>(entry.m_pImage->getInterData()->getData())),
              stored);
}

TEST_F(DecodeCache, TheBudgetBoundsWhatIsKeptLeastRecentlyUsedFirst)
{
    auto series = MakeSeries(5);
    std::string error;
    ASSERT_TRUE(series[0]->Load(error));
    const size_t one = CDecodeCache::EstimateBytes(*series[0]);
    series[0]->Unload(); // no cache yet: simply freed
    CDecodeCache cache(one * 2 + one / 2, 2, nullptr);
    CDecodeCache::SetCurrent(&cache);
    for (auto& entry : series) {
        ASSERT_TRUE(entry->Load(error));
        entry->Unload();
        EXPECT_LE(cache.CachedBytes(), cache.Budget());
    }
    EXPECT_EQ(cache.CachedCount(), 2u);
    EXPECT_TRUE(cache.Contains(*series[4]));
    EXPECT_TRUE(cache.Contains(*series[3]));
    EXPECT_FALSE(cache.Contains(*series[0]));
}

TEST_F(DecodeCache, ResultsForEntriesGoneOrNoLongerWantedAreDropped)
{
    auto series = MakeSeries(8);
    CDecodeCache cache(size_t(1) << 30, 2, nullptr);
    CDecodeCache::SetCurrent(&cache);
    cache.Prefetch(this, Pointers(series));
    // Scrolled on: only the last two are wanted now; the first ones may already be running.
    cache.Prefetch(this, {series[6].get(), series[7].get()});
    // An entry destroyed while its image may be decoding.
    series[7].reset();
    cache.WaitIdle();
    EXPECT_TRUE(cache.Contains(*series[6]));
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(cache.IsPending(*series[static_cast<size_t>(i)]));
    EXPECT_LE(cache.CachedCount(), 3u); // the last wish, and at most the two running at the scroll
    // Loaded entries are not decoded again.
    std::string error;
    ASSERT_TRUE(series[6]->Load(error));
    cache.Prefetch(this, {series[6].get()});
    EXPECT_FALSE(cache.IsPending(*series[6]));
}

// Two panes share the cache: one pane's new wishes never drop the images the other is waiting for, and a
// pane that withdraws its wishes leaves the other's on their way.
TEST_F(DecodeCache, EveryOwnersWishesArrive)
{
    auto series = MakeSeries(12);
    const int left = 0, right = 0; // two owners, told apart by their addresses
    CDecodeCache cache(size_t(1) << 30, 1, nullptr);
    CDecodeCache::SetCurrent(&cache);
    std::vector<CImageEntry*> arrived;
    cache.AddListener(this, [&](CImageEntry& entry) { arrived.push_back(&entry); });
    const auto all = Pointers(series);
    cache.Prefetch(&left, {all.begin(), all.begin() + 4});
    cache.Prefetch(&right, {all.begin() + 4, all.begin() + 8});
    cache.Prefetch(&right, {all.begin() + 8, all.end()}); // the right pane scrolled on
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(cache.IsPending(*series[static_cast<size_t>(i)]) ||
                    cache.Contains(*series[static_cast<size_t>(i)]))
            << "left image " << i;
    cache.Prefetch(&right, {}); // the right pane closed
    cache.WaitIdle();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(cache.Contains(*series[static_cast<size_t>(i)])) << "left image " << i;
    for (int i = 8; i < 12; ++i)
        EXPECT_FALSE(cache.IsPending(*series[static_cast<size_t>(i)])) << "withdrawn image " << i;
}

TEST_F(DecodeCache, WorkersTellTheOwnerThroughThePoster)
{
    auto series = MakeSeries(3);
    std::mutex mutex;
    std::condition_variable posting;
    std::vector<std::function<void()>> posted;
    CDecodeCache cache(size_t(1) << 30, 2, [&](std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mutex);
        posted.push_back(std::move(task));
        posting.notify_all();
    });
    CDecodeCache::SetCurrent(&cache);
    cache.Prefetch(this, Pointers(series));
    // Runs what the workers post, as the event loop would, until every image has arrived. The wait is a
    // guard against a hang, not a measure.
    while (cache.CachedCount() < 3u) {
        std::vector<std::function<void()>> tasks;
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(posting.wait_for(lock, std::chrono::seconds(60), [&] { return !posted.empty(); }));
            tasks.swap(posted);
        }
        for (auto& task : tasks)
            task();
    }
    EXPECT_EQ(cache.CachedCount(), 3u);
}

} // namespace
