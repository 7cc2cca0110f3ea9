// Pixel data the imaging library refuses as stored: float and double float parametric maps (with and
// without a Real World Value Mapping), 32-bit colour samples in either byte order, and segmented palettes.
// Each loads and shows what an independent reading of the stored values gives; malformed ones fail
// cleanly with a reason.
#include "media/Codecs.h"
#include "media/ImageEntry.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"
#include "view/Windowing.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/oflog/oflog.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;
using tavolin::test::TestDataDir;
namespace fs = std::filesystem;

namespace {

// Fixture for the pixel-kind tests: the codecs are registered once for the whole suite, and each
// test gets its own temporary directory. Save writes a dataset into that directory and returns an
// entry that points at the file but has not been loaded yet.
class PixelKinds : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Raises the DCMTK log threshold to fatal, so the library prints nothing below fatal while
        // the malformed files further down are loaded.
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        tavolin::RegisterCodecs();
    }
    // Pairs with the registration in SetUpTestSuite, so the suite leaves the codecs unregistered
    // when it ends.
    static void TearDownTestSuite() { tavolin::UnregisterCodecs(); }

    // Files are named IMG0, IMG1 and so on from m_count, so each pass of a case loop writes a new
    // file. A failed save is only an EXPECT, so the entry is still returned and the later Load
    // reports the failure. The caller must call Load itself.
    std::unique_ptr<CImageEntry> Save(DcmFileFormat& file, E_TransferSyntax xfer = EXS_LittleEndianExplicit)
    {
        // Post-increment keeps names unique within one test, since the fixture and its counter are
        // created again for every test.
        const fs::path path = m_dir.path() / ("IMG" + std::to_string(m_count++));
        EXPECT_TRUE(SaveFile(path.string(), file, xfer));
        auto entry = std::make_unique<CImageEntry>();
        entry->m_strMediaDir = path.parent_path().string();
        entry->m_fileIDComponents = {path.filename().string()};
        return entry;
    }
    CTempDir m_dir;
    int m_count = 0;
};

// A one-frame image with 32 bits allocated and stored. The callers then swap the integer Pixel
// Data for float data, and for double data they raise Bits Allocated to 64.
CImageSpec MapSpec(uint16_t columns, uint16_t rows)
{
    CImageSpec desc;
    desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.30"; // Parametric Map
    desc.columns = columns;
    desc.rows = rows;
    desc.bitsAllocated = 32;
    desc.bitsStored = 32;
    desc.numberOfFrames = 1;
    return desc;
}

// Creates the first item of the Shared Functional Groups Sequence if it is absent, then the first
// Real World Value Mapping item inside it, and writes slope and intercept as 64-bit floats. An
// ASSERT failure here returns only from this function, so the test goes on and fails later.
void PutMapping(DcmItem& ds, double slope, double intercept)
{
    DcmItem* shared = nullptr;
    DcmItem* mapping = nullptr;
    ASSERT_TRUE(ds.findOrCreateSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0).good());
    ASSERT_TRUE(shared->findOrCreateSequenceItem(DCM_RealWorldValueMappingSequence, mapping, 0).good());
    mapping->putAndInsertFloat64(DCM_RealWorldValueSlope, slope);
    mapping->putAndInsertFloat64(DCM_RealWorldValueIntercept, intercept);
}

