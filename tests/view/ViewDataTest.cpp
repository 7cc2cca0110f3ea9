/*
 * Tests CViewData: its brightness and contrast tables, the rendering of colour, monochrome and
 * palette-colour images into a cached bitmap, the dirty flag, the window against the DICOM linear
 * VOI function, the destination and source rectangles, the screen-to-image mapping and the zoom
 * that DrawCell fits to a cell. Each rendering test saves a fixture description into a temporary
 * folder with MakeEntry, loads it as a CImageEntry and wraps it in a CViewData. GetBitmap renders
 * on its first call and again after a setter has marked the view dirty. The table and mapping
 * tests that need no pixels pass a null entry.
 */
#include "view/ViewData.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/view/RenderFixture.h"
#include "view/CellPainter.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;

namespace {

// Packs red into the low byte, green into the next and blue into the third, the order GetPixel
// returns: Rgb(250, 10, 10) is 0x0A0AFA.
uint32_t Rgb(int r, int g, int b)
{
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

TEST(ViewDataTables, BrightnessIsClampedAndShiftsEveryLevel)
{
    CViewData vd(nullptr, nullptr);
    // Brightness is held in [-255, 255], so 300 reads back as 255 and -1000 as -255.
    vd.SetBrightness(300);
    EXPECT_EQ(vd.GetBrightness(), 255);
    vd.SetBrightness(-1000);
    EXPECT_EQ(vd.GetBrightness(), -255);
    vd.SetBrightness(20);
    // Each level is shifted by the brightness and saturates: at 20, level 0 gives 20 and level 235
    // reaches exactly 255; at -20, levels 0 to 20 clamp to 0 and level 21 gives 1.
    EXPECT_EQ(vd.GetBrightnessTable()[0], 20);
    EXPECT_EQ(vd.GetBrightnessTable()[235], 255);
    EXPECT_EQ(vd.GetBrightnessTable()[255], 255);
    vd.SetBrightness(-20);
    EXPECT_EQ(vd.GetBrightnessTable()[19], 0);
    EXPECT_EQ(vd.GetBrightnessTable()[20], 0);
    EXPECT_EQ(vd.GetBrightnessTable()[21], 1);
}

TEST(ViewDataTables, ContrastPivotsAboutTheMiddle)
{
    CViewData vd(nullptr, nullptr);
    // At -100 every input collapses to flat mid grey: 127 in the plain table and 128 in the
    // inverted one.
    vd.SetContrast(-100);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(vd.GetContrastTable()[i], 127) << i;
        EXPECT_EQ(vd.GetInvertedContrastTable()[i], 128) << i;
    }
    vd.SetContrast(0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(vd.GetContrastTable()[i], i);
        EXPECT_EQ(vd.GetInvertedContrastTable()[i], 255 - i);
    }
    // The expected values fit a line of slope 4 through 127.5: 96 gives 1.5, kept as 1, and 160
    // gives 257.5, clamped to 255.
    vd.SetContrast(250); // clamped to 100: k = 4
    EXPECT_EQ(vd.GetContrast(), 100);
    EXPECT_EQ(vd.GetContrastTable()[95], 0);
    EXPECT_EQ(vd.GetContrastTable()[96], 1);
    EXPECT_EQ(vd.GetContrastTable()[159], 253);
    EXPECT_EQ(vd.GetContrastTable()[160], 255);
}

// Gives each rendering test a temporary folder of its own for the files it writes.
class ViewDataRender : public ::testing::Test {
protected:
    CTempDir m_dir;
};

// Three columns: odd width, so rows carry padding that must stay untouched.
TEST_F(ViewDataRender, ColourImageOfOddWidthRendersEveryPixelInPlace)
{
    // Six interleaved RGB pixels, three across and two down, all with distinct channels so a
    // misplaced byte shows.
    const std::vector<uint8_t> rgb = {0,  128, 255, 10, 20, 30, 40, 50, 60, //
                                      70, 80,  90,  1,  2,  3,  4,  5,  6};
    auto entry = MakeEntry(m_dir, RgbSpec(3, 2, rgb));
    CViewData vd(entry.get(), nullptr);
    const CImageBuffer* bitmap = vd.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->format, EPixelFormat::RGBPlanar);
    EXPECT_EQ(bitmap->nWidth, 3);
    // A stride wider than the three columns shows that the rows carry padding.
    EXPECT_GT(bitmap->nStride, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Points at the source triple of pixel (x, y).
            const uint8_t* p = &rgb[(y * 3 + x) * 3];
            EXPECT_EQ(bitmap->GetPixel(x, y), Rgb(p[0], p[1], p[2])) << x << "," << y;
        }

