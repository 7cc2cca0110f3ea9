// Monochrome windowing against the DICOM linear VOI function, computed here from the stored values:
// every grey level within half a level of the exact function, and no bias, whatever the rescale.
#include "view/Windowing.h"
#include "media/Codecs.h"
#include "tests/view/RenderFixture.h"
#include "view/ImageScaler.h"
#include "view/ViewData.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;

namespace {

// One parametrised case: the stored pixel layout, an optional rescale, the window to apply, the
// photometric interpretation and the optional frame, shape and VOI function attributes; the name
// becomes the test's suffix.
struct CWindowCase {
    const char* name;
    uint16_t bitsAllocated, bitsStored, pixelRepresentation;
    double slope, intercept; // no rescale elements when slope is 0
    double centre, width;
    const char* photometric;
    int frames = 0;            // Number of Frames, omitted when 0
    const char* shape = "";    // Presentation LUT Shape, omitted when empty
    const char* function = ""; // VOI LUT Function, omitted when empty
};

// The exact functions of the standard, written out again from their definitions.
double Expected(double x, double c, double w, bool invert, const std::string& function = "")
{
    // The last branch is the default linear function with its centre shifted by 0.5 and width
    // reduced by 1: at c = 40, w = 400 inputs up to -160 give 0, inputs above 239 give 255, and
    // the levels between run on a continuous scale of 0 to 255, not rounded.
    double y;
    if (function == "SIGMOID")
        y = 255 / (1 + std::exp(-4 * (x - c) / w));
    else if (function == "LINEAR_EXACT")
        y = x <= c - w / 2 ? 0 : x > c + w / 2 ? 255 : ((x - c) / w + 0.5) * 255;
    else if (x <= c - 0.5 - (w - 1) / 2)
        y = 0;
    else if (x > c - 0.5 + (w - 1) / 2)
        y = 255;
    else
        y = ((x - (c - 0.5)) / (w - 1) + 0.5) * 255;
    // Inversion mirrors the level, so the rounding tolerance and the bias check apply unchanged to
    // MONOCHROME1 and INVERSE cases.
    return invert ? 255 - y : y;
}

class WindowingCases : public ::testing::TestWithParam<CWindowCase> {};

// Builds the image through the fixture, windows it, renders each frame and compares every pixel
// with the exact function of its rescaled stored value.
TEST_P(WindowingCases, MatchesTheLinearFunctionWithinHalfALevelWithoutBias)
{
    const CWindowCase& c = GetParam();
    const int size = 64;
    // The lowest stored value is -2^(bits-1) for signed pixels and 0 otherwise, and count is the
    // size of the whole stored range, so low + count - 1 is the highest value.
    const long low = c.pixelRepresentation ? -(1L << (c.bitsStored - 1)) : 0;
    const long count = 1L << c.bitsStored;
    // A case with frames 0 omits Number of Frames, and the image is then expected to load as a
    // single frame.
    const int frames = std::max(c.frames, 1);
    const size_t frameSize = size_t(size) * size;
    // Stored values spread over the whole range, in an order no row or column repeats, and different in
    // every frame.
    std::vector<long> stored(frameSize * size_t(frames));
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = low + static_cast<long>((i * 7919 + i / 3) % static_cast<size_t>(count));
    CImageSpec desc;
    desc.numberOfFrames = c.frames;
    if (*c.shape)
        desc.extra.push_back({DCM_PresentationLUTShape, c.shape});
    if (*c.function)
        desc.extra.push_back({DCM_VOILUTFunction, c.function});
    desc.columns = desc.rows = size;
    desc.bitsAllocated = c.bitsAllocated;
    desc.bitsStored = c.bitsStored;
    desc.pixelRepresentation = c.pixelRepresentation;
    desc.photometric = c.photometric;
    // The rescale is written as text with ten significant digits, enough to carry values like 3.77
    // and -1024.3 without a change the comparison could notice.
    if (c.slope != 0.0) {
        char text[64];
        std::snprintf(text, sizeof text, "%.10g", c.slope);
        desc.rescaleSlope = text;
        std::snprintf(text, sizeof text, "%.10g", c.intercept);
        desc.rescaleIntercept = text;
    }
    // 8-bit images get one byte per sample; wider ones go through the fixture's 16-bit packing.
    if (c.bitsAllocated == 8) {
        for (long v : stored)
            desc.pixels.push_back(static_cast<uint8_t>(v));
    } else {
        desc.pixels = tavolin::fixture::Samples16(std::vector<int>(stored.begin(), stored.end()));
    }
    CTempDir dir;
    auto entry = MakeEntry(dir, desc);
    ASSERT_TRUE(entry->IsLoaded());
    // Loading must keep the frame count, or the per-frame loop below would index past the frames
    // decoded.
    ASSERT_EQ(entry->m_pImage->getFrameCount(), static_cast<unsigned long>(frames));
    CViewData vd(entry.get(), nullptr);
    vd.SetWindow(c.centre, c.width);
    // With no rescale elements the modality transform is the identity, which slope 1 and intercept
    // 0 reproduce.
    const double slope = c.slope != 0.0 ? c.slope : 1.0;
    // A presentation shape decides the polarity in place of the photometric interpretation.
    const bool invert =
        *c.shape ? std::string(c.shape) == "INVERSE" : std::string(c.photometric) == "MONOCHROME1";
    const CImageBuffer* bitmap = nullptr;
    // Counting down leaves bitmap holding frame 0's rendering after the loop, which the partial
    // rendering below is compared with.
    for (int frame = frames - 1; frame >= 0; --frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        vd.m_nFrame = frame;
        vd.SetDirty();
        bitmap = vd.GetBitmap();
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->format, EPixelFormat::Gray8);
        // worst covers every pixel; bias and inside cover only pixels whose exact level is
        // strictly between the clamps, since clamped pixels carry no rounding error and would
        // dilute the mean.
        double worst = 0.0, bias = 0.0;
        int inside = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const double value =
                    double(stored[frameSize * size_t(frame) + size_t(y) * size + x]) * slope + c.intercept;
                const double exact = Expected(value, c.centre, c.width, invert, c.function);
                const double error = bitmap->Row(y)[x] - exact;
                worst = std::max(worst, std::fabs(error));
                if (exact > 0.5 && exact < 254.5) {
                    bias += error;
                    ++inside;
                }
            }
        }
        // Fewer than 200 of the 4096 pixels inside the window would make the mean error
        // meaningless.
        ASSERT_GT(inside, 200) << "the window must cut through the values";
        // Within half a level means each pixel is the exact value rounded to nearest; the 1e-9
        // absorbs floating-point error.
        EXPECT_LE(worst, 0.5 + 1e-9);
        // Truncating instead of rounding would pass a looser bound but shift the mean error by
        // about -0.5, which this check rejects.
        EXPECT_LT(std::fabs(bias / inside), 0.05) << "mean error " << bias / inside;
    }

    // A rendering of part of the image gives the same levels there.
    CViewData part(entry.get(), nullptr);
    part.SetWindow(c.centre, c.width);
    // Left, top, right and bottom: a region not aligned to the image's edges.
    const CRect rect(5, 7, 40, 33);
    const CImageBuffer* partial = part.GetBitmap(rect);
    ASSERT_NE(partial, nullptr);
    // The partial buffer is read at the same image coordinates as the full one, so only the pixels
    // inside the rectangle are compared.
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            ASSERT_EQ(partial->Row(y)[x], bitmap->Row(y)[x]) << x << "," << y;
}

