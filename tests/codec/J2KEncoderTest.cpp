/*
 * Tests the JPEG 2000 encoder by compressing native pixel data through DCMTK's representation
 * mechanism, then checking the encapsulated result, the attributes the encoder writes and what
 * decoding gives back. SetUp registers both codec directions, so chooseRepresentation can reach
 * the encoder and DecodeToNative the decoder. Samples come from Pattern or an explicit ramp and go
 * into a dataset from MakeImageDataset through PutNative. The lossless cases also save and reload
 * a file, so the stored form is what gets decoded.
 */
#include "J2KTestFixture.h"

#include "codec/J2KCodec.h"
#include "codec/J2KRepresentationParameter.h"
#include "tests/support/TestData.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace tavolin::test;

namespace {

class J2KEncode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Done before each test, because every conversion below goes through the registered codec
        // list.
        DcmJ2KDecoderRegistration::registerCodecs();
        DcmJ2KEncoderRegistration::registerCodecs();
    }
};

// Samples that use every stored bit, negative ones included when signed, stored as the dataset would.
std::vector<uint8_t> Pattern(const CImageSpec& s, int nFrames)
{
    // Counts samples over all frames, for example 17 x 23 x 3 x 2 = 2346 for the two RGB frames.
    const size_t nSamples = size_t(s.nRows) * s.nColumns * s.nSamplesPerPixel * nFrames;
    const int nBytes = s.nBitsAllocated / 8;
    std::vector<uint8_t> bytes(nSamples * nBytes);
    // Keeps only the stored bits; 12 bits gives 0xFFF.
    const uint32_t mask = (1u << s.nBitsStored) - 1;
    for (size_t i = 0; i < nSamples; ++i) {
        // A multiplicative hash of the index spreads values over the whole stored range instead of
        // a slow ramp.
        uint32_t v = static_cast<uint32_t>(i * 2654435761u >> 7) & mask;
        // A signed sample whose top stored bit is set is sign-extended: 12-bit 0x800 becomes
        // 0xFFFFF800 and is written as 0xF800.
        if (s.nPixelRepresentation && (v & (1u << (s.nBitsStored - 1))))
            v |= ~mask; // sign-extended as writers store negative values
        if (nBytes == 1)
            bytes[i] = static_cast<uint8_t>(v);
        else {
            // Truncating to 16 bits keeps the sign-extended upper bits; memcpy writes host byte
            // order, which is what PutNative expects.
            const uint16_t w = static_cast<uint16_t>(v);
            std::memcpy(&bytes[2 * i], &w, 2);
        }
    }
    return bytes;
}

// Gives the pixel sequence of the requested representation; it stays null when there is no Pixel
// Data or the element yields none.
DcmPixelSequence* Encapsulated(DcmDataset& dataset, E_TransferSyntax xfer,
                               const DcmRepresentationParameter* parameter)
{
    DcmElement* element = nullptr;
    DcmPixelSequence* sequence = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, element).good())
        static_cast<DcmPixelData*>(element)->getEncapsulatedRepresentation(xfer, parameter, sequence);
    return sequence;
}

} // namespace

