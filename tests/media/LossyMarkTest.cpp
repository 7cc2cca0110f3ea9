/*
 * Checks how LossyMarkText decides whether an image was lossily compressed, using the lossy
 * attribute, the stored ratio, the transfer syntax and, for JPEG 2000, the wavelet in the code
 * stream. IsIrreversibleJ2K is tested on its own, on a bare code stream and on one inside a JP2
 * file. Real sample files then check only whether a mark is given at all.
 */
#include "media/LossyMark.h"

#include "tests/support/TestData.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The main header of a JPEG 2000 code stream, enough to name its wavelet: SOC, a stand-in SIZ, COD.
std::vector<uint8_t> CodeStream(uint8_t transform)
{
    // Only the wavelet byte varies between calls; the JP2 test below expects 0 to read as
    // irreversible (1) and 1 as reversible (0).
    return {0xFF, 0x4F,                              // SOC
            0xFF, 0x51, 0x00, 0x04, 0x00,      0x00, // SIZ (shortened: only its length counts)
            0xFF, 0x52, 0x00, 0x0C, 0x00,      0x00, 0x00, 0x01, 0x00, // COD: Lcod 12, Scod, SGcod
            0x05, 0x04, 0x04, 0x00, transform, // SPcod: levels, block size, style, wavelet
            0xFF, 0x90, 0x00, 0x0A};           // SOT
}

// A dataset whose pixel data is one encapsulated fragment.
void PutFragment(DcmDataset& ds, E_TransferSyntax ts, std::vector<uint8_t> bytes)
{
    // DICOM item values must have even length, so an odd stream gets one zero byte of padding.
    if (bytes.size() % 2 != 0)
        bytes.push_back(0);
    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    // The first item of an encapsulated pixel sequence is the basic offset table, left empty here.
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag)); // empty offset table
    auto* fragment = new DcmPixelItem(DCM_PixelItemTag);
    fragment->putUint8Array(bytes.data(), static_cast<Uint32>(bytes.size()));
    sequence->insert(fragment);
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    // The DCMTK containers own what is inserted into them, so the fragment, sequence and pixel
    // data built with new are freed with the dataset.
    pixelData->putOriginalRepresentation(ts, nullptr, sequence);
    ds.insert(pixelData);
}

} // namespace

// The ratio text comes from the first value of the ratio attribute. For example, "12.5\\3" gives
// "12.5:1", and "338.687338501292" gives "338:1". A lossy transfer syntax marks the image even
// when the attribute says "00", as in the JPEG extended case.
TEST(LossyMark, FromTheAttributeTheTransferSyntaxAndTheCodeStream)
{
    struct Case {
        const char* name;
        const char* lossyAttribute; // null: absent
        const char* ratio;          // null: absent
        E_TransferSyntax ts;
        // Only JPEG 2000 cases use a fragment. The "without a readable stream" case has none and
        // is still marked, just without a ratio.
        int wavelet; // -1: no pixel fragment; else the COD wavelet byte of a JPEG 2000 fragment
        const char* expected;
    } cases[] = {
        {"uncompressed original", nullptr, nullptr, EXS_LittleEndianExplicit, -1, ""},
        {"attribute says never lossy", "00", nullptr, EXS_LittleEndianExplicit, -1, ""},
        {"uncompressed, lossy before", "01", "338", EXS_LittleEndianExplicit, -1, "LOSSY 338:1"},
        {"attribute with padding and two ratios", "01 ", "12.5\\3", EXS_LittleEndianImplicit, -1,
         "LOSSY 12.5:1"},
        {"lossy without a stored ratio", "01", nullptr, EXS_LittleEndianExplicit, -1, "LOSSY"},
        {"a ratio with many digits", "01", "338.687338501292", EXS_LittleEndianExplicit, -1, "LOSSY 338:1"},
        {"a ratio that is not a number", "01", "high", EXS_LittleEndianExplicit, -1, "LOSSY"},
        {"JPEG baseline", nullptr, nullptr, EXS_JPEGProcess1, -1, "LOSSY"},
        {"JPEG extended", "00", "10", EXS_JPEGProcess2_4, -1, "LOSSY 10:1"},
        {"JPEG lossless", nullptr, nullptr, EXS_JPEGProcess14SV1, -1, ""},
        {"JPEG-LS near-lossless", nullptr, nullptr, EXS_JPEGLSLossy, -1, "LOSSY"},
        {"JPEG-LS lossless", nullptr, nullptr, EXS_JPEGLSLossless, -1, ""},
        {"JPEG 2000 lossless only", nullptr, nullptr, EXS_JPEG2000LosslessOnly, 1, ""},
        {"JPEG 2000 reversible wavelet", nullptr, nullptr, EXS_JPEG2000, 1, ""},
        {"JPEG 2000 irreversible wavelet", nullptr, "20", EXS_JPEG2000, 0, "LOSSY 20:1"},
        {"JPEG 2000 without a readable stream", nullptr, nullptr, EXS_JPEG2000, -1, "LOSSY"},
        {"MPEG-2", nullptr, nullptr, EXS_MPEG2MainProfileAtHighLevel, -1, "LOSSY"},
        {"H.264 with its ratio", nullptr, "80", EXS_MPEG4HighProfileLevel4_2_For3DVideo, -1, "LOSSY 80:1"},
        {"HEVC main 10", nullptr, nullptr, EXS_HEVCMain10ProfileLevel5_1, -1, "LOSSY"},
    };
    // SCOPED_TRACE adds the case name to any failure inside the loop, so each table row can be
    // told apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcmDataset ds;
        if (c.lossyAttribute != nullptr)
            ds.putAndInsertString(DCM_LossyImageCompression, c.lossyAttribute);
        if (c.ratio != nullptr)
            ds.putAndInsertString(DCM_LossyImageCompressionRatio, c.ratio);
        if (c.wavelet >= 0)
            PutFragment(ds, c.ts, CodeStream(static_cast<uint8_t>(c.wavelet)));
        EXPECT_EQ(LossyMarkText(ds, c.ts), c.expected);
    }
}