// Each case stores the same 128 values as float or double pixel data, optionally with a mapping.
// It loads the file and checks two things: the default window spans the real values, and every
// rendered grey level matches the linear window worked out here.
TEST_F(PixelKinds, FloatMapsShowTheirRealValuesThroughTheFullRangeWindow)
{
    struct CCase {
        const char* szName;
        bool bDouble;
        bool bMapping;
        double dSlope, dIntercept;
    };
    // The mapping case uses a negative slope, so the largest stored value becomes the smallest
    // real one. This is why low and high are taken with min/max after mapping.
    const CCase cases[] = {
        {"Float", false, false, 1.0, 0.0},
        {"DoubleFloat", true, false, 1.0, 0.0},
        {"FloatWithRealWorldMapping", false, true, -2.5, 100.0},
    };
    const uint16_t columns = 16, rows = 8;
    std::vector<double> raw;
    for (int i = 0; i < columns * rows; ++i)
        raw.push_back(std::sin(i * 0.37) * 3.2 + (i % 5) * 0.01);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.szName);
        auto file = MakeImage(MapSpec(columns, rows));
        DcmDataset& ds = *file->getDataset();
        // The fixture's integer Pixel Data is removed, so the float or double element is the only
        // pixel element.
        ds.findAndDeleteElement(DCM_PixelData);
        if (c.bDouble) {
            ASSERT_TRUE(ds.putAndInsertFloat64Array(DCM_DoubleFloatPixelData, raw.data(), raw.size()).good());
            ds.putAndInsertUint16(DCM_BitsAllocated, 64);
        } else {
            std::vector<Float32> floats(raw.begin(), raw.end());
            ASSERT_TRUE(ds.putAndInsertFloat32Array(DCM_FloatPixelData, floats.data(), floats.size()).good());
        }
        // These are deleted so that Bits Allocated is the only bit-depth attribute left in the
        // float dataset.
        ds.findAndDeleteElement(DCM_BitsStored);
        ds.findAndDeleteElement(DCM_HighBit);
        ds.findAndDeleteElement(DCM_PixelRepresentation);
        if (c.bMapping)
            PutMapping(ds, c.dSlope, c.dIntercept);
        auto entry = Save(*file);
        std::string error;
        ASSERT_TRUE(entry->Load(error)) << error;
        // The real values and their range, worked out here from the stored floats.
        std::vector<double> real;
        for (double v : raw)
            real.push_back(double(c.bDouble ? v : double(Float32(v))) * c.dSlope + c.dIntercept);
        const double low = *std::min_element(real.begin(), real.end());
        const double high = *std::max_element(real.begin(), real.end());
        // Shown through the window the map gets: its full range of real values.
        double centre = 0.0, width = 0.0;
        entry->m_pImage->getWindow(centre, width);
        EXPECT_NEAR(centre, (low + high) / 2.0, 1e-6);
        EXPECT_NEAR(width, high - low, 1e-6);
        std::vector<uint8_t> grey(real.size());
        // Renders frame 0 over the whole image into 8-bit grey, one byte per pixel, with a row
        // stride of columns.
        ASSERT_TRUE(WindowMonochrome(*entry->m_pImage, entry->GetDataset(), 0, CRect(0, 0, columns, rows),
                                     grey.data(), columns));
        // Expected grey uses the linear window: with width = high - low, a pixel at low gives
        // ((-width/2 + 0.5)/(width - 1) + 0.5)·255 = 0 and one at high gives 255. The tolerance is
        // half a grey level plus a slack that scales with range/(width-1).
        for (size_t i = 0; i < real.size(); ++i)
            EXPECT_NEAR(grey[i],
                        std::clamp(((real[i] - (centre - 0.5)) / (width - 1.0) + 0.5) * 255.0, 0.0, 255.0),
                        0.5 + 255.0 / 65535.0 * (high - low) / (width - 1.0) * 2)
                << "pixel " << i;
    }
}

// Writes 24 RGB pixels of 32-bit samples in both byte orders and expects the 8-bit output of each
// sample to equal its top byte.
TEST_F(PixelKinds, ThirtyTwoBitColourKeepsItsTopSixteenBitsInEitherByteOrder)
{
    const uint16_t columns = 6, rows = 4;
    std::vector<Uint32> samples;
    for (int i = 0; i < columns * rows * 3; ++i)
        samples.push_back(Uint32(i * 0x0A3D71u + 0x00100000u) ^ 0x0000ABCDu); // low bits are noise
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "BigEndianOB" : "LittleEndian");
        CImageSpec desc;
        desc.columns = columns;
        desc.rows = rows;
        desc.samplesPerPixel = 3;
        desc.photometric = "RGB";
        desc.bitsAllocated = 32;
        desc.bitsStored = 32;
        auto file = MakeImage(desc);
        DcmDataset& ds = *file->getDataset();
        std::vector<Uint8> bytes;
        for (Uint32 s : samples)
            for (int b = 0; b < 4; ++b)
                bytes.push_back(Uint8(s >> (bigEndian ? 8 * (3 - b) : 8 * b)));
        ds.findAndDeleteElement(DCM_PixelData);
        auto* element = new DcmPixelData(DCM_PixelData);
        // As OB the pixel element is a plain byte string, so it holds exactly the byte order built
        // above for this pass.
        element->setVR(EVR_OB);
        element->putUint8Array(bytes.data(), static_cast<unsigned long>(bytes.size()));
        ds.insert(element, true);
        auto entry = Save(*file, bigEndian ? EXS_BigEndianExplicit : EXS_LittleEndianExplicit);
        std::string error;
        ASSERT_TRUE(entry->Load(error)) << error;
        // Requests frame 0 at 8 bits per sample. Output sample i is compared with stored sample i,
        // in the same R, G, B order.
        const auto* rgb = static_cast<const Uint8*>(entry->m_pImage->getOutputData(8, 0));
        ASSERT_NE(rgb, nullptr);
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(int(rgb[i]), int(samples[i] >> 24)) << "sample " << i;
    }
}

