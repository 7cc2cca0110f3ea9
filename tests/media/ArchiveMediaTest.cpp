// ZIP files and ISO 9660 images opened as media: the demo CD reads the same from either as from its
// folder, and hostile archives (paths out of the archive, links, bombs, absurd entry counts) are refused
// or bounded. The archives are written here with libarchive.
#include "media/ArchiveCache.h"
#include "media/Codecs.h"
#include "media/Media.h"
#include "media/MediaLookup.h"
#include "tests/support/CatalogueText.h"
#include "tests/support/TestData.h"
#include "tools/fixture/ArchiveWriter.h"
#include "tools/fixture/DemoMedia.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;
using namespace tavolin;

namespace {

using Entry = fixture::CArchiveEntrySpec;

// ASSERT_TRUE inside this void helper returns only from the helper, so a failed write is reported
// with the writer's error text, but the calling test goes on and then fails on whatever needed the
// archive.
void WriteArchive(const fs::path& path, const std::string& format, const std::vector<Entry>& entries)
{
    std::string error;
    ASSERT_TRUE(fixture::WriteArchive(path.string(), format, entries, error)) << error;
}

// Reads the whole file as bytes. A file that does not exist gives an empty string rather than an
// error, so callers compare against expected content and never check that opening succeeded.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opens as the application does: the DICOMDIR, else a scan.
bool OpenAsTheApplication(CMedia& media, const std::string& argument)
{
    // For an archive, LocateMedia hands back the archive path itself (checked in the demo test),
    // so Open below receives the archive and not an extracted folder.
    std::string folder, reason;
    if (!LocateMedia(argument, folder, reason))
        return false;
    // A scan runs only when Open fails, so a readable DICOMDIR always decides the catalogue and
    // the scan is never used to add to it.
    if (media.Open(folder))
        return true;
    CScanStats stats;
    return media.Scan(folder, stats);
}

// The catalogue of the demo folder opened directly is the baseline. Each archive built from that
// folder must open to the same label lines, load an image from every image series, and remove its
// extraction cache once the media is destroyed.
TEST(ArchiveMedia, ZipAndIsoOfTheDemoGiveTheFoldersCatalogueAndTheirCacheGoesWithTheMedia)
{
    CCodecScope codecs;
    test::CTempDir root;
    const fs::path demo = root.path() / "DEMO";
    std::string error;
    ASSERT_TRUE(fixture::WriteDemoMedia(demo.string(), fixture::CDemoOptions::Small(), error)) << error;
    CMedia folder;
    ASSERT_TRUE(folder.Open(demo.string()));
    // The folder catalogue is taken once, before any archive exists, so every case is compared
    // against the same expected lines.
    const std::vector<std::string> expected = test::CatalogueLabelLines(folder.m_patients);

    struct Case {
        const char* name;
        const char* format;
        bool lowerCase;
    };
    // Four archives are built from the one folder: two ZIPs, one with its entry names lower-cased,
    // and two ISO images written in the fixture's "iso" and "iso-plain" formats.
    for (const Case& c : {Case{"demo.zip", "zip", false}, Case{"lower.zip", "zip", true},
                          Case{"demo.iso", "iso", false}, Case{"plain.iso", "iso-plain", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path archive = root.path() / c.name;
        WriteArchive(archive, c.format, fixture::FolderEntries(demo.string(), c.lowerCase));
        ASSERT_TRUE(IsArchiveFile(archive.string()));
        std::string located, reason;
        ASSERT_TRUE(LocateMedia(archive.string(), located, reason));
        // LocateMedia must not swap the archive for a folder; keeping the archive path is what
        // lets the media know it owns an archive cache.
        EXPECT_EQ(located, archive.string()) << "the archive stands for itself, not for its folder";
        std::string cache;
        {
            CMedia media;
            ASSERT_TRUE(OpenAsTheApplication(media, archive.string())) << media.GetArchiveError();
            EXPECT_EQ(test::CatalogueLabelLines(media.m_patients), expected);
            EXPECT_EQ(media.GetArchivePath(), archive.string());
            cache = media.GetMediaDir();
            EXPECT_NE(cache.find("tavolin-media-"), std::string::npos) << cache;
            // Only the owner may read, write or enter the cache folder (mode 0700); group and
            // other bits must all be clear.
            EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);
            // The images load from the cache, compressed ones too.
            for (const auto& patient : media.m_patients)
                for (const auto& study : patient->m_studies)
                    for (const auto& series : study->m_series) {
                        if (!series->IsImageSeries())
                            continue; // the report opens in a window of its own, never as an image
                        // Only the first image of each image series is loaded; one load per series
                        // is enough to show the files were extracted where the catalogue points.
                        CImageEntry& image = *series->m_images.front();
                        std::string loadError;
                        EXPECT_TRUE(image.Load(loadError))
                            << series->m_strSeriesDescription << ": " << loadError;
                    }
        }
        // cache still holds the folder path taken while the media was alive, so this checks that
        // the destructor removed the folder itself.
        EXPECT_FALSE(fs::exists(cache)) << "the cache outlives its media";
    }
    // Nothing was written next to the archives but what the test wrote.
    std::vector<std::string> names;
    // A sorted listing of the temporary root must be exactly the demo folder and the four
    // archives; any extraction next to an archive would add a name.
    for (const auto& item : fs::directory_iterator(root.path()))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DEMO", "demo.iso", "demo.zip", "lower.zip", "plain.iso"}));
}

TEST(ArchiveMedia, EntriesLeavingTheArchiveAndLinksAreLeftOut)
{
    test::CTempDir root;
    const fs::path archive = root.path() / "evil.zip";
    WriteArchive(archive, "zip",
                 {{"good/A", "kept", 0, Entry::File, {}},
                  {"../escaped", "out", 0, Entry::File, {}},
                  {"good/../../escaped2", "out", 0, Entry::File, {}},
                  {"/tmp/absolute-escape", "out", 0, Entry::File, {}},
                  {"link", {}, 0, Entry::Symlink, "/etc/passwd"},
                  {"good/dirlink", {}, 0, Entry::Symlink, ".."},
                  {"good/dirlink/through", "out", 0, Entry::File, {}},
                  {"good/A", "second", 0, Entry::File, {}}});
    CArchiveCache cache;
    CArchiveStats stats;
    std::string reason;
    ASSERT_TRUE(cache.Extract(archive.string(), CArchiveLimits(), stats, reason)) << reason;
    // good/dirlink is refused as a link, so good/dirlink/through is extracted inside a real folder
    // named dirlink instead of through the link.
    EXPECT_EQ(stats.nFiles, 2u); // good/A, and good/dirlink/through as a plain folder and file
    // The four are ../escaped, good/../../escaped2, /tmp/absolute-escape and the second good/A;
    // the first good/A wins, as the read of "kept" below shows.
    EXPECT_EQ(stats.nUnsafePaths, 4) << "three paths out, one second good/A";
    // Both symbolic links count, the absolute one and the relative ".." one.
    EXPECT_EQ(stats.nLinks, 2);
    EXPECT_EQ(ReadAll(fs::path(cache.Folder()) / "good" / "A"), "kept");
    EXPECT_FALSE(fs::exists(root.path() / "escaped"));
    // Checks one level above the cache folder too, since ../escaped resolved against the cache
    // would land there.
    EXPECT_FALSE(fs::exists(fs::path(cache.Folder()).parent_path() / "escaped"));
    EXPECT_FALSE(fs::exists("/tmp/absolute-escape"));
    // No link of any kind may be created anywhere in the extracted tree, at any depth.
    for (const auto& item : fs::recursive_directory_iterator(cache.Folder()))
        EXPECT_FALSE(item.is_symlink()) << item.path();
}

TEST(ArchiveMedia, HardLinksOfADiscImageAreLeftOut)
{
    test::CTempDir root;
    const fs::path archive = root.path() / "links.iso";
    WriteArchive(archive, "iso",
                 {{"A", "kept", 0, Entry::File, {}},
                  {"B", {}, 0, Entry::Hardlink, "A"},
                  {"C", {}, 0, Entry::Symlink, "/etc/passwd"}});
    CArchiveCache cache;
    CArchiveStats stats;
    std::string reason;
    ASSERT_TRUE(cache.Extract(archive.string(), CArchiveLimits(), stats, reason)) << reason;
    EXPECT_EQ(ReadAll(fs::path(cache.Folder()) / "A"), "kept");
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(cache.Folder()) / "C")));
    // How the ISO writer stores B is not pinned: only the total of three and at least one refused
    // link (C) are checked, so B may count as either a file or a link.
    EXPECT_EQ(stats.nFiles + stats.nLinks, 3u) << "every entry is a file or a refused link";
    EXPECT_GE(stats.nLinks, 1);
}