TEST(LossyMark, CodeStreamWaveletInsideAJp2File)
{
    // These bytes open a JP2 file and end with the box type jp2c; the code stream is appended
    // after them, so the wavelet has to be found past the wrapping boxes.
    std::vector<uint8_t> jp2 = {0x00, 0x00, 0x00, 0x0C, 'j',  'P',  ' ', ' ', 0x0D, 0x0A,
                                0x87, 0x0A, 0x00, 0x00, 0x00, 0x00, 'j', 'p', '2',  'c'};
    for (uint8_t wavelet : {0, 1}) {
        std::vector<uint8_t> file = jp2;
        const std::vector<uint8_t> stream = CodeStream(wavelet);
        file.insert(file.end(), stream.begin(), stream.end());
        EXPECT_EQ(IsIrreversibleJ2K(file.data(), file.size()), wavelet == 0 ? 1 : 0);
    }
    // A stream cut off inside COD, and bytes that are no stream at all, both give -1: the wavelet
    // could not be read.
    const std::vector<uint8_t> truncated = {0xFF, 0x4F, 0xFF, 0x52, 0x00};
    EXPECT_EQ(IsIrreversibleJ2K(truncated.data(), truncated.size()), -1);
    const std::vector<uint8_t> notAStream = {0x00, 0x01, 0x02};
    EXPECT_EQ(IsIrreversibleJ2K(notAStream.data(), notAStream.size()), -1);
}

TEST(LossyMark, RealFiles)
{
    // Needs the shared test data folder.
    TAVOLIN_REQUIRE_TESTDATA();
    const auto dir = tavolin::test::TestDataDir() / "pydicom";
    struct {
        const char* file;
        bool lossy;
    } files[] = {
        {"CT_small.dcm", false},         {"JPEG2000.dcm", true},   {"MR_small_jp2klossless.dcm", false},
        {"SC_rgb_jpeg_dcmtk.dcm", true}, {"JPEG-lossy.dcm", true}, {"MR_small_RLE.dcm", false}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile((dir / f.file).c_str()).good());
        DcmDataset& ds = *file.getDataset();
        // Only whether a mark is produced is compared, using the transfer syntax the file was
        // stored with.
        EXPECT_EQ(!LossyMarkText(ds, ds.getOriginalXfer()).empty(), f.lossy);
    }
}
