// The series view's image tools and commands driven through a fake window: tool selection, the mouse
// tools (adjust, pan, zooms, spy glass), rotation and flips with the objects following the pixels, the
// window menus, Apply to All, and view data drawn after another view loaded its image.
#include "FakeSeriesViewWindow.h"

#include "graphics/GraphicObjects.h"
#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "res/Resource.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"
#include "view/GraphicObject.h"
#include "view/PredefinedWindow.h"
#include "view/ViewData.h"

#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using tavolin::fixture::CImageSpec;
using tavolin::test::CRecordingCanvas;
using tavolin::test::CTempDir;

namespace {

// A series of image files in a temporary folder, loaded lazily as the viewer loads them.
struct CFileSeries {
    explicit CFileSeries(const std::vector<CImageSpec>& images)
    {
        for (size_t i = 0; i < images.size(); ++i) {
            const std::string name = "I" + std::to_string(i);
            EXPECT_TRUE(tavolin::fixture::SaveImage((dir.path() / name).string(), images[i]));
            auto pEntry = std::make_unique<CImageEntry>();
            pEntry->m_strMediaDir = dir.path().string();
            pEntry->m_fileIDComponents = {name};
            pEntry->m_nInstanceNumber = static_cast<int>(i) + 1;
            series.m_images.push_back(std::move(pEntry));
        }
    }
    CTempDir dir;
    CSeriesEntry series;
};

// A 16-bit CT-like image of columns × rows with two stored windows, values rising to the right.
CImageSpec CtImage(uint16_t columns, uint16_t rows, const std::string& spacing = "0.5\\0.5")
{
    CImageSpec desc;
    desc.columns = columns;
    desc.rows = rows;
    desc.modality = "CT";
    desc.pixelSpacing = spacing;
    desc.windows = {{40.0, 400.0}, {300.0, 1500.0}};
    std::vector<int> values(size_t(columns) * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            values[size_t(y) * columns + x] = (x * 7 + y * 3) % 2000;
    desc.pixels = tavolin::fixture::Samples16(values);
    return desc;
}

CImageSpec RgbImage()
{
    CImageSpec desc;
    desc.columns = desc.rows = 64;
    desc.samplesPerPixel = 3;
    desc.photometric = "RGB";
    desc.bitsAllocated = desc.bitsStored = 8;
    desc.pixels.assign(64 * 64 * 3, 100);
    return desc;
}

// A view in a 404 × 404 window (a one-image series fills one 400 × 400 cell) drawing into a recording
// back buffer.
struct CToolsFixture {
    explicit CToolsFixture(const std::vector<CImageSpec>& images, CSize size = CSize(404, 404))
        : files(images), view(&window)
    {
        window.m_size = size;
        window.m_pCanvas = &canvas;
        window.m_pLayerCanvas = &layer;
        window.m_panes = {&view};
        view.OnSize(size.cx, size.cy);
        view.LoadSeries(&files.series, 0);
        view.OnPaint(CRect(0, 0, size.cx, size.cy));
    }
    CViewData& Current() { return *view.GetCurrentViewData(); }
    void Paint()
    {
        view.RedrawAll();
        view.OnPaint(CRect(0, 0, window.m_size.cx, window.m_size.cy));
    }
    void Command(int nID) { EXPECT_TRUE(view.OnCmdMsg(nID, nullptr)) << nID; }
    CCmdUI Update(int nID, bool bSubMenu = false)
    {
        CCmdUI ui(nID);
        ui.m_bSubMenu = bSubMenu;
        EXPECT_TRUE(view.OnCmdMsg(nID, &ui)) << nID;
        return ui;
    }
    // A drag with the left button from a to b through the given intermediate points.
    void Drag(CPoint a, std::vector<CPoint> moves)
    {
        view.OnLButtonDown(a);
        for (const CPoint& p : moves)
            view.OnMouseMove(p);
        view.OnLButtonUp(moves.empty() ? a : moves.back());
    }
    CFileSeries files;
    CFakeSeriesViewWindow window;
    CRecordingCanvas canvas;
    CRecordingCanvas layer;
    CSeriesView view;
};

TEST(SeriesViewToolModes, AtMostOneToolAndSecondSelectionTurnsItOff)
{
    CToolsFixture f({CtImage(64, 64)});
    struct Step {
        int nCommand;
        int nZoomTool;
        int bPan;
        int bAdjust;
    };
    const Step steps[] = {
        {ID_SPY_GLASS, ID_SPY_GLASS, 0, 0},
        {ID_SPY_GLASS, -1, 0, 0},
        {ID_FREE_ZOOM, ID_FREE_ZOOM, 0, 0},
        {ID_MOVE_PAN, -1, 1, 0},
        {ID_MOVE_PAN, -1, 0, 0},
        {ID_ADJUST, -1, 0, 1},
        {ID_MOVE_PAN, -1, 1, 0},
        {ID_ADJUST, -1, 0, 1},
        {ID_WINDOW_ZOOM, ID_WINDOW_ZOOM, 0, 0},
        {ID_ZOOM_IN, ID_ZOOM_IN, 0, 0},
        {ID_TOOLS_OFF, -1, 0, 0},
        {ID_ADJUST, -1, 0, 1},
        {ID_FIT, -1, 0, 1},
        {ID_PIXEL_TO_PIXEL, -1, 0, 1},
        {ID_TOOLS_OFF, -1, 0, 0},
    };
    for (const Step& s : steps) {
        f.Command(s.nCommand);
        EXPECT_EQ(f.view.GetZoomTool(), s.nZoomTool) << s.nCommand;
        EXPECT_EQ(f.view.IsPanMode(), s.bPan) << s.nCommand;
        EXPECT_EQ(f.view.IsAdjustMode(), s.bAdjust) << s.nCommand;
        for (int nID : {ID_FREE_ZOOM, ID_ZOOM_IN, ID_ZOOM_OUT, ID_WINDOW_ZOOM, ID_SPY_GLASS})
            EXPECT_EQ(f.Update(nID).m_nCheck, nID == s.nZoomTool ? 1 : 0);
        EXPECT_EQ(f.Update(ID_MOVE_PAN).m_nCheck, s.bPan);
        EXPECT_EQ(f.Update(ID_ADJUST).m_nCheck, s.bAdjust);
    }
    // Each mode shows its cursor; the spy glass hides the pointer while the button is down.
    const std::pair<int, int> cursors[] = {{ID_FREE_ZOOM, IDC_FREE_ZOOM}, {ID_ZOOM_IN, IDC_ZOOM_IN},
                                           {ID_ZOOM_OUT, IDC_ZOOM_OUT},   {ID_WINDOW_ZOOM, IDC_WINDOW_ZOOM},
                                           {ID_SPY_GLASS, IDC_SPY_GLASS}, {ID_MOVE_PAN, IDC_SIZEALL},
                                           {ID_ADJUST, IDC_ADJUST}};
    for (const auto& [nCommand, nCursor] : cursors) {
        f.Command(nCommand);
        f.view.OnSetCursor(CPoint(100, 100));
        EXPECT_EQ(f.window.m_nCursor, nCursor) << nCommand;
        f.Command(ID_TOOLS_OFF);
        f.view.OnSetCursor(CPoint(100, 100));
        EXPECT_EQ(f.window.m_nCursor, 0);
    }
    f.Command(ID_SPY_GLASS);
    f.view.OnLButtonDown(CPoint(200, 200));
    EXPECT_EQ(f.window.m_nCursor, IDC_NONE);
    f.view.OnLButtonUp(CPoint(200, 200));
    EXPECT_EQ(f.window.m_nCursor, IDC_SPY_GLASS);
    EXPECT_FALSE(f.window.m_bCapture);
}

TEST(SeriesViewToolModes, ZoomToolsNeedAnImage)
{
    CToolsFixture f({});
    f.view.OnCmdMsg(ID_FREE_ZOOM, nullptr);
    EXPECT_EQ(f.view.GetZoomTool(), -1);
    EXPECT_FALSE(f.Update(ID_ROTATE_RIGHT).m_bEnabled);
    EXPECT_FALSE(f.Update(ID_OVERLAY).m_bEnabled);
    EXPECT_TRUE(f.Update(ID_INVERT).m_bEnabled);
}

TEST(SeriesViewAdjust, DragChangesTheWindowByTheMouseMovement)
{
    CToolsFixture f({CtImage(64, 64), CtImage(64, 64)});
    f.Command(ID_ADJUST);
    double c = 0.0, w = 0.0;
    f.Current().GetWindow(c, w);
    ASSERT_EQ(c, 40.0);
    ASSERT_EQ(w, 400.0);
    // Right 100 and down 50 in several moves: the width narrows by 100 and the level drops by 50.
    f.Drag(CPoint(100, 100), {CPoint(130, 110), CPoint(170, 140), CPoint(200, 150)});
    f.Current().GetWindow(c, w);
    EXPECT_EQ(c, -10.0);
    EXPECT_EQ(w, 300.0);
    // Up 10 and left 20 from (40, 400).
    f.Current().SetWindow(40.0, 400.0);
    f.Drag(CPoint(100, 100), {CPoint(80, 90)});
    f.Current().GetWindow(c, w);
    EXPECT_EQ(c, 50.0);
    EXPECT_EQ(w, 420.0);
    // The width never drops below 1.
    f.Drag(CPoint(100, 100), {CPoint(600, 100)});
    f.Current().GetWindow(c, w);
    EXPECT_EQ(w, 1.0);
    // Without Apply to All the other image keeps its window; with it, the release copies the window.
    std::shared_ptr<CViewData> pOther = GetViewData(*f.files.series.m_images[1], &f.view);
    ASSERT_TRUE(pOther->LoadIfNeeded());
    pOther->GetWindow(c, w);
    EXPECT_EQ(w, 400.0);
    f.Command(ID_APPLY_TO_ALL);
    EXPECT_EQ(f.Update(ID_APPLY_TO_ALL).m_nCheck, 1);
    f.Drag(CPoint(100, 100), {CPoint(90, 95)});
    double c0 = 0.0, w0 = 0.0;
    f.Current().GetWindow(c0, w0);
    ASSERT_TRUE(pOther->LoadIfNeeded());
    pOther->GetWindow(c, w);
    EXPECT_EQ(c, c0);
    EXPECT_EQ(w, w0);
}

TEST(SeriesViewAdjust, ColourImagesTakeBrightnessAndContrast)
{
    CToolsFixture f({RgbImage()});
    f.Command(ID_ADJUST);
    f.Drag(CPoint(350, 200), {CPoint(50, 210)});
    EXPECT_EQ(f.Current().GetBrightness(), 255);
    EXPECT_EQ(f.Current().GetContrast(), -10);
}

TEST(SeriesViewZoom, FreeZoomFollowsTheVerticalMovement)
{
    CToolsFixture f({CtImage(100, 100)});
    f.Command(ID_PIXEL_TO_PIXEL);
    f.Command(ID_FREE_ZOOM);
    f.view.OnLButtonDown(CPoint(200, 100));
    // One pixel up per message: the reference stays until the move exceeds 5 pixels.
    for (int y = 99; y >= 94; --y)
        f.view.OnMouseMove(CPoint(200, y));
    EXPECT_NEAR(f.Current().GetZoom(), 1.0 + (1 + 2 + 3 + 4 + 5 + 6) * 0.005, 1e-9);
    EXPECT_EQ(f.Current().GetFit(), 0);
    const double zoom = f.Current().GetZoom();
    f.view.OnMouseMove(CPoint(260, 94)); // sideways
    EXPECT_DOUBLE_EQ(f.Current().GetZoom(), zoom);
    f.view.OnMouseMove(CPoint(260, 104)); // down
    EXPECT_LT(f.Current().GetZoom(), zoom);
    f.view.OnLButtonUp(CPoint(260, 104));
}

TEST(SeriesViewZoom, ZoomOutStopsBeforeTheImageGetsNarrowerThanFiftyPixels)
{
    CToolsFixture f({CtImage(100, 100)});
    f.Command(ID_PIXEL_TO_PIXEL);
    f.Command(ID_ZOOM_OUT);
    for (int i = 0; i < 10; ++i)
        f.Drag(CPoint(200, 200), {});
    EXPECT_NEAR(f.Current().GetZoom(), 0.5, 1e-9);
    f.Command(ID_ZOOM_IN);
    f.Drag(CPoint(200, 200), {});
    EXPECT_NEAR(f.Current().GetZoom(), 0.6, 1e-9);
}

TEST(SeriesViewZoom, WindowZoomFitsTheDraggedRectangleIntoTheCell)
{
    struct Case {
        double zoomBefore;
        CRect drag;
        double zoomAfter;
    };
    // The cell is 400 × 400; a 100 × 50 rectangle fills it at 4 times the zoom it was dragged at.
    const Case cases[] = {{1.0, CRect(100, 100, 200, 150), 4.0},
                          {2.0, CRect(100, 100, 200, 150), 8.0},
                          {1.0, CRect(150, 150, 170, 190), 10.0},
                          {1.0, CRect(120, 120, 120, 120), 1.0}}; // a click: nothing changes
    for (const Case& c : cases) {
        CToolsFixture f({CtImage(256, 256)});
        f.Current().SetFit(0);
        f.Current().SetZoom(c.zoomBefore);
        f.Paint();
        const CRect cell = f.view.GetCellRects()[0];
        const CPoint middle((c.drag.left + c.drag.right) / 2, (c.drag.top + c.drag.bottom) / 2);
        const CPoint under = f.Current().ScreenToImage(middle.x, middle.y, cell, true);
        const int centreX = f.Current().m_nCenterX;
        f.Command(ID_WINDOW_ZOOM);
        f.Drag(c.drag.TopLeft(), {CPoint(c.drag.right - 10, c.drag.bottom), c.drag.BottomRight()});
        EXPECT_NEAR(f.Current().GetZoom(), c.zoomAfter, 1e-9) << c.zoomBefore;
        if (c.drag.IsRectEmpty()) {
            EXPECT_EQ(f.Current().m_nCenterX, centreX);
            continue;
        }
        // Centred on the image point under the rectangle's centre.
        EXPECT_EQ(CPoint(f.Current().m_nCenterX, f.Current().m_nCenterY), under);
        // The rubber band went on the window layer and off it again.
        EXPECT_FALSE(f.layer.Calls(tavolin::test::CRecordedCall::FrameRect).empty());
        EXPECT_TRUE(f.window.m_layerClears.back().IsRectEmpty());
    }
}

TEST(SeriesViewZoom, SpyGlassIsCutAtTheImageEdgeAndMagnifiesFiveTimes)
{
    CToolsFixture f({CtImage(256, 256)});
    f.Current().SetFit(0);
    f.Current().SetZoom(0.5);
    f.Paint();
    const CRect shown = f.Current().m_displayedRect; // 128 × 128 in the middle of the cell
    ASSERT_EQ(shown.Width(), 128);
    f.Command(ID_SPY_GLASS);
    f.view.OnLButtonDown(CPoint(shown.right - 20, 200));
    const auto images = f.layer.Calls(tavolin::test::CRecordedCall::Image);
    ASSERT_EQ(images.size(), 1u);
    const CRect glass = images[0].rect;
    EXPECT_EQ(glass.right, shown.right); // cut at the image's right edge
    EXPECT_EQ(glass.left, shown.right - 20 - 100);
    EXPECT_EQ(glass, f.view.GetSpyRect());
    // 2.5 screen pixels per image pixel: 5 times the cell's 0.5.
    EXPECT_EQ(images[0].source.Width(), static_cast<int>(glass.Width() / 2.5));
    EXPECT_EQ(images[0].source.Height(), static_cast<int>(glass.Height() / 2.5));
    f.view.OnMouseMove(CPoint(shown.left + 60, 200));
    EXPECT_EQ(f.layer.Calls(tavolin::test::CRecordedCall::Image).size(), 2u);
    f.view.OnLButtonUp(CPoint(shown.left + 60, 200));
    EXPECT_TRUE(f.view.GetSpyRect().IsRectEmpty());
    EXPECT_TRUE(f.window.m_layerClears.back().IsRectEmpty()); // the whole layer cleared
}

TEST(SeriesViewPan, TheImagePointUnderTheMouseFollowsIt)
{
    CToolsFixture f({CtImage(128, 128)});
    f.Command(ID_PIXEL_TO_PIXEL);
    f.Command(ID_MOVE_PAN);
    const CRect cell = f.view.GetCellRects()[0];
    const CPoint grabbed = f.Current().ScreenToImage(150, 160, cell, true);
    f.Drag(CPoint(150, 160), {CPoint(170, 150), CPoint(190, 140)});
    EXPECT_EQ(f.Current().ScreenToImage(190, 140, cell, true), grabbed);
    EXPECT_EQ(f.Current().GetFit(), 0);
    EXPECT_FALSE(f.window.m_bCapture);
}

// The four quarter turns, two flips of each kind and mixed sequences, on square and non-square images,
// panned or not: a 2 × 2 block of bright pixels and a line object whose point sits at the block's centre
// stay together, and the cell's centre keeps showing the same image point.
TEST(SeriesViewOrientation, ObjectsAndCentreFollowThePixels)
{
    RegisterGraphicObjects();
    struct Case {
        uint16_t columns, rows;
        const char* spacing;
        bool panned;
        std::vector<int> commands;
        bool identity; // the sequence brings the image back as it was
    };
    const int R = ID_ROTATE_RIGHT, L = ID_ROTATE_LEFT, H = ID_FLIP_HORIZONTAL, V = ID_FLIP_VERTICAL;
    const Case cases[] = {
        {64, 64, "0.5\\0.5", false, {R, R, R, R}, true}, {64, 64, "0.5\\0.5", false, {L, L, L, L}, true},
        {64, 64, "0.5\\0.5", false, {H, H}, true},       {64, 64, "0.5\\0.5", false, {V, V}, true},
        {80, 48, "1.0\\0.7", true, {R, R, R, R}, true},  {80, 48, "1.0\\0.7", true, {R, L}, true},
        {80, 48, "1.0\\0.7", true, {R, H, L, V}, false}, {81, 47, "0.5\\0.5", true, {L, H, R}, false},
    };
    for (const Case& c : cases) {
        CImageSpec desc = CtImage(c.columns, c.rows, c.spacing);
        std::vector<int> values(size_t(c.columns) * c.rows, 0);
        const int bx = 10, by = 7; // the block covers pixels 10..11 × 7..8
        for (int y = by; y < by + 2; ++y)
            for (int x = bx; x < bx + 2; ++x)
                values[size_t(y) * c.columns + x] = 1000;
        desc.pixels = tavolin::fixture::Samples16(values);
        desc.windows = {{500.0, 1000.0}};
        CToolsFixture f({desc});
        CViewData& vd = f.Current();
        const std::vector<uint8_t> before = vd.GetBitmap()->data;
        vd.m_objects.push_back(CreateGraphicObject(&vd, ID_LINE, bx + 1, by + 1));
        vd.m_objects.back()->SetPoint2(30, 20);
        if (c.panned) {
            vd.SetFit(0);
            vd.m_nCenterX += 9;
            vd.m_nCenterY -= 5;
        }
        const CPoint atCentre(vd.m_nCenterX, vd.m_nCenterY);
        for (int nCommand : c.commands) {
            f.Command(nCommand);
            f.Paint();
        }
        // Where the block is now.
        const CImageBuffer& bitmap = *vd.GetBitmap();
        ASSERT_EQ(CSize(bitmap.nWidth, bitmap.nHeight), vd.m_imageBounds.Size());
        int minX = bitmap.nWidth, minY = bitmap.nHeight;
        for (int y = 0; y < bitmap.nHeight; ++y)
            for (int x = 0; x < bitmap.nWidth; ++x)
                if ((bitmap.GetPixel(x, y) & 0xFF) > 200) {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                }
        EXPECT_EQ(vd.m_objects.back()->GetPoint1(), CPoint(minX + 1, minY + 1)) << c.columns << "x" << c.rows;
        // The stored block centre maps to the same place, and so does the point that was at the cell centre.
        const CPoint shownAtCentre = vd.StoredToImage(atCentre.x, atCentre.y);
        EXPECT_EQ(vd.StoredToImage(bx + 1, by + 1), CPoint(minX + 1, minY + 1));
        if (c.panned) {
            EXPECT_EQ(CPoint(vd.m_nCenterX, vd.m_nCenterY), shownAtCentre);
        }
        if (c.identity) {
            EXPECT_EQ(vd.GetBitmap()->data, before);
            EXPECT_EQ(vd.m_objects.back()->GetPoint2(), CPoint(30, 20));
            EXPECT_EQ(vd.m_imageBounds, CRect(0, 0, c.columns, c.rows));
        }
    }
}

TEST(SeriesViewOrientation, RotationAndFlipFormulasOnAMiddleCentredImage)
{
    RegisterGraphicObjects();
    struct Case {
        int nCommand;
        CPoint expected;
    };
    const Case cases[] = {{ID_ROTATE_RIGHT, CPoint(462, 100)},
                          {ID_ROTATE_LEFT, CPoint(50, 412)},
                          {ID_FLIP_HORIZONTAL, CPoint(412, 50)},
                          {ID_FLIP_VERTICAL, CPoint(100, 462)}};
    for (const Case& c : cases) {
        CToolsFixture f({CtImage(512, 512)});
        CViewData& vd = f.Current();
        ASSERT_EQ(CPoint(vd.m_nCenterX, vd.m_nCenterY), CPoint(256, 256));
        vd.m_objects.push_back(CreateGraphicObject(&vd, ID_LINE, 100, 50));
        f.Command(c.nCommand);
        EXPECT_EQ(vd.m_objects.back()->GetPoint1(), c.expected) << c.nCommand;
    }
}

TEST(SeriesViewCommands, InvertPaletteAndApplyToAll)
{
    CToolsFixture f({CtImage(32, 32), CtImage(32, 32), CtImage(32, 32)});
    std::shared_ptr<CViewData> pFirst = GetViewData(*f.files.series.m_images[0], &f.view);
    f.Command(ID_INVERT);
    EXPECT_EQ(pFirst->IsInverted(), 1);
    // With Apply to All each image switches on its own: the inverted one comes back.
    f.Command(ID_APPLY_TO_ALL);
    f.Command(ID_INVERT);
    for (size_t i = 0; i < 3; ++i) {
        std::shared_ptr<CViewData> pViewData = GetViewData(*f.files.series.m_images[i], &f.view);
        ASSERT_TRUE(pViewData->LoadIfNeeded());
        EXPECT_EQ(pViewData->IsInverted(), i == 0 ? 0 : 1) << i;
    }
    f.Command(ID_PALETTE_HOT_METAL);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(GetViewData(*f.files.series.m_images[i], &f.view)->GetPaletteId(), 180);
    EXPECT_EQ(f.Update(ID_PALETTE_HOT_METAL).m_nCheck, 1);
    EXPECT_EQ(f.Update(ID_PALETTE_GRAY_SCALE).m_nCheck, 0);
    // Fit for all after a pixel-to-pixel zoom.
    f.Command(ID_PIXEL_TO_PIXEL);
    EXPECT_EQ(GetViewData(*f.files.series.m_images[2], &f.view)->GetFit(), 0);
    f.Command(ID_FIT);
    EXPECT_EQ(GetViewData(*f.files.series.m_images[2], &f.view)->GetFit(), 1);
    // The overlay switch.
    EXPECT_EQ(f.Update(ID_OVERLAY).m_nCheck, 1);
    f.Command(ID_OVERLAY);
    EXPECT_EQ(f.Update(ID_OVERLAY).m_nCheck, 0);
}

TEST(SeriesViewWindows, StoredAndPredefinedValuesMenus)
{
    CImageSpec bare = CtImage(32, 32);
    bare.windows.clear();
    CToolsFixture f({CtImage(32, 32), bare});
    CPredefinedWindowsCollection presets;
    f.window.m_pPresets = &presets;

    // A plain update pass leaves the items alone; the sub-menu's own pass builds them.
    EXPECT_FALSE(f.Update(ID_STORED_WINDOW_FIRST).m_bItemsSet);
    CCmdUI stored = f.Update(ID_STORED_WINDOW_FIRST, true);
    ASSERT_EQ(stored.m_items.size(), 2u);
    EXPECT_EQ(stored.m_items[0].strText, "W: 400; L: 40");
    EXPECT_EQ(stored.m_items[1].strText, "W: 1500; L: 300");
    EXPECT_TRUE(stored.m_items[0].bChecked);
    EXPECT_FALSE(stored.m_items[1].bChecked);
    f.Command(ID_STORED_WINDOW_FIRST + 1);
    stored = f.Update(ID_STORED_WINDOW_FIRST, true);
    EXPECT_FALSE(stored.m_items[0].bChecked);
    EXPECT_TRUE(stored.m_items[1].bChecked);

    CCmdUI predefined = f.Update(ID_PREDEFINED_WINDOW_FIRST, true);
    ASSERT_EQ(predefined.m_items.size(), 6u);
    EXPECT_EQ(predefined.m_items[2].strText, "Lung W: 1500; L: -600");
    f.Command(ID_PREDEFINED_WINDOW_FIRST + 2);
    double c = 0.0, w = 0.0;
    f.Current().GetWindow(c, w);
    EXPECT_EQ(c, -600.0);
    EXPECT_EQ(w, 1500.0);
    EXPECT_TRUE(f.Update(ID_PREDEFINED_WINDOW_FIRST, true).m_items[2].bChecked);
    // A preset of width 0 is applied with width 1; an index beyond the list does nothing.
    presets.Destroy();
    const unsigned char file[] = {1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 'Z', 'e', 'r', 0, 0, 0, 0, 30, 0, 0, 0};
    ASSERT_TRUE(presets.Load(file, sizeof file));
    f.Command(ID_PREDEFINED_WINDOW_FIRST);
    f.Current().GetWindow(c, w);
    EXPECT_EQ(c, 30.0);
    EXPECT_EQ(w, 1.0);
    f.Command(ID_PREDEFINED_WINDOW_FIRST + 5);
    f.Current().GetWindow(c, w);
    EXPECT_EQ(c, 30.0);

    // Reset brings the window the image was loaded with.
    f.Command(ID_RESET_WINDOW);
    f.Current().GetWindow(c, w);
    EXPECT_EQ(c, 40.0);
    EXPECT_EQ(w, 400.0);

    // An image without stored windows gives an empty sub-menu.
    f.view.SetActiveCell(1);
    EXPECT_TRUE(f.Update(ID_STORED_WINDOW_FIRST, true).m_items.empty());
}

// The same series in two views: the second view's state was made while the image was unloaded, and the
// image was then loaded by the first view. Drawn, it is bound to the image like any other.
TEST(SeriesViewTwoViews, StateMadeBeforeAnotherViewLoadedTheImageIsInitialisedWhenDrawn)
{
    CFileSeries files({CtImage(40, 30)});
    CFakeSeriesViewWindow windowA, windowB;
    CRecordingCanvas canvasA, canvasB;
    windowA.m_pCanvas = &canvasA;
    windowB.m_pCanvas = &canvasB;
    CSeriesView viewA(&windowA), viewB(&windowB);
    windowA.m_panes = {&viewA};
    windowB.m_panes = {&viewB};
    CImageEntry& image = *files.series.m_images[0];
    std::shared_ptr<CViewData> pB = GetViewData(image, &viewB); // made while unloaded
    EXPECT_EQ(pB->IsInitialised(), 0);
    viewA.OnSize(404, 404);
    viewA.LoadSeries(&files.series, 0);
    ASSERT_TRUE(image.IsLoaded());
    viewB.OnSize(404, 404);
    viewB.LoadSeries(&files.series, 0);
    viewB.OnPaint(CRect(0, 0, 404, 404));
    EXPECT_EQ(pB->IsInitialised(), 1);
    EXPECT_EQ(CPoint(pB->m_nCenterX, pB->m_nCenterY), CPoint(20, 15));
    EXPECT_NE(pB->GetPlane(), nullptr);
    EXPECT_FALSE(canvasB.Calls(tavolin::test::CRecordedCall::Text).empty()); // the overlay is drawn

    // A turn in one view turns the pixels both views show: the other view's state follows.
    viewA.OnCmdMsg(ID_ROTATE_RIGHT, nullptr);
    EXPECT_EQ(pB->m_imageBounds, CRect(0, 0, 30, 40));
    EXPECT_EQ(pB->StoredToImage(0, 0), CPoint(30, 0));
}

} // namespace

namespace {

// Whether any pixel of the view data's rendering is in the overlay plane colour.
bool ShowsOverlayColour(CViewData& viewData)
{
    const CImageBuffer* bitmap = viewData.GetBitmap();
    for (int y = 0; bitmap && y < bitmap->nHeight; ++y)
        for (int x = 0; x < bitmap->nWidth; ++x)
            if (bitmap->GetPixel(x, y) == CViewData::kOverlayPlaneColor)
                return true;
    return false;
}

TEST(SeriesViewOverlayPlanes, OnByDefaultAndSwitchedForEveryImageOfTheView)
{
    CTempDir dir;
    CSeriesEntry series;
    for (int i = 0; i < 2; ++i) {
        CImageSpec desc = CtImage(16, 16);
        std::unique_ptr<DcmFileFormat> file = tavolin::fixture::MakeImage(desc);
        tavolin::fixture::COverlaySpec overlay;
        overlay.rows = overlay.columns = 2;
        overlay.originRow = overlay.originColumn = 5;
        overlay.bits = {1, 1, 1, 1};
        tavolin::fixture::PutOverlay(*file->getDataset(), overlay);
        const std::string name = "O" + std::to_string(i);
        ASSERT_TRUE(tavolin::fixture::SaveFile((dir.path() / name).string(), *file));
        auto pEntry = std::make_unique<CImageEntry>();
        pEntry->m_strMediaDir = dir.path().string();
        pEntry->m_fileIDComponents = {name};
        series.m_images.push_back(std::move(pEntry));
    }
    CFakeSeriesViewWindow window;
    CRecordingCanvas canvas, layer;
    CSeriesView view(&window);
    window.m_size = CSize(404, 204);
    window.m_pCanvas = &canvas;
    window.m_pLayerCanvas = &layer;
    window.m_panes = {&view};
    view.OnSize(404, 204);
    view.LoadSeries(&series, 0);
    view.OnCmdMsg(ID_GRID_1X2, nullptr);
    auto paint = [&] {
        view.RedrawAll();
        view.OnPaint(CRect(0, 0, 404, 204));
    };
    auto update = [&](int nID) {
        CCmdUI ui(nID);
        EXPECT_TRUE(view.OnCmdMsg(nID, &ui));
        return ui;
    };
    paint();
    std::shared_ptr<CViewData> second = GetViewData(*series.m_images[1], &view);
    EXPECT_EQ(update(ID_OVERLAY_PLANES).m_nCheck, 1);
    EXPECT_EQ(update(ID_OVERLAY_PLANES_INVERTED).m_nCheck, 0);
    EXPECT_TRUE(ShowsOverlayColour(*view.GetCurrentViewData()));
    EXPECT_TRUE(ShowsOverlayColour(*second));

    EXPECT_TRUE(view.OnCmdMsg(ID_OVERLAY_PLANES, nullptr));
    paint();
    EXPECT_EQ(update(ID_OVERLAY_PLANES).m_nCheck, 0);
    EXPECT_FALSE(update(ID_OVERLAY_PLANES_INVERTED).m_bEnabled);
    EXPECT_FALSE(ShowsOverlayColour(*view.GetCurrentViewData()));
    EXPECT_FALSE(ShowsOverlayColour(*second));

    EXPECT_TRUE(view.OnCmdMsg(ID_OVERLAY_PLANES, nullptr));
    EXPECT_TRUE(view.OnCmdMsg(ID_OVERLAY_PLANES_INVERTED, nullptr));
    paint();
    EXPECT_EQ(update(ID_OVERLAY_PLANES_INVERTED).m_nCheck, 1);
    // Inverted, the plane leaves no colour but turns the pixels under it over.
    EXPECT_FALSE(ShowsOverlayColour(*second));
    EXPECT_TRUE(second->HasShownOverlayPlanes());
    EXPECT_TRUE(second->AreOverlayPlanesInverted());
}

} // namespace

TEST(SeriesViewLinkedDisplay, TheOtherPaneFollowsTheLinkedPartsOfTheActiveImage)
{
    // Left: one image at 0.5 mm; right: three images of twice the pixels at 0.25 mm.
    CToolsFixture left({CtImage(64, 64)});
    CToolsFixture right(
        {CtImage(128, 128, "0.25\\0.25"), CtImage(128, 128, "0.25\\0.25"), CtImage(128, 128, "0.25\\0.25")});
    for (CToolsFixture* f : {&left, &right})
        f->window.m_panes = {&left.view, &right.view};
    left.view.OnActivateView(true);
    right.view.OnActivateView(false);
    double c = 0.0, w = 0.0;
    right.Current().GetWindow(c, w);
    const double rightCentre = c, rightWidth = w;

    const int all = CSeriesView::LinkWindowLevel | CSeriesView::LinkZoom | CSeriesView::LinkPan;
    left.view.SetDisplayLink(all);
    right.view.SetDisplayLink(all);
    left.Current().SetWindow(120.0, 900.0);
    left.Current().SetFit(0);
    left.Current().SetZoom(4.0);
    left.Current().m_nCenterX = 16;
    left.Current().m_nCenterY = 48;
    left.Paint();
    right.Paint();
    right.Current().GetWindow(c, w);
    EXPECT_EQ(c, 120.0);
    EXPECT_EQ(w, 900.0);
    EXPECT_FALSE(right.Current().GetFit());
    EXPECT_DOUBLE_EQ(right.Current().GetZoom(), 2.0); // the same 0.125 mm per screen pixel
    EXPECT_EQ(right.Current().m_nCenterX, 32);
    EXPECT_EQ(right.Current().m_nCenterY, 96);
    // An image the right pane scrolls to takes it as it is drawn.
    right.view.OnVScroll(SB_LINEDOWN, 0);
    right.Paint();
    right.Current().GetWindow(c, w);
    EXPECT_EQ(c, 120.0);
    EXPECT_DOUBLE_EQ(right.Current().GetZoom(), 2.0);

    // The pane the user works in leads: the right one now, and the left follows.
    right.view.OnActivateView(true);
    left.view.OnActivateView(false);
    right.Current().SetWindow(60.0, 300.0);
    right.Current().SetFit(1);
    right.Paint();
    left.Paint();
    left.Current().GetWindow(c, w);
    EXPECT_EQ(c, 60.0);
    EXPECT_EQ(w, 300.0);
    EXPECT_TRUE(left.Current().GetFit());

    // Unlinked parts stay each pane's own.
    left.view.SetDisplayLink(CSeriesView::LinkZoom);
    right.view.SetDisplayLink(CSeriesView::LinkZoom);
    right.Current().SetWindow(rightCentre, rightWidth);
    right.Current().SetFit(0);
    right.Current().SetZoom(3.0);
    right.Paint();
    left.Paint();
    left.Current().GetWindow(c, w);
    EXPECT_EQ(c, 60.0);
    EXPECT_DOUBLE_EQ(left.Current().GetZoom(), 6.0);
    // Nothing linked: nothing follows.
    left.view.SetDisplayLink(0);
    right.view.SetDisplayLink(0);
    right.Current().SetZoom(2.5);
    right.Paint();
    left.Paint();
    EXPECT_DOUBLE_EQ(left.Current().GetZoom(), 6.0);
}