    // Brightness would tint padding if the pass touched it; the pixels shift by exactly the brightness.
    vd.SetBrightness(50);
    // SetBrightness marks the view dirty, so this call renders again.
    bitmap = vd.GetBitmap();
    EXPECT_EQ(bitmap->GetPixel(1, 1), Rgb(51, 52, 53));
    // 0, 128 and 255 shift to 50, 178 and 255: the blue channel saturates.
    EXPECT_EQ(bitmap->GetPixel(0, 0), Rgb(50, 178, 255));
    // Every byte from column 3 to the end of the stride, in each of the three planes, must still
    // be zero.
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 2; ++y)
            for (int x = 3; x < bitmap->nStride; ++x)
                EXPECT_EQ(bitmap->Row(y, p)[x], 0) << "padding of plane " << p << " row " << y;
}

TEST_F(ViewDataRender, ColourChannelsGoThroughContrastInversionAndPaletteSeparately)
{
    // A single pixel whose channels 0, 128 and 255 each look up a different palette entry.
    auto entry = MakeEntry(m_dir, RgbSpec(1, 1, {0, 128, 255}));
    CViewData vd(entry.get(), nullptr);
    vd.SetPalette(177); // "Fire": red from entry 0, green from entry 128, blue from entry 255
    EXPECT_EQ(vd.GetBitmap()->GetPixel(0, 0), Rgb(0, 69, 254));

    // 179 is the palette a new view starts with, as the dirty test shows.
    vd.SetPalette(179);
    vd.SetContrast(-100);
    // Contrast -100 flattens every channel to 127, as in the table test.
    EXPECT_EQ(vd.GetBitmap()->GetPixel(0, 0), Rgb(127, 127, 127));
    vd.SetContrast(0);
    // Inverting a colour image reads each channel through the inverted contrast table: 0, 128 and
    // 255 become 255, 127 and 0.
    vd.ToggleInvert();
    EXPECT_EQ(vd.IsInverted(), 1);
    EXPECT_EQ(vd.GetBitmap()->GetPixel(0, 0), Rgb(255, 127, 0));
}

TEST_F(ViewDataRender, MonochromeTakesItsColourFromThePaletteAlone)
{
    auto entry = MakeEntry(m_dir, GraySpec(3, 1, {0, 128, 255}));
    CViewData vd(entry.get(), nullptr);
    // GraySpec's window leaves the values unchanged, so the middle pixel shows grey 128.
    EXPECT_EQ(vd.GetBitmap()->format, EPixelFormat::Gray8);
    EXPECT_EQ(vd.GetBitmap()->GetPixel(1, 0), Rgb(128, 128, 128));
    vd.SetBrightness(100);
    vd.SetContrast(-100);
    vd.m_bInvert = 1;
    vd.SetPalette(177);
    // The expected values are the Fire entries read straight at 0, 128 and 255 (red 0, green 69
    // and blue 254, as in the colour test), so brightness, flat contrast and the invert flag leave
    // them unshifted.
    const CImageBuffer* bitmap = vd.GetBitmap();
    ASSERT_EQ(bitmap->format, EPixelFormat::RGBPlanar);
    EXPECT_EQ(bitmap->GetPixel(0, 0), Rgb(0, 0, 31));
    EXPECT_EQ(bitmap->GetPixel(1, 0), Rgb(235, 69, 2));
    EXPECT_EQ(bitmap->GetPixel(2, 0), Rgb(255, 255, 254));
    // Inversion of a monochrome image is the library's polarity.
    vd.SetPalette(179);
    vd.ToggleInvert();
    EXPECT_EQ(vd.IsInverted(), 1);
    // Stored 0 shows as white once the library's polarity is reversed.
    EXPECT_EQ(vd.GetBitmap()->GetPixel(0, 0), Rgb(255, 255, 255));
}