// The cases span 8, 12 and 16 stored bits, signed and unsigned pixels, fractional slopes and
// intercepts, both monochrome polarities, multi-frame images, the IDENTITY and INVERSE shapes, and
// the SIGMOID and LINEAR_EXACT functions.
INSTANTIATE_TEST_SUITE_P(
    Rescales, WindowingCases,
    ::testing::Values(
        CWindowCase{"u8_no_rescale", 8, 8, 0, 0.0, 0.0, 100.0, 51.0, "MONOCHROME2"},
        CWindowCase{"u8_slope2_half_intercept", 8, 8, 0, 2.0, 0.5, 250.0, 300.0, "MONOCHROME2"},
        CWindowCase{"u12_ct", 16, 12, 0, 1.0, -1024.0, 40.0, 400.0, "MONOCHROME2"},
        CWindowCase{"s12_no_rescale", 16, 12, 1, 0.0, 0.0, -20.0, 351.0, "MONOCHROME2"},
        CWindowCase{"u12_fractional", 16, 12, 0, 1.5, -1024.3, 700.0, 1500.0, "MONOCHROME2"},
        CWindowCase{"u16_mr_3_77", 16, 16, 0, 3.77, 0.0, 90000.0, 120000.0, "MONOCHROME2"},
        CWindowCase{"s16_quarter", 16, 16, 1, 0.25, -10.5, -100.0, 7000.0, "MONOCHROME2"},
        CWindowCase{"u12_monochrome1", 16, 12, 0, 0.7, 3.0, 1400.0, 900.0, "MONOCHROME1"},
        // Multi-frame images, which carry an IDENTITY presentation shape as a rule.
        CWindowCase{"u8_frames", 8, 8, 0, 0.0, 0.0, 100.0, 51.0, "MONOCHROME2", 3, "IDENTITY"},
        CWindowCase{"u8_frames_rescaled", 8, 8, 0, 2.0, 0.5, 250.0, 300.0, "MONOCHROME2", 3, "IDENTITY"},
        CWindowCase{"u12_frames", 16, 12, 0, 0.0, 0.0, 234.0, 468.0, "MONOCHROME2", 4, "IDENTITY"},
        CWindowCase{"u12_frames_fractional", 16, 12, 0, 1.5, -1024.3, 700.0, 1500.0, "MONOCHROME2", 3,
                    "IDENTITY"},
        CWindowCase{"s16_frames", 16, 16, 1, 0.0, 0.0, -100.0, 7000.0, "MONOCHROME2", 2},
        CWindowCase{"s16_frames_rescaled", 16, 16, 1, 0.25, -10.5, -100.0, 7000.0, "MONOCHROME2", 2,
                    "IDENTITY"},
        CWindowCase{"u12_frames_monochrome1", 16, 12, 0, 0.0, 0.0, 1400.0, 900.0, "MONOCHROME1", 2,
                    "IDENTITY"},
        CWindowCase{"u12_monochrome1_inverse", 16, 12, 0, 0.7, 3.0, 1400.0, 900.0, "MONOCHROME1", 0,
                    "INVERSE"},
        CWindowCase{"u12_frames_monochrome2_inverse", 16, 12, 0, 0.0, 0.0, 1400.0, 900.0, "MONOCHROME2", 2,
                    "INVERSE"},
        CWindowCase{"u8_single_identity", 8, 8, 0, 0.0, 0.0, 128.5, 200.0, "MONOCHROME2", 0, "IDENTITY"},
        // The other VOI functions: a mammogram's sigmoid, the exact linear one.
        CWindowCase{"u12_sigmoid", 16, 12, 0, 1.0, 0.0, 2653.0, 900.0, "MONOCHROME2", 0, "IDENTITY",
                    "SIGMOID"},
        CWindowCase{"u12_sigmoid_frames_fractional", 16, 12, 0, 0.6, 7.25, 1200.0, 700.0, "MONOCHROME2", 2,
                    "", "SIGMOID"},
        CWindowCase{"u12_sigmoid_monochrome1", 16, 12, 0, 0.0, 0.0, 2000.0, 1000.0, "MONOCHROME1", 0, "",
                    "SIGMOID"},
        CWindowCase{"s16_linear_exact", 16, 16, 1, 0.0, 0.0, -100.5, 7000.0, "MONOCHROME2", 0, "",
                    "LINEAR_EXACT"},
        CWindowCase{"u8_linear_exact_frames", 8, 8, 0, 1.0, 0.0, 100.0, 53.0, "MONOCHROME2", 2, "IDENTITY",
                    "LINEAR_EXACT"}),
    [](const ::testing::TestParamInfo<CWindowCase>& info) { return std::string(info.param.name); });

