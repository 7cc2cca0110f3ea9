/*
 * Draws the icons of object kinds that are not images. ObjectKindColour gives each kind a colour,
 * falling back to one grey after the switch. ObjectKindIcon fills a QIcon with pixmaps that
 * DrawObjectKindIcon paints, one per screen scale. Each pixmap shows a sheet with a folded corner
 * outlined in the kind's colour, three grey text lines, and a coloured band with the kind's label
 * in white. Nothing is cached, so every call paints every pixmap again.
 */
#include "ui/ObjectIcons.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <vector>

QColor ObjectKindColour(EObjectKind kind)
{
    switch (kind) {
    case EObjectKind::SR:
        return QColor(0x1f, 0x5f, 0xa8);
    case EObjectKind::KO:
        return QColor(0x7a, 0x4c, 0xa0);
    case EObjectKind::PR:
        return QColor(0x5a, 0x6b, 0x7a);
    case EObjectKind::PDF:
        return QColor(0xc0, 0x28, 0x28);
    case EObjectKind::CDA:
        return QColor(0x2e, 0x7d, 0x5b);
    case EObjectKind::ECG:
    case EObjectKind::Waveform:
        return QColor(0xd0, 0x5a, 0x10);
    case EObjectKind::SEG:
    case EObjectKind::RTStruct:
        return QColor(0x1c, 0x86, 0x8c);
    case EObjectKind::Image:
    case EObjectKind::Other:
        break;
    }
    return QColor(0x60, 0x60, 0x60);
}

namespace {

// The icon at one scale of the screen: nSide layout pixels drawn in nSide * dScale device pixels.
QPixmap DrawObjectKindIcon(EObjectKind kind, int nSide, double dScale)
{
    // The device size is rounded to whole pixels: nSide 16 gives 20 at scale 1.25 and 24 at 1.5.
    // The pixel ratio lets the painting below use layout coordinates from 0 to nSide.
    const int nDevice = static_cast<int>(std::lround(nSide * dScale));
    QPixmap pixmap(nDevice, nDevice);
    pixmap.setDevicePixelRatio(dScale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = ObjectKindColour(kind);
    // A sheet with a folded corner, the kind's colour along its edge and its name across it.
    const qreal margin = nSide * 0.12, fold = nSide * 0.22;
    // For nSide 32, margin is 3.84 and fold is 7.04, so the sheet spans x 3.84 to 28.16 and y 1.92
    // to 30.08.
    const QRectF sheet(margin, margin * 0.5, nSide - 2 * margin, nSide - margin);
    QPainterPath path;
    path.moveTo(sheet.left(), sheet.top());
    path.lineTo(sheet.right() - fold, sheet.top());
    path.lineTo(sheet.right(), sheet.top() + fold);
    path.lineTo(sheet.right(), sheet.bottom());
    path.lineTo(sheet.left(), sheet.bottom());
    path.closeSubpath();
    // The outline widens with the icon but never goes below one pixel: nSide 32 gives 1 and nSide
    // 64 gives 2.
    painter.setPen(QPen(colour, std::max(1.0, nSide / 32.0)));
    painter.setBrush(Qt::white);
    painter.drawPath(path);
    painter.drawLine(QPointF(sheet.right() - fold, sheet.top()),
                     QPointF(sheet.right() - fold, sheet.top() + fold));
    painter.drawLine(QPointF(sheet.right() - fold, sheet.top() + fold),
                     QPointF(sheet.right(), sheet.top() + fold));
    // Lines of "text" in the upper part, a band with the kind's name below.
    painter.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), std::max(1.0, nSide / 40.0)));
    for (int i = 0; i < 3; ++i) {
        const qreal y = sheet.top() + fold * 0.6 + i * nSide * 0.09;
        painter.drawLine(QPointF(sheet.left() + nSide * 0.08, y),
                         QPointF(sheet.right() - fold - nSide * 0.04, y));
    }
    // With nSide 32 the band spans y 17.92 to 26.24, leaving white under it.
    const QRectF band(sheet.left(), sheet.bottom() - nSide * 0.38, sheet.width(), nSide * 0.26);
    painter.fillRect(band, colour);
    QFont font("Liberation Sans");
    font.setBold(true);
    // RTStruct and Waveform take fixed labels here instead of ObjectKindName's.
    const QString name = kind == EObjectKind::RTStruct   ? QString("RT")
                         : kind == EObjectKind::Waveform ? QString("WAVE")
                                                         : QString::fromLatin1(ObjectKindName(kind));
    // For nSide 32 the band is 8.32 high, so a label of up to four letters gets 6 pixels (int of
    // 6.24). A longer label falls to the floor of 6 (int of 4.576).
    font.setPixelSize(std::max(6, int(band.height() * (name.size() > 4 ? 0.55 : 0.75))));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(band, Qt::AlignCenter, name);
    painter.end();
    return pixmap;
}

} // namespace

QIcon ObjectKindIcon(EObjectKind kind, int nSide)
{
    // Drawn for the usual scales of screens and the one in use, so the icon is never resampled.
    QIcon icon;
    std::vector<double> scales = {1.0, 1.25, 1.5, 2.0};
    // The current ratio is added only when a QGuiApplication exists and the ratio is not already
    // one of the listed values.
    if (qGuiApp != nullptr &&
        std::find(scales.begin(), scales.end(), qGuiApp->devicePixelRatio()) == scales.end())
        scales.push_back(qGuiApp->devicePixelRatio());
    for (double dScale : scales)
        icon.addPixmap(DrawObjectKindIcon(kind, nSide, dScale));
    return icon;
}
