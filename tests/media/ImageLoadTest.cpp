// Loading image files: states, the attributes read from them, pixel queries, twins in different encodings,
// hostile headers and referenced-file resolution.
#include "media/Codecs.h"
#include "media/DicomFile.h"
#include "media/ImageEntry.h"
#include "media/MediaPath.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/oflog/oflog.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;
using tavolin::test::TestDataDir;
namespace fs = std::filesystem;

namespace {

// Shared fixture for the loading tests: codecs are registered once for the whole suite and
// unregistered after its last test, so each test can load encapsulated files without registering
// anything itself.
class ImageLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Library log messages below fatal level are suppressed; the broken and hostile files
        // loaded below would otherwise log errors into the test output.
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        tavolin::RegisterCodecs();
    }
    static void TearDownTestSuite() { tavolin::UnregisterCodecs(); }
};

// Builds an unloaded entry for one file: its media folder is the file's parent and its file ID is
// the single component of the file's name. For example, /tmp/x/CT gives media folder /tmp/x and
// components {"CT"}, so the resolver finds exactly this file inside that folder.
std::unique_ptr<CImageEntry> EntryFor(const fs::path& file)
{
    auto entry = std::make_unique<CImageEntry>();
    entry->m_strMediaDir = file.parent_path().string();
    entry->m_fileIDComponents = {file.filename().string()};
    return entry;
}

// Every modality value of every frame, read straight from the decoded image.
std::vector<long> ModalityValues(const CImageEntry& entry)
{
    std::vector<long> values;
    // An entry that never loaded has no image, and an image may have no intermediate data; both
    // cases return an empty vector, which the callers assert against.
    const DiPixel* pixels = entry.m_pImage ? entry.m_pImage->getInterData() : nullptr;
    if (!pixels)
        return values;
    // getCount spans all frames and samples, so a two-frame image yields twice the values of one.
    // Each element is widened to long according to its representation, so signed samples keep
    // their sign.
    for (unsigned long i = 0; i < pixels->getCount(); ++i) {
        const void* d = pixels->getData();
        switch (pixels->getRepresentation()) {
        case EPR_Uint8:
            values.push_back(static_cast<const Uint8*>(d)[i]);
            break;
        case EPR_Sint8:
            values.push_back(static_cast<const Sint8*>(d)[i]);
            break;
        case EPR_Uint16:
            values.push_back(static_cast<const Uint16*>(d)[i]);
            break;
        case EPR_Sint16:
            values.push_back(static_cast<const Sint16*>(d)[i]);
            break;
        case EPR_Uint32:
            values.push_back(static_cast<long>(static_cast<const Uint32*>(d)[i]));
            break;
        case EPR_Sint32:
            values.push_back(static_cast<const Sint32*>(d)[i]);
            break;
        }
    }
    return values;
}

} // namespace

// Every .dcm file in two real test-data folders must end in exactly one state. More than 60 must
// load and fewer than 5 may fail, which bounds how many real files can be undecodable.
TEST_F(ImageLoad, EveryRealFileLoadsOrFailsCleanly)
{
    TAVOLIN_REQUIRE_TESTDATA();
    int loaded = 0, failed = 0;
    for (const char* folder : {"pydicom", "pylibjpeg-data"}) {
        for (const auto& item : fs::directory_iterator(TestDataDir() / folder)) {
            if (item.path().extension() != ".dcm")
                continue;
            SCOPED_TRACE(item.path().filename().string());
            auto entry = EntryFor(item.path());
            std::string error;
            const bool ok = entry->Load(error);
            // Load's result, the two state flags and the error text must agree: success sets
            // loaded with no message, and failure sets failed and leaves one.
            EXPECT_EQ(ok, entry->IsLoaded());
            EXPECT_EQ(!ok, entry->IsFailed());
            EXPECT_EQ(ok, error.empty()) << error;
            // A second load neither retries a failure nor decodes again.
            DicomImage* image = entry->m_pImage;
            // The image pointer is compared, not the pixels: a repeated Load on a loaded entry
            // must keep the same decoded image object.
            EXPECT_EQ(entry->Load(error), ok);
            EXPECT_EQ(entry->m_pImage, image);
            if (ok) {
                ++loaded;
                // A loaded entry always carries cine data, even for a single-frame image. Unload
                // frees it and clears the stored windows, leaving the entry neither loaded nor
                // failed.
                ASSERT_NE(entry->m_pCine, nullptr);
                entry->Unload();
                EXPECT_FALSE(entry->IsLoaded() || entry->IsFailed());
                EXPECT_EQ(entry->m_pCine, nullptr);
                EXPECT_EQ(entry->m_nStoredWindows, 0);
            } else {
                ++failed;
                // Unload keeps a failure: the entry stays failed, so later loads do not retry it.
                entry->Unload();
                EXPECT_TRUE(entry->IsFailed());
            }
        }
    }
    EXPECT_GT(loaded, 60);
    EXPECT_LT(failed, 5);
}

