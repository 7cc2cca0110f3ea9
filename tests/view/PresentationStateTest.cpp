// Presentation states applied through the view: generated states on generated images, rendered as
// computed independently here (shutter pixels exact, annotation end points within a pixel, windowed grey
// within half a level), and damaged states refused with their reason.
#include "media/PresentationState.h"
#include "media/ImageEntry.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/view/RenderFixture.h"
#include "tools/fixture/PresentationFixtures.h"
#include "view/CellPainter.h"
#include "view/PresentationDisplay.h"
#include "view/ViewData.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

using namespace tavolin::test;
using namespace tavolin::fixture;

namespace {

constexpr int kColumns = 64, kRows = 48;
const char* const kImageUID = "1.2.826.0.1.3680043.9.7777.5.1";
const char* const kCTClass = "1.2.840.10008.5.1.4.1.1.2";

// A CT of 64 × 48 whose stored value at (x, y) is x * 40 + y, rescaled by -1024.
CImageSpec CtSpec(const std::string& photometric = "MONOCHROME2")
{
    CImageSpec desc;
    desc.sopClassUID = kCTClass;
    desc.sopInstanceUID = kImageUID;
    desc.modality = "CT";
    desc.columns = kColumns;
    desc.rows = kRows;
    desc.photometric = photometric;
    desc.bitsStored = 12;
    desc.rescaleSlope = "1";
    desc.rescaleIntercept = "-1024";
    desc.windows = {{40.0, 400.0}};
    std::vector<int> values;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            values.push_back(x * 40 + y);
    desc.pixels = Samples16(values);
    return desc;
}

CPresentationSpec StateFor(const CImageSpec& image)
{
    CPresentationSpec state;
    state.identity.sopInstanceUID = "1.2.826.0.1.3680043.9.7777.5.99";
    state.identity.seriesInstanceUID = "1.2.826.0.1.3680043.9.7777.5.9";
    state.identity.columns = image.columns;
    state.identity.rows = image.rows;
    state.references = {{image.seriesInstanceUID, image.sopClassUID, image.sopInstanceUID, ""}};
    return state;
}

std::shared_ptr<CPresentationState> ReadState(const CTempDir& dir, const CPresentationSpec& stateDesc,
                                              std::string& error)
{
    const auto path = dir.path() / "PR";
    EXPECT_TRUE(WritePresentationState(path.string(), stateDesc));
    return std::shared_ptr<CPresentationState>(CPresentationState::Read(path.string(), error));
}

// The CT (of the given photometric interpretation) saved in dir and loaded into entry, and a state made for
// it by make, saved and read back: null with the reason in error when the state is refused.
std::shared_ptr<CPresentationState> CtWithState(const CTempDir& dir,
                                                const std::function<void(CPresentationSpec&)>& make,
                                                std::unique_ptr<CImageEntry>& entry, std::string& error,
                                                const std::string& photometric = "MONOCHROME2")
{
    const CImageSpec image = CtSpec(photometric);
    entry = MakeEntry(dir, image);
    CPresentationSpec stateDesc = StateFor(image);
    make(stateDesc);
    return ReadState(dir, stateDesc, error);
}

// The screen pixels the recorded fills of one colour cover, in a width × height screen.
std::vector<uint8_t> FilledMask(const CRecordingCanvas& canvas, COLORREF colour, int width, int height)
{
    std::vector<uint8_t> mask(size_t(width) * height, 0);
    for (const CRecordedCall& call : canvas.Calls(CRecordedCall::FillRect)) {
        if (call.brush.color != colour)
            continue;
        for (int y = std::max(call.rect.top, 0); y < std::min(call.rect.bottom, height); ++y)
            for (int x = std::max(call.rect.left, 0); x < std::min(call.rect.right, width); ++x)
                mask[size_t(y) * width + x] = 1;
    }
    return mask;
}

double Distance(const CPoint& a, double x, double y)
{
    return std::hypot(a.x - x, a.y - y);
}

} // namespace