TEST(ArchiveMedia, BombsAreCutAtTheirCapOrRatioAndAnOversizedArchiveIsRefusedWhole)
{
    test::CTempDir root;
    const fs::path archive = root.path() / "bomb.zip";
    std::string text;
    // The text is a comma-separated run of numbers from i * 7919 % 100003, at least 300000 bytes,
    // so it compresses far worse than the zeros and stays under the ratio limit.
    for (int i = 0; text.size() < 300000; ++i)
        text += std::to_string(i * 7919 % 100003) + ",";
    WriteArchive(archive, "zip",
                 {{"ordinary", text, 0, Entry::File, {}}, {"zeros", {}, 48ull << 20, Entry::File, {}}});
    struct Case {
        const char* what;
        CArchiveLimits limits;
        bool ok;
        int bombs;
    };
    CArchiveLimits capped;
    // An 8 MiB per-entry cap is below the 48 MiB of zeros but well above the 300000-byte text, so
    // only the zeros entry is cut.
    capped.nMaxEntryBytes = 8ull << 20;
    CArchiveLimits ratio;
    // A ratio of 100 cuts the zeros, which shrink far more than that, while the text passes.
    ratio.dMaxRatio = 100;
    CArchiveLimits total;
    // A total of 200000 bytes is below the text alone, so no entry can fit and the whole
    // extraction fails instead of being cut per entry.
    total.nMaxTotalBytes = 200000;
    for (const Case& c : {Case{"size cap", capped, true, 1}, Case{"ratio", ratio, true, 1},
                          Case{"total", total, false, 0}, Case{"default", CArchiveLimits(), true, 0}}) {
        SCOPED_TRACE(c.what);
        CArchiveCache cache;
        CArchiveStats stats;
        std::string reason;
        EXPECT_EQ(cache.Extract(archive.string(), c.limits, stats, reason), c.ok) << reason;
        EXPECT_EQ(stats.nBombs, c.bombs);
        if (!c.ok) {
            EXPECT_EQ(reason, "It expands to more than the space set aside for reading it.");
            // A refused archive leaves no cache folder behind; Folder() stays empty.
            EXPECT_TRUE(cache.Folder().empty());
            continue;
        }
        EXPECT_EQ(ReadAll(fs::path(cache.Folder()) / "ordinary"), text);
        // A cut entry is not left as a partial file: zeros exists only in the default case, where
        // nothing counts as a bomb.
        EXPECT_EQ(fs::exists(fs::path(cache.Folder()) / "zeros"), c.bombs == 0);
        // What was read stays within the cap: the bomb is stopped, not read to its end.
        EXPECT_LE(stats.nBytes, c.bombs ? text.size() : text.size() + (48ull << 20));
    }
}

