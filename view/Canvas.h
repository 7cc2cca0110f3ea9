// The drawing interface the viewer's painting code draws through: the small part of a classic 2-D
// device context that cells, reference lines, overlay text and graphic objects need. Core code draws
// only through this; the ui implements it with QPainter, tests with a recording canvas.
//
// Selection follows the device-context model: Select* makes a pen, brush or font current and returns
// the one it replaces, so callers restore what they found.
#pragma once

#include "view/Geometry.h"
#include "view/ImageBuffer.h"

#include <cstdint>
#include <string>
#include <utility>

// A colour as 0x00BBGGRR, red in the low byte.
using COLORREF = uint32_t;

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

enum EPenStyle { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5 };

struct CPen {
    int nStyle = PS_SOLID;
    int nWidth = 1;
    COLORREF color = RGB(0, 0, 0);
    CPen() = default;
    CPen(int style, int width, COLORREF c) : nStyle(style), nWidth(width), color(c) {}
    bool operator==(const CPen& o) const
    {
        return nStyle == o.nStyle && nWidth == o.nWidth && color == o.color;
    }
};

enum EStockObject { WHITE_PEN, BLACK_PEN, NULL_PEN, BLACK_BRUSH, WHITE_BRUSH, NULL_BRUSH, DEFAULT_GUI_FONT };

// The desktop colours the drawing code uses: the tooltip background (pale yellow) of labels.
enum ESysColor { COLOR_INFOBK = 24 };
constexpr COLORREF GetSysColor(int index)
{
    return index == COLOR_INFOBK ? RGB(255, 255, 225) : RGB(0, 0, 0);
}

struct CBrush {
    bool bNull = false; // a hollow brush: shapes are not filled
    COLORREF color = RGB(0, 0, 0);
    CBrush() = default;
    explicit CBrush(COLORREF c) : color(c) {}
    static CBrush Hollow()
    {
        CBrush b;
        b.bNull = true;
        return b;
    }
    bool operator==(const CBrush& o) const { return bNull == o.bNull && (bNull || color == o.color); }
};

enum EFontWeight { FW_NORMAL = 400, FW_BOLD = 700 };

// A font as a face name, a size in tenths of a point and a weight. The face is handed to the
// platform's font mapper unchanged.
struct CFont {
    std::string strFaceName;
    int nPointSize = 100; // tenths of a point
    int nWeight = FW_NORMAL;
    CFont() = default;
    CFont(std::string face, int pointSize, int weight = FW_NORMAL)
        : strFaceName(std::move(face)), nPointSize(pointSize), nWeight(weight)
    {
    }
    bool operator==(const CFont& o) const
    {
        return strFaceName == o.strFaceName && nPointSize == o.nPointSize && nWeight == o.nWeight;
    }
    bool operator!=(const CFont& o) const { return !(*this == o); }
};

// The stock font of dialogs and labels (DEFAULT_GUI_FONT): the shell's dialog face at 8 points, which
// the canvas maps to the Arial-metric face installed.
inline CFont GetStockFont(EStockObject /*id*/)
{
    return CFont("MS Shell Dlg", 80);
}

// Character height in pixels of a point size in tenths, on the 96 dots-per-inch screen every canvas
// assumes (rounded to nearest, as the platform's MulDiv does).
constexpr int PointSizeToPixels(int nPointSize)
{
    return (nPointSize * 96 + 360) / 720;
}

// DrawText flags (the values of the classic API, so tables of flags read the same).
enum EDrawTextFlags : unsigned {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
};

enum EBkMode { TRANSPARENT = 1, OPAQUE = 2 };

class CCanvas {
public:
    virtual ~CCanvas() = default;

    // Current drawing objects, kept here as a device context keeps them; each returns the one it
    // replaces. Implementations learn of changes through the On...Changed hooks.
    CPen SelectPen(const CPen& pen)
    {
        CPen old = m_pen;
        m_pen = pen;
        OnPenChanged();
        return old;
    }
    CBrush SelectBrush(const CBrush& brush)
    {
        CBrush old = m_brush;
        m_brush = brush;
        OnBrushChanged();
        return old;
    }
    CFont SelectFont(const CFont& font)
    {
        CFont old = m_font;
        m_font = font;
        OnFontChanged(old);
        return old;
    }
    CPen SelectStockPen(EStockObject id)
    {
        return SelectPen(id == WHITE_PEN  ? CPen(PS_SOLID, 1, RGB(255, 255, 255))
                         : id == NULL_PEN ? CPen(PS_NULL, 1, 0)
                                          : CPen(PS_SOLID, 1, 0));
    }
    CPen GetPen() const { return m_pen; }
    CBrush GetBrush() const { return m_brush; }
    CFont GetFont() const { return m_font; }

