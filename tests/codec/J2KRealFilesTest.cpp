/*
 * Decodes JPEG 2000 sample files from the external test data through the program's full codec
 * registration. Each test loads a file with Decode, which converts it to Explicit VR Little
 * Endian, then checks the byte count, equality with an uncompressed twin, the resulting
 * photometric interpretation or the range of the samples. SetUp runs TAVOLIN_REQUIRE_TESTDATA
 * before registering the codecs.
 */
#include "J2KTestFixture.h"

#include "media/Codecs.h"
#include "tests/support/TestData.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace tavolin::test;

namespace {

class J2KRealFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVOLIN_REQUIRE_TESTDATA();
        tavolin::RegisterCodecs();
    }
};

// Returns the load error when loading fails, leaving pixels untouched; otherwise the result of the
// conversion.
OFCondition Decode(const std::string& relative, std::vector<uint8_t>& pixels, DcmFileFormat& file)
{
    const std::string path = (TestDataDir() / relative).string();
    OFCondition result = file.loadFile(path.c_str());
    if (result.good())
        result = DecodeToNative(*file.getDataset(), pixels);
    return result;
}

} // namespace

TEST_F(J2KRealFiles, DecodeToTheExpectedSize)
{
    struct Case {
        const char* file;
        size_t nBytes;
    };
    // Each size is rows x columns x samples x bytes per sample x frames, for example 64 x 64 x 2 x
    // 10 = 81920.
    const std::vector<Case> cases = {
        {"pydicom/JPEG2000.dcm", 1024 * 256 * 2},
        {"pydicom/MR_small_jp2klossless.dcm", 64 * 64 * 2},
        {"pydicom/693_J2KI.dcm", 512 * 512 * 2},
        {"pydicom/GDCMJ2K_TextGBR.dcm", 400 * 400 * 3},
        {"pydicom/J2K_pixelrep_mismatch.dcm", 512 * 512 * 2},
        {"pydicom/examples_jpeg2k.dcm", 640 * 480 * 3},
        {"pylibjpeg-data/emri_small_jpeg_2k_lossless.dcm", 64 * 64 * 2 * 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        DcmFileFormat file;
        std::vector<uint8_t> pixels;
        const OFCondition result = Decode(k.file, pixels, file);
        ASSERT_TRUE(result.good()) << result.text();
        EXPECT_EQ(pixels.size(), k.nBytes);
    }
}

TEST_F(J2KRealFiles, DamagedStreamFailsOrDecodesCleanly)
{
    DcmFileFormat file;
    std::vector<uint8_t> pixels;
    const OFCondition result = Decode("pydicom/JPEG2000-embedded-sequence-delimiter.dcm", pixels, file);
    // Failing is accepted; a decode that succeeds must still give the full 1024 x 256 16-bit
    // image.
    if (result.good()) {
        EXPECT_EQ(pixels.size(), 1024u * 256 * 2);
    }
}

TEST_F(J2KRealFiles, LosslessFilesMatchTheirUncompressedTwins)
{
    const std::vector<std::pair<const char*, const char*>> twins = {
        {"pydicom/MR_small_jp2klossless.dcm", "pydicom/MR_small.dcm"},
        {"pylibjpeg-data/emri_small_jpeg_2k_lossless.dcm", "pylibjpeg-data/emri_small.dcm"},
    };
    for (const auto& [compressed, plain] : twins) {
        SCOPED_TRACE(compressed);
        DcmFileFormat a, b;
        std::vector<uint8_t> decoded, reference;
        ASSERT_TRUE(Decode(compressed, decoded, a).good());
        ASSERT_TRUE(Decode(plain, reference, b).good());
        ASSERT_FALSE(reference.empty());
        // Byte-for-byte equality; the empty check keeps two empty buffers from passing.
        EXPECT_EQ(decoded, reference);
    }
}

TEST_F(J2KRealFiles, ComponentTransformedColourDecodesToRGB)
{
    DcmFileFormat file;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(Decode("pydicom/examples_jpeg2k.dcm", pixels, file).good());
    OFString photometric;
    file.getDataset()->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    // After decoding, the colour image must be reported as RGB.
    EXPECT_EQ(photometric, "RGB");
}

TEST_F(J2KRealFiles, PixelRepresentationMismatchKeepsTheStoredBits)
{
    // The code stream is unsigned 13-bit data in a signed image; its samples are taken as stored, so no
    // value has bits above the stream's precision and the image is not all zero.
    DcmFileFormat file;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(Decode("pydicom/J2K_pixelrep_mismatch.dcm", pixels, file).good());
    uint16_t maximum = 0;
    for (size_t i = 0; i < pixels.size(); i += 2) {
        uint16_t v;
        std::memcpy(&v, &pixels[i], 2);
        maximum = std::max(maximum, v);
    }
    EXPECT_GT(maximum, 0);
    // Every sample must fit in 13 bits, below 8192.
    EXPECT_LT(maximum, 1u << 13);
}
