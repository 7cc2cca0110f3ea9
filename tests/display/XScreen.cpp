/*
 * Drives and inspects an X display for tests. CXScreen opens one Xlib connection in its
 * constructor, and every member except the destructor uses it unchecked, so IsOpen must hold
 * before any other call. Windows are found through the window manager's _NET_CLIENT_LIST and their
 * titles, and placed with XTranslateCoordinates. The screen is read back from the root window as
 * 0xRRGGBB captures, and input goes through XTEST with an XSync after each event. CProgram forks
 * the program under test with its output sent to a log, and its destructor stops it. FindCells,
 * CountPlaceholders and CountLit scan captures for frame, dot and non-black pixels.
 */
#include "tests/display/XScreen.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavolin::display {

size_t CCapture::ColourCount() const
{
    // Building a set costs O(n log n) for n pixels; an empty capture gives 0.
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    return colours.size();
}

bool CCapture::SavePpm(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary);
    // P6 is binary RGB with a maximum of 255, so each pixel below becomes three bytes: 0x123456 is
    // written as 0x12, 0x34, 0x56.
    out << "P6\n" << area.width << ' ' << area.height << "\n255\n";
    for (uint32_t p : pixels) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
    // The stream's state after all writes, so a failed open or a failed write both give false.
    return static_cast<bool>(out);
}

