// The real screen, for the tests that run the program on an X server with a window manager: windows found
// by their titles, the screen read back from the root window (what the user sees, not a back buffer), and
// keys and mouse sent through XTEST, as a user's devices send them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay;

namespace tavolin::display {

// An X window id (Xlib's Window), kept apart from Xlib's macros, which clash with other headers.
using Window = unsigned long;
constexpr Window kNoWindow = 0;

struct CArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    bool Inside(const CArea& other) const
    {
        return x >= other.x && y >= other.y && x + width <= other.x + other.width &&
               y + height <= other.y + other.height;
    }
};

// A capture of part of the screen: 0xRRGGBB pixels, row by row.
struct CCapture {
    CArea area;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const // screen coordinates
    {
        return pixels[static_cast<size_t>(y - area.y) * static_cast<size_t>(area.width) +
                      static_cast<size_t>(x - area.x)];
    }
    bool operator==(const CCapture& other) const { return pixels == other.pixels; }
    bool operator!=(const CCapture& other) const { return pixels != other.pixels; }
    // How many different colours it holds (a window that drew nothing holds one).
    size_t ColourCount() const;
    bool SavePpm(const std::string& path) const;
};

class CXScreen {
public:
    // Connects to $DISPLAY; IsOpen() is false when there is none.
    CXScreen();
    ~CXScreen();
    CXScreen(const CXScreen&) = delete;
    CXScreen& operator=(const CXScreen&) = delete;

    bool IsOpen() const { return m_pDisplay != nullptr; }
    bool HasXTest() const { return m_bXTest; }
    CArea ScreenArea() const;

    // The top-level client windows (those the window manager manages) whose title contains text, found
    // below the root through the window manager's frames. Titles are read as UTF-8 where set so.
    std::vector<Window> FindWindows(const std::string& text) const;
    std::string Title(Window window) const;
    // Where the window's contents lie on the screen; empty when it is not shown.
    CArea Geometry(Window window) const;
    int Depth(Window window) const;
    // Asks the window manager, as a user's dragging the border does, to give a window contents of width
    // by height pixels at the screen's top left (a maximised window is restored first).
    void Resize(Window window, int width, int height);
    // The window that has the keyboard focus.
    Window Focus() const;

    CCapture Capture(const CArea& area) const;
    CCapture Capture() const { return Capture(ScreenArea()); }

    // Input through XTEST. Keys are keysym names ("space", "comma", "w", "Return", "ctrl+o").
    void Key(const std::string& keys);
    void Type(const std::string& text); // plain letters and digits
    void MoveTo(int x, int y);
    void Press(int button = 1);
    void Release(int button = 1);
    void Drag(int x0, int y0, int x1, int y1, int steps = 10);
    void Click(int x, int y);
    void Sync() const;

private:
    _XDisplay* m_pDisplay = nullptr;
    bool m_bXTest = false;
};

// Polls until the condition holds or the limit passes; true when it held. The limit guards against a
// hang; the tests that measure time say so.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit,
             std::chrono::milliseconds step = std::chrono::milliseconds(20));
void Sleep(std::chrono::milliseconds time);

// The program under test, started with its own environment and stopped (terminated, then killed) when
// this goes out of scope. Its standard output and error go to a log file.
class CProgram {
public:
    CProgram(const std::string& executable, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::string& logPath);
    ~CProgram();
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;
    bool Running();
    pid_t Pid() const { return m_pid; }
    std::string Log() const;

private:
    pid_t m_pid = -1;
    std::string m_strLog;
};

// The cells a series window shows: rectangles framed in the series view's cell colours (green for the
// active cell, red for the others), as found on a capture.
std::vector<CArea> FindCells(const CCapture& capture);
// The "image on its way" marks (three small grey dots) inside an area of a capture.
int CountPlaceholders(const CCapture& capture, const CArea& area);
// How many pixels of the area are not black.
size_t CountLit(const CCapture& capture, const CArea& area);

} // namespace tavolin::display
