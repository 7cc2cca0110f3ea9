// A few bytes of JPEG 2000 claiming a huge image: the header is checked against the dataset before the
// decoder allocates the output the dataset describes.
#include "J2KTestFixture.h"

#include "codec/J2KCodec.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace tavolin::test;

namespace {

TEST(J2KHostile, StreamThatDoesNotFitIsRefusedBeforeTheOutputIsAllocated)
{
    DcmJ2KDecoderRegistration::registerCodecs();
    CStreamSpec stream;
    stream.nWidth = stream.nHeight = 32;
    stream.nPrecision = 16;
    stream.value = [](int, int i) { return i * 7; };
    const std::vector<uint8_t> bytes = MakeStream(stream);
    ASSERT_FALSE(bytes.empty());

    struct Case {
        int nRows, nColumns;
        bool bRefused;
    };
    // 40,000 x 40,000 16-bit samples would be 3.2 GB of output; the 32 x 32 stream fits neither.
    const Case cases[] = {{32, 32, false}, {40000, 40000, true}, {32, 40000, true}, {40000, 32, true}};
    for (const Case& c : cases) {
        CImageSpec desc;
        desc.nRows = c.nRows;
        desc.nColumns = c.nColumns;
        desc.nBitsAllocated = desc.nBitsStored = 16;
        auto dataset = MakeImageDataset(desc);
        PutEncapsulated(*dataset, EXS_JPEG2000LosslessOnly, {bytes});
        std::vector<uint8_t> pixels;
        CAllocationScope allocations;
        const OFCondition status = DecodeToNative(*dataset, pixels);
        EXPECT_EQ(status.bad(), c.bRefused) << c.nRows << " x " << c.nColumns << ": " << status.text();
        EXPECT_LT(allocations.LargestBlock(), 1u << 20) << c.nRows << " x " << c.nColumns;
    }
    DcmJ2KDecoderRegistration::cleanup();
}

} // namespace
