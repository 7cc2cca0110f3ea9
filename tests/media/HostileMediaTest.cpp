// Crafted and broken media: each fails cleanly, within a bound of bytes read and memory held, and the
// rest of the media still works.
#include "media/Codecs.h"
#include "media/DicomFile.h"
#include "media/FileProbe.h"
#include "media/FolderScan.h"
#include "media/ImageEntry.h"
#include "media/Media.h"
#include "media/MediaPath.h"
#include "tests/media/HostileFiles.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace tavolin::test;
using namespace tavolin::fixture;
namespace fs = std::filesystem;

namespace {

constexpr size_t kMB = 1024 * 1024;
// What reading a header or a small image may take from the file: its bytes and a read-ahead buffer or two.
constexpr uint64_t kReadBound = 256 * 1024;

struct CNestingCase {
    const char* name;
    ENesting kind;
};
const CNestingCase kNestings[] = {
    {"explicit, undefined lengths", ENesting::ExplicitUndefined},
    {"explicit, defined lengths", ENesting::ExplicitDefined},
    {"implicit VR", ENesting::ImplicitDefined},
    {"inside a UN element", ENesting::UnknownVR},
};

CDicomStructure Walk(const std::string& path, bool bHeaderOnly = false)
{
    const int fd = OpenRegularFile(path);
    EXPECT_GE(fd, 0) << path;
    struct stat st {};
    ::fstat(fd, &st);
    const CDicomStructure structure = ScanDicomStructure(fd, static_cast<uint64_t>(st.st_size), bHeaderOnly);
    ::close(fd);
    return structure;
}

std::unique_ptr<CImageEntry> Entry(const fs::path& dir, const std::string& name)
{
    auto entry = std::make_unique<CImageEntry>();
    entry->m_strMediaDir = dir.string();
    entry->m_fileIDComponents = {name};
    return entry;
}

class HostileMedia : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tavolin::RegisterCodecs(); }
    CTempDir m_dir;
    std::string Path(const std::string& name) const { return (m_dir.path() / name).string(); }
};

// The walk sees the nesting in every encoding the library reads: at 40 levels it counts them and the
// library reads the file; at 7,000 (which overflows the library's recursive parser) it refuses the file
// before the library sees it, holding little memory.
TEST_F(HostileMedia, DeepNestingIsRefusedInEveryEncoding)
{
    for (const CNestingCase& c : kNestings) {
        SCOPED_TRACE(c.name);
        const std::string shallow = Path("SHALLOW"), deep = Path("DEEP");
        ASSERT_TRUE(WriteBytes(shallow, DeeplyNestedFile(40, c.kind)));
        ASSERT_TRUE(WriteBytes(deep, DeeplyNestedFile(7000, c.kind)));

        EXPECT_EQ(Walk(shallow).nMaxDepth, 40);
        EXPECT_FALSE(Walk(shallow).bTooDeep);
        DcmFileFormat file;
        std::string reason;
        EXPECT_TRUE(ReadDicomFile(shallow, file, false, 4096, reason)) << reason;
        OFString patientID;
        EXPECT_TRUE(file.getDataset()->findAndGetOFString(DCM_PatientID, patientID).good());
        EXPECT_EQ(patientID, "DEEP");

        CAllocationScope allocations;
        EXPECT_TRUE(Walk(deep).bTooDeep);
        DcmFileFormat refused;
        EXPECT_FALSE(ReadDicomFile(deep, refused, false, 4096, reason));
        EXPECT_EQ(reason, "Sequences nested too deeply");
        EXPECT_LT(allocations.PeakBytes(), 2 * kMB);
    }
}