// A segmented palette: discrete, linear and indirect segments, expanded here by hand.
struct CSegmented {
    // The raw segment words, written as Segmented Red Palette data.
    std::vector<Uint16> data;
    // The 256 16-bit entries the segments expand to, one per palette index.
    std::vector<Uint16> expected;
};

// Expansion traced: discrete gives 0, 1000. Linear goes from 1000 up to 65535 over 100 entries, so
// j = 50 gives lround(33267.5) = 33268. Indirect repeats the first segment, 0 and 1000. Linear
// falls from 1000 to 0 over 152 entries. That is 2 + 100 + 2 + 152 = 256 entries in 14 words.
CSegmented RedSegments()
{
    CSegmented s;
    // Discrete 0, 1000; linear to 65535 over 100 entries; indirect: the first segment again (offset 0
    // bytes, as two words low first); linear to 0 over 152 entries.
    s.data = {0, 2, 0, 1000, 1, 100, 65535, 2, 1, 0, 0, 1, 152, 0};
    s.expected = {0, 1000};
    for (int j = 1; j <= 100; ++j)
        s.expected.push_back(Uint16(std::lround(1000 + (65535 - 1000) * j / 100.0)));
    s.expected.push_back(0);
    s.expected.push_back(1000);
    for (int j = 1; j <= 152; ++j)
        s.expected.push_back(Uint16(std::lround(1000 - 1000 * j / 152.0)));
    return s;
}

TEST_F(PixelKinds, SegmentedPalettesAreExpandedIntoTheirEntries)
{
    const CSegmented red = RedSegments();
    // Must match the 256 entries named in the descriptor below, or the comparison loop would read
    // past expected.
    ASSERT_EQ(red.expected.size(), 256u);
    CImageSpec desc;
    desc.columns = 16;
    desc.rows = 16;
    desc.photometric = "PALETTE COLOR";
    desc.bitsAllocated = 8;
    desc.bitsStored = 8;
    // A 16 x 16 image holding 0 to 255, so pixel i shows palette entry i.
    for (int i = 0; i < 256; ++i)
        desc.pixels.push_back(Uint8(i));
    auto file = MakeImage(desc);
    DcmDataset& ds = *file->getDataset();
    // 256 entries, first mapped pixel value 0, 16 bits per entry.
    const Uint16 descriptor[3] = {256, 0, 16};
    const std::vector<Uint16> flat = {0, 1, 30000}; // one discrete entry, padded to the table size
    for (const auto& [d, seg] : {std::make_pair(DCM_RedPaletteColorLookupTableDescriptor,
                                                DCM_SegmentedRedPaletteColorLookupTableData),
                                 std::make_pair(DCM_GreenPaletteColorLookupTableDescriptor,
                                                DCM_SegmentedGreenPaletteColorLookupTableData),
                                 std::make_pair(DCM_BluePaletteColorLookupTableDescriptor,
                                                DCM_SegmentedBluePaletteColorLookupTableData)}) {
        ds.putAndInsertUint16Array(d, descriptor, 3);
        // Only red gets the mixed segments; green and blue both use flat.
        const std::vector<Uint16>& data =
            seg == DCM_SegmentedRedPaletteColorLookupTableData ? red.data : flat;
        ds.putAndInsertUint16Array(seg, data.data(), static_cast<unsigned long>(data.size()));
    }
    auto entry = Save(*file);
    std::string error;
    ASSERT_TRUE(entry->Load(error)) << error;
    const auto* rgb = static_cast<const Uint8*>(entry->m_pImage->getOutputData(8, 0));
    ASSERT_NE(rgb, nullptr);
    for (int i = 0; i < 256; ++i) {
        // The 8-bit output keeps each entry's top byte; green is 30000 >> 8 = 117 for every index.
        // Blue is not checked.
        EXPECT_EQ(int(rgb[3 * i]), red.expected[size_t(i)] >> 8) << "entry " << i;
        EXPECT_EQ(int(rgb[3 * i + 1]), 30000 >> 8) << "entry " << i;
    }
}

