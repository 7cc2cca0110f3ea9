// Where the program finds its media: the path the user named, and at start the executable's folder and
// the mount points of removable media, given here as fake roots in a temporary folder.
#include "media/MediaLookup.h"
#include "media/StartupRead.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using tavolin::test::CTempDir;
namespace fs = std::filesystem;

namespace {

// A fake machine: /media/USER with a CD (DICOMDIR) and a USB stick (files only), /run/media/USER with a
// second CD whose DICOMDIR is in lower case and a link to the first, /mnt empty, and the executable's
// folder without DICOMDIR.
struct CFakeMachine {
    CFakeMachine()
    {
        for (const char* folder :
             {"media/user/CD", "media/user/USB/DICOM", "run/media/user/DISC2", "mnt", "bin"})
            fs::create_directories(root.path() / folder);
        std::ofstream(root.path() / "media/user/CD/DICOMDIR") << "x";
        std::ofstream(root.path() / "media/user/USB/DICOM/IMG") << "x";
        std::ofstream(root.path() / "run/media/user/DISC2/dicomdir") << "x";
        fs::create_directory_symlink(root.path() / "media/user/CD", root.path() / "run/media/user/CDLINK");
    }
    std::string Path(const char* relative) const { return (root.path() / relative).string(); }
    std::vector<std::string> Roots() const
    {
        return {Path("media/user"), Path("run/media/user"), Path("media"), Path("mnt")};
    }
    CTempDir root;
};

} // namespace

TEST(StartupMedia, LookupOrder)
{
    CFakeMachine m;
    // The argument comes first, whatever it names: opening it tells what is wrong with it.
    EXPECT_EQ(FindStartupMedia("/no/such/folder", m.Path("bin"), m.Roots()),
              (std::vector<std::string>{"/no/such/folder"}));
    // Without one, the mounted media holding a DICOMDIR, each once, in root then name order.
    EXPECT_EQ(FindStartupMedia("", m.Path("bin"), m.Roots()),
              (std::vector<std::string>{m.Path("media/user/CD"), m.Path("run/media/user/DISC2")}));
    // A DICOMDIR beside the executable goes before them.
    std::ofstream(m.Path("bin") + "/DICOMDIR") << "x";
    EXPECT_EQ(FindStartupMedia("", m.Path("bin"), m.Roots()), (std::vector<std::string>{m.Path("bin")}));
    // A mount root that holds a DICOMDIR itself counts (a disc mounted on /mnt), and missing roots do not
    // matter; nothing found is an empty list.
    std::ofstream(m.Path("mnt") + "/DICOMDIR") << "x";
    EXPECT_EQ(FindMountedMedia({m.Path("mnt"), m.Path("nowhere")}),
              (std::vector<std::string>{m.Path("mnt")}));
    EXPECT_TRUE(FindMountedMedia({m.Path("nowhere"), m.Path("media/user/USB")}).empty());
}

TEST(StartupMedia, RootsNameTheUsersMountPoints)
{
    const char* user = std::getenv("USER");
    const std::vector<std::string> roots = RemovableMediaRoots();
    ASSERT_GE(roots.size(), 2u);
    EXPECT_EQ(roots[roots.size() - 2], "/media");
    EXPECT_EQ(roots.back(), "/mnt");
    if (user != nullptr && *user != '\0') {
        EXPECT_EQ(roots[0], std::string("/media/") + user);
        EXPECT_EQ(roots[1], std::string("/run/media/") + user);
    }
}

TEST(LocateMedia, FolderFileOrReason)
{
    CTempDir dir;
    fs::create_directories(dir.path() / "CD");
    std::ofstream(dir.path() / "CD" / "DICOMDIR") << "x";
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0644), 0);
    struct Case {
        std::string path;
        bool bFound;
        std::string expected; // the folder, or the reason
    };
    const Case cases[] = {
        {(dir.path() / "CD").string(), true, (dir.path() / "CD").string()},
        {(dir.path() / "CD/").string(), true, (dir.path() / "CD").string()},
        {(dir.path() / "CD" / "DICOMDIR").string(), true, (dir.path() / "CD").string()},
        {(dir.path() / "CD" / ".." / "CD").string(), true, (dir.path() / "CD").string()},
        {(dir.path() / "missing").string(), false, "There is no such file or folder."},
        {(dir.path() / "pipe").string(), false, "It is neither a folder nor a DICOMDIR file."},
        {"", false, "No folder was named."},
    };
    for (const Case& c : cases) {
        std::string folder, reason;
        EXPECT_EQ(LocateMedia(c.path, folder, reason), c.bFound) << c.path;
        EXPECT_EQ(c.bFound ? folder : reason, c.expected) << c.path;
    }
    // A relative path becomes absolute.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    std::string folder, reason;
    EXPECT_TRUE(LocateMedia("CD", folder, reason));
    fs::current_path(before);
    EXPECT_EQ(folder, (dir.path() / "CD").string());
    EXPECT_TRUE(HoldsDicomDir(folder));
    EXPECT_FALSE(HoldsDicomDir(dir.path().string()));
}

// The lookup and read that start-up begins on a thread of its own: the catalogue comes ready only for
// one media whose DICOMDIR reads; anything else is left to start-up, which chooses, reports or scans.
TEST(StartupMedia, ReadBegunEarly)
{
    CFakeMachine m;
    const std::string disc = m.Path("media/user/DISC3");
    fs::create_directories(disc);
    ASSERT_TRUE(tavolin::fixture::WriteDicomDir(
        disc + "/DICOMDIR", {{ERT_Patient, {{DCM_PatientID, "P3"}, {DCM_PatientName, "Three^P"}}, {}}}));
    struct {
        std::string argument;
        size_t nFound;
        std::string mediaDir; // empty: no catalogue read
    } const cases[] = {
        {disc, 1, disc},
        {disc + "/DICOMDIR", 1, disc},
        {m.Path("media/user/CD"), 1, ""},  // a DICOMDIR that does not read
        {m.Path("media/user/USB"), 1, ""}, // no DICOMDIR: start-up scans it
        {"/no/such/folder", 1, ""},
        {"", 3, ""}, // several mounted: the user chooses
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        CStartupRead read(c.argument, m.Path("bin"), m.Roots());
        const CStartupRead::CResult result = read.Take();
        EXPECT_EQ(result.found.size(), c.nFound);
        EXPECT_EQ(result.pMedia ? result.pMedia->GetMediaDir() : "", c.mediaDir);
        if (result.pMedia) {
            ASSERT_EQ(result.pMedia->m_patients.size(), 1u);
            EXPECT_EQ(result.pMedia->m_patients[0]->m_strPatientID, "P3");
        }
    }
    // Not taken: the destructor waits for the thread.
    CStartupRead unused(disc, m.Path("bin"), m.Roots());
}
