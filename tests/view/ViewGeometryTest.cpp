// The screen mapping of images whose pixels are not square: true proportions on the screen, the same
// mapping for drawing, screen-to-image points, fitting and the 50-pixel rule, and the orientation of
// stored points after turns and flips. Square pixels map exactly as a plain zoom does.
#include "media/ImagePlaneData.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/view/RenderFixture.h"
#include "view/CellPainter.h"
#include "view/ViewData.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;

namespace {

struct CAspectCase {
    const char* name;
    const char* pixelSpacing;  // row \ column, "" for none
    const char* imagerSpacing; // used when there is no Pixel Spacing
    const char* aspectRatio;   // vertical \ horizontal, used when there is no spacing
    double stretchX, stretchY; // screen pixels per image pixel at zoom 1, across and down
};

class ViewGeometry : public ::testing::TestWithParam<CAspectCase> {
protected:
    std::unique_ptr<CImageEntry> Entry(uint16_t columns, uint16_t rows)
    {
        const CAspectCase& c = GetParam();
        CImageSpec desc;
        desc.columns = columns;
        desc.rows = rows;
        desc.pixelSpacing = c.pixelSpacing;
        if (*c.imagerSpacing)
            desc.extra.emplace_back(DCM_ImagerPixelSpacing, c.imagerSpacing);
        if (*c.aspectRatio)
            desc.extra.emplace_back(DCM_PixelAspectRatio, c.aspectRatio);
        return MakeEntry(m_dir, desc);
    }
    CTempDir m_dir;
};

TEST_P(ViewGeometry, TrueProportionsThroughOneMapping)
{
    const CAspectCase& c = GetParam();
    auto entry = Entry(120, 80);
    CViewData vd(entry.get(), nullptr);
    vd.SetFit(0);
    vd.SetZoom(1.5);
    EXPECT_DOUBLE_EQ(vd.GetZoomX(), 1.5 * c.stretchX);
    EXPECT_DOUBLE_EQ(vd.GetZoomY(), 1.5 * c.stretchY);

    // Drawn at its true size, centred on the centre pixel.
    const CRect inner(0, 0, 1000, 1000);
    CRect destination, source;
    vd.GetDrawRects(inner, destination, source);
    EXPECT_EQ(destination.Width(), static_cast<int>(120 * vd.GetZoomX()));
    EXPECT_EQ(destination.Height(), static_cast<int>(80 * vd.GetZoomY()));
    EXPECT_EQ(source, CRect(0, 0, 120, 80));
    // The image's corners and centre land where the screen mapping puts them, and back (the drawing
    // truncates its offset where the mapping rounds: within a pixel and a half).
    const CRect cell(-1, -1, 1001, 1001); // inner rectangle (0, 0, 1000, 1000)
    for (const CPoint& p : {CPoint(0, 0), CPoint(120, 80), CPoint(60, 40), CPoint(17, 71)}) {
        const CPoint s = vd.ImageToScreen(p.x, p.y, cell);
        EXPECT_NEAR(s.x, destination.left + p.x * vd.GetZoomX(), 1.5) << c.name;
        EXPECT_NEAR(s.y, destination.top + p.y * vd.GetZoomY(), 1.5) << c.name;
        EXPECT_EQ(vd.ScreenToImage(s.x, s.y, cell, false), p) << c.name;
    }

    // Fit keeps the proportions and touches the cell on one side.
    const CRect fitCell(0, 0, 600, 300);
    const double fit = vd.FitZoom(fitCell);
    EXPECT_LE(120 * fit * c.stretchX, 600.0 + 1e-9);
    EXPECT_LE(80 * fit * c.stretchY, 300.0 + 1e-9);
    EXPECT_TRUE(std::abs(120 * fit * c.stretchX - 600.0) < 1e-9 ||
                std::abs(80 * fit * c.stretchY - 300.0) < 1e-9);

    // The 50-pixel rule measures the image as drawn.
    vd.SetZoom(49.0 / (120 * c.stretchX));
    EXPECT_DOUBLE_EQ(vd.GetZoom(), 1.5);
    vd.SetZoom(50.0 / (120 * c.stretchX));
    EXPECT_DOUBLE_EQ(vd.GetZoom(), 50.0 / (120 * c.stretchX));

    // A quarter turn exchanges the stretches along with the columns and rows.
    vd.ChangeOrientation(CViewData::ROTATE_RIGHT);
    EXPECT_DOUBLE_EQ(vd.GetZoomX() / vd.GetZoom(), c.stretchY);
    EXPECT_DOUBLE_EQ(vd.GetZoomY() / vd.GetZoom(), c.stretchX);
    EXPECT_EQ(vd.m_imageBounds, CRect(0, 0, 80, 120));
}

TEST_P(ViewGeometry, RenderedCellShowsTheImageAtItsTrueSize)
{
    const CAspectCase& c = GetParam();
    auto entry = Entry(40, 30);
    CViewData vd(entry.get(), nullptr);
    CRecordingCanvas canvas;
    CCellPaintOptions options;
    options.bOverlayVisible = 0;
    DrawCell(canvas, &vd, CRect(0, 0, 402, 402), options);
    const auto images = canvas.Calls(CRecordedCall::Image);
    ASSERT_EQ(images.size(), 1u);
    const double ratio = double(images[0].rect.Height()) / images[0].rect.Width();
    EXPECT_NEAR(ratio, 30 * c.stretchY / (40 * c.stretchX), 0.02) << c.name;
}

const CAspectCase kCases[] = {
    {"square", "0.7\\0.7", "", "", 1.0, 1.0},
    {"no_spacing", "", "", "", 1.0, 1.0},
    {"rows_coarser", "1.0\\0.7", "", "", 1.0, 1.0 / 0.7},
    {"columns_coarser", "0.5\\1.0", "", "", 2.0, 1.0},
    {"imager_spacing", "", "0.2\\0.1", "", 1.0, 2.0},
    {"aspect_ratio", "", "", "4\\3", 1.0, 4.0 / 3.0},
    {"spacing_before_aspect_ratio", "0.5\\0.5", "", "2\\1", 1.0, 1.0},
    {"damaged_ratio_ignored", "", "", "1000\\1", 1.0, 1.0},
};
INSTANTIATE_TEST_SUITE_P(Cases, ViewGeometry, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CAspectCase>& info) { return info.param.name; });

