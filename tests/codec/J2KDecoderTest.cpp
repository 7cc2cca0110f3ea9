/*
 * Tests the JPEG 2000 decoders as DCMTK uses them: each test builds a dataset and an encoded
 * stream with the helpers from J2KTestFixture.h, stores the stream as encapsulated pixel data, and
 * decodes it. Most tests decode through DecodeToNative and check the native bytes. Tests that must
 * see the exact OFCondition call DcmJ2KLossyDecoder's decode or decodeFrame themselves. Decoder
 * registration is process-wide state: the fixture registers before each test, and the registration
 * test unregisters and then registers again, so later tests still find the decoders.
 */
#include "J2KTestFixture.h"

#include "codec/J2KCodec.h"
#include "codec/J2KCodecDecoder.h"
#include "codec/J2KCodecParameter.h"
#include "codec/J2KDecoder.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcvrpobw.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

using namespace tavolin::test;

namespace {

// Registration is process-wide; every test in this file works with the decoders registered.
class J2KDecode : public ::testing::Test {
protected:
    // registerCodecs is called before every fixture test. The registration test below checks that
    // a repeated call still leaves a single decoder, so this repeat is harmless.
    void SetUp() override { DcmJ2KDecoderRegistration::registerCodecs(); }
};

// Reads the 16-bit sample at word index, in host byte order, so index 3 reads bytes 6 and 7.
// memcpy avoids an unaligned or type-punned read. The caller must ensure the vector holds at least
// 2 * index + 2 bytes.
uint16_t Word(const std::vector<uint8_t>& bytes, size_t index)
{
    uint16_t v;
    std::memcpy(&v, bytes.data() + 2 * index, 2);
    return v;
}

// Calls the decoder itself, so the condition it returns is seen unchanged.
OFCondition DecodeDirect(DcmDataset& dataset, std::vector<uint8_t>* pOut = nullptr)
{
    DcmElement* element = nullptr;
    dataset.findAndGetElement(DCM_PixelData, element);
    auto* pixelData = static_cast<DcmPixelData*>(element);
    // The JPEG 2000 representation is looked up under EXS_JPEG2000 with no representation
    // parameter. The sequence pointer is filled in from that representation.
    DcmPixelSequence* sequence = nullptr;
    pixelData->getEncapsulatedRepresentation(EXS_JPEG2000, nullptr, sequence);
    // The stack holds the dataset below its pixel data element, so the decoder can reach the image
    // attributes.
    DcmStack stack;
    stack.push(&dataset);
    stack.push(pixelData);
    DcmPolymorphOBOW out(DCM_PixelData);
    DcmJ2KCodecParameter parameter;
    OFBool removeOld = OFFalse;
    // The first argument is the source representation parameter, which is not needed here.
    // removeOld is an in/out flag that the decoder may set.
    OFCondition result = DcmJ2KLossyDecoder().decode(nullptr, sequence, out, &parameter, stack, removeOld);
    Uint8* bytes = nullptr;
    // Output is copied only when the caller asked for it and decoding succeeded. getLength gives
    // the byte length of the decoded element.
    if (pOut && result.good() && out.getUint8Array(bytes).good())
        pOut->assign(bytes, bytes + out.getLength());
    return result;
}

} // namespace

TEST_F(J2KDecode, EightBitMonochromeFillsRowsTimesColumnsBytes)
{
    CImageSpec image;
    image.nRows = 5;
    image.nColumns = 7;
    CStreamSpec stream;
    stream.nWidth = 7;
    stream.nHeight = 5;
    // Sample i is i * 7 masked to a byte. The largest, 34 * 7 = 238, fits in a byte without
    // wrapping.
    stream.value = [](int, int i) { return (i * 7) & 0xFF; };
    auto dataset = MakeImageDataset(image);
    PutEncapsulated(*dataset, EXS_JPEG2000, {MakeStream(stream)});
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(DecodeToNative(*dataset, pixels).good());
    ASSERT_EQ(pixels.size(), 36u); // 35 bytes padded to an even length
    for (int i = 0; i < 35; ++i)
        EXPECT_EQ(pixels[i], (i * 7) & 0xFF) << i;
}