TEST_F(PixelKinds, MalformedKindsFailCleanlyWithAReason)
{
    struct CCase {
        const char* szName;
        std::function<void(DcmDataset&)> make;
    };
    // Builds a case that turns the image into palette colour, with all three tables sharing the
    // given segment words and a 256-entry, 16-bit descriptor.
    auto segmented = [](std::vector<Uint16> red) {
        return [red](DcmDataset& ds) {
            ds.putAndInsertString(DCM_PhotometricInterpretation, "PALETTE COLOR");
            const Uint16 descriptor[3] = {256, 0, 16};
            for (const auto& d :
                 {DCM_RedPaletteColorLookupTableDescriptor, DCM_GreenPaletteColorLookupTableDescriptor,
                  DCM_BluePaletteColorLookupTableDescriptor})
                ds.putAndInsertUint16Array(d, descriptor, 3);
            for (const auto& t :
                 {DCM_SegmentedRedPaletteColorLookupTableData, DCM_SegmentedGreenPaletteColorLookupTableData,
                  DCM_SegmentedBluePaletteColorLookupTableData})
                ds.putAndInsertUint16Array(t, red.data(), static_cast<unsigned long>(red.size()));
        };
    };
    const CCase cases[] = {
        {"FloatDataShorterThanTheImage",
         [](DcmDataset& ds) {
             ds.findAndDeleteElement(DCM_PixelData);
             // Three floats for a 4 x 4 image that needs 16.
             const Float32 few[3] = {1, 2, 3};
             ds.putAndInsertFloat32Array(DCM_FloatPixelData, few, 3);
         }},
        {"FloatMapClaimingHugeFrames",
         [](DcmDataset& ds) {
             ds.findAndDeleteElement(DCM_PixelData);
             const Float32 few[4] = {1, 2, 3, 4};
             ds.putAndInsertFloat32Array(DCM_FloatPixelData, few, 4);
             // Four floats while the header claims a hundred million frames; loading must be
             // refused, not sized from the claim.
             ds.putAndInsertString(DCM_NumberOfFrames, "100000000");
         }},
        // An indirect segment that points at itself.
        {"SelfReferencingPalette", segmented({2, 1, 0, 0})},
        {"UnknownSegmentOpcode", segmented({7, 1, 0})},
        {"LinearSegmentWithNothingBefore", segmented({1, 10, 500})},
        {"DiscreteSegmentRunningPastTheEnd", segmented({0, 50, 1, 2})},
    };
    // Each case starts from a plain 4 x 4, 8-bit image. Failure must be reported three ways: by
    // Load's result, by IsFailed, and by a non-empty reason.
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.szName);
        CImageSpec desc;
        desc.columns = 4;
        desc.rows = 4;
        desc.bitsAllocated = 8;
        desc.bitsStored = 8;
        auto file = MakeImage(desc);
        c.make(*file->getDataset());
        auto entry = Save(*file);
        std::string error;
        EXPECT_FALSE(entry->Load(error));
        EXPECT_TRUE(entry->IsFailed());
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(PixelKinds, RealFilesOfTheseKindsLoad)
{
    // The files are loaded where they are, without copying them, and frame 0 must render at 8
    // bits.
    TAVOLIN_REQUIRE_TESTDATA();
    const fs::path dir = TestDataDir() / "extra";
    for (const char* name : {"bits-1-32-float/pydicom.pydicom-data__parametric_map_double_float.dcm",
                             "seg-pmap-wsi/pydicom.pydicom-data__parametric_map_float.dcm",
                             "bits-1-32-float/robyoung.dicom-test-files__SC_rgb_expb_32bit.dcm",
                             "us-multiframe-regions/robyoung.dicom-test-files__gdcm-US-ALOKA-16_big.dcm"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(dir / name));
        auto entry = std::make_unique<CImageEntry>();
        entry->m_strMediaDir = (dir / name).parent_path().string();
        entry->m_fileIDComponents = {(dir / name).filename().string()};
        std::string error;
        ASSERT_TRUE(entry->Load(error)) << error;
        EXPECT_NE(entry->m_pImage->getOutputData(8, 0), nullptr);
    }
}