TEST(WindowFunction, EdgesAndThreshold)
{
    const CWindowFunction f{40.0, 400.0, false};
    // The bottom edge is c - 0.5 - (w - 1) / 2 = 40 - 0.5 - 199.5 = -160, the last input still
    // mapped to 0.
    EXPECT_EQ(f.Level(40.0 - 0.5 - 399.0 / 2), 0);   // the last input at the bottom
    // The top edge is 40 - 0.5 + 199.5 = 239; an input there evaluates to exactly 255.
    EXPECT_EQ(f.Level(40.0 - 0.5 + 399.0 / 2), 255); // the last input inside reaches the top
    EXPECT_EQ(f.Level(40.0), 128);                   // 127.5 + 255 / 399 × 0.5 rounds up
    // With width 1 both edges meet at c - 0.5 = 9.5, so the function becomes a threshold: 9.5
    // stays at 0 and anything above jumps to 255.
    const CWindowFunction threshold{10.0, 1.0, false};
    EXPECT_EQ(threshold.Level(9.5), 0);
    EXPECT_EQ(threshold.Level(9.6), 255);
    const CWindowFunction inverted{10.0, 1.0, true};
    // Inversion turns the threshold's top level into 0.
    EXPECT_EQ(inverted.Level(9.6), 0);
}