TEST_F(J2KDecode, SignedSamplesKeepTwosComplementWithHighBitSet)
{
    CImageSpec image;
    image.nRows = image.nColumns = 2;
    image.nBitsAllocated = 16;
    image.nBitsStored = 12;
    image.nPixelRepresentation = 1;
    CStreamSpec stream;
    stream.nWidth = stream.nHeight = 2;
    stream.nPrecision = 12;
    stream.bSigned = true;
    stream.value = [](int, int i) { return std::vector<int32_t>{-1024, 100, -1, 2047}[i]; };
    auto dataset = MakeImageDataset(image);
    PutEncapsulated(*dataset, EXS_JPEG2000, {MakeStream(stream)});
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(DecodeToNative(*dataset, pixels).good());
    // -1024 is stored as 0xFC00, with all four bits above Bits Stored 12 set. The sample is
    // sign-extended to the full word, not masked to 12 bits (which would give 0xC00).
    EXPECT_EQ(Word(pixels, 0), 0xFC00);
    EXPECT_EQ(Word(pixels, 1), 0x0064);
    EXPECT_EQ(Word(pixels, 2), 0xFFFF);
    EXPECT_EQ(Word(pixels, 3), 0x07FF);
}

TEST_F(J2KDecode, UnsignedStreamInSignedImageKeepsItsBits)
{
    // The stream says unsigned while Pixel Representation says signed: the bits are reinterpreted, so a
    // stored 0xFC00 still reads as -1024 and the sign bit is not cleared.
    CImageSpec image;
    image.nRows = 1;
    image.nColumns = 2;
    image.nBitsAllocated = 16;
    image.nBitsStored = 16;
    image.nPixelRepresentation = 1;
    CStreamSpec stream;
    stream.nWidth = 2;
    stream.nHeight = 1;
    stream.nPrecision = 16;
    // 0xFC00 is 64512, inside an unsigned 16-bit precision, so the encoder accepts it as an
    // unsigned sample.
    stream.value = [](int, int i) { return i == 0 ? 0xFC00 : 0x0064; };
    auto dataset = MakeImageDataset(image);
    PutEncapsulated(*dataset, EXS_JPEG2000, {MakeStream(stream)});
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(DecodeToNative(*dataset, pixels).good());
    EXPECT_EQ(Word(pixels, 0), 0xFC00);
    EXPECT_EQ(Word(pixels, 1), 0x0064);
}

TEST_F(J2KDecode, ColourFollowsPlanarConfiguration)
{
    for (int planar : {0, 1}) {
        SCOPED_TRACE(planar);
        CImageSpec image;
        image.nRows = 2;
        image.nColumns = 3;
        image.nSamplesPerPixel = 3;
        image.nPlanar = planar;
        image.strPhotometric = "RGB";
        CStreamSpec stream;
        stream.nWidth = 3;
        stream.nHeight = 2;
        stream.nComps = 3;
        stream.value = [](int c, int i) { return 100 * c + i; };
        auto dataset = MakeImageDataset(image);
        PutEncapsulated(*dataset, EXS_JPEG2000, {MakeStream(stream)});
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(DecodeToNative(*dataset, pixels).good());
        ASSERT_EQ(pixels.size(), 18u);
        // Component c of pixel i sits at i * 3 + c when interleaved and at c * 6 + i when planar.
        // For c = 2, i = 1, the value 201 is at byte 5 or byte 13.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(pixels[planar ? c * 6 + i : i * 3 + c], 100 * c + i) << c << "," << i;
    }
}

namespace {

// A stream of the default size whose every sample is value. The tests pair it with the default
// image, which ExpectFrames takes to be 16 bytes per frame.
std::vector<uint8_t> ConstantFrame(int value)
{
    CStreamSpec stream;
    stream.value = [value](int, int) { return value; };
    return MakeStream(stream);
}

// The size check runs first, so a short output fails before any indexing. ASSERT here returns only
// from this helper, and the calling test goes on.
void ExpectFrames(const std::vector<uint8_t>& pixels, const std::vector<int>& values)
{
    ASSERT_EQ(pixels.size(), 16 * values.size());
    for (size_t f = 0; f < values.size(); ++f)
        for (size_t i = 0; i < 16; ++i)
            ASSERT_EQ(pixels[f * 16 + i], values[f]) << "frame " << f << " sample " << i;
}

} // namespace