TEST(ArchiveMedia, AnArchiveOfAHundredThousandEntriesIsRefusedAfterItsLimit)
{
    test::CTempDir root;
    const fs::path archive = root.path() / "many.zip";
    std::vector<Entry> entries;
    entries.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        entries.push_back({"f/" + std::to_string(i), {}, 0, Entry::File, {}});
    WriteArchive(archive, "zip", entries);
    CArchiveCache cache;
    CArchiveStats stats;
    std::string reason;
    // The default limits are used, so this relies on nMaxEntries being below 100000.
    EXPECT_FALSE(cache.Extract(archive.string(), CArchiveLimits(), stats, reason));
    EXPECT_EQ(reason, "It holds more entries than a disc can.");
    // The count ends one past the limit: the entry that crosses it is counted and reading stops
    // there, before the other 100000 - nMaxEntries - 1 entries are read.
    EXPECT_EQ(stats.nEntries, CArchiveLimits().nMaxEntries + 1) << "reading stopped at the limit";
    EXPECT_TRUE(cache.Folder().empty());

    // Opened as media, it says why.
    CMedia media;
    // The archive path goes straight to CMedia::Open, and the refusal reason must reach the
    // media's GetArchiveError unchanged.
    EXPECT_FALSE(media.Open(archive.string()));
    EXPECT_EQ(media.GetArchiveError(), "It holds more entries than a disc can.");
}