// A rectangular and a circular shutter together, and a polygonal (a triangle) one: every shuttered pixel,
// and only those, is filled with the Shutter Presentation Value's grey, pixel to pixel.
TEST(PresentationShutters, CoverExactlyThePixelsOutsideTheShutters)
{
    struct CCase {
        const char* name;
        std::function<void(CPresentationSpec&)> make;
        std::function<bool(int, int)> covered; // 1-based column, row
    };
    const CCase cases[] = {
        {"rectangle and circle",
         [](CPresentationSpec& s) {
             s.shutterShape = "RECTANGULAR\\CIRCULAR";
             s.rect[0] = 10, s.rect[1] = 50, s.rect[2] = 5, s.rect[3] = 40;
             s.circleCentre[0] = 24, s.circleCentre[1] = 32, s.circleRadius = 20;
             s.shutterValue = 65535;
         },
         [](int c, int r) {
             return c < 10 || c > 50 || r < 5 || r > 40 || (c - 32) * (c - 32) + (r - 24) * (r - 24) > 400;
         }},
        {"triangle",
         [](CPresentationSpec& s) {
             s.shutterShape = "POLYGONAL";
             s.polygon = {4, 4, 4, 60, 44, 4}; // row, column: a right triangle
             s.shutterValue = 65535;
         },
         [](int c, int r) {
             // Visible when on or below the top edge, on or right of the left edge and on or left of
             // the hypotenuse from (60, 4) to (4, 44), pixel centres taken.
             const double hyp = (c - 60.0) * (44.0 - 4.0) - (r - 4.0) * (4.0 - 60.0);
             return !(r >= 4 && c >= 4 && hyp <= 0);
         }},
        {"bitmap",
         [](CPresentationSpec& s) {
             s.shutterShape = "BITMAP";
             s.bitmapRows = kRows;
             s.bitmapColumns = kColumns;
             s.bitmapBits.assign(size_t(kRows) * kColumns, 0);
             for (int r = 0; r < kRows; ++r)
                 for (int c = 0; c < kColumns; ++c)
                     s.bitmapBits[size_t(r) * kColumns + c] = (c / 8 + r / 6) % 2;
             s.shutterValue = 65535;
         },
         [](int c, int r) { return ((c - 1) / 8 + (r - 1) / 6) % 2 == 1; }},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.name);
        CTempDir dir;
        std::unique_ptr<CImageEntry> entry;
        std::string error;
        auto state = CtWithState(dir, test.make, entry, error);
        ASSERT_TRUE(state) << error;
        CViewData vd(entry.get(), nullptr);
        ASSERT_TRUE(vd.ApplyPresentation(state, error)) << error;
        // A cell whose inner rectangle holds the image pixel to pixel, its first pixel at (1, 1).
        const CRect cell(0, 0, kColumns + 2, kRows + 2);
        CRecordingCanvas canvas;
        DrawCell(canvas, &vd, cell, CCellPaintOptions());
        ASSERT_DOUBLE_EQ(vd.GetZoom(), 1.0);
        const std::vector<uint8_t> mask = FilledMask(canvas, RGB(255, 255, 255), cell.Width(), cell.Height());
        int wrong = 0, covered = 0;
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                const bool expected = test.covered(c, r);
                covered += expected;
                wrong += (mask[size_t(r) * cell.Width() + c] != 0) != expected;
            }
        EXPECT_GT(covered, 50);
        EXPECT_EQ(wrong, 0);
    }
}