    // Text state: colour, and whether the text background is filled with the background colour.
    COLORREF SetTextColor(COLORREF color) { return Exchange(m_textColor, color); }
    COLORREF SetBkColor(COLORREF color) { return Exchange(m_bkColor, color); }
    int SetBkMode(int mode) { return Exchange(m_nBkMode, mode); }
    COLORREF GetTextColor() const { return m_textColor; }
    int GetBkMode() const { return m_nBkMode; }

    // Drawing is limited to rect until ResetClip. An empty rectangle clips everything away.
    virtual void SetClipRect(const CRect& rect) = 0;
    virtual void ResetClip() = 0;

    // Lines with the current pen; LineTo draws up to but not including the end point and moves there.
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    void MoveTo(const CPoint& p) { MoveTo(p.x, p.y); }
    void LineTo(const CPoint& p) { LineTo(p.x, p.y); }
    // Outlined with the current pen, filled with the current brush.
    virtual void Polygon(const CPoint* points, int count) = 0;
    virtual void Ellipse(const CRect& bounds) = 0;
    virtual void Rectangle(const CRect& rect) = 0;
    // Fill and one-pixel frame with a brush; the current pen and brush are not used.
    virtual void FillRect(const CRect& rect, const CBrush& brush) = 0;
    virtual void FrameRect(const CRect& rect, const CBrush& brush) = 0;

    // Writes text in rect with the current font, text colour and background mode, aligned by the DT_
    // flags. Without DT_SINGLELINE the text is broken into lines at each "\n", one font height apart.
    // With DT_CALCRECT nothing is drawn: rect.right and rect.bottom are set to fit the text (the widest
    // line, and every line). Returns the text height.
    virtual int DrawText(const std::string& text, CRect& rect, unsigned flags) = 0;
    // Size of the text in the current font.
    virtual CSize GetTextExtent(const std::string& text) = 0;
    // Single-line text in the current font and text colour, ringed by a one-pixel outline of the given
    // colour on all eight sides, so that it reads on any background. This draws the text at the eight
    // neighbouring offsets in the outline colour and then in place; a canvas may do the same faster.
    virtual void DrawOutlinedText(const std::string& text, const CRect& rect, unsigned flags,
                                  COLORREF outline)
    {
        const COLORREF front = SetTextColor(outline);
        const int mode = SetBkMode(TRANSPARENT);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0)
                    continue;
                CRect ring = rect;
                ring.OffsetRect(dx, dy);
                DrawText(text, ring, flags);
            }
        SetTextColor(front);
        CRect place = rect;
        DrawText(text, place, flags);
        SetBkMode(mode);
    }

    // Draws the source rectangle of image (in image pixels) scaled into the destination rectangle with
    // bicubic interpolation, honouring the clip rectangle.
    virtual void DrawImage(const CImageBuffer& image, const CRect& source, const CRect& destination) = 0;

    // Device pixels per layout pixel of the screen drawn for (2 on a 200 % screen): sizes meant for the
    // eye (the smallest legible text, frame lines) are multiplied by it.
    virtual double DeviceScale() const { return 1.0; }

protected:
    virtual void OnPenChanged() {}
    virtual void OnBrushChanged() {}
    virtual void OnFontChanged(const CFont& /*old*/) {}

    CPen m_pen;
    CBrush m_brush;
    CFont m_font;
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_bkColor = RGB(255, 255, 255);
    int m_nBkMode = OPAQUE;

private:
    template <typename T> static T Exchange(T& field, T value)
    {
        T old = field;
        field = value;
        return old;
    }
};

// Restores the pen, brush, font, text colour and background mode found at construction.
class CCanvasStateSaver {
public:
    explicit CCanvasStateSaver(CCanvas& canvas)
        : m_canvas(canvas), m_pen(canvas.GetPen()), m_brush(canvas.GetBrush()), m_font(canvas.GetFont()),
          m_textColor(canvas.GetTextColor()), m_nBkMode(canvas.GetBkMode())
    {
    }
    ~CCanvasStateSaver()
    {
        m_canvas.SelectPen(m_pen);
        m_canvas.SelectBrush(m_brush);
        m_canvas.SelectFont(m_font);
        m_canvas.SetTextColor(m_textColor);
        m_canvas.SetBkMode(m_nBkMode);
    }
    CCanvasStateSaver(const CCanvasStateSaver&) = delete;
    CCanvasStateSaver& operator=(const CCanvasStateSaver&) = delete;

private:
    CCanvas& m_canvas;
    CPen m_pen;
    CBrush m_brush;
    CFont m_font;
    COLORREF m_textColor = 0;
    int m_nBkMode = TRANSPARENT;
};