// Each case names a real file and what its header must yield: photometric interpretation, units,
// whether values are measurable, the stored (center, width) pairs, and the frame count the cine
// data holds (0 for these single-frame files). 0x3004000C packs group 3004 in the high half and
// element 000C in the low half.
TEST_F(ImageLoad, AttributesReadFromRealFiles)
{
    TAVOLIN_REQUIRE_TESTDATA();
    struct Case {
        const char* file;
        EP_Interpretation photometric;
        const char* units;
        bool measurable;
        std::vector<std::pair<double, double>> windows;
        int frames;
        uint32_t frameIncrementPointer; // 0 = none
    };
    const Case cases[] = {
        {"pydicom/CT_small.dcm", EPI_Monochrome2, "HU", true, {}, 0, 0},
        {"pydicom/MR_small.dcm", EPI_Monochrome2, "", true, {{600, 1600}}, 0, 0},
        {"pydicom/rtdose.dcm", EPI_Monochrome2, "", false, {}, 15, 0x3004000C},
        // Enhanced MR: its values are measured frame by frame, as those of classic MR images.
        {"pylibjpeg-data/emri_small.dcm", EPI_Monochrome2, "", true, {}, 10, 0},
        {"pydicom/SC_rgb_rle_2frame.dcm", EPI_RGB, "", false, {}, 2, 0},
        {"pydicom/examples_palette.dcm", EPI_PaletteColor, "", false, {}, 0, 0},
        {"pydicom/JPEGLSNearLossless_08.dcm", EPI_Monochrome2, "", false, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto entry = EntryFor(TestDataDir() / c.file);
        std::string error;
        ASSERT_TRUE(entry->Load(error)) << error;
        EXPECT_EQ(entry->m_pImage->getStatus(), EIS_Normal);
        EXPECT_EQ(entry->m_pImage->getPhotometricInterpretation(), c.photometric);
        EXPECT_EQ(entry->m_strUnits, c.units);
        EXPECT_EQ(entry->m_bMeasurable, c.measurable);
        EXPECT_EQ(entry->m_pStoredWindows, c.windows);
        EXPECT_EQ(entry->m_nStoredWindows, static_cast<int>(c.windows.size()));
        EXPECT_EQ(entry->m_pCine->m_nNumberOfFrames, c.frames);
        // The pointer is checked only when a case names one; the cine data must then hold exactly
        // one.
        if (c.frameIncrementPointer) {
            ASSERT_EQ(entry->m_pCine->m_nFrameIncrementPointers, 1);
            EXPECT_EQ(entry->m_pCine->m_pFrameIncrementPointer[0], c.frameIncrementPointer);
        }
        // With no stored window, a monochrome image gets a window computed from its value range;
        // every file here has more than one value, so the width is positive.
        if (c.photometric == EPI_Monochrome2 && c.windows.empty()) {
            EXPECT_GT(entry->m_dWindowWidth, 0.0); // the min-max window
        }
        // With stored windows, the first pair becomes the current window: MR_small's (600, 1600)
        // gives center 600 and width 1600.
        if (!c.windows.empty()) {
            EXPECT_EQ(entry->m_dWindowCenter, c.windows[0].first);
            EXPECT_EQ(entry->m_dWindowWidth, c.windows[0].second);
        }
    }
}

TEST_F(ImageLoad, PixelValuesAreModalityValues)
{
    TAVOLIN_REQUIRE_TESTDATA();
    // Independent reading of the stored pixels of an uncompressed CT: signed 16-bit, slope 1, intercept
    // -1024.
    const fs::path file = TestDataDir() / "pydicom" / "CT_small.dcm";
    DcmFileFormat raw;
    // The file is read a second time, directly through the library, so the expected values do not
    // depend on the entry's loader.
    ASSERT_TRUE(raw.loadFile(file.c_str()).good());
    const Uint16* stored = nullptr;
    ASSERT_TRUE(raw.getDataset()->findAndGetUint16Array(DCM_PixelData, stored).good());
    auto entry = EntryFor(file);
    std::string error, units;
    ASSERT_TRUE(entry->Load(error));
    const int columns = static_cast<int>(entry->m_pImage->getWidth());
    for (auto [x, y] : {std::pair{0, 0}, {5, 7}, {64, 64}, {127, 127}, {100, 3}}) {
        // Each stored word is reinterpreted as signed and offset by the intercept, indexed
        // row-major. For example, a stored 0xFC18 reads as -1000 and must give -2024.
        const int expected = static_cast<Sint16>(stored[y * columns + x]) - 1024;
        EXPECT_EQ(entry->GetPixelValue(units, x, y), expected) << x << "," << y;
    }
    // The units string is filled in by the query; for a CT class it is HU.
    EXPECT_EQ(units, "HU");
}

TEST_F(ImageLoad, TwinsInDifferentEncodingsGiveTheSameValues)
{
    TAVOLIN_REQUIRE_TESTDATA();
    // Each group holds one image in several transfer syntaxes. The first file of a group sets the
    // reference, and every other file must decode to equal values.
    const std::vector<std::vector<const char*>> groups = {
        {"pydicom/MR_small.dcm", "pydicom/MR_small_RLE.dcm", "pydicom/MR_small_jp2klossless.dcm",
         "pydicom/MR_small_jpeg_ls_lossless.dcm", "pydicom/MR_small_bigendian.dcm",
         "pydicom/MR_small_implicit.dcm", "pydicom/MR_small_expb.dcm"},
        {"pylibjpeg-data/emri_small.dcm", "pylibjpeg-data/emri_small_RLE.dcm",
         "pylibjpeg-data/emri_small_jpeg_2k_lossless.dcm"},
    };
    for (const auto& group : groups) {
        std::vector<long> reference;
        for (const char* file : group) {
            SCOPED_TRACE(file);
            auto entry = EntryFor(TestDataDir() / file);
            std::string error;
            ASSERT_TRUE(entry->Load(error)) << error;
            ASSERT_EQ(entry->m_pImage->getStatus(), EIS_Normal);
            const std::vector<long> values = ModalityValues(*entry);
            ASSERT_FALSE(values.empty());
            // The reference is empty only before the first file of a group, because every file's
            // values are asserted to be non-empty.
            if (reference.empty())
                reference = values;
            else
                EXPECT_TRUE(values == reference);
        }
    }
}

// One image written in several encodings and file starts loads with the modality values computed here
// from its stored values. The values longer than the header read leaves in the file (the pixel data, a
// long private value) must be read back as the library decoded them, through the same inflation when
// the data set is deflated.
TEST_F(ImageLoad, EncodingsAndFileStartsGiveTheStoredValues)
{
    struct Case {
        const char* name;
        uint16_t bitsAllocated, bitsStored, pixelRepresentation;
        int frames;
        E_TransferSyntax xfer;
        EFileStart start;
    };
    const Case cases[] = {
        {"u8 deflated", 8, 8, 0, 0, EXS_DeflatedLittleEndianExplicit, EFileStart::Preamble},
        {"s16 rescaled deflated", 16, 16, 1, 0, EXS_DeflatedLittleEndianExplicit, EFileStart::Preamble},
        {"u12 frames deflated", 16, 12, 0, 3, EXS_DeflatedLittleEndianExplicit, EFileStart::Preamble},
        {"u12 explicit without preamble", 16, 12, 0, 0, EXS_LittleEndianExplicit, EFileStart::MetaOnly},
        {"s16 implicit bare data set", 16, 16, 1, 2, EXS_LittleEndianImplicit, EFileStart::DatasetOnly},
        {"u8 explicit bare data set", 8, 8, 0, 0, EXS_LittleEndianExplicit, EFileStart::DatasetOnly},
        {"u12 big endian bare data set", 16, 12, 0, 0, EXS_BigEndianExplicit, EFileStart::DatasetOnly},
        {"u8 deflated without preamble", 8, 8, 0, 2, EXS_DeflatedLittleEndianExplicit, EFileStart::MetaOnly},
    };
    CTempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageSpec desc;
        desc.rows = 64;
        desc.columns = 70; // more than the 4096 bytes the header read keeps
        desc.bitsAllocated = c.bitsAllocated;
        desc.bitsStored = c.bitsStored;
        desc.pixelRepresentation = c.pixelRepresentation;
        desc.numberOfFrames = c.frames;
        // Only the signed cases are rescaled, with slope 2 and intercept -1024; the unsigned cases
        // keep their stored values as modality values.
        const bool rescaled = c.pixelRepresentation != 0;
        if (rescaled) {
            desc.rescaleSlope = "2";
            desc.rescaleIntercept = "-1024";
        }
        // (0009,0010) reserves the private block for creator TEST, so (0009,1001) can hold a
        // 6000-byte value, larger than the 4096 bytes given to ReadDicomFile below.
        desc.extra.push_back({DcmTagKey(0x0009, 0x0010), "TEST"});
        desc.extra.push_back({DcmTagKey(0x0009, 0x1001), std::string(6000, 'x')});
        // A frame count of 0 still stands for one frame of pixels.
        const int frames = std::max(c.frames, 1);
        const size_t count = size_t(desc.rows) * desc.columns * size_t(frames);
        // Signed samples start at the lowest value that bitsStored bits can hold (-32768 for 16
        // bits); unsigned samples start at 0.
        const long low = c.pixelRepresentation ? -(1L << (c.bitsStored - 1)) : 0;
        std::vector<long> stored(count);
        for (size_t i = 0; i < count; ++i)
            stored[i] = low + static_cast<long>((i * 7919 + i / 5) % (size_t(1) << c.bitsStored));
        // 8-bit samples are pushed as single bytes, and wider samples go through Samples16; the
        // 8-bit cases are all unsigned, so their narrowing cast keeps each value.
        if (c.bitsAllocated == 8)
            for (long v : stored)
                desc.pixels.push_back(static_cast<uint8_t>(v));
        else
            desc.pixels = Samples16(std::vector<int>(stored.begin(), stored.end()));
        const fs::path file = dir.path() / ("IMG" + std::to_string(++n));
        ASSERT_TRUE(SaveImage(file.string(), desc, c.xfer, c.start));
        // A header read stops before the pixel data, deflated or not.
        DcmFileFormat header;
        std::string error;
        ASSERT_TRUE(ReadDicomFile(file.string(), header, true, 4096, error)) << error;
        EXPECT_TRUE(header.getDataset()->tagExists(DCM_PatientID));
        EXPECT_FALSE(header.getDataset()->tagExists(DCM_PixelData));
        auto entry = EntryFor(file);
        ASSERT_TRUE(entry->Load(error)) << error;
        const std::vector<long> values = ModalityValues(*entry);
        ASSERT_EQ(values.size(), count);
        size_t wrong = 0;
        for (size_t i = 0; i < count; ++i)
            wrong += values[i] != (rescaled ? stored[i] * 2 - 1024 : stored[i]);
        EXPECT_EQ(wrong, 0u) << "of " << count;
    }
}