// Rotation, flip and a magnified displayed area: the image is shown turned and mirrored, magnified about
// the displayed area's middle, and a polyline in image pixels and one in display units land where they
// are computed here.
TEST(PresentationSpatial, RotationFlipAndMagnifiedAreaMoveTheImageAndItsAnnotations)
{
    CTempDir dir;
    const CImageSpec image = CtSpec();
    auto entry = MakeEntry(dir, image);
    CPresentationSpec stateDesc = StateFor(image);
    stateDesc.rotation = 90;
    stateDesc.flip = true;
    stateDesc.sizeMode = "MAGNIFY";
    stateDesc.magnification = 2.0;
    stateDesc.window = std::pair{500.0, 4000.0};
    // The displayed area in the image as shown (48 columns × 64 rows after the quarter turn).
    stateDesc.area[0] = 9, stateDesc.area[1] = 17, stateDesc.area[2] = 40, stateDesc.area[3] = 48;
    stateDesc.layers = {{"LAYER1", 1, std::vector<uint16_t>{65535, 0, 0}}};
    CPresentationGraphicSpec line;
    line.points = {10.0f, 20.0f, 30.5f, 25.0f};
    CPresentationGraphicSpec display;
    display.units = "DISPLAY";
    display.points = {0.0f, 0.0f, 0.5f, 1.0f};
    stateDesc.graphics = {line, display};
    std::string error;
    auto state = ReadState(dir, stateDesc, error);
    ASSERT_TRUE(state) << error;
    const std::shared_ptr<CViewData> shared = GetViewData(*entry, nullptr);
    CViewData& vd = *shared;
    ASSERT_TRUE(vd.ApplyPresentation(state, error)) << error;
    EXPECT_EQ(vd.GetColumns(), kRows);
    EXPECT_EQ(vd.GetRows(), kColumns);
    EXPECT_DOUBLE_EQ(vd.GetZoom(), 2.0);
    EXPECT_EQ(vd.m_nCenterX, (8 + 40) / 2);
    EXPECT_EQ(vd.m_nCenterY, (16 + 48) / 2);
    // Turned right then mirrored, stored pixel (x, y) is shown at (y, x): the pixels say so too.
    const CImageBuffer* bitmap = vd.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    for (int sy = 0; sy < kColumns; sy += 7)
        for (int sx = 0; sx < kRows; sx += 5) {
            const double hu = sy * 40 + sx - 1024;
            const double level = std::clamp(((hu - (500 - 0.5)) / (4000 - 1) + 0.5) * 255.0, 0.0, 255.0);
            EXPECT_NEAR(bitmap->Row(sy)[sx], level, 0.5 + 1e-9) << sx << "," << sy;
        }
    const CRect cell(0, 0, 300, 200);
    CRecordingCanvas canvas;
    DrawCell(canvas, &vd, cell, CCellPaintOptions());
    std::vector<CRecordedCall> lines;
    for (const CRecordedCall& call : canvas.Calls(CRecordedCall::Line))
        if (call.pen.color == RGB(255, 0, 0))
            lines.push_back(call);
    ASSERT_GE(lines.size(), 2u);
    const double cx = 150, cy = 100;
    auto screen = [&](double sx, double sy) { return std::pair{(sx - 24) * 2 + cx, (sy - 32) * 2 + cy}; };
    // Image pixels: stored (x, y) shown at (y, x).
    const auto a = screen(20.0, 10.0), b = screen(25.0, 30.5);
    EXPECT_LE(Distance(lines[0].from, a.first, a.second), 1.0);
    EXPECT_LE(Distance(lines[0].to, b.first, b.second), 1.0);
    // Display units: the displayed area's corners, from the first pixel's corner (8, 16) to (40, 48).
    const auto c = screen(8.0, 16.0), d = screen(8.0 + 0.5 * 32, 48.0);
    const CRecordedCall& second = lines[lines.size() - 2];
    EXPECT_LE(Distance(second.from, c.first, c.second), 1.0);
    EXPECT_LE(Distance(second.to, d.first, d.second), 1.0);

    // Loaded again after the image was let go, it is shown as the state says once more.
    UnloadImage(*entry, nullptr);
    ASSERT_TRUE(vd.LoadIfNeeded());
    EXPECT_EQ(vd.GetColumns(), kRows);
    ASSERT_NE(vd.GetPresentation(), nullptr);
    double centre = 0, width = 0;
    vd.GetWindow(centre, width);
    EXPECT_DOUBLE_EQ(centre, 500.0);
    EXPECT_DOUBLE_EQ(width, 4000.0);
}