TEST_F(J2KDecode, FramesLandAtTheirOffsetsHoweverTheyAreFragmented)
{
    const auto a = ConstantFrame(10), b = ConstantFrame(20), c = ConstantFrame(30);
    // Builds a Basic Offset Table for the given fragments. Each fragment takes an 8-byte item
    // header plus its length rounded up to even, and the running position is recorded at each
    // frame's first fragment.
    auto offsets = [](const std::vector<std::vector<uint8_t>>& fragments, const std::vector<int>& starts) {
        std::vector<uint32_t> table;
        uint32_t position = 0;
        for (size_t i = 0, s = 0; i < fragments.size(); ++i) {
            if (s < starts.size() && starts[s] == static_cast<int>(i)) {
                table.push_back(position);
                ++s;
            }
            position += static_cast<uint32_t>(fragments[i].size() + (fragments[i].size() & 1)) + 8;
        }
        return table;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> fragments;
        std::vector<int> starts; // fragment index of each frame, for the offset table
        bool bOffsetTable;
    };
    std::vector<std::vector<uint8_t>> split;
    // Frames a and c are split in two and b in three, giving seven fragments. That is why the
    // frames start at fragments 0, 2 and 5 in the cases below.
    for (const auto& frame : {a, b, c})
        for (auto& part : Split(frame, frame == b ? 3 : 2))
            split.push_back(part);
    // The last case has the same split but no offset table, so the decoder must map the seven
    // fragments to three frames without one.
    const std::vector<Case> cases = {
        {"one fragment per frame", {a, b, c}, {0, 1, 2}, false},
        {"split, with offset table", split, {0, 2, 5}, true},
        {"split, without offset table", split, {0, 2, 5}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CImageSpec image;
        // Number of Frames is given as a string, so the tests can also write empty or non-positive
        // values.
        image.strFrames = "3";
        auto dataset = MakeImageDataset(image);
        PutEncapsulated(*dataset, EXS_JPEG2000, k.fragments,
                        k.bOffsetTable ? offsets(k.fragments, k.starts) : std::vector<uint32_t>());
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(DecodeToNative(*dataset, pixels).good());
        ExpectFrames(pixels, {10, 20, 30});
    }
}

TEST_F(J2KDecode, OneFrameJoinsAllItsFragments)
{
    CStreamSpec stream;
    stream.nWidth = stream.nHeight = 16;
    stream.value = [](int, int i) { return i & 0xFF; };
    const auto bytes = MakeStream(stream);
    // With a single frame, every fragment belongs to it. The pieces must be joined back into one
    // codestream before decoding, and samples 0 to 255 are checked in order.
    for (int parts : {2, 3}) {
        CImageSpec image;
        image.nRows = image.nColumns = 16;
        auto dataset = MakeImageDataset(image);
        PutEncapsulated(*dataset, EXS_JPEG2000, Split(bytes, parts));
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(DecodeToNative(*dataset, pixels).good()) << parts;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(pixels[i], i & 0xFF) << parts;
    }
}

TEST_F(J2KDecode, NumberOfFramesZeroNegativeOrAbsentMeansOne)
{
    // An empty string stands for an absent Number of Frames. Each value must yield exactly one
    // 16-byte frame.
    for (const char* frames : {"", "0", "-2"}) {
        CImageSpec image;
        image.strFrames = frames;
        auto dataset = MakeImageDataset(image);
        PutEncapsulated(*dataset, EXS_JPEG2000, {ConstantFrame(42)});
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(DecodeToNative(*dataset, pixels).good()) << frames;
        ExpectFrames(pixels, {42});
    }
}

TEST_F(J2KDecode, FailuresReportTheirConditions)
{
    struct Case {
        const char* name;
        CImageSpec image;
        std::vector<std::vector<uint8_t>> fragments;
        OFConditionConst expected;
    };
    CImageSpec twelve;
    twelve.nBitsAllocated = 12;
    CImageSpec noBitsAllocated;
    noBitsAllocated.bWriteBitsAllocated = false;
    CImageSpec threeFrames;
    threeFrames.strFrames = "3";
    // Each case pairs an input with the condition code decode must return. With three frames
    // declared and two fragments given, the missing frame is reported as EC_IllegalCall.
    const std::vector<Case> cases = {
        {"Bits Allocated 12", twelve, {ConstantFrame(1)}, EC_CannotChangeRepresentation},
        {"Bits Allocated missing", noBitsAllocated, {ConstantFrame(1)}, EC_TagNotFound},
        {"garbage stream", CImageSpec(), {{1, 2, 3, 4, 5, 6}}, EC_IllegalCall},
        {"fewer fragments than frames", threeFrames, {ConstantFrame(1), ConstantFrame(2)}, EC_IllegalCall},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto dataset = MakeImageDataset(k.image);
        PutEncapsulated(*dataset, EXS_JPEG2000, k.fragments);
        const OFCondition result = DecodeDirect(*dataset);
        EXPECT_TRUE(result.bad());
        // Only the code is compared. The text is printed so a failure shows which condition
        // actually came back.
        EXPECT_EQ(result.code(), k.expected.theCode) << result.text();
    }
    auto dataset = MakeImageDataset(twelve);
    PutEncapsulated(*dataset, EXS_JPEG2000, {ConstantFrame(1)});
    // The 12-bit case is checked once more by its text, pinning the message that is reported.
    EXPECT_STREQ(DecodeDirect(*dataset).text(), "Pixel representation cannot be changed");
}

TEST_F(J2KDecode, StreamsThatDoNotFitTheImageAreRejectedWithoutWriting)
{
    struct Case {
        const char* name;
        CImageSpec image;
        CStreamSpec stream;
    };
    CImageSpec rgb;
    rgb.nSamplesPerPixel = 3;
    rgb.strPhotometric = "RGB";
    CImageSpec large;
    large.nRows = large.nColumns = 16;
    CStreamSpec threeComps;
    threeComps.nComps = 3;
    CStreamSpec subsampled = threeComps;
    subsampled.nSubsampling = 2;
    CStreamSpec deep;
    deep.nPrecision = 12;
    // Each stream decodes on its own but does not fit its image: the wrong component count, the
    // wrong size, subsampled components, or a precision of 12 against the default image.
    const std::vector<Case> cases = {
        {"one component for three samples", rgb, CStreamSpec()},
        {"three components for one sample", CImageSpec(), threeComps},
        {"component smaller than the frame", large, CStreamSpec()},
        {"subsampled components", rgb, subsampled},
        {"precision above Bits Allocated", CImageSpec(), deep},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto dataset = MakeImageDataset(k.image);
        const auto bytes = MakeStream(k.stream);
        ASSERT_FALSE(bytes.empty());
        PutEncapsulated(*dataset, EXS_JPEG2000, {bytes});

        // Through decodeFrame the output buffer is ours, so a write past the frame would show.
        DcmElement* element = nullptr;
        dataset->findAndGetElement(DCM_PixelData, element);
        DcmPixelSequence* sequence = nullptr;
        static_cast<DcmPixelData*>(element)->getEncapsulatedRepresentation(EXS_JPEG2000, nullptr, sequence);
        // One byte per sample, matching the 8-bit images these cases build. For example, the 16 x
        // 16 case needs 256 bytes.
        const size_t frameSize = size_t(k.image.nRows) * k.image.nColumns * k.image.nSamplesPerPixel;
        // 64 guard bytes of 0xAB follow the frame. Any byte that changes anywhere in the buffer
        // means the decoder wrote before refusing.
        std::vector<uint8_t> buffer(frameSize + 64, 0xAB);
        Uint32 start = 0;
        OFString model;
        DcmJ2KCodecParameter parameter;
        const OFCondition result =
            DcmJ2KLossyDecoder().decodeFrame(nullptr, sequence, &parameter, dataset.get(), 0, start,
                                             buffer.data(), static_cast<Uint32>(frameSize), model);
        EXPECT_EQ(result, EC_J2KStreamMismatch);
        for (uint8_t b : buffer)
            ASSERT_EQ(b, 0xAB);
        // The same mismatch must also fail through the full decode path, not only through
        // decodeFrame.
        EXPECT_TRUE(DecodeDirect(*dataset).bad());
    }
}

TEST_F(J2KDecode, StreamLayoutIsCheckedFromTheHeaderBeforeDecoding)
{
    // A 64 x 64 stream cut after its first tile-part header: decoding it would fail, but the main header
    // alone already shows it does not fit a 4 x 4 image, and so it is refused as a mismatch, undecoded.
    CStreamSpec big;
    big.nWidth = big.nHeight = 64;
    std::vector<uint8_t> bytes = MakeStream(big);
    ASSERT_FALSE(bytes.empty());
    // 0xFF 0x90 is the JPEG 2000 start-of-tile-part marker. Its 12 bytes are the marker, Lsot,
    // Isot, Psot, TPsot and TNsot (2 + 2 + 2 + 4 + 1 + 1).
    const uint8_t sot[2] = {0xFF, 0x90};
    const auto at = std::search(bytes.begin(), bytes.end(), sot, sot + 2);
    // Ensures the whole SOT segment lies inside the stream before the rest is cut off.
    ASSERT_LT(at + 12, bytes.end());
    bytes.erase(at + 12, bytes.end()); // the SOT marker segment is 12 bytes
    auto dataset = MakeImageDataset(CImageSpec());
    PutEncapsulated(*dataset, EXS_JPEG2000, {bytes});
    EXPECT_EQ(DecodeDirect(*dataset), EC_J2KStreamMismatch);
}

TEST_F(J2KDecode, JP2WrappedStreamDecodes)
{
    CStreamSpec stream;
    stream.bJP2 = true;
    stream.value = [](int, int i) { return 3 * i; };
    const auto bytes = MakeStream(stream);
    // Confirms the stream really is box-wrapped before testing the lossless syntax with it.
    // Samples 3 * i stay below 48, so no byte wraps.
    ASSERT_TRUE(DcmJ2KDecoder::IsJP2(bytes.data(), bytes.size()));
    auto dataset = MakeImageDataset(CImageSpec());
    PutEncapsulated(*dataset, EXS_JPEG2000LosslessOnly, {bytes});
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(DecodeToNative(*dataset, pixels).good());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pixels[i], 3 * i);
}