TEST_F(ViewDataRender, RendersOnlyWhenDirty)
{
    auto entry = MakeEntry(m_dir, GraySpec(2, 1, {10, 20}));
    CViewData vd(entry.get(), nullptr);
    // The first call renders and clears the dirty flag; the second hands back the same buffer
    // without rendering.
    const CImageBuffer* first = vd.GetBitmap();
    EXPECT_EQ(vd.IsDirty(), 0);
    EXPECT_EQ(vd.GetBitmap(), first);
    vd.SetPalette(179); // already the palette: nothing to do
    EXPECT_EQ(vd.IsDirty(), 0);
    vd.SetWindow(20, 0.5); // width below 1 becomes 1
    EXPECT_EQ(vd.IsDirty(), 1);
    double c = 0, w = 0;
    vd.GetWindow(c, w);
    // The clamped width is what reads back.
    EXPECT_DOUBLE_EQ(w, 1.0);
}

// The window of a real CT against the DICOM linear VOI function computed here from the stored values.
TEST(ViewDataRealFile, CtWindowMatchesTheStandardFunction)
{
    TAVOLIN_REQUIRE_TESTDATA();
    auto entry = LoadEntry(TestDataDir() / "pydicom" / "CT_small.dcm");
    ASSERT_TRUE(entry->IsLoaded());
    CViewData vd(entry.get(), nullptr);
    const double centre = 40.0, width = 400.0;
    vd.SetWindow(centre, width);
    const CImageBuffer* bitmap = vd.GetBitmap();
    ASSERT_NE(bitmap, nullptr);

    // The stored pixel values are read straight from the dataset as the reference for the
    // comparison.
    DcmItem& ds = *entry->GetDataset();
    const Uint16* raw = nullptr;
    ASSERT_TRUE(ds.findAndGetUint16Array(DCM_PixelData, raw).good());
    // A pixel representation of 1 means the stored words are signed and are reinterpreted as
    // Sint16.
    Uint16 columns = 0, pixelRepresentation = 0;
    ds.findAndGetUint16(DCM_Columns, columns);
    ds.findAndGetUint16(DCM_PixelRepresentation, pixelRepresentation);
    Float64 slope = 1.0, intercept = 0.0;
    ds.findAndGetFloat64(DCM_RescaleSlope, slope);
    ds.findAndGetFloat64(DCM_RescaleIntercept, intercept);
    int checked = 0, inside = 0;
    // Samples every 7th row and every 5th column.
    for (int y = 0; y < bitmap->nHeight; y += 7) {
        for (int x = 0; x < bitmap->nWidth; x += 5) {
            const Uint16 stored = raw[y * columns + x];
            const double value =
                (pixelRepresentation ? double(Sint16(stored)) : double(stored)) * slope + intercept;
            double expected;
            // With centre 40 and width 400, values at or below -160 map to 0, values above 239 map
            // to 255, and those between are linear: value 40 gives (0.5 / 399 + 0.5) * 255, about
            // 127.8.
            if (value <= centre - 0.5 - (width - 1) / 2)
                expected = 0;
            else if (value > centre - 0.5 + (width - 1) / 2)
                expected = 255;
            else {
                expected = ((value - (centre - 0.5)) / (width - 1) + 0.5) * 255;
                ++inside;
            }
            // A tolerance of one level allows for rounding.
            EXPECT_NEAR(bitmap->Row(y)[x], expected, 1.0) << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(inside, 10); // the window cuts through the image, not only its extremes
    EXPECT_GT(checked, 100);
}

// One rectangle case: an image size, a zoom, the image point put at the cell's centre, the inner
// cell rectangle and the expected destination and source rectangles.
struct CRectCase {
    const char* name; // the case's name in the test list
    int columns, rows;
    double zoom;
    int cx, cy;
    CRect inner;
    CRect destination, source;
};

class ViewDataRects : public ::testing::TestWithParam<CRectCase> {};

TEST_P(ViewDataRects, DestinationAndSource)
{
    const CRectCase& c = GetParam();
    CTempDir dir;
    auto entry =
        MakeEntry(dir, GraySpec(c.columns, c.rows, std::vector<uint8_t>(size_t(c.columns) * c.rows, 7)));
    CViewData vd(entry.get(), nullptr);
    // Fitting is switched off so that the zoom given stands.
    vd.SetFit(0);
    vd.SetZoom(c.zoom);
    // Sets the image point that lands at the centre of the inner rectangle.
    vd.m_nCenterX = c.cx;
    vd.m_nCenterY = c.cy;
    CRect d, s;
    // Computes the screen rectangle to draw into and the image rectangle it shows, both clipped.
    vd.GetDrawRects(c.inner, d, s);
    EXPECT_EQ(d, c.destination);
    EXPECT_EQ(s, c.source);
}

// In the first case the inner rectangle's centre is (101, 51), and image point (50, 25) at zoom 1
// lands there, so the destination starts at (51, 26).
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewDataRects,
    ::testing::Values(
        // Whole image centred in a larger cell.
        CRectCase{"whole_image_centred", 100, 50, 1.0, 50, 25, CRect(1, 1, 201, 101), CRect(51, 26, 151, 76),
                  CRect(0, 0, 100, 50)},
        // Zoomed twice into a cell smaller than the image: the middle half of the image.
        CRectCase{"zoom2_centre_50_50", 100, 100, 2.0, 50, 50, CRect(0, 0, 100, 100), CRect(0, 0, 100, 100),
                  CRect(25, 25, 75, 75)},
        // Panned to the image's left edge: the image starts at the cell centre.
        CRectCase{"zoom1_centre_0_50", 100, 100, 1.0, 0, 50, CRect(0, 0, 100, 100), CRect(50, 0, 100, 100),
                  CRect(0, 0, 50, 100)},
        // Odd cell and fractional zoom: D = (-15, -15, 136, 136); left = int(25 / 1.5) = 16,
        // right = 101 + 16 - int(50 / 1.5) = 84.
        CRectCase{"zoom1_5_centre_50_50_odd_cell", 101, 101, 1.5, 50, 50, CRect(10, 10, 111, 111),
                  CRect(10, 10, 111, 111), CRect(16, 16, 84, 84)}),
    [](const ::testing::TestParamInfo<CRectCase>& info) { return std::string(info.param.name); });

TEST(ViewDataMapping, ScreenAndImageRoundHalfAwayFromZero)
{
    CViewData vd(nullptr, nullptr);
    vd.SetZoom(2.0); // no image entry: the bounds are empty, so the zoom stays 1.0
    EXPECT_DOUBLE_EQ(vd.GetZoom(), 1.0);
    CTempDir dir;
    auto entry = MakeEntry(dir, GraySpec(100, 100, std::vector<uint8_t>(10000, 1)));
    CViewData v(entry.get(), nullptr);
    v.SetZoom(4.0);
    const CRect cell(0, 0, 101, 101); // centre 50.5 for screen to image, 50 for image to screen
    struct {
        int x, y;
        CPoint image;
    } toImage[] = {
        {50, 50, CPoint(50, 50)}, // -0.125 rounds to 0
        {48, 48, CPoint(49, 49)}, // -0.625 rounds to -1
        {52, 52, CPoint(50, 50)}, // 0.375 rounds to 0
        {53, 53, CPoint(51, 51)}, // 0.625 rounds to 1
        {56, 44, CPoint(51, 48)}, // 1.375, -1.625
    };
    // Each screen point is mapped as centre (screen - 50.5) / 4: screen 48 gives -0.625, which
    // rounds to -1, so image 49.
    for (const auto& t : toImage)
        EXPECT_EQ(v.ScreenToImage(t.x, t.y, cell, false), t.image) << t.x << "," << t.y;
    EXPECT_EQ(v.ImageToScreen(50, 50, cell), CPoint(50, 50));
    // Image (51, 49) lies one pixel right of and one above the centre, which at zoom 4 is screen
    // (54, 46).
    EXPECT_EQ(v.ImageToScreen(51, 49, cell), CPoint(54, 46));
    v.SetZoom(0.75);
    EXPECT_EQ(v.ImageToScreen(52, 48, cell), CPoint(52, 48)); // 1.5 -> 2, -1.5 -> -2
    // Clamping keeps points in [0, columns] × [0, rows].
    EXPECT_EQ(v.ScreenToImage(-1000, 2000, cell, true), CPoint(0, 100));
    // Without clamping, the mapped point keeps its negative x.
    EXPECT_EQ(v.ScreenToImage(-1000, 2000, cell, false).x < 0, true);
}

TEST(ViewDataMapping, ClampPointToRectKeepsInsidePointsAndClampsOthers)
{
    const CRect r(0, 0, 10, 10);
    CPoint inside(9, 0), right(10, 5), far(-3, 20);
    // Returns 1 for any point outside the rectangle as CRect counts it, with the right and bottom
    // edges excluded, but clamps into the closed range: (10, 5) reports 1 and is left as it is,
    // and (-3, 20) becomes (0, 10).
    EXPECT_EQ(CViewData::ClampPointToRect(inside, r), 0);
    EXPECT_EQ(inside, CPoint(9, 0));
    EXPECT_EQ(CViewData::ClampPointToRect(right, r), 1);
    EXPECT_EQ(right, CPoint(10, 5));
    EXPECT_EQ(CViewData::ClampPointToRect(far, r), 1);
    EXPECT_EQ(far, CPoint(0, 10));
}

TEST(ViewDataZoom, FitFollowsTheCellAndTheFiftyPixelRuleHolds)
{
    CTempDir dir;
    auto entry = MakeEntry(dir, GraySpec(100, 50, std::vector<uint8_t>(5000, 1)));
    CViewData vd(entry.get(), nullptr);
    // At 0.49 the 100-column image would be 49 pixels wide, narrower than 50, so the zoom stays
    // 1.0; at 0.5 it is 50 wide and is accepted.
    vd.SetZoom(0.49);
    EXPECT_DOUBLE_EQ(vd.GetZoom(), 1.0);
    vd.SetZoom(0.5);
    EXPECT_DOUBLE_EQ(vd.GetZoom(), 0.5);

    CRecordingCanvas canvas;
    CCellPaintOptions options;
    options.bOverlayVisible = 0;
    // Setting the centre before drawing shows that the draws keep it.
    vd.m_nCenterX = 30;
    DrawCell(canvas, &vd, CRect(0, 0, 302, 202), options); // inner 300 × 200: min(200/50, 300/100) = 3
    EXPECT_DOUBLE_EQ(vd.GetZoom(), 3.0);
    EXPECT_EQ(vd.m_nCenterX, 30); // drawing never recentres
    // Inner 150 × 150: min(150/50, 150/100) = 1.5.
    DrawCell(canvas, &vd, CRect(0, 0, 152, 152), options);
    EXPECT_DOUBLE_EQ(vd.GetZoom(), 1.5);
    DrawCell(canvas, &vd, CRect(0, 0, 30, 30), options); // 0.28: narrower than 50 pixels, refused
    EXPECT_DOUBLE_EQ(vd.GetZoom(), 1.5);

    // The refused fit still draws, at 1.5, so there are three image calls.
    const auto images = canvas.Calls(tavolin::test::CRecordedCall::Image);
    ASSERT_EQ(images.size(), 3u);
    // The first clip is the inner rectangle, one pixel inside the cell on each side.
    EXPECT_EQ(images[0].clip, CRect(1, 1, 301, 201));
    // The view records the rectangle of the image it last drew.
    EXPECT_EQ(vd.m_displayedRect, images[2].rect);
}

} // namespace