namespace {

double Linear(double value, double centre, double width)
{
    return std::clamp(((value - (centre - 0.5)) / (width - 1) + 0.5) * 255.0, 0.0, 255.0);
}

} // namespace

// The state's VOI window and presentation LUT shape decide the grey levels, whatever the image's own
// window and photometric interpretation; Reset gives the image's own display back.
TEST(PresentationGrey, WindowAndShapeDecideTheLevelsAndResetRestoresTheImage)
{
    struct CCase {
        const char* photometric;
        const char* shape;
        bool inverted;
    };
    const CCase cases[] = {{"MONOCHROME2", "INVERSE", true},
                           {"MONOCHROME2", "IDENTITY", false},
                           {"MONOCHROME1", "IDENTITY", false},
                           {"MONOCHROME1", "INVERSE", true}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.photometric) + " " + c.shape);
        CTempDir dir;
        std::unique_ptr<CImageEntry> entry;
        std::string error;
        auto make = [&](CPresentationSpec& stateDesc) {
            stateDesc.window = std::pair{300.0, 1500.0};
            stateDesc.presentationLutShape = c.shape;
        };
        auto state = CtWithState(dir, make, entry, error, c.photometric);
        ASSERT_TRUE(state) << error;
        CViewData vd(entry.get(), nullptr);
        ASSERT_TRUE(vd.ApplyPresentation(state, error)) << error;
        auto check = [&](double centre, double width, bool inverted) {
            vd.SetDirty();
            const CImageBuffer* bitmap = vd.GetBitmap();
            ASSERT_NE(bitmap, nullptr);
            double worst = 0.0;
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < kColumns; ++x) {
                    const double level = Linear(x * 40 + y - 1024, centre, width);
                    worst =
                        std::max(worst, std::fabs(bitmap->Row(y)[x] - (inverted ? 255.0 - level : level)));
                }
            EXPECT_LE(worst, 0.5 + 1e-9);
        };
        check(300.0, 1500.0, c.inverted);
        vd.ResetPresentation();
        EXPECT_EQ(vd.GetPresentation(), nullptr);
        check(40.0, 400.0, std::string(c.photometric) == "MONOCHROME1");
    }
}

// A VOI LUT in the state maps the modality values through its table (values below its first entry take
// the first, above its last the last).
TEST(PresentationGrey, VoiLutMapsThroughItsTable)
{
    CTempDir dir;
    std::unique_ptr<CImageEntry> entry;
    std::string error;
    std::vector<uint16_t> table(2048);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint16_t>((i / 8) & 0xFF);
    auto state = CtWithState(
        dir,
        [&](CPresentationSpec& stateDesc) {
            stateDesc.voiLutDescriptor = {2048, 0, 8};
            stateDesc.voiLutData = table;
        },
        entry, error);
    ASSERT_TRUE(state) << error;
    CViewData vd(entry.get(), nullptr);
    ASSERT_TRUE(vd.ApplyPresentation(state, error)) << error;
    ASSERT_NE(vd.GetPresentation(), nullptr);
    EXPECT_TRUE(vd.GetPresentation()->view.bVoiLut);
    const CImageBuffer* bitmap = vd.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    int wrong = 0;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            const int value = std::clamp(x * 40 + y - 1024, 0, 2047);
            wrong += std::abs(bitmap->Row(y)[x] - table[size_t(value)]) > 1;
        }
    EXPECT_EQ(wrong, 0);
}