// Square pixels: the mapping is the plain zoom, as it always was.
TEST(ViewGeometrySquare, DrawRectsAreThoseOfAPlainZoom)
{
    CTempDir dir;
    CImageSpec desc;
    desc.columns = 100;
    desc.rows = 60;
    desc.pixelSpacing = "0.3\\0.3";
    auto entry = MakeEntry(dir, desc);
    CViewData vd(entry.get(), nullptr);
    vd.SetFit(0);
    for (double zoom : {0.75, 1.0, 2.5}) {
        vd.SetZoom(zoom);
        EXPECT_EQ(vd.GetZoomX(), zoom);
        EXPECT_EQ(vd.GetZoomY(), zoom);
        CRect d, s;
        vd.GetDrawRects(CRect(1, 1, 401, 301), d, s);
        const int w = static_cast<int>(100 * zoom), h = static_cast<int>(60 * zoom);
        const int left = 200 + 1 - static_cast<int>(50 * zoom), top = 150 + 1 - static_cast<int>(30 * zoom);
        CRect expected(left, top, left + w, top + h);
        expected.IntersectRect(expected, CRect(1, 1, 401, 301));
        EXPECT_EQ(d, expected) << zoom;
    }
}

// Stored points (where reference lines are projected) follow the turns and flips of the pixels.
TEST(ViewGeometryOrientation, StoredPointsFollowTurnsAndFlips)
{
    CTempDir dir;
    CImageSpec desc;
    desc.columns = 6;
    desc.rows = 4;
    auto entry = MakeEntry(dir, desc);
    CViewData vd(entry.get(), nullptr);
    struct Step {
        CViewData::EOrientationChange change;
        CPoint expected; // where stored (1, 0) lies afterwards
        CRect bounds;
    };
    const Step steps[] = {
        {CViewData::ROTATE_RIGHT, CPoint(4, 1), CRect(0, 0, 4, 6)},
        {CViewData::FLIP_HORIZONTAL, CPoint(0, 1), CRect(0, 0, 4, 6)},
        {CViewData::ROTATE_LEFT, CPoint(1, 4), CRect(0, 0, 6, 4)},
        {CViewData::FLIP_VERTICAL, CPoint(1, 0), CRect(0, 0, 6, 4)},
    };
    for (const Step& s : steps) {
        vd.ChangeOrientation(s.change);
        EXPECT_EQ(vd.StoredToImage(1, 0), s.expected) << s.change;
        EXPECT_EQ(vd.m_imageBounds, s.bounds) << s.change;
    }
    // Orientation letters: after a right turn the stored left side is at the top, and a horizontal flip
    // then exchanges the shown left and right sides.
    CViewData turned(entry.get(), nullptr);
    turned.ChangeOrientation(CViewData::ROTATE_RIGHT);
    EXPECT_EQ(turned.StoredSide(0), 2);
    EXPECT_EQ(turned.StoredSide(3), 0);
    turned.ChangeOrientation(CViewData::FLIP_HORIZONTAL);
    EXPECT_EQ(turned.StoredSide(3), 1);
    EXPECT_EQ(turned.StoredSide(0), 2);
    // Spacing follows the turn: the pair is exchanged while the image lies on its side.
    vd.ChangeOrientation(CViewData::ROTATE_LEFT);
    EXPECT_EQ(vd.ShownSpacing({1.0, 0.5}), std::make_pair(0.5, 1.0));
}

} // namespace