TEST_F(J2KDecode, DecodeFrameFindsEachFrameAndTheNextStart)
{
    CImageSpec image;
    image.strFrames = "3";
    auto dataset = MakeImageDataset(image);
    std::vector<std::vector<uint8_t>> fragments;
    for (int v : {10, 20, 30})
        for (auto& part : Split(ConstantFrame(v), 2))
            fragments.push_back(part);
    PutEncapsulated(*dataset, EXS_JPEG2000, fragments);
    DcmElement* element = nullptr;
    dataset->findAndGetElement(DCM_PixelData, element);
    DcmPixelSequence* sequence = nullptr;
    static_cast<DcmPixelData*>(element)->getEncapsulatedRepresentation(EXS_JPEG2000, nullptr, sequence);
    DcmJ2KCodecParameter parameter;
    // Frames are asked for out of order, with start reset to 0 each time. Each frame must be found
    // from the beginning, not only by continuing from the previous one.
    for (Uint32 frame : {2u, 0u, 1u}) {
        std::vector<uint8_t> buffer(16);
        Uint32 start = 0;
        OFString model;
        ASSERT_TRUE(DcmJ2KLossyDecoder()
                        .decodeFrame(nullptr, sequence, &parameter, dataset.get(), frame, start,
                                     buffer.data(), 16, model)
                        .good());
        // Frame f was encoded from the constant 10 * (f + 1), so frame 2 must come back as sixteen
        // bytes of 30.
        EXPECT_EQ(buffer, std::vector<uint8_t>(16, static_cast<uint8_t>(10 * (frame + 1))));
        // The expected start is the item that follows the frame's last fragment, counting the
        // offset table as item 0. Frame 1 uses items 3 and 4, so start becomes 5.
        EXPECT_EQ(start, 2 * frame + 3);
        // The photometric interpretation reported for a one-component stream is MONOCHROME2.
        EXPECT_EQ(model, "MONOCHROME2");
    }
}

