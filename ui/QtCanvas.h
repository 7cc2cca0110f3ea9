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
    explicit CQtCanvas(QPainter& painter);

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

    static QFont ToQFont(const CFont& font);

protected:
    void OnPenChanged() override;
    void OnBrushChanged() override;
    void OnFontChanged(const CFont& old) override;

private:
    QPainter& m_painter;
    CPoint m_current;
    CImageScaler m_scaler;
    CImageBuffer m_scaled;
};