TEST_F(J2KEncode, LosslessRoundTripGivesBackTheSamePixels)
{
    struct Case {
        const char* name;
        int nSamples, nBitsAllocated, nBitsStored, nSigned, nPlanar, nFrames;
    };
    const std::vector<Case> cases = {
        {"mono 8 unsigned", 1, 8, 8, 0, 0, 1},
        {"mono 8 signed", 1, 8, 8, 1, 0, 1},
        {"mono 16 unsigned 12 bits", 1, 16, 12, 0, 0, 1},
        {"mono 16 signed 12 bits", 1, 16, 12, 1, 0, 1},
        {"mono 16 signed 16 bits", 1, 16, 16, 1, 0, 1},
        {"mono 16 unsigned 16 bits", 1, 16, 16, 0, 0, 1},
        {"RGB interleaved", 3, 8, 8, 0, 0, 1},
        {"RGB planar", 3, 8, 8, 0, 1, 1},
        {"mono 16, three frames", 1, 16, 12, 0, 0, 3},
        {"RGB, two frames", 3, 8, 8, 0, 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CImageSpec desc;
        // Odd sizes make odd byte counts possible: 17 x 23 mono 8-bit is 391 bytes.
        desc.nRows = 17;
        desc.nColumns = 23;
        desc.nSamplesPerPixel = k.nSamples;
        desc.nBitsAllocated = k.nBitsAllocated;
        desc.nBitsStored = k.nBitsStored;
        desc.nPixelRepresentation = k.nSigned;
        desc.nPlanar = k.nPlanar;
        desc.strPhotometric = k.nSamples == 3 ? "RGB" : "MONOCHROME2";
        desc.strFrames = std::to_string(k.nFrames);
        auto dataset = MakeImageDataset(desc);
        std::vector<uint8_t> original = Pattern(desc, k.nFrames);
        PutNative(*dataset, original);
        // The decoded pixels come back at even length, so the reference gets the same trailing
        // zero: 391 bytes become 392.
        if (original.size() & 1)
            original.push_back(0);

        DcmJ2KRepresentationParameter parameter;
        // Choosing the representation is what runs the encoder.
        ASSERT_TRUE(dataset->chooseRepresentation(EXS_JPEG2000LosslessOnly, &parameter).good());
        DcmPixelSequence* sequence = Encapsulated(*dataset, EXS_JPEG2000LosslessOnly, &parameter);
        ASSERT_NE(sequence, nullptr);
        // One offset table item plus one fragment per frame: three frames give four items.
        EXPECT_EQ(sequence->card(), static_cast<unsigned long>(k.nFrames + 1));
        DcmPixelItem* table = nullptr;
        ASSERT_TRUE(sequence->getItem(table, 0).good());
        // The offset table holds four bytes per frame, 12 bytes for three frames.
        EXPECT_EQ(table->getLength(), 4u * k.nFrames);
        OFString lossy;
        // A lossless encoding must leave Lossy Image Compression absent.
        EXPECT_TRUE(dataset->findAndGetOFString(DCM_LossyImageCompression, lossy).bad());

        // Through a file, so the stored form (padding, offset table) is what gets decoded.
        CTempDir dir;
        const std::string path = (dir.path() / "j2k.dcm").string();
        DcmFileFormat file(dataset.get());
        ASSERT_TRUE(file.saveFile(path.c_str(), EXS_JPEG2000LosslessOnly).good());
        DcmFileFormat loaded;
        ASSERT_TRUE(loaded.loadFile(path.c_str()).good());
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(DecodeToNative(*loaded.getDataset(), pixels).good());
        // Only the 16-bit cases with 12 stored bits take this path; above Bits Stored the decoder
        // may fill differently, so the words are masked: stored 0xF800 and decoded 0x0800 agree
        // under 0x0FFF.
        if (k.nBitsStored < k.nBitsAllocated) {
            // Bits above Bits Stored are not kept; compare the stored bits with the sign they carry.
            const uint16_t mask = static_cast<uint16_t>((1u << k.nBitsStored) - 1);
            // The bound stops before a lone trailing pad byte.
            for (size_t i = 0; i + 1 < pixels.size(); i += 2) {
                uint16_t a, b;
                std::memcpy(&a, &pixels[i], 2);
                std::memcpy(&b, &original[i], 2);
                ASSERT_EQ(a & mask, b & mask) << i;
            }
        } else {
            ASSERT_EQ(pixels, original);
        }
        OFString photometric;
        loaded.getDataset()->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
        // The photometric interpretation written with the image must come back unchanged, so RGB
        // stays RGB.
        EXPECT_EQ(photometric, desc.strPhotometric.c_str());
    }
}

TEST_F(J2KEncode, LossyEncodingRecordsTheCompression)
{
    CImageSpec desc;
    desc.nRows = desc.nColumns = 64;
    desc.nBitsAllocated = 16;
    desc.nBitsStored = 12;
    auto dataset = MakeImageDataset(desc);
    std::vector<uint8_t> original(64 * 64 * 2);
    for (int i = 0; i < 64 * 64; ++i) {
        // Columns 32 to 63 get 1000 more and each row adds 10: i = 100 is column 36, row 1, giving
        // 3010; the highest is 3630, within 12 bits.
        const uint16_t v = static_cast<uint16_t>(2000 + 1000 * ((i % 64) / 32) + (i / 64) * 10);
        std::memcpy(&original[2 * i], &v, 2);
    }
    PutNative(*dataset, original);
    // An existing description, which the encoder must keep in brackets after its own text.
    dataset->putAndInsertString(DCM_DerivationDescription, "earlier step");

    DcmJ2KRepresentationParameter parameter(10);
    // The lossy syntax, unlike EXS_JPEG2000LosslessOnly, lets the encoder discard detail.
    ASSERT_TRUE(dataset->chooseRepresentation(EXS_JPEG2000, &parameter).good());
    ASSERT_NE(Encapsulated(*dataset, EXS_JPEG2000, &parameter), nullptr);
    OFString value;
    EXPECT_TRUE(dataset->findAndGetOFString(DCM_LossyImageCompression, value).good());
    // "01" records that the image has been lossy compressed.
    EXPECT_EQ(value, "01");
    EXPECT_TRUE(dataset->findAndGetOFString(DCM_LossyImageCompressionMethod, value).good());
    EXPECT_EQ(value, "ISO_15444_1");
    EXPECT_TRUE(dataset->findAndGetOFString(DCM_LossyImageCompressionRatio, value).good());
    // The recorded ratio must show actual compression.
    EXPECT_GT(std::atof(value.c_str()), 1.0);
    dataset->findAndGetOFString(DCM_DerivationDescription, value);
    EXPECT_EQ(value.find("Lossy JPEG 2000 compression, compression ratio "), 0u) << value;
    EXPECT_NE(value.find("[earlier step]"), OFString_npos) << value;
    DcmItem* code = nullptr;
    ASSERT_TRUE(dataset->findAndGetSequenceItem(DCM_DerivationCodeSequence, code, 0).good());
    code->findAndGetOFString(DCM_CodeValue, value);
    EXPECT_EQ(value, "113040");
    DcmItem* source = nullptr;
    // The source image reference carries the SOP Instance UID set by MakeImageDataset, and the
    // dataset itself must have received a new one.
    ASSERT_TRUE(dataset->findAndGetSequenceItem(DCM_SourceImageSequence, source, 0).good());
    EXPECT_TRUE(source->findAndGetOFString(DCM_ReferencedSOPInstanceUID, value).good());
    EXPECT_EQ(value, "1.2.3.4.5.6.7");
    dataset->findAndGetOFString(DCM_SOPInstanceUID, value);
    EXPECT_NE(value, "1.2.3.4.5.6.7");

    std::vector<uint8_t> pixels;
    // Decoded in memory, without the file round trip of the lossless test.
    ASSERT_TRUE(DecodeToNative(*dataset, pixels).good());
    ASSERT_EQ(pixels.size(), original.size());
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); i += 2) {
        uint16_t a, b;
        std::memcpy(&a, &pixels[i], 2);
        std::memcpy(&b, &original[i], 2);
        worst = std::max(worst, std::abs(int(a) - int(b)));
    }
    // The largest error allowed against values spanning 2000 to 3630.
    EXPECT_LT(worst, 200);
}

TEST_F(J2KEncode, UnsupportedLayoutsAreRefused)
{
    CImageSpec desc;
    desc.nSamplesPerPixel = 2;
    desc.nPlanar = 0;
    auto dataset = MakeImageDataset(desc);
    PutNative(*dataset, std::vector<uint8_t>(32, 7));
    DcmJ2KRepresentationParameter parameter;
    // Two samples per pixel (4 x 4 x 2 bytes of 7) is a layout the encoder must refuse.
    EXPECT_TRUE(dataset->chooseRepresentation(EXS_JPEG2000LosslessOnly, &parameter).bad());
}
