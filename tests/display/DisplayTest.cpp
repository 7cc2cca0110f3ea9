// The program on a real X server with a window manager (the test command runs these on Xvfb with
// openbox): opened through the browser with the keyboard as a user would, driven by XTEST input, and
// judged by what the screen itself shows. These see what tests of the back buffer cannot: repaints driven
// by the decoding threads and timers, keyboard focus after a dialog closes, and dialogs that never draw.
#include "media/Codecs.h"
#include "tests/display/XScreen.h"
#include "tests/support/TestData.h"
#include "tools/fixture/DemoMedia.h"
#include "tools/fixture/Fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace std::chrono_literals;
using namespace tavolin::display;
using tavolin::test::CTempDir;

namespace {

class Display : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pDir = new CTempDir;
        tavolin::CCodecScope codecs;
        std::string error;
        ASSERT_TRUE(tavolin::fixture::WriteDemoMedia((s_pDir->path() / "demo").string(),
                                                     tavolin::fixture::CDemoOptions(), error))
            << error;
    }
    static void TearDownTestSuite()
    {
        delete s_pDir;
        s_pDir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "no X display: run these through scripts/display.sh (the test command does)";
        ASSERT_TRUE(m_screen.IsOpen()) << "cannot connect to the X display " << std::getenv("DISPLAY");
        ASSERT_TRUE(m_screen.HasXTest()) << "the X server has no XTEST extension";
    }

    static std::filesystem::path Demo() { return s_pDir->path() / "demo"; }

    std::unique_ptr<CProgram> Start(const std::filesystem::path& media,
                                    const std::vector<std::string>& environment = {})
    {
        const std::string log = (m_logs.path() / ("tavolin" + std::to_string(++m_nRuns) + ".log")).string();
        // Each launch starts from the defaults: no settings of the user's, nor of an earlier launch.
        const std::string settings =
            (m_logs.path() / ("settings" + std::to_string(m_nRuns) + ".conf")).string();
        std::vector<std::string> variables{"QT_QPA_PLATFORM=xcb", "TAVOLIN_SETTINGS=" + settings};
        variables.insert(variables.end(), environment.begin(), environment.end());
        return std::make_unique<CProgram>(TAVOLIN_EXECUTABLE, std::vector<std::string>{media.string()},
                                          variables, log);
    }

    Window WaitForWindow(const std::string& title, std::chrono::milliseconds limit = 15s)
    {
        Window found = kNoWindow;
        WaitFor(
            [&] {
                for (Window w : m_screen.FindWindows(title))
                    if (m_screen.Geometry(w).width > 0) {
                        found = w;
                        return true;
                    }
                return false;
            },
            limit);
        return found;
    }

    // Waits until the window shows more than a handful of colours: it has drawn itself.
    bool WaitUntilDrawn(Window window, std::chrono::milliseconds limit = 5s)
    {
        return WaitFor([&] { return m_screen.Capture(m_screen.Geometry(window)).ColourCount() > 8; }, limit);
    }

    // Opens an entry of the browser the way a keyboard user does: types the start of its label (the tree
    // jumps to it), turns the proposed split view off if asked (two tabs reach its check box), and presses
    // Return for View. Returns the main window, titled with the series now.
    Window OpenFromBrowser(const std::string& label, bool bSinglePane = false)
    {
        const Window browser = WaitForWindow("DICOM CD Browser");
        EXPECT_NE(browser, kNoWindow) << "the browser did not open";
        if (browser == kNoWindow)
            return kNoWindow;
        EXPECT_TRUE(WaitUntilDrawn(browser)) << "the browser did not draw";
        m_screen.Type(label);
        Sleep(100ms);
        if (bSinglePane) {
            m_screen.Key("Tab");
            m_screen.Key("Tab");
            m_screen.Key("space");
            Sleep(100ms);
        }
        m_screen.Key("Return");
        const Window main = WaitForWindow("Tavolin - [");
        EXPECT_NE(main, kNoWindow) << "no series window opened";
        return main;
    }

    std::string Keep(const CCapture& capture, const std::string& name)
    {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("tavolin-display-" + name + ".ppm")).string();
        capture.SavePpm(path);
        return path;
    }

    // The cells of the main window that show their image: framed, lit, without a placeholder.
    struct CCellsSeen {
        int nCells = 0, nShown = 0, nPlaceholders = 0;
    };
    CCellsSeen LookAtCells(const CCapture& capture)
    {
        CCellsSeen seen;
        for (const CArea& cell : FindCells(capture)) {
            ++seen.nCells;
            const int marks = CountPlaceholders(capture, cell);
            seen.nPlaceholders += marks;
            // The middle of every demo image holds the phantom.
            const CArea middle{cell.x + cell.width / 4, cell.y + cell.height / 4, cell.width / 2,
                               cell.height / 2};
            if (marks == 0 &&
                CountLit(capture, middle) > static_cast<size_t>(middle.width * middle.height / 20))
                ++seen.nShown;
        }
        return seen;
    }

    // Waits until the series window shows nCells cells, every one with its image; returns the active
    // cell of the left pane (each pane frames its active cell in green).
    CArea WaitForActiveCell(Window main, int nCells, std::chrono::milliseconds limit = 5s)
    {
        CArea active;
        WaitFor(
            [&] {
                const CCapture capture = m_screen.Capture(m_screen.Geometry(main));
                const auto cells = FindCells(capture);
                if (static_cast<int>(cells.size()) != nCells || LookAtCells(capture).nShown != nCells)
                    return false;
                for (const CArea& cell : cells)
                    if (capture.At(cell.x, cell.y) == 0x00FF00 && (active.width == 0 || cell.x < active.x))
                        active = cell;
                return active.width > 0;
            },
            limit);
        return active;
    }

    CXScreen m_screen;
    CTempDir m_logs;
    int m_nRuns = 0;
    static CTempDir* s_pDir;
};

