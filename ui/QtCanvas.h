// The drawing interface on a QPainter: the series view's back buffer, or any QImage tavolin-render
// paints into. Images are scaled in core (bicubic) and blitted unscaled.
#pragma once

#include "view/Canvas.h"
#include "view/ImageScaler.h"

#include <QFont>
#include <QHash>
#include <QPainter>

class CQtCanvas : public CCanvas {
public:
    // dScale: device pixels per layout pixel of the screen the drawing is for (2 on a 200 % screen). The
    // drawing code's coordinates are device pixels; fonts and line widths, given for a 96 dots-per-inch
    // screen, grow with the scale so text and lines keep their size on the screen.
    explicit CQtCanvas(QPainter& painter, double dScale = 1.0);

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
    void DrawOutlinedText(const std::string& text, const CRect& rect, unsigned flags,
                          COLORREF outline) override;
    void DrawImage(const CImageBuffer& image, const CRect& source, const CRect& destination) override;
    double DeviceScale() const override { return m_dScale; }

    static QFont ToQFont(const CFont& font, double dScale = 1.0);

protected:
    void OnPenChanged() override;
    void OnBrushChanged() override;
    void OnFontChanged(const CFont& old) override;

private:
    QPainter& m_painter;
    double m_dScale;
    CPoint m_current;
    CImageScaler m_scaler;
    CImageBuffer m_scaled;
};