// TRUE SIZE shows the presentation pixel spacing at its size on a 96 dots-per-inch screen, and a
// presentation pixel aspect ratio stretches the image as it says; SCALE TO FIT fits only the displayed
// area, about its middle.
TEST(PresentationSpatial, SizeModesAndAspectRatio)
{
    struct CCase {
        const char* name;
        std::function<void(CPresentationSpec&)> make;
        double zoomX, zoomY; // screen pixels per image pixel; 0 when fitted in the 258 × 194 cell
        int centreX, centreY;
    };
    const CCase cases[] = {
        {"true size",
         [](CPresentationSpec& s) {
             s.sizeMode = "TRUE SIZE";
             s.presentationSpacing = "0.5\\0.5";
         },
         0.5 / (25.4 / 96), 0.5 / (25.4 / 96), 32, 24},
        {"aspect ratio 1:2",
         [](CPresentationSpec& s) {
             s.sizeMode = "MAGNIFY";
             s.magnification = 1.5;
             s.presentationAspect = "1\\2";
         },
         3.0, 1.5, 32, 24},
        {"fitted area",
         [](CPresentationSpec& s) {
             s.area[0] = 17, s.area[1] = 13, s.area[2] = 48, s.area[3] = 36; // 32 × 24 pixels
         },
         8.0, 8.0, 32, 24},
        {"fitted corner",
         [](CPresentationSpec& s) {
             s.area[0] = 1, s.area[1] = 1, s.area[2] = 16, s.area[3] = 12; // 16 × 12 pixels
         },
         16.0, 16.0, 8, 6},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        std::unique_ptr<CImageEntry> entry;
        std::string error;
        auto state = CtWithState(dir, c.make, entry, error);
        ASSERT_TRUE(state) << error;
        CViewData vd(entry.get(), nullptr);
        ASSERT_TRUE(vd.ApplyPresentation(state, error)) << error;
        CRecordingCanvas canvas;
        DrawCell(canvas, &vd, CRect(0, 0, 258, 194), CCellPaintOptions());
        EXPECT_NEAR(vd.GetZoomX(), c.zoomX, 1e-6);
        EXPECT_NEAR(vd.GetZoomY(), c.zoomY, 1e-6);
        EXPECT_EQ(vd.m_nCenterX, c.centreX);
        EXPECT_EQ(vd.m_nCenterY, c.centreY);
    }
}