// 8-bit samples stored as OW in Explicit VR Big Endian: written with each pair of bytes exchanged, as
// 16-bit words of that syntax are, or in their natural order, as some writers do. Both load as the
// image was made: the order in which neighbouring pixels follow each other is kept.
TEST_F(ImageLoad, EightBitWordsInBigEndianLoadInTheirImagesOrder)
{
    CImageSpec desc;
    desc.rows = 40;
    desc.columns = 62;
    desc.bitsAllocated = desc.bitsStored = 8;
    // Values change every 5 columns and every 7 rows. For example, pixel (12, 14) is 2*20 + 2*9 =
    // 58.
    for (int y = 0; y < desc.rows; ++y)
        for (int x = 0; x < desc.columns; ++x) // blocks with edges at odd and even columns alike
            desc.pixels.push_back(static_cast<uint8_t>((x / 5) * 20 + (y / 7) * 9));
    CTempDir dir;
    for (const bool natural : {false, true}) {
        SCOPED_TRACE(natural ? "natural order" : "words exchanged");
        auto file = MakeImage(desc);
        DcmElement* pixelData = nullptr;
        ASSERT_TRUE(file->getDataset()->findAndGetElement(DCM_PixelData, pixelData).good());
        // With VR OW, the big-endian writer treats the 8-bit samples as 16-bit words.
        ASSERT_TRUE(pixelData->setVR(EVR_OW).good());
        const fs::path path = dir.path() / (natural ? "NATURAL" : "SWAPPED");
        ASSERT_TRUE(SaveFile(path.string(), *file, EXS_BigEndianExplicit));
        // The pixel data closes the file: its bytes in the order written.
        std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
        // Pixel data is the last element, so its value is the file's final 40*62 = 2480 bytes; the
        // count is even, so there is no padding byte.
        const size_t start = bytes.size() - desc.pixels.size();
        // Column 5 starts the second block, so pixel 4 is 0 and pixel 5 is 20. If byte 4 holds 20,
        // each byte pair was exchanged on writing.
        const bool exchanged = static_cast<uint8_t>(bytes[start + 4]) == desc.pixels[5]; // across an edge
        EXPECT_TRUE(exchanged) << "the library writes 16-bit words";
        if (natural) {
            // Exchanging each pair back gives the natural order. The size is unchanged, so writing
            // from offset 0 overwrites the file in place.
            for (size_t k = start; k + 1 < bytes.size(); k += 2)
                std::swap(bytes[k], bytes[k + 1]);
            io.seekp(0);
            io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        io.close();
        auto entry = EntryFor(path);
        std::string error;
        ASSERT_TRUE(entry->Load(error)) << error;
        const std::vector<long> values = ModalityValues(*entry);
        ASSERT_EQ(values.size(), desc.pixels.size());
        size_t wrong = 0;
        for (size_t i = 0; i < values.size(); ++i)
            wrong += values[i] != desc.pixels[i];
        EXPECT_EQ(wrong, 0u);
    }
}

// A small CT fixture with known modality values for the pixel queries.
class PixelQueries : public ImageLoad {
protected:
    // Two frames of 3 rows by 4 columns, signed, with intercept -1024. Stored value 1000 + 10*i +
    // 500*frame, so pixel i of frame f reads -24 + 10*i + 500*f.
    void SetUp() override
    {
        CImageSpec desc;
        desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.2";
        desc.modality = "CT";
        desc.rows = 3;
        desc.columns = 4;
        desc.numberOfFrames = 2;
        desc.pixelRepresentation = 1;
        desc.rescaleIntercept = "-1024";
        desc.rescaleSlope = "1";
        std::vector<int> stored;
        for (int frame = 0; frame < 2; ++frame)
            for (int i = 0; i < 12; ++i)
                stored.push_back(1000 + i * 10 + frame * 500);
        desc.pixels = Samples16(stored);
        ASSERT_TRUE(SaveImage((dir.path() / "CT").string(), desc));
        entry = EntryFor(dir.path() / "CT");
        std::string error;
        ASSERT_TRUE(entry->Load(error)) << error;
    }
    CTempDir dir;
    std::unique_ptr<CImageEntry> entry;
};

TEST_F(PixelQueries, PixelValueInsideAndOutside)
{
    std::string units;
    struct Case {
        int x, y, frame, expected;
    };
    // (3,2) is index 11, giving -24+110, and (1,1) in frame 1 is index 5 plus 500. A column of 4,
    // a row of 3, a negative x or a missing frame all give 0.
    const Case cases[] = {
        {0, 0, 0, -24}, {3, 2, 0, -24 + 110}, {1, 1, 1, -24 + 50 + 500}, {4, 0, 0, 0}, {0, 3, 0, 0},
        {-1, 0, 0, 0},  {0, 0, 2, 0}, // no third frame
    };
    for (const auto& c : cases)
        EXPECT_EQ(entry->GetPixelValue(units, c.x, c.y, c.frame), c.expected)
            << c.x << "," << c.y << "," << c.frame;
    // The units come from the SOP class, which here is CT.
    EXPECT_EQ(units, "HU");
}

TEST_F(PixelQueries, MeanValueClipsSpansToTheImage)
{
    std::string units;
    // Row 0: columns 0..3 (values -24, -14, -4, 6); row 1 asks for -5..10 and gets 4..7 -> 16..46.
    EXPECT_DOUBLE_EQ(entry->GetMeanValue(0, 0, {{0, 3}}, units), (-24 - 14 - 4 + 6) / 4.0);
    EXPECT_DOUBLE_EQ(entry->GetMeanValue(1, 1, {{-5, 10}}, units), (16 + 26 + 36 + 46) / 4.0);
    // Rows outside the image are skipped; an empty span (first > last) adds nothing.
    EXPECT_DOUBLE_EQ(entry->GetMeanValue(-1, 3, {{0, 0}, {0, 0}, {2, 1}, {0, 0}, {0, 0}}, units),
                     (-24 + 56) / 2.0);
    // No spans, or rows lying wholly outside a 3-row image, count no pixels and give 0.
    EXPECT_DOUBLE_EQ(entry->GetMeanValue(0, 0, {}, units), 0.0);
    EXPECT_DOUBLE_EQ(entry->GetMeanValue(5, 6, {{0, 3}, {0, 3}}, units), 0.0);
}

TEST_F(ImageLoad, PrivateSettingsTextAndNonMeasurableClasses)
{
    CTempDir dir;
    CImageSpec desc; // Secondary Capture: not measurable
    // ISO_IR 144 is a Cyrillic character set; the patient name's bytes in it must come back as the
    // UTF-8 text checked at the end.
    desc.characterSet = "ISO_IR 144";
    desc.patientName = "\xB8\xD2\xD0\xDD\xDE\xD2";
    desc.photometric = "RGB";
    desc.samplesPerPixel = 3;
    desc.bitsAllocated = desc.bitsStored = 8;
    desc.studyID = "S1";
    desc.frameOfReferenceUID = "1.2.3.4";
    ASSERT_TRUE(SaveImage((dir.path() / "SC").string(), desc));
    {
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile((dir.path() / "SC").c_str()).good());
        auto* ds = file.getDataset();
        // The expectations below tie (0011,8C04), 8C05 and 8C06 to the default brightness,
        // contrast and invert, here stored as binary SL and SS values.
        ds->putAndInsertSint32(DcmTag(0x0011, 0x8C04, EVR_SL), -20);
        ds->putAndInsertSint32(DcmTag(0x0011, 0x8C05, EVR_SL), 35);
        ds->putAndInsertSint16(DcmTag(0x0011, 0x8C06, EVR_SS), 1);
        ASSERT_TRUE(file.saveFile((dir.path() / "SC").c_str(), EXS_LittleEndianExplicit).good());
        // In implicit VR the file carries no VR for these private elements, yet they must still
        // read as the same numbers.
        ASSERT_TRUE(file.saveFile((dir.path() / "SCI").c_str(), EXS_LittleEndianImplicit).good());
        // The same values written as decimal text by other software.
        ds->putAndInsertString(DcmTag(0x0011, 0x8C04, EVR_IS), "-20");
        ds->putAndInsertString(DcmTag(0x0011, 0x8C05, EVR_IS), "35");
        ds->putAndInsertString(DcmTag(0x0011, 0x8C06, EVR_IS), "1");
        ASSERT_TRUE(file.saveFile((dir.path() / "SCS").c_str(), EXS_LittleEndianExplicit).good());
    }
    for (const char* name : {"SC", "SCI", "SCS"}) {
        SCOPED_TRACE(name);
        auto entry = EntryFor(dir.path() / name);
        std::string error, units = "keep";
        ASSERT_TRUE(entry->Load(error)) << error;
        EXPECT_EQ(entry->m_nDefaultBrightness, -20);
        EXPECT_EQ(entry->m_nDefaultContrast, 35);
        EXPECT_TRUE(entry->m_bDefaultInvert);
        EXPECT_EQ(entry->m_strStudyID, "S1");
        EXPECT_EQ(entry->m_strFrameOfReferenceUID, "1.2.3.4");
        // Secondary Capture is not a measurable class, so pixel queries give 0 whatever the pixels
        // hold.
        EXPECT_FALSE(entry->m_bMeasurable);
        EXPECT_EQ(entry->GetPixelValue(units, 0, 0), 0);
        OFString patientName;
        entry->GetDataset()->findAndGetOFString(DCM_PatientName, patientName);
        EXPECT_STREQ(patientName.c_str(), "Иванов");
    }
}