CTempDir* Display::s_pDir = nullptr;

// Every cell shows its image within 2 s of View, without any input, launch after launch.
TEST_F(Display, EveryCellFillsWithoutInput)
{
    // A long series in one pane, its files without their DICOMDIR (the folder is scanned).
    CTempDir longSeries;
    {
        tavolin::CCodecScope codecs;
        tavolin::fixture::CDemoOptions options = tavolin::fixture::CDemoOptions::Small();
        options.nAxialSlices = 300;
        std::string error;
        ASSERT_TRUE(tavolin::fixture::WriteDemoMedia(longSeries.path().string(), options, error)) << error;
        std::filesystem::remove(longSeries.path() / "DICOMDIR");
    }
    // A folder of nothing but one series' files.
    CTempDir oneSeries;
    for (int i = 0; i < 300; ++i) {
        tavolin::fixture::CImageSpec desc;
        desc.rows = desc.columns = 512;
        desc.modality = "CT";
        desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.2";
        desc.bitsStored = 12;
        desc.rescaleSlope = "1";
        desc.rescaleIntercept = "-1024";
        desc.windows = {{40.0, 400.0}};
        desc.instanceNumber = i + 1;
        std::vector<int> values(size_t(512) * 512, 24);
        for (int y = 96; y < 416; ++y)
            for (int x = 96; x < 416; ++x)
                values[size_t(y) * 512 + size_t(x)] = 1000 + (x * 3 + y + i) % 200;
        desc.pixels = tavolin::fixture::Samples16(values);
        ASSERT_TRUE(tavolin::fixture::SaveImage((oneSeries.path() / ("IMG" + std::to_string(i))).string(),
                                                desc, EXS_LittleEndianExplicit));
    }
    struct {
        const char* name;
        std::filesystem::path media;
        const char* label;
        bool bSinglePane;
        int nCells, nLaunches;
    } const cases[] = {
        // The study proposes split view with its two series: two panes share the decoders.
        {"split", Demo(), "Study", false, 8, 3},
        {"long", longSeries.path(), "CT", true, 4, 2},
        {"folder", oneSeries.path(), "CT", false, 4, 3},
    };
    for (const auto& c : cases)
        for (int launch = 0; launch < c.nLaunches; ++launch) {
            auto program = Start(c.media);
            const Window main = OpenFromBrowser(c.label, c.bSinglePane);
            ASSERT_NE(main, kNoWindow) << c.name << ": " << program->Log();
            CCellsSeen seen;
            CCapture capture;
            const bool filled = WaitFor(
                [&] {
                    capture = m_screen.Capture(m_screen.Geometry(main));
                    seen = LookAtCells(capture);
                    return seen.nCells == c.nCells && seen.nShown == c.nCells;
                },
                2s);
            EXPECT_TRUE(filled) << c.name << ", launch " << launch << ": " << seen.nShown << " of "
                                << seen.nCells << " cells shown, " << seen.nPlaceholders
                                << " placeholders; screen kept in " << Keep(capture, c.name);
        }
}

