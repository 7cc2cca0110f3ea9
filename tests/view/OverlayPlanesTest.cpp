/*
 * Checks how overlay planes stored with an image end up in the rendered bitmap. A synthetic grey
 * image gets planes added to its dataset, is saved to a temporary folder and loaded back, and a
 * CViewData built on the entry renders it. ExpectPixels then compares every pixel against a set of
 * expected overlay positions worked out by hand. Between renders, the tests change the view's
 * orientation, the shown, inverted and active-group switches, or the frame. Damaged planes are
 * read directly under an allocation counter, which bounds the memory spent on them.
 */
#include "media/OverlayPlanes.h"
#include "media/Codecs.h"
#include "tests/support/AllocationCounter.h"
#include "tests/view/RenderFixture.h"
#include "view/OverlayInfo.h"
#include "view/ViewData.h"

#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;
using tavolin::fixture::COverlaySpec;

namespace {

using Pixel = std::pair<int, int>; // x, y

// The colour the view paints over pixels where a shown plane has a set bit; every expected overlay
// pixel is compared against it.
constexpr uint32_t kOverlay = CViewData::kOverlayPlaneColor;

// Repeats one grey level in the three low bytes, so a grey pixel compares equal to a packed
// colour: Grey(40) is 0x282828.
uint32_t Grey(int v)
{
    return uint32_t(v) | (uint32_t(v) << 8) | (uint32_t(v) << 16);
}

// Builds the image, adds each plane in order, saves it under name in dir and loads it as an entry.
// A save failure is reported but still goes on to load the same path.
std::unique_ptr<CImageEntry> MakeOverlayEntry(const CTempDir& dir, const CImageSpec& desc,
                                              const std::vector<COverlaySpec>& overlays,
                                              const std::string& name = "IMG")
{
    std::unique_ptr<DcmFileFormat> file = tavolin::fixture::MakeImage(desc);
    for (const COverlaySpec& overlay : overlays)
        tavolin::fixture::PutOverlay(*file->getDataset(), overlay);
    const auto path = dir.path() / name;
    EXPECT_TRUE(tavolin::fixture::SaveFile(path.string(), *file));
    return LoadEntry(path);
}

// The overlay pixels set, row by row, from a picture of '#' and '.'.
std::vector<uint8_t> Bits(const std::vector<std::string>& rows)
{
    // One byte per overlay pixel in row-major order, so a picture of r strings of c characters
    // gives r × c entries for the plane's bits.
    std::vector<uint8_t> bits;
    for (const std::string& row : rows)
        for (char c : row)
            bits.push_back(c == '#' ? 1 : 0);
    return bits;
}

// Every pixel of the bitmap: the overlay colour exactly where expected, the untouched grey elsewhere.
void ExpectPixels(const CImageBuffer& bitmap, const std::set<Pixel>& overlay, uint32_t onOverlay,
                  uint32_t elsewhere, const std::string& what)
{
    // Walks the whole bitmap rather than only the expected set, so a stray overlay pixel or a
    // changed background fails too.
    for (int y = 0; y < bitmap.nHeight; ++y)
        for (int x = 0; x < bitmap.nWidth; ++x)
            EXPECT_EQ(bitmap.GetPixel(x, y), overlay.count({x, y}) ? onOverlay : elsewhere)
                << what << " at " << x << "," << y;
}

// An 8 × 6 image of grey 40 with a plane in its own element and one hanging over its top-right corner.
CImageSpec FlatImage(int columns = 8, int rows = 6, int grey = 40)
{
    // Samples are one byte per pixel, columns × rows of them, all at the same grey.
    return GraySpec(static_cast<uint16_t>(columns), static_cast<uint16_t>(rows),
                    std::vector<uint8_t>(static_cast<size_t>(columns * rows), static_cast<uint8_t>(grey)));
}

// Two planes on the default image: one lying fully inside it and one in group 6002, stored one
// byte per pixel, partly outside the top and right edges so clipping is exercised.
std::vector<COverlaySpec> TwoPlanes()
{
    COverlaySpec inside;
    inside.rows = 3;
    inside.columns = 4;
    inside.originRow = 2; // 1-based: the plane's first pixel lies on image pixel (2, 1)
    inside.originColumn = 3;
    inside.bits = Bits({"#..#", ".##.", "#..."});
    COverlaySpec corner;
    corner.group = 0x6002;
    corner.rows = 3;
    corner.columns = 3;
    corner.originRow = -1; // rows -2 and -1 are above the image
    corner.originColumn = 7;
    corner.bits = Bits({"###", "###", "#.#"});
    corner.byteData = true;
    return {inside, corner};
}

// The stored pixels the two planes cover, worked out by hand.
std::set<Pixel> TwoPlanesPixels(bool inside = true, bool corner = true)
{
    // Pixel coordinates are 0-based, x then y. The inside plane's origin (row 2, column 3) puts
    // its bit (0, 0) on (2, 1), so "#..#" gives (2, 1) and (5, 1).
    std::set<Pixel> pixels;
    if (inside)
        pixels = {{2, 1}, {5, 1}, {3, 2}, {4, 2}, {2, 3}};
    if (corner) // its last row lands on image row 0; its third column is past the image's edge
        pixels.insert(Pixel{6, 0});
    return pixels;
}

// The expected pixels are moved by the same turn or flip as the view, so planes must follow the
// image's orientation rather than stay in stored coordinates.
TEST(OverlayPlanes, DrawnAtTheirOriginOverTheWindowedPixelsAndFollowTurnsAndFlips)
{
    CTempDir dir;
    using Change = CViewData::EOrientationChange;
    // Width and height as stored. After a quarter turn the bitmap is H wide and W high, and the
    // move functions below give coordinates in that turned frame.
    const int W = 8, H = 6;
    // Each case: the changes applied, and where a stored pixel ends up (for the size as stored).
    const struct {
        const char* name;
        std::vector<Change> changes;
        std::function<Pixel(Pixel)> move;
    } cases[] = {
        {"as stored", {}, [](Pixel p) { return p; }},
        {"turned right",
         {CViewData::ROTATE_RIGHT},
         [&](Pixel p) {
             // Turning right sends stored (x, y) to (H - 1 - y, x): the top-left pixel (0, 0) of
             // the 8 × 6 image lands on (5, 0).
             return Pixel{H - 1 - p.second, p.first};
         }},
        {"turned left",
         {CViewData::ROTATE_LEFT},
         [&](Pixel p) {
             // Turning left sends stored (x, y) to (y, W - 1 - x): (0, 0) lands on (0, 7).
             return Pixel{p.second, W - 1 - p.first};
         }},
        {"flipped horizontally",
         {CViewData::FLIP_HORIZONTAL},
         [&](Pixel p) {
             return Pixel{W - 1 - p.first, p.second};
         }},
        {"flipped vertically",
         {CViewData::FLIP_VERTICAL},
         [&](Pixel p) {
             return Pixel{p.first, H - 1 - p.second};
         }},
        {"turned right, then flipped horizontally",
         {CViewData::ROTATE_RIGHT, CViewData::FLIP_HORIZONTAL},
         // After the turn the image is H wide: the flip mirrors about that width.
         [&](Pixel p) {
             // The turn gives (H - 1 - y, x), and the flip mirrors x within width H, so the result
             // reduces to (y, x). The corner pixel (6, 0) lands on (0, 6).
             return Pixel{H - 1 - (H - 1 - p.second), p.first};
         }},
    };
    for (const auto& c : cases) {
        // A fresh entry for each case, so orientation changes from one case do not carry into the
        // next.
        auto entry = MakeOverlayEntry(dir, FlatImage(W, H), TwoPlanes());
        ASSERT_TRUE(entry->m_pOverlayPlanes);
        ASSERT_EQ(entry->m_pOverlayPlanes->size(), 2u);
        CViewData vd(entry.get(), nullptr);
        for (Change change : c.changes)
            vd.ChangeOrientation(change);
        std::set<Pixel> expected;
        for (const Pixel& p : TwoPlanesPixels())
            expected.insert(c.move(p));
        const CImageBuffer* bitmap = vd.GetBitmap();
        ASSERT_NE(bitmap, nullptr) << c.name;
        // With planes drawn, the bitmap is planar RGB so the coloured overlay can be held; compare
        // the Gray8 result when planes are off.
        EXPECT_EQ(bitmap->format, EPixelFormat::RGBPlanar) << c.name;
        ExpectPixels(*bitmap, expected, kOverlay, Grey(40), c.name);
    }
}

TEST(OverlayPlanes, SwitchedPerImageAndPerGroupAndDrawnInvertedOnRequest)
{
    CTempDir dir;
    auto entry = MakeOverlayEntry(dir, FlatImage(), TwoPlanes());
    CViewData vd(entry.get(), nullptr);
    ASSERT_NE(vd.GetBitmap(), nullptr);

    // Zero turns every plane off for this image, whatever groups are active.
    vd.SetOverlayPlanesShown(0);
    EXPECT_FALSE(vd.HasShownOverlayPlanes());
    const CImageBuffer* bitmap = vd.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->format, EPixelFormat::Gray8); // no overlay: the plain grey rendering of before
    ExpectPixels(*bitmap, {}, 0, Grey(40), "planes off");