TEST_F(ImageLoad, ColourImagesOfMeasurableClassesGiveNoValues)
{
    // An MR file whose pixels are RGB: its decoded data are colour planes, not modality values.
    CTempDir dir;
    CImageSpec desc;
    desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.4";
    desc.photometric = "RGB";
    desc.samplesPerPixel = 3;
    desc.bitsAllocated = desc.bitsStored = 8;
    desc.rows = desc.columns = 2;
    ASSERT_TRUE(SaveImage((dir.path() / "RGBMR").string(), desc));
    auto entry = EntryFor(dir.path() / "RGBMR");
    std::string error, units;
    ASSERT_TRUE(entry->Load(error)) << error;
    // The class alone marks the entry as measurable; the colour pixels make both queries give 0
    // all the same.
    EXPECT_TRUE(entry->m_bMeasurable);
    EXPECT_EQ(entry->GetPixelValue(units, 1, 1), 0);
    EXPECT_EQ(entry->GetMeanValue(0, 1, {{0, 1}, {0, 1}}, units), 0.0);
}

// GetPixelUnits returns whether the class is measurable and sets the units only when it is. CT
// gives HU; the .128 class takes its units from the Units element when that element is present,
// and otherwise gets an empty string. A non-measurable or absent class leaves the string
// untouched.
TEST(PixelUnits, BySopClass)
{
    struct Case {
        const char* sopClass;
        const char* petUnits;
        bool measurable;
        const char* units;
    };
    const Case cases[] = {
        {"1.2.840.10008.5.1.4.1.1.2", nullptr, true, "HU"},
        {"1.2.840.10008.5.1.4.1.1.4", nullptr, true, ""},
        {"1.2.840.10008.5.1.4.1.1.128", nullptr, true, ""},
        {"1.2.840.10008.5.1.4.1.1.128", "BQML", true, "BQML"},
        {"1.2.840.10008.5.1.4.1.1.7", nullptr, false, "unchanged"},
        {nullptr, nullptr, false, "unchanged"},
    };
    for (const auto& c : cases) {
        DcmDataset ds;
        if (c.sopClass)
            ds.putAndInsertString(DCM_SOPClassUID, c.sopClass);
        if (c.petUnits)
            ds.putAndInsertString(DCM_Units, c.petUnits);
        std::string units = "unchanged";
        EXPECT_EQ(GetPixelUnits(ds, units), c.measurable);
        EXPECT_EQ(units, c.units);
    }
}