// Circles, ellipses, points and texts in image pixels and in display units, on layers drawn in their
// order and colour; none of them becomes one of the view's own (movable, deletable) objects.
TEST(PresentationAnnotations, DrawWhereTheStatePutsThemInTheirLayersColours)
{
    CTempDir dir;
    const CImageSpec image = CtSpec();
    auto entry = MakeEntry(dir, image);
    CPresentationSpec stateDesc = StateFor(image);
    stateDesc.layers = {{"TOP", 2, std::vector<uint16_t>{0, 65535, 0}}, {"BOTTOM", 1, std::nullopt}};
    CPresentationGraphicSpec circle;
    circle.layer = "TOP";
    circle.type = "CIRCLE";
    circle.points = {32.0f, 24.0f, 42.0f, 24.0f};
    CPresentationGraphicSpec ellipse;
    ellipse.layer = "BOTTOM";
    ellipse.type = "ELLIPSE";
    ellipse.filled = true;
    ellipse.points = {12.0f, 10.0f, 32.0f, 10.0f, 22.0f, 6.0f, 22.0f, 14.0f};
    stateDesc.graphics = {circle, ellipse};
    CPresentationTextSpec boxed;
    boxed.layer = "TOP";
    boxed.text = "Boxed";
    boxed.boxUnits = "DISPLAY";
    boxed.box[0] = 0.25f, boxed.box[1] = 0.5f, boxed.box[2] = 0.75f, boxed.box[3] = 0.75f;
    boxed.justification = "RIGHT";
    CPresentationTextSpec anchored;
    anchored.layer = "BOTTOM";
    anchored.text = "Here";
    anchored.anchorUnits = "PIXEL";
    anchored.anchor[0] = 50.0f, anchored.anchor[1] = 40.0f;
    stateDesc.texts = {boxed, anchored};
    std::string error;
    auto state = ReadState(dir, stateDesc, error);
    ASSERT_TRUE(state) << error;
    CViewData vd(entry.get(), nullptr);
    ASSERT_TRUE(vd.ApplyPresentation(state, error)) << error;
    EXPECT_TRUE(vd.m_objects.empty());
    // Fitted: 64 × 48 into a 258 × 194 cell's inner 256 × 192 is a zoom of 4 about (32, 24).
    const CRect cell(0, 0, 258, 194);
    CRecordingCanvas canvas;
    DrawCell(canvas, &vd, cell, CCellPaintOptions());
    ASSERT_DOUBLE_EQ(vd.GetZoom(), 4.0);
    auto screen = [](double x, double y) { return std::pair{(x - 32) * 4 + 129, (y - 24) * 4 + 97}; };
    const std::vector<CRecordedCall> polygons = canvas.Calls(CRecordedCall::Polygon);
    ASSERT_EQ(polygons.size(), 2u);
    // The bottom layer first: the filled ellipse in the default yellow, its axes 20 and 8 pixels long.
    const CRecordedCall& e = polygons[0];
    EXPECT_EQ(e.pen.color, RGB(255, 255, 0));
    EXPECT_FALSE(e.brush.bNull);
    const auto ec = screen(22, 10);
    double far = 0, near = 1e9;
    for (const CPoint& p : e.points) {
        far = std::max(far, Distance(p, ec.first, ec.second));
        near = std::min(near, Distance(p, ec.first, ec.second));
    }
    EXPECT_NEAR(far, 40.0, 1.0);
    EXPECT_NEAR(near, 16.0, 1.0);
    const CRecordedCall& circleCall = polygons[1];
    EXPECT_EQ(circleCall.pen.color, RGB(0, 255, 0));
    EXPECT_TRUE(circleCall.brush.bNull);
    const auto cc = screen(32, 24);
    for (const CPoint& p : circleCall.points)
        EXPECT_NEAR(Distance(p, cc.first, cc.second), 40.0, 1.0);
    const std::vector<CRecordedCall> texts = canvas.Calls(CRecordedCall::Text);
    auto text = [&](const std::string& value) {
        for (const CRecordedCall& t : texts)
            if (t.text == value)
                return t;
        ADD_FAILURE() << "no text " << value;
        return CRecordedCall();
    };
    // Display units span the displayed area (the whole image here).
    const CRecordedCall box = text("Boxed");
    const auto tl = screen(16, 24), br = screen(48, 36);
    EXPECT_LE(Distance(box.rect.TopLeft(), tl.first, tl.second), 1.0);
    EXPECT_LE(Distance(box.rect.BottomRight(), br.first, br.second), 1.0);
    EXPECT_TRUE(box.flags & DT_RIGHT);
    EXPECT_EQ(box.textColor, RGB(0, 255, 0));
    const CRecordedCall here = text("Here");
    const auto anchor = screen(50, 40);
    EXPECT_LE(Distance(here.rect.TopLeft(), anchor.first + 3, anchor.second + 3), 1.0);
    // Hidden with the objects.
    CRecordingCanvas hidden;
    CCellPaintOptions options;
    options.bObjectsVisible = 0;
    DrawCell(hidden, &vd, cell, options);
    EXPECT_TRUE(hidden.Calls(CRecordedCall::Polygon).empty());
    for (const CRecordedCall& t : hidden.Calls(CRecordedCall::Text))
        EXPECT_TRUE(t.text != "Boxed" && t.text != "Here") << t.text;
}