    vd.SetOverlayPlanesShown(1);
    // Each mask holds one bit for one group. Only the planes whose group bit is set are drawn, and
    // the rest of the image keeps its windowed grey.
    vd.SetActiveOverlayGroups(1u << OverlayGroupBit(0x6002));
    ExpectPixels(*vd.GetBitmap(), TwoPlanesPixels(false, true), kOverlay, Grey(40), "only 6002");
    vd.SetActiveOverlayGroups(1u << OverlayGroupBit(0x6000));
    ExpectPixels(*vd.GetBitmap(), TwoPlanesPixels(true, false), kOverlay, Grey(40), "only 6000");
    // Group 6010 has no plane in this image, so with only its bit active nothing is shown, even
    // with planes switched on.
    vd.SetActiveOverlayGroups(1u << OverlayGroupBit(0x6010));
    EXPECT_FALSE(vd.HasShownOverlayPlanes());

    vd.SetActiveOverlayGroups(kAllOverlayGroups);
    // Inverted planes stay in grey: their pixels take the windowed level turned over, 255 - 40 =
    // 215, so the bitmap remains Gray8.
    vd.SetOverlayPlanesInverted(1);
    bitmap = vd.GetBitmap();
    EXPECT_EQ(bitmap->format, EPixelFormat::Gray8);
    ExpectPixels(*bitmap, TwoPlanesPixels(), Grey(255 - 40), Grey(40), "inverted");
    // A minified cell is not reduced before windowing while planes are drawn: they would be lost.
    EXPECT_EQ(vd.GetReducedBitmap(CRect(0, 0, 8, 6), 4, 3), nullptr);
    EXPECT_EQ(vd.GetReducedBitmap(CRect(0, 0, 8, 6), 4, 3), nullptr);
}

