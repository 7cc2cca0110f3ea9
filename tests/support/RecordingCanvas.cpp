/*
 * Records each drawing call together with a snapshot of the canvas state. Text is measured with
 * fixed metrics, and the recorded calls can be filtered afterwards by kind or by text colour.
 */
#include "tests/support/RecordingCanvas.h"

#include <algorithm>

namespace tavolin::test {

CSize CRecordingCanvas::Measure(const CFont& font, const std::string& text)
{
    const int height = PointSizeToPixels(font.nPointSize);
    // A font of 20 pixels measures "abc" as 30 by 20; an odd height loses its half pixel per byte.
    return CSize(static_cast<int>(text.size()) * (height / 2), height);
}

CRecordedCall CRecordingCanvas::Make(CRecordedCall::EKind kind) const
{
    // Copying the state here means that later pen, font or clip changes never alter calls already
    // recorded.
    CRecordedCall call;
    call.kind = kind;
    call.pen = m_pen;
    call.brush = m_brush;
    call.font = m_font;
    call.textColor = m_textColor;
    call.nBkMode = m_nBkMode;
    call.clip = m_clip;
    call.bClipped = m_bClipped;
    return call;
}

void CRecordingCanvas::SetClipRect(const CRect& rect)
{
    m_clip = rect;
    m_bClipped = true;
}
void CRecordingCanvas::ResetClip()
{
    m_clip = CRect();
    m_bClipped = false;
}
void CRecordingCanvas::MoveTo(int x, int y)
{
    // Nothing is recorded; this only sets where the next LineTo starts.
    m_current = CPoint(x, y);
}
void CRecordingCanvas::LineTo(int x, int y)
{
    CRecordedCall call = Make(CRecordedCall::Line);
    call.from = m_current;
    call.to = CPoint(x, y);
    m_calls.push_back(call);
    // Advancing the current point lets consecutive LineTo calls draw a connected path.
    m_current = call.to;
}
void CRecordingCanvas::Polygon(const CPoint* points, int count)
{
    CRecordedCall call = Make(CRecordedCall::Polygon);
    for (int i = 0; i < count; ++i) {
        // With a count of zero, from, to and points stay at their defaults.
        if (i == 0)
            call.from = points[i];
        call.to = points[i];
        call.points.push_back(points[i]);
    }
    m_calls.push_back(call);
}
void CRecordingCanvas::Ellipse(const CRect& bounds)
{
    CRecordedCall call = Make(CRecordedCall::Ellipse);
    call.rect = bounds;
    m_calls.push_back(call);
}
void CRecordingCanvas::Rectangle(const CRect& rect)
{
    CRecordedCall call = Make(CRecordedCall::Rectangle);
    call.rect = rect;
    m_calls.push_back(call);
}
void CRecordingCanvas::FillRect(const CRect& rect, const CBrush& brush)
{
    CRecordedCall call = Make(CRecordedCall::FillRect);
    call.rect = rect;
    // The given brush replaces the current one in the record.
    call.brush = brush;
    m_calls.push_back(call);
}
void CRecordingCanvas::FrameRect(const CRect& rect, const CBrush& brush)
{
    CRecordedCall call = Make(CRecordedCall::FrameRect);
    call.rect = rect;
    call.brush = brush;
    m_calls.push_back(call);
}
CSize CRecordingCanvas::MeasureLines(const CFont& font, const std::string& text)
{
    CSize size(0, 0);
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // With npos, substr takes the rest of the text. "ab\ncdef" at 20 pixels measures 40 by 40,
        // and a trailing newline adds an empty line of full height.
        const CSize line = Measure(font, text.substr(start, end == std::string::npos ? end : end - start));
        size.cx = std::max(size.cx, line.cx);
        size.cy += line.cy;
        if (end == std::string::npos)
            return size;
        start = end + 1;
    }
}

int CRecordingCanvas::DrawText(const std::string& text, CRect& rect, unsigned flags)
{
    // A single-line request measures the whole text as one line, newline bytes included.
    const CSize size = (flags & DT_SINGLELINE) ? Measure(m_font, text) : MeasureLines(m_font, text);
    // A DT_CALCRECT request only widens and heightens rect from its top-left corner and records
    // nothing.
    if (flags & DT_CALCRECT) {
        rect.right = rect.left + size.cx;
        rect.bottom = rect.top + size.cy;
        return size.cy;
    }
    CRecordedCall call = Make(CRecordedCall::Text);
    call.rect = rect;
    call.text = text;
    call.flags = flags;
    m_calls.push_back(call);
    return size.cy;
}
CSize CRecordingCanvas::GetTextExtent(const std::string& text)
{
    return Measure(m_font, text);
}
void CRecordingCanvas::DrawImage(const CImageBuffer&, const CRect& source, const CRect& destination)
{
    CRecordedCall call = Make(CRecordedCall::Image);
    call.rect = destination;
    call.source = source;
    m_calls.push_back(call);
}

std::vector<CRecordedCall> CRecordingCanvas::Calls(CRecordedCall::EKind kind) const
{
    std::vector<CRecordedCall> out;
    for (const CRecordedCall& c : m_calls)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

std::vector<CRecordedCall> CRecordingCanvas::TextsInColor(COLORREF color) const
{
    std::vector<CRecordedCall> out;
    for (const CRecordedCall& c : m_calls)
        if (c.kind == CRecordedCall::Text && c.textColor == color)
            out.push_back(c);
    return out;
}

} // namespace tavolin::test