TEST(ArchiveMedia, OnlyZipAndIsoFilesCountAsArchives)
{
    test::CTempDir root;
    struct Case {
        const char* name;
        std::string head;
        bool archive;
    };
    // The ISO head is 0x8006 zero bytes with CD001 written at offset 0x8001, where an ISO 9660
    // image keeps its volume descriptor identifier.
    std::string iso(0x8006, '\0');
    iso.replace(0x8001, 5, "CD001");
    // Detection goes by content, not by file name: a DICOM file with its 128-byte preamble and
    // DICM prefix is refused, and a two-byte file starting like a ZIP is too short to count.
    for (const Case& c : {Case{"a.zip", std::string("PK\x03\x04rest", 8), true},
                          Case{"empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'), true},
                          Case{"a.iso", iso, true}, Case{"DICOMDIR", std::string(128, '\0') + "DICM", false},
                          Case{"short", "PK", false}}) {
        std::ofstream(root.path() / c.name, std::ios::binary) << c.head;
        EXPECT_EQ(IsArchiveFile((root.path() / c.name).string()), c.archive) << c.name;
    }
    // The link points at a.zip, which counts as an archive, so a false result can only come from
    // refusing the link itself.
    fs::create_symlink(root.path() / "a.zip", root.path() / "link.zip");
    EXPECT_FALSE(IsArchiveFile((root.path() / "link.zip").string())) << "links are not followed";
}

} // namespace

// A cache left behind by a run that ended without removing it (a crash) is removed when the next archive
// is opened; the caches of running programs, and folders that only look like caches, stay.
TEST(ArchiveMedia, CachesOfEndedRunsAreRemovedWhenTheNextIsMade)
{
    // The cache is made under TMPDIR, as the parent check below confirms, so pointing TMPDIR at a
    // private temporary folder keeps this test's stale folders away from real ones. The old value
    // is saved for restoring at the end.
    test::CTempDir temp;
    const char* pszOldTemp = std::getenv("TMPDIR");
    const std::string oldTemp = pszOldTemp ? pszOldTemp : "";
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    // A process that has ended: a child that exits at once, waited for.
    const pid_t ended = ::fork();
    // The child exits at once, and the waitpid below reaps it, so its pid no longer names a
    // running process when the cache is made.
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    // Only a folder named tavolin-media-, then the pid of an ended process, a hyphen and a suffix
    // is removed. init (pid 1), this test's parent, names with no numeric pid and other prefixes
    // all stay.
    const struct {
        std::string name;
        bool bKept;
    } folders[] = {
        {"tavolin-media-" + std::to_string(ended) + "-AbC123", false},      // its run ended
        {"tavolin-media-" + std::to_string(::getppid()) + "-XyZ789", true}, // a running program's
        {"tavolin-media-1-QqQ111", true},                                   // running (init)
        {"tavolin-media-Q1w2E3", true},                                     // not named after a process
        {"tavolin-media-12x-abcdef", true},
        {"other-" + std::to_string(ended) + "-abc", true},
    };
    for (const auto& folder : folders) {
        // Each folder gets a nested file, so removing one means removing a non-empty tree.
        fs::create_directories(temp.path() / folder.name / "sub");
        std::ofstream(temp.path() / folder.name / "sub" / "file") << "bytes";
    }
    // This link is named like a stale cache of the ended process but points at the folder of a
    // running program's cache; the cleanup must not delete through it, which the nested-file check
    // below confirms.
    fs::create_directory_symlink(temp.path() / folders[1].name,
                                 temp.path() / ("tavolin-media-" + std::to_string(ended) + "-LiNk00"));

    const fs::path archive = temp.path() / "small.zip";
    WriteArchive(archive, "zip", {{"A", "kept", 0, Entry::File, {}}});
    {
        CArchiveCache cache;
        CArchiveStats stats;
        std::string reason;
        // The cleanup runs as part of making this cache, so each folder's fate is checked while
        // the cache is alive.
        ASSERT_TRUE(cache.Extract(archive.string(), CArchiveLimits(), stats, reason)) << reason;
        EXPECT_EQ(fs::path(cache.Folder()).parent_path(), temp.path());
        for (const auto& folder : folders)
            EXPECT_EQ(fs::exists(temp.path() / folder.name), folder.bKept) << folder.name;
        EXPECT_TRUE(fs::exists(temp.path() / folders[1].name / "sub" / "file")) << "a link is not followed";
    }
    // TMPDIR is put back as it was, or removed if it was unset before, so later tests in the same
    // process make their caches in the usual place.
    if (pszOldTemp)
        ::setenv("TMPDIR", oldTemp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}
