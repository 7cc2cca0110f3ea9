// A canvas for tests: records every drawing call with the state it was made in, and measures text with
// fixed metrics (each byte of text is half the font's pixel height wide; a line is the pixel height
// high), so layouts are checked as geometry without fonts or a display.
#pragma once

#include "view/Canvas.h"

#include <string>
#include <vector>

namespace tavolin::test {

struct CRecordedCall {
    enum EKind { Line, Polygon, Ellipse, Rectangle, FillRect, FrameRect, Text, Image };
    EKind kind = Line;
    CPoint from;                // lines
    CPoint to;                  // lines
    std::vector<CPoint> points; // polygons: every point (from and to are the first and the last)
    CRect rect;                 // shapes, text rectangle, image destination
    CRect source;               // image source
    std::string text;           // text
    unsigned flags = 0;         // text
    CPen pen;                   // current pen
    CBrush brush;               // current or given brush
    CFont font;                 // current font
    COLORREF textColor = 0;
    int nBkMode = 0;
    CRect clip; // current clip (empty rectangle with bClipped false: none)
    bool bClipped = false;
};

class CRecordingCanvas : public CCanvas {
public:
    CRecordingCanvas() { SelectFont(CFont("System", 100)); }
    void SetClipRect(const CRect& rect) override;
    void ResetClip() override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Polygon(const CPoint* points, int count) override;
    void Ellipse(const CRect& bounds) override;
    void Rectangle(const CRect& rect) override;
    void FillRect(const CRect& rect, const CBrush& brush) override;
    void FrameRect(const CRect& rect, const CBrush& brush) override;
    int DrawText(const std::string& text, CRect& rect, unsigned flags) override;
    CSize GetTextExtent(const std::string& text) override;
    void DrawImage(const CImageBuffer& image, const CRect& source, const CRect& destination) override;

    // The fixed metrics: one line, and text broken into lines at each "\n" (the widest line, and one
    // line height per line).
    static CSize Measure(const CFont& font, const std::string& text);
    static CSize MeasureLines(const CFont& font, const std::string& text);

    std::vector<CRecordedCall> m_calls;
    // Calls of one kind, in order.
    std::vector<CRecordedCall> Calls(CRecordedCall::EKind kind) const;
    // Texts drawn in a colour (outlined overlay text: eight times in black, then once in white).
    std::vector<CRecordedCall> TextsInColor(COLORREF color) const;

private:
    CRecordedCall Make(CRecordedCall::EKind kind) const;

    CRect m_clip;
    bool m_bClipped = false;
    CPoint m_current;
};

} // namespace tavolin::test