// The processor-specific expansion gives the same words as the portable loop, for widths around its
// eight-pixel step and rows that do not start aligned.
TEST(ExpandGray, MatchesThePortableLoop)
{
    // Widths below, at and just past a multiple of eight exercise both the vector path and the
    // tail that finishes a row.
    for (int width : {1, 7, 8, 9, 31, 33, 1001}) {
        // The stride is five bytes wider than the row, so the source rows carry padding the
        // expansion must skip.
        const int height = 3, stride = width + 5;
        std::vector<uint8_t> gray(size_t(stride) * height + 1);
        for (size_t i = 0; i < gray.size(); ++i)
            gray[i] = static_cast<uint8_t>(i * 37 + 11);
        // Both outputs start filled with the same byte and get four guard bytes in front, so
        // comparing the whole vectors also catches writes outside the rows.
        std::vector<uint8_t> fast(size_t(width) * 4 * height + 4, 0xAB), plain(fast);
        // The offsets of 1 and 4 bytes start the rows off their natural alignment; each output
        // pixel takes four bytes.
        ExpandGray(gray.data() + 1, stride, width, height, fast.data() + 4, width * 4);
        ExpandGrayPortable(gray.data() + 1, stride, width, height, plain.data() + 4, width * 4);
        EXPECT_EQ(fast, plain) << "width " << width;
    }
}

} // namespace

namespace {

// Rewrites the pixel data of a JPEG 2000 file with each frame's code stream split over `parts`
// fragments, with or without an offset table.
bool SplitFrames(const std::string& path, int parts, bool offsetTable)
{
    DcmFileFormat file;
    // Any failure to load, find the pixel data or obtain its encapsulated form returns false, and
    // the caller's assertion stops the case.
    if (file.loadFile(path.c_str()).bad())
        return false;
    DcmDataset& ds = *file.getDataset();
    DcmElement* element = nullptr;
    if (ds.findAndGetElement(DCM_PixelData, element).bad())
        return false;
    auto* pixelData = static_cast<DcmPixelData*>(element);
    DcmPixelSequence* sequence = nullptr;
    const E_TransferSyntax xfer = ds.getOriginalXfer();
    if (pixelData->getEncapsulatedRepresentation(xfer, nullptr, sequence).bad() || !sequence)
        return false;
    std::vector<std::vector<Uint8>> fragments;
    std::vector<Uint32> offsets;
    Uint32 position = 0;
    // Item 0 is the existing offset table and is skipped; each later item is treated as one
    // frame's code stream.
    for (unsigned long i = 1; i < sequence->card(); ++i) {
        DcmPixelItem* item = nullptr;
        Uint8* bytes = nullptr;
        if (sequence->getItem(item, i).bad() || item->getUint8Array(bytes).bad())
            return false;
        const size_t length = item->getLength();
        // Each offset is the byte distance from the first fragment item after the table to the
        // frame's first fragment.
        offsets.push_back(position);
        // Item lengths must be even, so the step is rounded down to even and the last part takes
        // the rest: a 1000-byte stream in three parts splits as 332, 332 and 336 bytes.
        const size_t step = (length / size_t(parts)) & ~size_t(1);
        for (int p = 0; p < parts; ++p) {
            const size_t from = step * size_t(p), to = p + 1 == parts ? length : from + step;
            fragments.emplace_back(bytes + from, bytes + to);
            // Each fragment item adds its 8-byte tag and length header to the running offset.
            position += static_cast<Uint32>(to - from + 8);
        }
    }
    auto* split = new DcmPixelSequence(DcmTag(DCM_PixelData, EVR_OB));
    auto* table = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
    if (offsetTable) {
        std::vector<Uint8> raw;
        for (Uint32 v : offsets)
            for (int b = 0; b < 4; ++b)
                raw.push_back(static_cast<Uint8>(v >> (8 * b)));
        table->putUint8Array(raw.data(), static_cast<Uint32>(raw.size()));
    }
    // The table item always comes first; without offsetTable it stays empty, as an empty offset
    // table.
    split->insert(table);
    for (const auto& fragment : fragments) {
        auto* item = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
        item->putUint8Array(fragment.data(), static_cast<Uint32>(fragment.size()));
        split->insert(item);
    }
    auto* replaced = new DcmPixelData(DCM_PixelData);
    replaced->putOriginalRepresentation(xfer, nullptr, split);
    // Passing true replaces the existing Pixel Data element with the split one.
    ds.insert(replaced, true);
    return file.saveFile(path.c_str(), xfer).good();
}

} // namespace