TEST_F(ImageLoad, HostileDimensionsFailQuickly)
{
    CTempDir dir;
    struct Case {
        const char* name;
        E_TransferSyntax xfer;
    };
    for (const Case& c : {Case{"native", EXS_LittleEndianExplicit}, Case{"rle", EXS_RLELossless}}) {
        CImageSpec desc;
        desc.rows = 2;
        desc.columns = 2;
        ASSERT_TRUE(SaveImage((dir.path() / c.name).string(), desc, c.xfer));
        // The header now claims 65535 x 65535 x 100000 frames over the same few bytes.
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile((dir.path() / c.name).c_str()).good());
        // The rewritten header claims about 4.3e14 pixels, 65535*65535*100000, while the file
        // stays under 1 KB, so no data could back the claim.
        file.getDataset()->putAndInsertUint16(DCM_Rows, 65535);
        file.getDataset()->putAndInsertUint16(DCM_Columns, 65535);
        file.getDataset()->putAndInsertString(DCM_NumberOfFrames, "100000");
        ASSERT_TRUE(file.saveFile((dir.path() / c.name).c_str(), c.xfer).good());
        ASSERT_LT(fs::file_size(dir.path() / c.name), 1024u);

        auto entry = EntryFor(dir.path() / c.name);
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(entry->Load(error)) << c.name;
        EXPECT_TRUE(entry->IsFailed());
        // Both encodings fail with a message about reading the file.
        EXPECT_NE(error.find("reading file"), std::string::npos);
        // The five-second bound requires the refusal to come before any work in proportion to the
        // claimed size.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(MediaPath, ResolvesInsideTheFolderOnly)
{
    CTempDir outer;
    const fs::path media = outer.path() / "media";
    fs::create_directories(media / "dicom" / "st00");
    std::ofstream(media / "dicom" / "st00" / "im0001") << "x";
    std::ofstream(outer.path() / "SECRET") << "x";
    fs::create_directory(media / "FOLDER");
    // OUT links to the folder that holds the media, which leads outside it; LINK points to a file
    // inside the media.
    fs::create_directory_symlink(outer.path(), media / "OUT");
    fs::create_symlink(media / "dicom" / "st00" / "im0001", media / "LINK");
    const std::string root = media.string();
    const std::string found = (media / "dicom" / "st00" / "im0001").string();
    struct Case {
        const char* id;
        std::string expected;
    };
    const Case cases[] = {
        {"dicom\\st00\\im0001", found},
        {"DICOM\\ST00\\IM0001", found},  // a CD mounted with lower-case names
        {"DICOM\\ST00\\IM0001 ", found}, // padding
        {"LINK", found},                 // a link that stays inside: the file it names
        {"DICOM\\ST00\\IM0002", ""},
        {"..\\SECRET", ""},
        {"DICOM\\..\\..\\SECRET", ""},
        {"DICOM\\.\\ST00\\IM0001", ""},
        {"DICOM\\\\ST00\\IM0001", ""},
        {"/etc/passwd", ""},
        {"\\etc\\passwd", ""},
        {"OUT\\SECRET", ""}, // a link leaving the folder
        {"FOLDER", ""},      // not a regular file
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveReferencedFile(root, SplitFileID(c.id)), c.expected) << c.id;

    // An entry whose reference leaves the folder fails without opening anything.
    CImageEntry entry;
    entry.m_strMediaDir = root;
    entry.m_fileIDComponents = SplitFileID("..\\SECRET");
    std::string error;
    EXPECT_FALSE(entry.Load(error));
    EXPECT_TRUE(entry.IsFailed());
    // No file path is recorded, because resolution fails before anything is opened.
    EXPECT_TRUE(entry.m_strFilePath.empty());
}