TEST(OverlayPlanes, PlanesInTheHighBitsOfThePixelDataLeaveTheWindowedValuesAlone)
{
    CTempDir dir;
    CImageSpec desc;
    desc.columns = 4;
    desc.rows = 3;
    desc.bitsAllocated = 16;
    desc.bitsStored = 12; // bits 12 to 15 are free
    desc.windows = {{1000.0, 2001.0}};
    std::vector<int> values(12, 1000);
    // Pixel (3, 2) carries both bits, so it belongs to both planes. Sample indices are y × 4 + x
    // for the 4-column image.
    const std::set<Pixel> bit15 = {{0, 0}, {3, 2}}, bit13 = {{1, 1}, {3, 2}};
    for (const Pixel& p : bit15)
        values[static_cast<size_t>(p.second * 4 + p.first)] |= 0x8000;
    for (const Pixel& p : bit13)
        values[static_cast<size_t>(p.second * 4 + p.first)] |= 0x2000;
    desc.pixels = tavolin::fixture::Samples16(values);
    COverlaySpec high;
    high.rows = 3;
    high.columns = 4;
    // Both planes are read from bits of the pixel samples themselves, not from separate overlay
    // data.
    high.embedded = true;
    high.bitsAllocated = 16;
    high.bitPosition = 15;
    COverlaySpec other = high;
    other.group = 0x6004;
    other.bitPosition = 13;
    auto entry = MakeOverlayEntry(dir, desc, {high, other});
    ASSERT_TRUE(entry->m_pOverlayPlanes);
    ASSERT_EQ(entry->m_pOverlayPlanes->size(), 2u);
    EXPECT_TRUE((*entry->m_pOverlayPlanes)[0].bEmbedded);
    CViewData vd(entry.get(), nullptr);
    // 1000 in the window 1000 / 2001 is grey 127.5 - 0.5 / 2000 × 255: level 127 or 128 once rounded.
    vd.SetOverlayPlanesShown(0);
    // Read from pixel (2, 0), which carries no plane bit, so it gives the reference grey for every
    // pixel that is not an overlay pixel.
    const uint32_t grey = vd.GetBitmap()->GetPixel(2, 0);
    EXPECT_TRUE(grey == Grey(127) || grey == Grey(128)) << std::hex << grey;
    // All twelve pixels share this grey even where bits 13 or 15 are set, which shows the plane
    // bits are masked off before windowing.
    ExpectPixels(*vd.GetBitmap(), {}, 0, grey, "planes off, high bits ignored");
    vd.SetOverlayPlanesShown(1);
    std::set<Pixel> both = bit15;
    both.insert(bit13.begin(), bit13.end());
    ExpectPixels(*vd.GetBitmap(), both, kOverlay, grey, "both planes");
    vd.SetActiveOverlayGroups(1u << OverlayGroupBit(0x6004));
    ExpectPixels(*vd.GetBitmap(), bit13, kOverlay, grey, "bit 13 only");
}