// Right after View the keys reach the series view: Space plays the echo at its own rate (25 frames a
// second), and comma and full stop step while it is paused.
TEST_F(Display, CineKeysWorkRightAfterView)
{
    auto program = Start(Demo());
    // The study proposes the echo beside its key image.
    const Window main = OpenFromBrowser("US");
    ASSERT_NE(main, kNoWindow) << program->Log();
    const CArea cell = WaitForActiveCell(main, 2);
    ASSERT_GT(cell.width, 0) << "the echo did not show";
    // The middle of the cell: the moving heart, away from the overlay text.
    const CArea heart{cell.x + cell.width / 4, cell.y + cell.height / 4, cell.width / 2, cell.height / 2};

    m_screen.Key("space");
    const CCapture first = m_screen.Capture(heart);
    Sleep(300ms);
    const CCapture second = m_screen.Capture(heart);
    EXPECT_NE(first, second) << "Space did not start the echo; screen kept in " << Keep(second, "cine");

    // The rate, counted from the frames the screen shows over two seconds.
    CCapture last = m_screen.Capture(heart);
    int changes = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 2s) {
        CCapture now = m_screen.Capture(heart);
        if (now != last)
            ++changes;
        last = std::move(now);
        Sleep(5ms);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = changes / seconds;
    EXPECT_NEAR(rate, 25.0, 2.5) << changes << " frames in " << seconds << " s";

    m_screen.Key("space"); // pause
    Sleep(200ms);
    const CCapture paused = m_screen.Capture(heart);
    Sleep(300ms);
    EXPECT_EQ(paused, m_screen.Capture(heart)) << "Space did not pause";
    m_screen.Key("period");
    ASSERT_TRUE(WaitFor([&] { return m_screen.Capture(heart) != paused; }, 2s)) << "full stop did not step";
    m_screen.Key("comma");
    EXPECT_TRUE(WaitFor([&] { return m_screen.Capture(heart) == paused; }, 2s))
        << "comma did not step back to the frame before";
}

// Right after View the tool keys work too: W and a drag with the mouse change the first cell's window.
TEST_F(Display, AdjustRightAfterView)
{
    auto program = Start(Demo());
    const Window main = OpenFromBrowser("Study");
    ASSERT_NE(main, kNoWindow) << program->Log();
    const CArea cell = WaitForActiveCell(main, 8);
    ASSERT_GT(cell.width, 0) << "the CT did not show";
    const CArea middle{cell.x + cell.width / 4, cell.y + cell.height / 4, cell.width / 2, cell.height / 2};
    const CCapture before = m_screen.Capture(middle);
    m_screen.Key("w");
    Sleep(100ms);
    const int cx = cell.x + cell.width / 2, cy = cell.y + cell.height / 2;
    m_screen.Drag(cx, cy, cx + 120, cy + 80);
    EXPECT_TRUE(WaitFor([&] { return m_screen.Capture(middle) != before; }, 2s))
        << "the window did not change; screen kept in " << Keep(m_screen.Capture(middle), "adjust");
}

// The browser and the Open Media dialog draw their controls where the user sees them.
TEST_F(Display, DialogsDrawTheirControls)
{
    auto program = Start(Demo());
    const Window browser = WaitForWindow("DICOM CD Browser");
    ASSERT_NE(browser, kNoWindow) << program->Log();
    EXPECT_TRUE(WaitUntilDrawn(browser)) << "the browser stayed blank; screen kept in "
                                         << Keep(m_screen.Capture(m_screen.Geometry(browser)), "browser");
    RecordProperty("browser_depth", m_screen.Depth(browser));
    m_screen.Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return m_screen.FindWindows("DICOM CD Browser").empty(); }, 5s));
    const Window main = WaitForWindow("Tavolin");
    ASSERT_NE(main, kNoWindow);
    m_screen.Key("ctrl+o");
    const Window open = WaitForWindow("Open Media");
    ASSERT_NE(open, kNoWindow) << "Ctrl+O did not open Open Media";
    EXPECT_TRUE(WaitUntilDrawn(open)) << "Open Media stayed blank; screen kept in "
                                      << Keep(m_screen.Capture(m_screen.Geometry(open)), "open");
    RecordProperty("open_media_depth", m_screen.Depth(open));
    m_screen.Key("Escape");
}

// One CT image of a folder without DICOMDIR: a checkerboard of black and white image pixels (0 and 1000
// in a window from 0 to 1000) of side nSide.
void WriteCheckerboard(const std::filesystem::path& folder, int nSide)
{
    tavolin::fixture::CImageSpec desc;
    desc.rows = desc.columns = static_cast<uint16_t>(nSide);
    desc.modality = "CT";
    desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.2";
    desc.bitsStored = 12;
    desc.windows = {{500.0, 1000.0}};
    std::vector<int> values(size_t(nSide) * size_t(nSide));
    for (int y = 0; y < nSide; ++y)
        for (int x = 0; x < nSide; ++x)
            values[size_t(y) * size_t(nSide) + size_t(x)] = (x + y) % 2 == 0 ? 1000 : 0;
    desc.pixels = tavolin::fixture::Samples16(values);
    ASSERT_TRUE(tavolin::fixture::SaveImage((folder / "IMG1").string(), desc, EXS_LittleEndianExplicit));
}