// The decoded values of every frame of a loaded one-bit image (one byte a pixel in the library's data).
std::vector<Uint8> BitValues(const CImageEntry& entry)
{
    // Returns empty when nothing is loaded or the intermediate data is not 8-bit unsigned, so
    // callers check for emptiness before comparing. The count covers every frame, one value per
    // pixel.
    const DiPixel* inter = entry.m_pImage ? entry.m_pImage->getInterData() : nullptr;
    if (!inter || inter->getRepresentation() != EPR_Uint8)
        return {};
    const auto* data = static_cast<const Uint8*>(inter->getData());
    return std::vector<Uint8>(data, data + inter->getCount());
}

// The entry is returned even if Load failed. The caller checks IsLoaded and reads error.
std::unique_ptr<CImageEntry> LoadReal(const fs::path& path, std::string& error)
{
    auto entry = std::make_unique<CImageEntry>();
    entry->m_strMediaDir = path.parent_path().string();
    entry->m_fileIDComponents = {path.filename().string()};
    entry->Load(error);
    return entry;
}

// An RLE fragment of one segment holding bytes as literal runs, as an encoder of packed bits writes it.
std::vector<Uint8> RleFragment(const std::vector<Uint8>& bytes)
{
    // A 64-byte RLE header: segment count 1 in the first little-endian word, and the one segment's
    // offset, 64, in the second.
    std::vector<Uint8> fragment(64, 0);
    fragment[0] = 1;
    fragment[4] = 64;
    // Literal runs of up to 128 bytes, each preceded by length - 1. The two bytes of one 15-pixel
    // frame become 64 header bytes, then 1, b0, b1: 67 bytes in total, padded to 68.
    for (size_t i = 0; i < bytes.size(); i += 128) {
        const size_t run = std::min<size_t>(128, bytes.size() - i);
        fragment.push_back(static_cast<Uint8>(run - 1));
        fragment.insert(fragment.end(), bytes.begin() + static_cast<long>(i),
                        bytes.begin() + static_cast<long>(i + run));
    }
    if (fragment.size() % 2)
        fragment.push_back(0x80); // a no-operation run pads the fragment to an even length
    return fragment;
}