// JPEG 2000 multi-frame images whose frames are split over several fragments show every frame's values
// through the linear function: the brightest stored value reaches the top of a window over the values.
TEST(WindowingJ2K, FramesSplitOverFragmentsShowTheirValues)
{
    // The JPEG 2000 codecs are registered before the save and load below use them.
    tavolin::RegisterCodecs();
    struct Case {
        const char* name;
        uint16_t bitsAllocated, bitsStored, pixelRepresentation;
        int parts;
        bool offsetTable;
    };
    const Case cases[] = {
        {"u8, three parts, offset table", 8, 8, 0, 3, true},
        {"u8, three parts, no offset table", 8, 8, 0, 3, false},
        {"u8, two parts, no offset table", 8, 8, 0, 2, false},
        {"u12, three parts, offset table", 16, 12, 0, 3, true},
        {"s16, two parts, no offset table", 16, 16, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int size = 48, frames = 3;
        const size_t frameSize = size_t(size) * size;
        const long low = c.pixelRepresentation ? -(1L << (c.bitsStored - 1)) : 0;
        const long high = c.pixelRepresentation ? (1L << (c.bitsStored - 1)) - 1 : (1L << c.bitsStored) - 1;
        std::vector<long> stored(frameSize * frames);
        for (size_t i = 0; i < stored.size(); ++i) // every frame from its lowest to its highest value
            stored[i] = low + static_cast<long>(((i % frameSize) * (high - low)) / (frameSize - 1));
        CImageSpec desc;
        desc.columns = desc.rows = size;
        desc.bitsAllocated = c.bitsAllocated;
        desc.bitsStored = c.bitsStored;
        desc.pixelRepresentation = c.pixelRepresentation;
        desc.numberOfFrames = frames;
        // A window over exactly the full range: for 8 bits the centre is 128 and the width 256, so
        // stored 0 gives level 0 and stored 255 gives exactly 255.
        desc.windows = {{(double(low) + double(high)) / 2 + 0.5, double(high - low + 1)}};
        if (c.bitsAllocated == 8)
            for (long v : stored)
                desc.pixels.push_back(static_cast<uint8_t>(v));
        else
            desc.pixels = tavolin::fixture::Samples16(std::vector<int>(stored.begin(), stored.end()));
        CTempDir dir;
        const std::string path = (dir.path() / "J2K").string();
        ASSERT_TRUE(tavolin::fixture::SaveImage(path, desc, EXS_JPEG2000LosslessOnly));
        ASSERT_TRUE(SplitFrames(path, c.parts, c.offsetTable));
        auto entry = LoadEntry(path);
        ASSERT_TRUE(entry->IsLoaded());
        CViewData vd(entry.get(), nullptr);
        // The window is read back from the initialised view, so the expected levels follow the
        // window the view actually applies.
        vd.Initialise();
        double centre = 0, width = 0;
        vd.GetWindow(centre, width);
        for (int frame = 0; frame < frames; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            vd.m_nFrame = frame;
            vd.SetDirty();
            const CImageBuffer* bitmap = vd.GetBitmap();
            ASSERT_NE(bitmap, nullptr);
            double worst = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const double exact = Expected(double(stored[frameSize * frame + size_t(y) * size + x]),
                                                  centre, width, false);
                    worst = std::max(worst, std::fabs(bitmap->Row(y)[x] - exact));
                }
            EXPECT_LE(worst, 0.5 + 1e-9);
            // The last pixel holds the highest stored value and must reach the top level exactly.
            EXPECT_EQ(bitmap->Row(size - 1)[size - 1], 255);
        }
    }
}