namespace {

// Windows come and go while the tests look at them: a request about one that is gone fails that
// request alone, instead of ending the test program as Xlib's default handler does.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

CXScreen::CXScreen() : m_pDisplay(XOpenDisplay(nullptr))
{
    if (m_pDisplay == nullptr)
        return;
    // The handler is process-wide and is installed only when a connection opened.
    XSetErrorHandler(IgnoreXError);
    int event = 0, error = 0, major = 0, minor = 0;
    // m_bXTest stays false without a display, so HasXTest is false whenever IsOpen is.
    m_bXTest = XTestQueryExtension(m_pDisplay, &event, &error, &major, &minor) != 0;
}

CXScreen::~CXScreen()
{
    if (m_pDisplay != nullptr)
        XCloseDisplay(m_pDisplay);
}

CArea CXScreen::ScreenArea() const
{
    const int screen = DefaultScreen(m_pDisplay);
    // The origin is always 0,0; only the default screen's size is read.
    return {0, 0, DisplayWidth(m_pDisplay, screen), DisplayHeight(m_pDisplay, screen)};
}

std::string CXScreen::Title(Window window) const
{
    const Atom netName = XInternAtom(m_pDisplay, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_pDisplay, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length is in 32-bit units, so at most 4096 bytes of title are read. For format 8 data,
    // count is the byte count. A missing or non-UTF8_STRING _NET_WM_NAME falls back to WM_NAME
    // through XFetchName.
    if (XGetWindowProperty(m_pDisplay, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && type == utf8) {
        title.assign(reinterpret_cast<const char*>(data), count);
    } else {
        char* name = nullptr;
        if (XFetchName(m_pDisplay, window, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    // Freed after both branches, so data is released whichever branch ran.
    if (data != nullptr)
        XFree(data);
    return title;
}

std::vector<Window> CXScreen::FindWindows(const std::string& text) const
{
    // The window manager lists the windows it manages; only those are real top-level windows.
    const Atom clientList = XInternAtom(m_pDisplay, "_NET_CLIENT_LIST", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> found;
    // At most 4096 ids are read. Format 32 data arrives as longs in client memory, which is why it
    // can be read as Window (unsigned long).
    if (XGetWindowProperty(m_pDisplay, DefaultRootWindow(m_pDisplay), clientList, 0, 4096, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        const auto* windows = reinterpret_cast<const Window*>(data);
        // A substring match, so an empty text matches every managed window.
        for (unsigned long i = 0; i < count; ++i)
            if (Title(windows[i]).find(text) != std::string::npos)
                found.push_back(windows[i]);
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

CArea CXScreen::Geometry(Window window) const
{
    XWindowAttributes attributes{};
    // A failed query or an unmapped or unviewable window gives {0,0,0,0}.
    if (!XGetWindowAttributes(m_pDisplay, window, &attributes) || attributes.map_state != IsViewable)
        return {};
    int x = 0, y = 0;
    Window child = None;
    // Translating the window's own origin to root coordinates gives where the contents start, past
    // any frame the window manager draws.
    XTranslateCoordinates(m_pDisplay, window, DefaultRootWindow(m_pDisplay), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

int CXScreen::Depth(Window window) const
{
    XWindowAttributes attributes{};
    // 0 when the attributes cannot be read.
    return XGetWindowAttributes(m_pDisplay, window, &attributes) ? attributes.depth : 0;
}

void CXScreen::Resize(Window window, int width, int height)
{
    // _NET_WM_STATE: remove (0) both maximised states.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_pDisplay, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    // 0 is the remove action, applied to both properties named in l[1] and l[2].
    event.xclient.data.l[0] = 0;
    event.xclient.data.l[1] =
        static_cast<long>(XInternAtom(m_pDisplay, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] =
        static_cast<long>(XInternAtom(m_pDisplay, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1; // from an application
    // Sent to the root with the redirect masks so the window manager, not the window, receives the
    // request.
    XSendEvent(m_pDisplay, DefaultRootWindow(m_pDisplay), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(m_pDisplay, False);
    // Waits at most 2 s for the window to shrink below the screen by the margins. On 1920 x 1080
    // that means width < 1900 or height < 1020. The result is ignored, so the resize below goes
    // ahead after a timeout too.
    WaitFor(
        [&] {
            const CArea area = Geometry(window);
            const CArea screen = ScreenArea();
            return area.width < screen.width - 20 || area.height < screen.height - 60;
        },
        std::chrono::seconds(2));
    // The window manager may still adjust this request; the final XSync only ensures the server
    // has received it.
    XMoveResizeWindow(m_pDisplay, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(m_pDisplay, False);
}

Window CXScreen::Focus() const
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_pDisplay, &focus, &revert);
    return focus;
}

CCapture CXScreen::Capture(const CArea& wanted) const
{
    // Clipped to the screen: a window may reach past its edge.
    const CArea screen = ScreenArea();
    CArea area;
    // Clipping example on a 1920-wide screen: x = -10, width 100 gives x 0, width 90; x = 1900,
    // width 100 gives width 20.
    area.x = std::max(wanted.x, 0);
    area.y = std::max(wanted.y, 0);
    area.width = std::min(wanted.x + wanted.width, screen.width) - area.x;
    area.height = std::min(wanted.y + wanted.height, screen.height) - area.y;
    CCapture capture;
    // An area wholly off the screen returns an empty capture with no pixels, as does a failed
    // XGetImage.
    if (area.width <= 0 || area.height <= 0)
        return capture;
    XImage* image =
        XGetImage(m_pDisplay, DefaultRootWindow(m_pDisplay), area.x, area.y,
                  static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return capture;
    capture.area = area;
    capture.pixels.resize(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
    // Row-major, matching CCapture::At. The mask keeps the low 24 bits, so a value with a set top
    // byte still compares equal to 0xRRGGBB constants.
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            capture
                .pixels[static_cast<size_t>(y) * static_cast<size_t>(area.width) + static_cast<size_t>(x)] =
                static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return capture;
}

void CXScreen::Key(const std::string& keys)
{
    // "ctrl+o": the modifiers go down first and come up last.
    std::vector<KeyCode> codes;
    std::stringstream parts(keys);
    std::string part;
    // "ctrl+o" splits into "ctrl" and "o". The short modifier names map to left-hand keysyms, and
    // other parts are taken as keysym names.
    while (std::getline(parts, part, '+')) {
        if (part == "ctrl")
            part = "Control_L";
        else if (part == "shift")
            part = "Shift_L";
        else if (part == "alt")
            part = "Alt_L";
        // An unknown name gives NoSymbol, which maps to keycode 0.
        const KeySym sym = XStringToKeysym(part.c_str());
        codes.push_back(XKeysymToKeycode(m_pDisplay, sym));
    }
    // All keys go down in order and come up in reverse, so modifiers wrap the last key.
    for (KeyCode code : codes)
        XTestFakeKeyEvent(m_pDisplay, code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(m_pDisplay, *it, False, CurrentTime);
    Sync();
}

void CXScreen::Type(const std::string& text)
{
    // Each character is used as a keysym name, which for plain letters and digits is the character
    // itself.
    for (char c : text)
        Key(std::string(1, c));
}

void CXScreen::MoveTo(int x, int y)
{
    // Screen -1 moves the pointer on the screen it is already on.
    XTestFakeMotionEvent(m_pDisplay, -1, x, y, CurrentTime);
    Sync();
}

void CXScreen::Press(int button)
{
    XTestFakeButtonEvent(m_pDisplay, static_cast<unsigned>(button), True, CurrentTime);
    Sync();
}

void CXScreen::Release(int button)
{
    XTestFakeButtonEvent(m_pDisplay, static_cast<unsigned>(button), False, CurrentTime);
    Sync();
}

void CXScreen::Drag(int x0, int y0, int x1, int y1, int steps)
{
    MoveTo(x0, y0);
    Sleep(std::chrono::milliseconds(30));
    Press();
    // Step k lands at k/steps of the way, so the last move is exactly at x1, y1. With x0 = 0, x1 =
    // 100 and 10 steps, x runs 10, 20, … 100. With steps ≤ 0 there is no move and no division.
    for (int k = 1; k <= steps; ++k) {
        Sleep(std::chrono::milliseconds(20));
        MoveTo(x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps);
    }
    Sleep(std::chrono::milliseconds(30));
    Release();
}

void CXScreen::Click(int x, int y)
{
    MoveTo(x, y);
    Press();
    Release();
}

void CXScreen::Sync() const
{
    XSync(m_pDisplay, False);
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit,
             std::chrono::milliseconds step)
{
    // The condition is tested at least once, even with a zero limit.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(step);
    }
}

void Sleep(std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
}

CProgram::CProgram(const std::string& executable, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const std::string& logPath)
    : m_strLog(logPath)
{
    std::vector<std::string> args{executable};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // The parent returns with the child's pid. A failed fork leaves -1, which makes Running and
    // the destructor do nothing.
    m_pid = fork();
    if (m_pid != 0)
        return;
    // The log is truncated on each start. If it cannot be opened, the child keeps the parent's
    // output.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
        close(log);
    }
    for (const std::string& variable : environment)
        putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(executable.c_str(), argv.data());
    // Reached only when execv fails. _exit skips atexit handlers and the flushing of stdio buffers
    // copied from the parent.
    _exit(127);
}

CProgram::~CProgram()
{
    if (m_pid <= 0)
        return;
    // SIGTERM first, then 5 s of polling Running, which reaps the child. After that, SIGKILL and a
    // blocking wait.
    kill(m_pid, SIGTERM);
    const bool ended = WaitFor([this] { return !Running(); }, std::chrono::seconds(5));
    if (!ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool CProgram::Running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // WNOHANG returns the pid once the child has ended; resetting m_pid prevents a second reap. It
    // returns 0 while the child runs and -1 on error, which reads as not running.
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_pid = -1;
        return false;
    }
    return r == 0;
}

std::string CProgram::Log() const
{
    std::ifstream in(m_strLog);
    std::stringstream text;
    // A missing log gives an empty string.
    text << in.rdbuf();
    return text.str();
}

namespace {

bool IsFrameColour(uint32_t p)
{
    // Exactly pure red and pure green; anti-aliased edges do not count.
    return p == 0xFF0000 || p == 0x00FF00;
}

} // namespace

std::vector<CArea> FindCells(const CCapture& c)
{
    // A cell's top edge is a long run of a frame colour whose left end starts a column of it as long as
    // the cell; reference lines and marks inside the cells are dropped as areas inside others.
    constexpr int kMinSide = 60;
    std::vector<CArea> cells;
    // Example: a red frame 200 x 150 at (10,20) gives a 200-pixel run on row 20. Both its end
    // columns stay red down to row 169, so the cell is {10,20,200,150}. On lower rows the pixel
    // above is red, so startsEdge is false.
    for (int y = c.area.y; y < c.area.y + c.area.height; ++y) {
        int x = c.area.x;
        const int right = c.area.x + c.area.width;
        while (x < right) {
            const uint32_t colour = c.At(x, y);
            if (!IsFrameColour(colour)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < right && c.At(end, y) == colour)
                ++end;
            const bool startsEdge = y == c.area.y || c.At(x, y - 1) != colour;
            if (end - x >= kMinSide && startsEdge) {
                int bottom = y;
                while (bottom + 1 < c.area.y + c.area.height && c.At(x, bottom + 1) == colour &&
                       c.At(end - 1, bottom + 1) == colour)
                    ++bottom;
                if (bottom - y + 1 >= kMinSide)
                    cells.push_back({x, y, end - x, bottom - y + 1});
            }
            // The whole run is skipped, so a long edge is judged once per row, not once per pixel.
            x = end;
        }
    }
    std::vector<CArea> outer;
    // A cell inside another is dropped. Identical rectangles do not count as containing each
    // other, so both copies stay.
    for (size_t i = 0; i < cells.size(); ++i) {
        bool inside = false;
        for (size_t j = 0; j < cells.size() && !inside; ++j)
            inside = j != i && cells[i].Inside(cells[j]) &&
                     !(cells[j].x == cells[i].x && cells[j].y == cells[i].y &&
                       cells[j].width == cells[i].width && cells[j].height == cells[i].height);
        if (!inside)
            outer.push_back(cells[i]);
    }
    return outer;
}

int CountPlaceholders(const CCapture& c, const CArea& area)
{
    // Three 4 x 4 squares of grey 110, 8 pixels apart, on black.
    constexpr uint32_t kDot = 0x6E6E6E;
    // All 16 pixels must lie in the area and be exactly the dot grey.
    auto square = [&](int x, int y) {
        for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 4; ++dx)
                if (!area.Contains(x + dx, y + dy) || c.At(x + dx, y + dy) != kDot)
                    return false;
        return true;
    };
    int count = 0;
    for (int y = area.y; y + 4 <= area.y + area.height; ++y)
        for (int x = area.x; x + 20 <= area.x + area.width; ++x)
            if (c.At(x, y) == kDot && square(x, y) && c.At(x + 5, y) == 0 && square(x + 8, y) &&
                square(x + 16, y))
                ++count;
    return count;
}

size_t CountLit(const CCapture& c, const CArea& area)
{
    size_t lit = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (c.At(x, y) != 0)
                ++lit;
    return lit;
}

} // namespace tavolin::display