// Encodes two one-bit frames as RLE fragments and decodes them. A whole stream must give each
// pixel's bit; a cut segment must fail with a reason.
TEST_F(PixelKinds, OneBitFramesCompressedWithRleShowTheirBits)
{
    // 5 x 3 pixels, two frames: frame 0 sets pixel i when i % 3 == 0, frame 1 when i % 4 == 1.
    const uint16_t columns = 5, rows = 3;
    const size_t pixels = columns * rows;
    std::vector<Uint8> expected;
    // Bits are packed from the lowest bit: pixel i is bit i % 8 of byte i / 8. Frame 0 sets pixels
    // 0, 3, 6, 9 and 12, and frame 1 sets pixels 1, 5, 9 and 13.
    std::vector<std::vector<Uint8>> packed(2, std::vector<Uint8>((pixels + 7) / 8, 0));
    for (int frame = 0; frame < 2; ++frame)
        for (size_t i = 0; i < pixels; ++i) {
            const bool set = frame == 0 ? i % 3 == 0 : i % 4 == 1;
            expected.push_back(set ? 1 : 0);
            if (set)
                packed[frame][i / 8] |= static_cast<Uint8>(1u << (i % 8));
        }
    struct {
        const char* name;
        size_t keep; // bytes of frame 1's fragment kept, 0 for all
        bool loads;
    } cases[] = {{"whole", 0, true}, {"truncated segment", 65, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CImageSpec desc;
        desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.66.4";
        desc.columns = columns;
        desc.rows = rows;
        desc.bitsAllocated = 1;
        desc.bitsStored = 1;
        desc.numberOfFrames = 2;
        // MakeImage gets four zero bytes; Pixel Data is then given an encapsulated representation
        // below.
        desc.pixels.assign(4, 0);
        auto file = MakeImage(desc);
        DcmDataset& ds = *file->getDataset();
        ds.putAndInsertUint16(DCM_HighBit, 0);
        auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
        // The first, empty item is the Basic Offset Table; the fragments follow, one per frame.
        sequence->insert(new DcmPixelItem(DCM_PixelItemTag));
        for (int frame = 0; frame < 2; ++frame) {
            std::vector<Uint8> fragment = RleFragment(packed[frame]);
            if (frame == 1 && c.keep)
                fragment.resize(c.keep + c.keep % 2);
            auto* item = new DcmPixelItem(DCM_PixelItemTag);
            item->putUint8Array(fragment.data(), static_cast<unsigned long>(fragment.size()));
            sequence->insert(item);
        }
        DcmElement* element = nullptr;
        ASSERT_TRUE(ds.findAndGetElement(DCM_PixelData, element).good());
        static_cast<DcmPixelData*>(element)->putOriginalRepresentation(EXS_RLELossless, nullptr, sequence);
        auto entry = Save(*file, EXS_RLELossless);
        std::string error;
        ASSERT_EQ(entry->Load(error), c.loads) << error;
        if (c.loads)
            EXPECT_EQ(BitValues(*entry), expected);
        else
            EXPECT_NE(error.find("cannot be decoded"), std::string::npos) << error;
    }
}

// Three frames of a 512 x 512 one-bit segmentation are decoded from several encodings. The first
// group must match bits read straight from the uncompressed file, and every file must match the
// first one decoded in its group.
TEST_F(PixelKinds, RealOneBitSegmentationsDecodeAlikeInEveryEncoding)
{
    TAVOLIN_REQUIRE_TESTDATA();
    const fs::path dir = TestDataDir() / "extra";
    // The stored bits of the uncompressed file, read without the imaging library: packed from the lowest
    // bit, running on across frames.
    const fs::path plain = dir / "bits-1-32-float/robyoung.dicom-test-files__liver.dcm";
    ASSERT_TRUE(fs::exists(plain));
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(plain.c_str()).good());
    const Uint8* bytes = nullptr;
    unsigned long count = 0;
    ASSERT_TRUE(file.getDataset()->findAndGetUint8Array(DCM_PixelData, bytes, &count).good());
    // Bits continue across frames with no padding at frame starts, so only count·8 ≥ values is
    // required.
    const size_t values = size_t(512) * 512 * 3;
    ASSERT_GE(count * 8, values);
    std::vector<Uint8> expected(values);
    for (size_t i = 0; i < values; ++i)
        expected[i] = (bytes[i / 8] >> (i % 8)) & 1;
    // More than 1000 set bits, so a decoder returning all zeros cannot pass.
    ASSERT_GT(std::count(expected.begin(), expected.end(), 1), 1000);

    const std::vector<std::vector<const char*>> twins = {
        {"bits-1-32-float/robyoung.dicom-test-files__liver.dcm",
         "seg-pmap-wsi/pydicom.pydicom-data__liver_rle.dcm",
         "bits-1-32-float/pydicom.pydicom-data__liver_j2k.dcm"},
        {"seg-pmap-wsi/pydicom.pydicom-data__liver_nonbyte_aligned_rle.dcm",
         "seg-pmap-wsi/pydicom.pydicom-data__liver_nonbyte_aligned_j2k.dcm"},
    };
    for (size_t group = 0; group < twins.size(); ++group) {
        std::vector<Uint8> first;
        for (const char* name : twins[group]) {
            SCOPED_TRACE(name);
            std::string error;
            auto entry = LoadReal(dir / name, error);
            ASSERT_TRUE(entry->IsLoaded()) << error;
            const std::vector<Uint8> decoded = BitValues(*entry);
            ASSERT_FALSE(decoded.empty()) << DicomImage::getString(entry->m_pImage->getStatus());
            if (group == 0) {
                // Only group 0 has an uncompressed source here; group 1 is compared only within
                // itself.
                EXPECT_TRUE(decoded == expected);
            }
            if (first.empty())
                first = decoded;
            EXPECT_TRUE(decoded == first);
            EXPECT_GT(std::count(decoded.begin(), decoded.end(), 1), 1000);
            // Frame 2 is the last of the three, so rendering must reach the end of the decoded
            // data.
            EXPECT_NE(entry->m_pImage->getOutputData(8, 2), nullptr);
        }
    }
}

} // namespace