// Pixels of the area that break a one-pixel checkerboard: neither near black nor near white, or the same
// as their right or lower neighbour.
int CheckerboardFaults(const CCapture& capture, const CArea& area)
{
    const auto white = [](uint32_t p) {
        const int g = static_cast<int>((p >> 8) & 0xFF);
        return g > 231 ? 1 : g < 24 ? 0 : -1;
    };
    int faults = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const int here = white(capture.At(x, y));
            if (here < 0 || here == white(capture.At(x + 1, y)) || here == white(capture.At(x, y + 1)))
                ++faults;
        }
    return faults;
}

// The height of the text at the top left of a cell (its lines and the spaces between them): the rows
// from the first lit one to the last, within the left third of the upper quarter of the cell (clear of
// the image in its middle), inside its frame.
int TopLeftTextHeight(const CCapture& capture, const CArea& cell, int nInset)
{
    const auto lit = [&](int y) {
        for (int x = cell.x + nInset; x < cell.x + cell.width / 3; ++x) {
            const uint32_t p = capture.At(x, y);
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 3 * 96)
                return true;
        }
        return false;
    };
    int top = -1, bottom = -1;
    for (int y = cell.y + nInset; y < cell.y + cell.height / 4; ++y)
        if (lit(y)) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    return top < 0 ? 0 : bottom - top + 1;
}

// On screens scaled by 100, 125, 150 and 200 % the image is scaled once, straight to the screen's pixels: a
// one-pixel checkerboard at Pixel to Pixel (one image pixel to one pixel of the screen) stays a
// checkerboard, with no blur from a second resampling. And the overlay text is as large on the screen at
// every scale: in a window of one size in layout pixels it is the factor times as tall in the screen's
// pixels.
TEST_F(Display, ScaledScreensShowImagePixelsSharpAndTextToScale)
{
    CTempDir folder;
    ASSERT_NO_FATAL_FAILURE(WriteCheckerboard(folder.path(), 160));
    const double factors[] = {1.0, 1.25, 1.5, 2.0};
    int nTextAtOne = 0;
    for (const double factor : factors) {
        const std::string name = "scale" + std::to_string(static_cast<int>(factor * 100));
        auto program = Start(folder.path(), {"QT_SCALE_FACTOR=" + std::to_string(factor)});
        const Window main = OpenFromBrowser("CT");
        ASSERT_NE(main, kNoWindow) << name << ": " << program->Log();
        // The window is made the same size in layout pixels at every scale.
        const int nWidth = static_cast<int>(760 * factor);
        m_screen.Resize(main, nWidth, static_cast<int>(460 * factor));
        ASSERT_TRUE(WaitFor([&] { return m_screen.Geometry(main).width == nWidth; }, 5s))
            << name << ": the window kept its width " << m_screen.Geometry(main).width;
        const CArea cell = WaitForActiveCell(main, 1);
        ASSERT_GT(cell.width, 0) << name << ": the image did not show; screen kept in "
                                 << Keep(m_screen.Capture(), name);

        m_screen.Key("1"); // Pixel to Pixel
        // The middle of the cell, well inside the 160 image pixels now shown there.
        const CArea middle{cell.x + cell.width / 2 - 60, cell.y + cell.height / 2 - 60, 120, 120};
        CCapture capture;
        int faults = 0;
        const bool sharp = WaitFor(
            [&] {
                capture = m_screen.Capture(m_screen.Geometry(main));
                faults = CheckerboardFaults(capture, middle);
                return faults == 0;
            },
            3s);
        EXPECT_TRUE(sharp) << name << ": " << faults << " of " << middle.width * middle.height
                           << " pixels break the checkerboard; screen kept in " << Keep(capture, name);

        const int nText = TopLeftTextHeight(capture, cell, static_cast<int>(std::ceil(4 * factor)));
        RecordProperty(name + "_text_height", nText);
        ASSERT_GT(nText, 0) << name << ": no overlay text; screen kept in " << Keep(capture, name);
        if (factor == 1.0)
            nTextAtOne = nText;
        else
            EXPECT_NEAR(nText, nTextAtOne * factor, nTextAtOne * factor * 0.1)
                << name << ": the overlay's text at the top left is " << nText << " pixels tall, "
                << nTextAtOne << " at 100 %; screen kept in " << Keep(capture, name);
    }
}

} // namespace