// Damaged states are refused whole, or for the image, with the reason the library gives; nothing is
// allocated for what a state only claims.
TEST(PresentationDamaged, StatesTheLibraryRefusesFailWithTheirReason)
{
    struct CCase {
        const char* name;
        std::function<void(CPresentationSpec&)> damage;
        bool bReadFails;    // refused when read, else when applied to the image
        const char* reason; // a part of the message; "" when the state applies
        std::function<void(const CPresentationDisplay&)> check = nullptr;
    };
    const CCase cases[] = {
        {"references to nothing", [](CPresentationSpec& s) { s.references.clear(); }, true, "reference"},
        {"a reference to another image",
         [](CPresentationSpec& s) { s.references[0].instanceUID = "1.2.826.0.1.3680043.9.7777.5.404"; },
         false, "does not reference this image"},
        {"a polygonal shutter of 3 values",
         [](CPresentationSpec& s) {
             s.shutterShape = "POLYGONAL";
             s.polygon = {4, 4, 4};
         },
         true, "polygon"},
        {"a polygonal shutter of 2 vertices",
         [](CPresentationSpec& s) {
             s.shutterShape = "POLYGONAL";
             s.polygon = {4, 4, 40, 40};
         },
         false, "vertices"},
        {"a circular shutter without a radius",
         [](CPresentationSpec& s) {
             s.shutterShape = "CIRCULAR";
             s.circleCentre[0] = 10, s.circleCentre[1] = 10;
             s.circleRadius = 0;
         },
         false, "",
         [](const CPresentationDisplay& display) {
             // Radius 0 leaves at most the centre pixel: every other pixel is shuttered.
             size_t covered = 0;
             for (const CRect& run : display.shutterRuns)
                 covered += size_t(run.Width()) * run.Height();
             EXPECT_GE(covered, size_t(kColumns) * kRows - 1);
         }},
        {"a bitmap shutter claiming 65535 x 65535 bits",
         [](CPresentationSpec& s) {
             s.shutterShape = "BITMAP";
             s.bitmapRows = s.bitmapColumns = 65535;
             s.bitmapBits.clear(); // the plane holds 2^32 bits' worth of words only when written whole
         },
         false, "bitmap shutter"},
        {"a graphic claiming 2^31 points",
         [](CPresentationSpec& s) {
             s.layers = {CPresentationLayerSpec()};
             CPresentationGraphicSpec g;
             g.points = {1, 1, 5, 5};
             g.claimedPoints = 1u << 31;
             s.graphics = {g};
         },
         true, "graphic"},
        {"a graphic claiming more points than it has",
         [](CPresentationSpec& s) {
             s.layers = {CPresentationLayerSpec()};
             CPresentationGraphicSpec g;
             g.points = {1, 1, 5, 5};
             g.claimedPoints = 60000;
             s.graphics = {g};
         },
         false, "claims 60000 points"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        std::unique_ptr<CImageEntry> entry;
        std::string error;
        auto state = CtWithState(dir, c.damage, entry, error);
        if (c.bReadFails) {
            EXPECT_FALSE(state);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(state) << error;
        CViewData vd(entry.get(), nullptr);
        const bool applied = vd.ApplyPresentation(state, error);
        if (*c.reason) {
            EXPECT_FALSE(applied);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_EQ(vd.GetPresentation(), nullptr);
        } else {
            ASSERT_TRUE(applied) << error;
            ASSERT_NE(vd.GetPresentation(), nullptr);
            c.check(*vd.GetPresentation());
        }
    }
}

// The presentation state among the real files applies without error where its image is present, and
// reads with its label and references.
TEST(PresentationRealFiles, TheStatesReadWithTheirReferences)
{
    TAVOLIN_REQUIRE_TESTDATA();
    const auto folder = TestDataDir() / "extra" / "presentation-state";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no presentation states in the test data";
    int read = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(file.path().string());
        std::string error;
        auto state = CPresentationState::Read(file.path().string(), error);
        ASSERT_TRUE(state) << error;
        EXPECT_FALSE(state->GetReferences().empty());
        EXPECT_FALSE(state->GetReferences()[0].strInstanceUID.empty());
        ++read;
    }
    EXPECT_GT(read, 0);
}

// The frames of a multi-frame image are resolved one by one as they are shown; a frame the image does not
// have is refused with its number.
TEST(PresentationFrames, EachFrameShownIsResolvedAndAMissingFrameIsNamed)
{
    CTempDir dir;
    CImageSpec image = CtSpec();
    image.numberOfFrames = 3;
    std::vector<int> values;
    for (int frame = 0; frame < 3; ++frame)
        for (int i = 0; i < kColumns * kRows; ++i)
            values.push_back(frame * 1000 + i % kColumns);
    image.pixels = Samples16(values);
    auto entry = MakeEntry(dir, image);
    CPresentationSpec stateDesc = StateFor(image);
    stateDesc.window = std::pair{0.0, 200.0};
    stateDesc.shutterShape = "RECTANGULAR";
    stateDesc.rect[0] = 5, stateDesc.rect[1] = 60, stateDesc.rect[2] = 5, stateDesc.rect[3] = 44;
    std::string error;
    auto state = ReadState(dir, stateDesc, error);
    ASSERT_TRUE(state) << error;
    const std::shared_ptr<CViewData> shared = GetViewData(*entry, nullptr);
    CViewData& vd = *shared;
    ASSERT_TRUE(vd.ApplyPresentation(state, error)) << error;
    for (int frame : {2, 1}) {
        SCOPED_TRACE(frame);
        vd.m_nFrame = frame;
        const CPresentationDisplay* display = vd.GetPresentation();
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->nFrame, frame);
        EXPECT_TRUE(display->view.bRectShutter);
        double centre = 0, width = 0;
        vd.GetWindow(centre, width);
        EXPECT_DOUBLE_EQ(width, 200.0);
    }
    CPresentationView view;
    ASSERT_NE(entry->GetDataset(), nullptr);
    EXPECT_FALSE(state->Resolve(*entry->GetDataset(), 3, view, error));
    EXPECT_NE(error.find("no frame 4"), std::string::npos) << error;
}

