#include "ui/QtCanvas.h"

#include <QCache>
#include <QFontMetrics>
#include <QImage>
#include <QPolygon>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QRect ToQRect(const CRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

int SingleLineAlignment(unsigned flags)
{
    int align = Qt::TextSingleLine;
    align |= (flags & DT_CENTER) ? Qt::AlignHCenter : (flags & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    align |= (flags & DT_VCENTER) ? Qt::AlignVCenter : (flags & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    return align;
}

// Outlined text rendered once into a small transparent image: the overlay draws the same lines on every
// frame of a drag, and nine glyph runs per line would cost more than the image itself.
struct COutlinedText {
    QImage image;
    QPoint offset; // of the image's top left from the text rectangle's
};

QCache<QString, COutlinedText>& OutlinedTextCache()
{
    // Per thread, as painting may happen off the user-interface thread (tavolin-render, thumbnails).
    thread_local QCache<QString, COutlinedText> cache(16 * 1024); // KB
    return cache;
}

} // namespace

CQtCanvas::CQtCanvas(QPainter& painter, double dScale)
    : m_painter(painter), m_dScale(dScale > 0.0 ? dScale : 1.0)
{
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    SelectFont(CFont("Arial", 100));
    OnPenChanged();
    OnBrushChanged();
}

QFont CQtCanvas::ToQFont(const CFont& font, double dScale)
{
    // The face name goes to the font system unchanged. Where "Ariel" (and Arial) are missing, as on
    // Linux, the Arial-metric Liberation Sans stands in, so text measures as it was designed to.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("Ariel"),
                                   {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        // The stock GUI font's face names the desktop's dialog font; the Arial metrics stand in for it.
        QFont::insertSubstitutions(QStringLiteral("MS Shell Dlg"),
                                   {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
        return true;
    }();
    (void)substituted;
    QFont q(QString::fromStdString(font.strFaceName));
    // Points at 96 dots per inch, in the screen's device pixels, rounded once: at 125 % a size rounded to
    // layout pixels first could only grow in steps of 1.25 pixels, and text fitted to a cell would fall
    // short of the size it has at 100 % by up to a step. At 100 % this is PointSizeToPixels.
    const double dPixels = font.nPointSize * 96.0 / 720.0 * dScale;
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(dPixels))));
    q.setWeight(font.nWeight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    q.setStyleHint(QFont::SansSerif);
    return q;
}

void CQtCanvas::OnPenChanged()
{
    if (m_pen.nStyle == PS_NULL) {
        m_painter.setPen(Qt::NoPen);
        return;
    }
    QPen pen(ToQColor(m_pen.color));
    // Cosmetic one-pixel lines, as a device context draws; on a scaled screen a line keeps its width there.
    const int nWidth = static_cast<int>(std::lround(std::max(1, m_pen.nWidth) * m_dScale));
    pen.setWidth(nWidth <= 1 ? 0 : nWidth);
    pen.setCapStyle(Qt::FlatCap);
    if (m_pen.nStyle == PS_DOT)
        pen.setDashPattern({1.0, 1.0});
    else if (m_pen.nStyle == PS_DASH)
        pen.setDashPattern({6.0, 2.0});
    m_painter.setPen(pen);
}

void CQtCanvas::OnBrushChanged()
{
    m_painter.setBrush(m_brush.bNull ? QBrush(Qt::NoBrush) : QBrush(ToQColor(m_brush.color)));
}

void CQtCanvas::OnFontChanged(const CFont& old)
{
    const QFont font = ToQFont(m_font, m_dScale);
    if (old != m_font || m_painter.font() != font)
        m_painter.setFont(font);
}

void CQtCanvas::SetClipRect(const CRect& rect)
{
    m_painter.setClipRect(ToQRect(rect));
}

void CQtCanvas::ResetClip()
{
    m_painter.setClipping(false);
}

void CQtCanvas::MoveTo(int x, int y)
{
    m_current = CPoint(x, y);
}

void CQtCanvas::LineTo(int x, int y)
{
    if (m_pen.nStyle != PS_NULL && (x != m_current.x || y != m_current.y)) {
        // A device context leaves out the end point; drawing to one pixel short keeps joined
        // segments from painting their shared pixel twice.
        const int dx = x - m_current.x, dy = y - m_current.y;
        const int steps = std::max(std::abs(dx), std::abs(dy));
        const double ex = x - double(dx) / steps, ey = y - double(dy) / steps;
        m_painter.drawLine(QPointF(m_current.x, m_current.y), QPointF(ex, ey));
    }
    m_current = CPoint(x, y);
}

void CQtCanvas::Polygon(const CPoint* points, int count)
{
    QPolygon polygon;
    for (int i = 0; i < count; ++i)
        polygon << QPoint(points[i].x, points[i].y);
    m_painter.drawPolygon(polygon);
}

void CQtCanvas::Ellipse(const CRect& bounds)
{
    m_painter.drawEllipse(QRect(bounds.left, bounds.top, bounds.Width() - 1, bounds.Height() - 1));
}

void CQtCanvas::Rectangle(const CRect& rect)
{
    m_painter.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

void CQtCanvas::FillRect(const CRect& rect, const CBrush& brush)
{
    if (!brush.bNull && !rect.IsRectEmpty())
        m_painter.fillRect(ToQRect(rect), ToQColor(brush.color));
}

void CQtCanvas::FrameRect(const CRect& rect, const CBrush& brush)
{
    if (brush.bNull || rect.IsRectEmpty())
        return;
    const QColor c = ToQColor(brush.color);
    // One pixel of the screen's layout: two device pixels on a 200 % screen.
    const int n = std::max(1, static_cast<int>(std::lround(m_dScale)));
    m_painter.fillRect(QRect(rect.left, rect.top, rect.Width(), n), c);
    m_painter.fillRect(QRect(rect.left, rect.bottom - n, rect.Width(), n), c);
    m_painter.fillRect(QRect(rect.left, rect.top, n, rect.Height()), c);
    m_painter.fillRect(QRect(rect.right - n, rect.top, n, rect.Height()), c);
}

int CQtCanvas::DrawText(const std::string& text, CRect& rect, unsigned flags)
{
    const QString q = QString::fromStdString(text);
    const QFontMetrics metrics(m_painter.font());
    // Without DT_SINGLELINE each "\n" starts a new line, one font height below the last, as a device
    // context breaks them; measuring gives the widest line and every line's height.
    const QStringList lines = (flags & DT_SINGLELINE) ? QStringList{q} : q.split(QLatin1Char('\n'));
    const int lineHeight = metrics.height();
    const int height = lineHeight * static_cast<int>(lines.size());
    if (flags & DT_CALCRECT) {
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
        return height;
    }
    // Several lines run down from the top, as vertical alignment is for single lines.
    const int align = lines.size() == 1
                          ? SingleLineAlignment(flags)
                          : (SingleLineAlignment(flags) & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
    if (!(flags & DT_NOCLIP)) {
        // Text stays inside its rectangle, within whatever clip is already set.
        m_painter.save();
        m_painter.setClipRect(ToQRect(rect), m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    const QPen pen = m_painter.pen();
    for (int i = 0; i < lines.size(); ++i) {
        QRect box = ToQRect(rect);
        if (lines.size() > 1)
            box = QRect(rect.left, rect.top + i * lineHeight, rect.Width(), lineHeight);
        if (m_nBkMode == OPAQUE)
            m_painter.fillRect(m_painter.boundingRect(box, align, lines[i]), ToQColor(m_bkColor));
        m_painter.setPen(ToQColor(m_textColor));
        m_painter.drawText(box, align, lines[i]);
    }
    m_painter.setPen(pen);
    if (!(flags & DT_NOCLIP))
        m_painter.restore();
    return lines.size() == 1 ? lineHeight : height;
}

void CQtCanvas::DrawOutlinedText(const std::string& text, const CRect& rect, unsigned flags, COLORREF outline)
{
    if (text.empty() || rect.IsRectEmpty())
        return;
    const QString q = QString::fromStdString(text);
    const QFont font = m_painter.font();
    const int align = SingleLineAlignment(flags);
    const QRect box = ToQRect(rect);
    // The outline is a pixel of the screen's layout wide: two device pixels on a 200 % screen.
    const int n = std::max(1, static_cast<int>(std::lround(m_dScale)));
    const QString key =
        q + QChar(0) + font.key() +
        QString::asprintf("|%d|%d|%d|%u|%u|%d", align, box.width(), box.height(),
                          static_cast<unsigned>(m_textColor), static_cast<unsigned>(outline), n);
    auto& cache = OutlinedTextCache();
    const COutlinedText* entry = cache.object(key);
    if (!entry) {
        const QRect local(QPoint(0, 0), box.size());
        const QRect bounds = QFontMetrics(font).boundingRect(local, align, q) & local;
        if (bounds.isEmpty())
            return;
        auto made = std::make_unique<COutlinedText>();
        made->image = QImage(bounds.size() + QSize(2 * n, 2 * n), QImage::Format_ARGB32_Premultiplied);
        made->image.fill(Qt::transparent);
        made->offset = bounds.topLeft() - QPoint(n, n);
        QPainter painter(&made->image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(font);
        painter.translate(-made->offset);
        painter.setPen(ToQColor(outline));
        for (int dy = -n; dy <= n; ++dy)
            for (int dx = -n; dx <= n; ++dx)
                if (dx != 0 || dy != 0)
                    painter.drawText(local.translated(dx, dy), align, q);
        painter.setPen(ToQColor(m_textColor));
        painter.drawText(local, align, q);
        painter.end();
        const int cost = static_cast<int>(made->image.sizeInBytes() / 1024) + 1;
        if (!cache.insert(key, made.release(), cost))
            return; // larger than the whole cache: nothing sensible to draw
        entry = cache.object(key);
    }
    // The text stays within its rectangle, and its outline its width beyond.
    m_painter.save();
    m_painter.setClipRect(box.adjusted(-n, -n, n, n),
                          m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    m_painter.drawImage(box.topLeft() + entry->offset, entry->image);
    m_painter.restore();
}

CSize CQtCanvas::GetTextExtent(const std::string& text)
{
    const QFontMetrics metrics(m_painter.font());
    return CSize(metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height());
}

void CQtCanvas::DrawImage(const CImageBuffer& image, const CRect& source, const CRect& destination)
{
    // On a 32-bit image with no transform, scale straight into its pixels: a whole cell copy saved.
    QPaintDevice* device = m_painter.device();
    if (device && device->devType() == QInternal::Image && m_painter.transform().isIdentity()) {
        auto* target = static_cast<QImage*>(device);
        const QRect dest = ToQRect(destination);
        const bool clipped =
            m_painter.hasClipping() && !m_painter.clipBoundingRect().toAlignedRect().contains(dest);
        if ((target->format() == QImage::Format_RGB32 ||
             target->format() == QImage::Format_ARGB32_Premultiplied) &&
            target->rect().contains(dest) && !clipped) {
            // The raster engine paints into the same memory; constScanLine avoids detaching it.
            auto* first = const_cast<uchar*>(target->constScanLine(dest.top())) + 4 * dest.left();
            m_scaler.Scale(image, source, dest.width(), dest.height(), first,
                           static_cast<int>(target->bytesPerLine()));
            return;
        }
    }
    if (!m_scaler.Scale(image, source, destination.Width(), destination.Height(), m_scaled))
        return;
    // Wraps the scaled pixels without copying; the painter blits them 1:1.
    const QImage wrapped(m_scaled.data.data(), m_scaled.nWidth, m_scaled.nHeight, m_scaled.nStride,
                         QImage::Format_RGB32);
    m_painter.drawImage(QPoint(destination.left, destination.top), wrapped);
}