TEST(OverlayPlanes, FramesOfAMultiFrameImageTakeTheirOwnOverlayFrames)
{
    CTempDir dir;
    // Three 4 × 4 frames of grey 40, 16 samples each.
    CImageSpec desc = FlatImage(4, 4);
    desc.numberOfFrames = 3;
    desc.pixels.assign(16 * 3, 40);
    COverlaySpec perFrame; // two overlay frames, over image frames 2 and 3
    perFrame.rows = perFrame.columns = 4;
    perFrame.frames = 2;
    // Overlay frames are matched to image frames from this 1-based origin: overlay frame 1 goes
    // with image frame 2 (index 1), and overlay frame 2 with image frame 3.
    perFrame.imageFrameOrigin = 2;
    perFrame.bits = Bits({"#...", "....", "....", "....", /* frame 2 */ "....", ".#..", "....", "...."});
    COverlaySpec everyFrame; // one frame, no frame attributes: over every frame
    everyFrame.group = 0x6002;
    everyFrame.rows = everyFrame.columns = 2;
    // A 1-based origin of (3, 3) puts the plane's only set bit, (1, 1), on image pixel (3, 3), in
    // every frame.
    everyFrame.originRow = everyFrame.originColumn = 3;
    everyFrame.bits = Bits({"..", ".#"});
    auto entry = MakeOverlayEntry(dir, desc, {perFrame, everyFrame});
    CViewData vd(entry.get(), nullptr);
    // Frame 0 shows only the plane drawn over every frame, and frames 1 and 2 each add their own
    // overlay frame's bit.
    const std::set<Pixel> expected[3] = {{{3, 3}}, {{0, 0}, {3, 3}}, {{1, 1}, {3, 3}}};
    for (int frame = 0; frame < 3; ++frame) {
        vd.m_nFrame = frame;
        // The frame member is set directly, so the view is marked for a new render before
        // GetBitmap is asked for the next frame.
        vd.SetDirty();
        const CImageBuffer* bitmap = vd.GetBitmap();
        ASSERT_NE(bitmap, nullptr);
        ExpectPixels(*bitmap, expected[frame], kOverlay, Grey(40), "frame " + std::to_string(frame));
    }
}