// Only the photometric interpretation is checked here, not the pixel values.
TEST_F(J2KDecode, ComponentTransformedColourIsDeclaredRGBAfterDecoding)
{
    CImageSpec image;
    image.nSamplesPerPixel = 3;
    image.strPhotometric = "YBR_RCT";
    CStreamSpec stream;
    stream.nComps = 3;
    auto dataset = MakeImageDataset(image);
    PutEncapsulated(*dataset, EXS_JPEG2000LosslessOnly, {MakeStream(stream)});
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(DecodeToNative(*dataset, pixels).good());
    OFString photometric;
    dataset->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    // The image was declared YBR_RCT. After decoding, the dataset must describe the samples as
    // RGB.
    EXPECT_EQ(photometric, "RGB");
}

TEST(J2KCodec, CanChangeCodingOnlyFromItsSyntaxToNative)
{
    // Plain TEST without the fixture: canChangeCoding is asked of decoder objects directly, so no
    // registration is needed.
    const DcmJ2KLosslessDecoder lossless;
    const DcmJ2KLossyDecoder lossy;
    // The lossless decoder converts only from its own syntax, and only to native little-endian,
    // explicit or implicit.
    EXPECT_TRUE(lossless.canChangeCoding(EXS_JPEG2000LosslessOnly, EXS_LittleEndianExplicit));
    EXPECT_TRUE(lossless.canChangeCoding(EXS_JPEG2000LosslessOnly, EXS_LittleEndianImplicit));
    EXPECT_FALSE(lossless.canChangeCoding(EXS_JPEG2000LosslessOnly, EXS_JPEG2000));
    EXPECT_FALSE(lossless.canChangeCoding(EXS_JPEG2000LosslessOnly, EXS_RLELossless));
    EXPECT_FALSE(lossless.canChangeCoding(EXS_JPEG2000, EXS_LittleEndianExplicit));
    // The lossy decoder accepts EXS_JPEG2000 but not the lossless-only syntax.
    EXPECT_TRUE(lossy.canChangeCoding(EXS_JPEG2000, EXS_LittleEndianExplicit));
    EXPECT_FALSE(lossy.canChangeCoding(EXS_JPEG2000LosslessOnly, EXS_LittleEndianExplicit));
}