// A palette colour image with 16-bit palette entries: every index shows its entry scaled to the grey
// levels (e / 65535 of the range; the library takes the entry's high byte, within one level), the
// indices below the first mapped value the first entry and those above the table the last.
TEST(ViewDataPalette, SixteenBitEntriesMapEveryIndex)
{
    // Entries map from stored value 16 onward, 200 of them.
    const uint16_t first = 16, count = 200;
    std::vector<Uint16> red(count), green(count), blue(count);
    for (uint16_t i = 0; i < count; ++i) { // unrelated colours, so an index read as another shows
        red[i] = static_cast<Uint16>((i * 7919u) & 0xFFFF);
        green[i] = static_cast<Uint16>((i * 104729u + 0x1234) & 0xFFFF);
        blue[i] = static_cast<Uint16>(0xFFFF - i * 311u);
    }
    // Writes both byte orders, as the 16-bit table data must be read correctly in each.
    for (const char* name : {"little endian", "big endian"}) {
        SCOPED_TRACE(name);
        const bool big = std::string(name) == "big endian";
        CImageSpec desc;
        desc.columns = 64;
        desc.rows = 4;
        // 8-bit indices 0 to 255, laid out 64 to a row.
        desc.bitsAllocated = desc.bitsStored = 8;
        desc.photometric = "PALETTE COLOR";
        for (int i = 0; i < 256; ++i)
            desc.pixels.push_back(static_cast<uint8_t>(i));
        // Builds the dataset in memory so that the palette tables can be added before it is saved.
        auto file = tavolin::fixture::MakeImage(desc);
        DcmDataset& ds = *file->getDataset();
        // The descriptor holds the entry count, the first mapped value and 16 bits per entry.
        const Uint16 descriptor[3] = {count, first, 16};
        for (const auto& [d, data, values] :
             {std::tuple{DCM_RedPaletteColorLookupTableDescriptor, DCM_RedPaletteColorLookupTableData, &red},
              std::tuple{DCM_GreenPaletteColorLookupTableDescriptor, DCM_GreenPaletteColorLookupTableData,
                         &green},
              std::tuple{DCM_BluePaletteColorLookupTableDescriptor, DCM_BluePaletteColorLookupTableData,
                         &blue}}) {
            ASSERT_TRUE(ds.putAndInsertUint16Array(d, descriptor, 3).good());
            ASSERT_TRUE(ds.putAndInsertUint16Array(data, values->data(), count).good());
        }
        CTempDir dir;
        const auto path = dir.path() / "PAL";
        // Each case saves in the explicit transfer syntax of its byte order.
        ASSERT_TRUE(tavolin::fixture::SaveFile(path.string(), *file,
                                               big ? EXS_BigEndianExplicit : EXS_LittleEndianExplicit));
        auto entry = LoadEntry(path);
        ASSERT_TRUE(entry->IsLoaded());
        CViewData vd(entry.get(), nullptr);
        const CImageBuffer* bitmap = vd.GetBitmap();
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->format, EPixelFormat::RGBPlanar);
        for (int v = 0; v < 256; ++v) {
            const int x = v % 64, y = v / 64;
            // Index v reads entry v - 16, held in [0, 199]: index 5 reads entry 0, and index 255
            // reads entry 199, as index 215 does.
            const size_t i = static_cast<size_t>(std::clamp(v - int(first), 0, int(count) - 1));
            const std::vector<Uint16>* tables[3] = {&red, &green, &blue};
            for (int p = 0; p < 3; ++p)
                EXPECT_NEAR(bitmap->Row(y, p)[x], (*tables[p])[i] * 255.0 / 65535.0, 1.0)
                    << "index " << v << " plane " << p;
        }
    }
}