TEST(OverlayPlanes, DamagedPlanesAreLeftOutWithinBoundedMemoryAndTheImageStillShows)
{
    CTempDir dir;
    // A sound 2 × 2 plane in group 601E with its bits on the diagonal, added after each damaged
    // one, so the test can check it survives.
    auto good = [] {
        COverlaySpec s;
        s.group = 0x601E;
        s.rows = s.columns = 2;
        s.bits = Bits({"#.", ".#"});
        return s;
    };
    const struct {
        const char* name;
        std::function<void(COverlaySpec&)> damage;
    } cases[] = {
        {"65535 x 65535 bits claimed with 8 bytes",
         [](COverlaySpec& s) {
             // 65535 × 65535 bits would take 536,854,528 bytes, far beyond both the 64 bytes given
             // and the 64 KiB peak allowed below.
             s.rows = s.columns = 65535;
             s.bits = std::vector<uint8_t>(64, 1);
         }},
        {"2^31 - 1 frames claimed", [](COverlaySpec& s) { s.frames = 2147483647; }},
        {"no rows", [](COverlaySpec& s) { s.rows = 0; }},
        {"data cut short", [](COverlaySpec& s) { s.dataBytes = 2; }},
        {"a negative frame count", [](COverlaySpec& s) { s.frames = -5; }},
        {"in bits the pixels use",
         [](COverlaySpec& s) {
             s.embedded = true;
             // With 7 stored bits, bits 0 to 6 hold pixel values; bit 3 is among them, while bit 7
             // is the only free one.
             s.bitsAllocated = 8;
             s.bitPosition = 3;
         }},
        {"in the pixel data with a size of its own",
         [](COverlaySpec& s) {
             s.embedded = true;
             s.bitsAllocated = 8;
             s.bitPosition = 7;
             // Nine columns against the image's eight: a plane in the pixel data cannot have a
             // different size from the pixels.
             s.columns = 9;
         }},
        {"in the pixel data past a bit it has",
         [](COverlaySpec& s) {
             s.embedded = true;
             s.bitsAllocated = 8;
             // Bit 9 does not exist in an 8-bit sample.
             s.bitPosition = 9;
         }},
    };
    for (const auto& c : cases) {
        CImageSpec desc = FlatImage(8, 6);
        desc.bitsStored = 7; // bit 7 free for a plane in the pixels
        COverlaySpec damaged;
        damaged.rows = 6;
        damaged.columns = 8;
        // All 48 bits set for an 8 × 6 plane in the default group 6000, so the plane would cover
        // the whole image if it were drawn.
        damaged.bits.assign(48, 1);
        c.damage(damaged);
        std::unique_ptr<DcmFileFormat> file = tavolin::fixture::MakeImage(desc);
        tavolin::fixture::PutOverlay(*file->getDataset(), damaged);
        tavolin::fixture::PutOverlay(*file->getDataset(), good());
        std::string problems;
        std::vector<COverlayPlane> planes;
        {
            CAllocationScope allocations;
            planes = ReadOverlayPlanes(*file->getDataset(), &problems);
            // The allocation counter covers only the read, so a reader that sized buffers from the
            // claimed dimensions or frame count would exceed 64 KiB.
            EXPECT_LT(allocations.PeakBytes(), 64u * 1024) << c.name;
        }
        ASSERT_EQ(planes.size(), 1u) << c.name;
        EXPECT_EQ(planes[0].nGroup, 0x601E) << c.name;
        // The reader reports the dropped plane by its group in the problems text and still returns
        // the sound one.
        EXPECT_NE(problems.find("overlay 6000: "), std::string::npos) << c.name << ": " << problems;

        const auto path = dir.path() / "HOSTILE";
        ASSERT_TRUE(tavolin::fixture::SaveFile(path.string(), *file));
        auto entry = LoadEntry(path);
        CViewData vd(entry.get(), nullptr);
        const CImageBuffer* bitmap = vd.GetBitmap();
        ASSERT_NE(bitmap, nullptr) << c.name;
        // The image still renders, with only the sound plane's two pixels coloured, since the
        // damaged plane is left out entirely.
        ExpectPixels(*bitmap, {{0, 0}, {1, 1}}, kOverlay, Grey(40), c.name);
    }
}

TEST(OverlayPlanes, LabelAndDescriptionAreListedInTheImageText)
{
    CTempDir dir;
    std::vector<COverlaySpec> planes = TwoPlanes();
    planes[0].label = "Marker";
    planes[1].description = "Region drawn at the console";
    auto entry = MakeOverlayEntry(dir, FlatImage(), planes);
    CViewData vd(entry.get(), nullptr);
    std::vector<std::string> lines;
    // Collects the text lines of the image's information overlay, so the label and description can
    // be looked up by their exact line.
    for (const auto& line : vd.GetOverlay()->GetLines())
        lines.push_back(line->GetText());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Overlay: Marker"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Overlay Descr.: Region drawn at the console"),
              lines.end());
}

TEST(OverlayPlanes, RealFilesWithOverlaysShowThem)
{
    // Runs only on files from the external test data folder, and skips when the overlay folder is
    // absent.
    TAVOLIN_REQUIRE_TESTDATA();
    const auto folder = TestDataDir() / "extra" / "overlay-60xx";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no overlay files in " << folder;
    tavolin::CCodecScope codecs; // some are JPEG lossless
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        auto entry = LoadEntry(item.path());
        ASSERT_TRUE(entry->m_pImage) << item.path();
        ASSERT_TRUE(entry->m_pOverlayPlanes && !entry->m_pOverlayPlanes->empty()) << item.path();
        CViewData vd(entry.get(), nullptr);
        // Counts bitmap pixels that equal the overlay colour, and gives 0 if no bitmap is
        // rendered.
        auto count = [&] {
            const CImageBuffer* bitmap = vd.GetBitmap();
            int n = 0;
            for (int y = 0; bitmap && y < bitmap->nHeight; ++y)
                for (int x = 0; x < bitmap->nWidth; ++x)
                    n += bitmap->GetPixel(x, y) == kOverlay;
            return n;
        };
        const int shown = count();
        EXPECT_GT(shown, 0) << item.path();
        vd.SetOverlayPlanesShown(0);
        // With planes off, no pixel may keep the overlay colour, which shows every coloured pixel
        // came from a plane.
        EXPECT_EQ(count(), 0) << item.path();
        ++files;
    }
    EXPECT_GT(files, 0);
}

} // namespace