TEST(J2KCodec, RegisteringTwiceRegistersOnce)
{
    DcmJ2KDecoderRegistration::registerCodecs();
    DcmJ2KDecoderRegistration::registerCodecs();
    DcmJ2KDecoderRegistration::cleanup();
    EXPECT_FALSE(DcmJ2KDecoderRegistration::isRegistered());
    // A second registration would have left a decoder behind after one cleanup.
    auto dataset = MakeImageDataset(CImageSpec());
    PutEncapsulated(*dataset, EXS_JPEG2000, {ConstantFrame(5)});
    std::vector<uint8_t> pixels;
    // Decoding fails because no JPEG 2000 decoder is left after the single cleanup.
    EXPECT_TRUE(DecodeToNative(*dataset, pixels).bad());
    // cleanup is called again with nothing registered. The registration that follows must still
    // work, and the decoders stay registered for the tests after this one.
    DcmJ2KDecoderRegistration::cleanup();
    DcmJ2KDecoderRegistration::registerCodecs();
    EXPECT_TRUE(DcmJ2KDecoderRegistration::isRegistered());
    auto again = MakeImageDataset(CImageSpec());
    PutEncapsulated(*again, EXS_JPEG2000, {ConstantFrame(5)});
    EXPECT_TRUE(DecodeToNative(*again, pixels).good());
}

TEST_F(J2KDecode, SignedStreamInUnsignedImageKeepsItsFullRange)
{
    // Some encoders mark the components signed for unsigned samples. Decoded as the stream says, the
    // samples above the signed range would be clamped to its top (255 read as 127); they keep their
    // values, and samples that really are negative keep their two's complement bits as before.
    struct Case {
        int bitsAllocated, precision;
        std::vector<int32_t> samples;   // as encoded
        std::vector<uint32_t> expected; // as stored after decoding
    };
    // Rows with values above the signed range (138, 2058, 40000, 65535) must come back unchanged.
    // Negative rows keep their bits, so -128 is stored as 0x80 and -32768 as 0x8000.
    const Case cases[] = {
        {8, 8, {0, 100, 138, 255}, {0, 100, 138, 255}},
        {8, 8, {-128, -1, 0, 127}, {0x80, 0xFF, 0, 127}},
        {16, 12, {0, 100, 2058, 4095}, {0, 100, 2058, 4095}},
        {16, 16, {0, 1000, 40000, 65535}, {0, 1000, 40000, 65535}},
        {16, 16, {-32768, -1, 0, 32767}, {0x8000, 0xFFFF, 0, 32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.precision) + " bits, first sample " + std::to_string(c.samples[0]));
        CImageSpec image;
        image.nRows = 1;
        image.nColumns = 4;
        image.nBitsAllocated = c.bitsAllocated;
        image.nBitsStored = c.precision;
        image.nPixelRepresentation = 0;
        CStreamSpec stream;
        stream.nWidth = 4;
        stream.nHeight = 1;
        stream.nPrecision = c.precision;
        stream.bSigned = true;
        // The lambda holds c by reference, which stays valid because it is used only within this
        // iteration.
        stream.value = [&c](int, int i) { return c.samples[static_cast<size_t>(i)]; };
        auto dataset = MakeImageDataset(image);
        PutEncapsulated(*dataset, EXS_JPEG2000, {MakeStream(stream)});
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(DecodeToNative(*dataset, pixels).good());
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(c.bitsAllocated == 8 ? pixels[i] : Word(pixels, i), c.expected[i]) << i;
    }
}