// Every way in: the image load, the browser's probe of a series' first file, the scan of a folder, and
// the DICOMDIR at start-up. The other files of the media still work.
TEST_F(HostileMedia, DeeplyNestedFilesFailCleanlyWhereverTheyAreRead)
{
    CImageSpec image;
    image.patientID = "GOOD";
    ASSERT_TRUE(SaveImage(Path("GOOD"), image));
    ASSERT_TRUE(WriteBytes(Path("DEEP"), DeeplyNestedFile(7000, ENesting::ExplicitUndefined)));

    std::string error;
    auto deep = Entry(m_dir.path(), "DEEP");
    EXPECT_FALSE(deep->Load(error));
    EXPECT_TRUE(deep->IsFailed());
    EXPECT_NE(error.find("Sequences nested too deeply"), std::string::npos) << error;
    auto good = Entry(m_dir.path(), "GOOD");
    EXPECT_TRUE(good->Load(error)) << error;

    std::string value;
    EXPECT_FALSE(ReadFileElement(Path("DEEP"), DCM_PatientID, value));
    EXPECT_TRUE(ReadFileElement(Path("GOOD"), DCM_PatientID, value));
    EXPECT_EQ(value, "GOOD");

    CPatientList patients;
    CScanStats stats;
    ScanFolder(m_dir.path().string(), patients, stats);
    ASSERT_EQ(patients.size(), 1u);
    EXPECT_EQ(patients[0]->m_strPatientID, "GOOD");
    EXPECT_EQ(stats.nImages, 1);
    EXPECT_EQ(stats.nNotDicom, 1);

    // A DICOMDIR with deep nesting after its records: refused as a whole, the media shows empty.
    const std::string dicomdir = Path("DICOMDIR");
    ASSERT_TRUE(WriteDicomDir(dicomdir, {{ERT_Patient, {{DCM_PatientID, "P"}}, {}}}));
    std::string bytes;
    {
        std::ifstream in(dicomdir, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    CMedia media;
    ASSERT_TRUE(media.Open(m_dir.path().string()));
    ASSERT_TRUE(WriteBytes(dicomdir, bytes + NestedSequences(7000, ENesting::ExplicitUndefined)));
    CAllocationScope allocations;
    EXPECT_FALSE(media.Open(m_dir.path().string()));
    EXPECT_TRUE(media.m_patients.empty());
    EXPECT_LT(allocations.PeakBytes(), 4 * kMB);
}

// A few hundred bytes claiming an image of gigabytes, in every encapsulated syntax the viewer decodes:
// refused before a decoder sizes its output from the header.
TEST_F(HostileMedia, TinyFilesClaimingHugeImagesAreRefusedBeforeDecoding)
{
    struct Case {
        const char* name;
        E_TransferSyntax xfer;
        uint16_t size;
        const char* reason;
    };
    const Case cases[] = {
        {"JPEG, 65535 x 65535", EXS_JPEGProcess1, 65535, "Image too large for memory"},
        {"JPEG, 9000 x 9000", EXS_JPEGProcess1, 9000,
         "Compressed pixel data far too small for the image size"},
        {"RLE", EXS_RLELossless, 9000, "Compressed pixel data far too small for the image size"},
        {"JPEG-LS", EXS_JPEGLSLossless, 9000, "Compressed pixel data far too small for the image size"},
        {"JPEG 2000", EXS_JPEG2000LosslessOnly, 9000,
         "Compressed pixel data far too small for the image size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteEncapsulatedClaim(Path("CLAIM"), c.xfer, c.size, c.size, 812));
        auto entry = Entry(m_dir.path(), "CLAIM");
        std::string error;
        CAllocationScope allocations;
        EXPECT_FALSE(entry->Load(error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_LT(allocations.LargestBlock(), 1 * kMB);
        EXPECT_LT(allocations.PeakBytes(), 4 * kMB);
    }
}

// A file with a long zero-filled tail loads without the tail being read; so does the header of a file
// without pixel data, and a DICOMDIR.
TEST_F(HostileMedia, ZeroTailsAreNotRead)
{
    constexpr uint64_t kTail = 256ull * kMB; // sparse: takes no disk
    CImageSpec image;
    image.pixels = Samples16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    image.sopClassUID = "1.2.840.10008.5.1.4.1.1.4"; // MR: measurable
    ASSERT_TRUE(SaveImage(Path("TAIL"), image));
    ASSERT_TRUE(AppendZeros(Path("TAIL"), kTail));

    auto entry = Entry(m_dir.path(), "TAIL");
    std::string error, units;
    uint64_t before = DicomBytesRead();
    {
        CAllocationScope allocations;
        ASSERT_TRUE(entry->Load(error)) << error;
        EXPECT_LT(allocations.PeakBytes(), 4 * kMB);
    }
    EXPECT_LT(DicomBytesRead() - before, kReadBound);
    EXPECT_EQ(entry->GetPixelValue(units, 3, 3), 16);

    // Without pixel data, the tail starts where the header ends.
    CImageSpec header;
    header.patientID = "HEADER";
    auto file = MakeImage(header);
    delete file->getDataset()->remove(DCM_PixelData);
    ASSERT_TRUE(file->saveFile(Path("HEADER").c_str(), EXS_LittleEndianExplicit).good());
    ASSERT_TRUE(AppendZeros(Path("HEADER"), kTail));
    std::string value;
    before = DicomBytesRead();
    EXPECT_TRUE(ReadFileElement(Path("HEADER"), DCM_PatientID, value));
    EXPECT_EQ(value, "HEADER");
    EXPECT_LT(DicomBytesRead() - before, kReadBound);

    ASSERT_TRUE(WriteDicomDir(Path("DICOMDIR"), {{ERT_Patient, {{DCM_PatientID, "P"}}, {}}}));
    ASSERT_TRUE(AppendZeros(Path("DICOMDIR"), kTail));
    CMedia media;
    before = DicomBytesRead();
    {
        CAllocationScope allocations;
        EXPECT_TRUE(media.Open(m_dir.path().string()));
        EXPECT_LT(allocations.PeakBytes(), 4 * kMB);
    }
    EXPECT_LT(DicomBytesRead() - before, kReadBound);
    ASSERT_EQ(media.m_patients.size(), 1u);
}

// Native pixel data far longer than the image it describes is refused without being read.
TEST_F(HostileMedia, PixelDataFarLongerThanTheImageIsRefused)
{
    CImageSpec image;
    ASSERT_TRUE(SaveImage(Path("LONG"), image));
    std::string bytes;
    {
        std::ifstream in(Path("LONG"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The pixel data closes the file: its 32-byte value is made to claim 64 MB, and the file grows to hold
    // it.
    const std::string header("\xE0\x7F\x10\x00OW\0\0", 8);
    const size_t at = bytes.rfind(header);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.size(), at + 12 + 32);
    const uint32_t claimed = 64u * kMB;
    for (int i = 0; i < 4; ++i)
        bytes[at + 8 + i] = static_cast<char>((claimed >> (8 * i)) & 0xFF);
    ASSERT_TRUE(WriteBytes(Path("LONG"), bytes));
    ASSERT_TRUE(AppendZeros(Path("LONG"), claimed - 32));

    auto entry = Entry(m_dir.path(), "LONG");
    std::string error;
    const uint64_t before = DicomBytesRead();
    CAllocationScope allocations;
    EXPECT_FALSE(entry->Load(error));
    EXPECT_NE(error.find("Pixel data far longer than the image size"), std::string::npos) << error;
    EXPECT_LT(DicomBytesRead() - before, kReadBound);
    EXPECT_LT(allocations.PeakBytes(), 4 * kMB);
}

// What is opened is the file checked: a FIFO or a link put in a file's place is refused at once, never
// waited on, and a link swapped after the check does not redirect the read.
TEST_F(HostileMedia, FifosAndSwappedLinksAreNeverOpened)
{
    ASSERT_EQ(::mkfifo(Path("FIFO").c_str(), 0600), 0);
    DcmFileFormat file;
    std::string reason, value;
    EXPECT_FALSE(ReadDicomFile(Path("FIFO"), file, false, 4096, reason));
    EXPECT_FALSE(ReadFileElement(Path("FIFO"), DCM_PatientID, value));
    EXPECT_FALSE(FileStartsWith(Path("FIFO"), "%PDF-"));
    {
        const CDicomSnapshot snapshot(Path("FIFO"), kMB);
        EXPECT_TRUE(snapshot.Path().empty());
    }
    // A final link is not followed by the reader: only the resolver follows links, inside the media.
    CImageSpec image;
    image.patientID = "REAL";
    ASSERT_TRUE(SaveImage(Path("REAL"), image));
    fs::create_symlink(Path("REAL"), Path("LINK"));
    EXPECT_FALSE(ReadDicomFile(Path("LINK"), file, false, 4096, reason));

    const std::string resolved = ResolveReferencedFile(m_dir.path().string(), {"LINK"});
    EXPECT_EQ(fs::path(resolved), fs::canonical(Path("REAL")));
    // Swapped to a FIFO after the check: the resolved path still names the file that was checked.
    fs::remove(Path("LINK"));
    fs::create_symlink(Path("FIFO"), Path("LINK"));
    EXPECT_TRUE(ReadFileElement(resolved, DCM_PatientID, value));
    EXPECT_EQ(value, "REAL");
    // And an entry whose file became a FIFO fails at once.
    auto entry = Entry(m_dir.path(), "LINK");
    std::string error;
    EXPECT_FALSE(entry->Load(error));
}

} // namespace