// A state shows only the overlay planes of the image it activates on one of its layers; Reset shows every
// plane again.
TEST(PresentationOverlays, OnlyThePlanesTheStateActivatesAreShown)
{
    struct CCase {
        const char* name;
        std::vector<uint16_t> activated;
        bool first, second; // group 6000 and 6002 shown
    };
    const CCase cases[] = {
        {"none", {}, false, false}, {"6002", {0x6002}, false, true}, {"both", {0x6000, 0x6002}, true, true}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const CImageSpec image = CtSpec();
        std::unique_ptr<DcmFileFormat> file = MakeImage(image);
        // Group 6000 covers the top left 4 × 4 pixels, group 6002 the 4 × 4 pixels at (20, 10).
        for (const auto& [group, row, column] :
             {std::tuple<uint16_t, int16_t, int16_t>{0x6000, 1, 1}, {0x6002, 11, 21}}) {
            COverlaySpec overlay;
            overlay.group = group;
            overlay.rows = overlay.columns = 4;
            overlay.originRow = row;
            overlay.originColumn = column;
            overlay.bits.assign(16, 1);
            PutOverlay(*file->getDataset(), overlay);
        }
        ASSERT_TRUE(SaveFile((dir.path() / "IMG").string(), *file));
        std::unique_ptr<CImageEntry> entry = LoadEntry(dir.path() / "IMG");
        CPresentationSpec stateDesc = StateFor(image);
        stateDesc.layers = {CPresentationLayerSpec()};
        for (uint16_t group : c.activated)
            stateDesc.overlayActivations.push_back({group, "LAYER1"});
        std::string error;
        auto state = ReadState(dir, stateDesc, error);
        ASSERT_TRUE(state) << error;
        CViewData vd(entry.get(), nullptr);
        ASSERT_TRUE(vd.ApplyPresentation(state, error)) << error;
        auto shown = [&](int x, int y) {
            vd.SetDirty();
            const CImageBuffer* bitmap = vd.GetBitmap();
            return bitmap != nullptr && bitmap->GetPixel(x, y) == CViewData::kOverlayPlaneColor;
        };
        EXPECT_EQ(shown(1, 1), c.first);
        EXPECT_EQ(shown(21, 11), c.second);
        vd.ResetPresentation();
        EXPECT_TRUE(shown(1, 1));
        EXPECT_TRUE(shown(21, 11));
    }
}
