/*
 * Renders one page of a non-image object into an off-screen QImage. RenderObjectPage refuses
 * negative pages, loads the entry's content and sends a PDF to RenderPdf and a waveform to
 * RenderWaveform. Generated pages and reports, both HTML, go to RenderHtml. A missing page or
 * unreadable input returns a null image with the reason in error.
 */
#include "ui/ObjectRender.h"

#include "media/ImageEntry.h"
#include "ui/QtCanvas.h"
#include "view/ObjectPage.h"
#include "view/WaveformSheet.h"

#include <QBuffer>
#include <QEventLoop>
#include <QPainter>
#include <QPdfDocument>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

QImage RenderHtml(const std::string& html, int nPage, int nWidth, int nHeight, std::string& error)
{
    QTextDocument document;
    document.setHtml(QString::fromStdString(html));
    document.setTextWidth(nWidth);
    // The laid-out height is rounded up and the count is at least one, so an empty document still
    // has page 0. A height of 2500 with nHeight 1123 gives 3 pages.
    const int nPages = std::max(1, static_cast<int>(std::ceil(document.size().height() / nHeight)));
    if (nPage >= nPages) {
        error = "no page " + std::to_string(nPage) + " (the document has " + std::to_string(nPages) + ")";
        return QImage();
    }
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The painter moves up by whole pages and the drawing is clipped to that slice, so page 1
    // draws document rows 1123 to 2246 at the image's top.
    painter.translate(0, -nPage * nHeight);
    document.drawContents(&painter, QRectF(0, nPage * nHeight, nWidth, nHeight));
    return image;
}

QImage RenderPdf(const std::string& bytes, int nPage, int nWidth, int nHeight, std::string& error)
{
    QByteArray data(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // The load may still be running; a local event loop waits until the status leaves Loading
    // before the status is checked.
    if (document.status() == QPdfDocument::Status::Loading) {
        QEventLoop loop;
        QObject::connect(&document, &QPdfDocument::statusChanged, &loop, [&]() {
            if (document.status() != QPdfDocument::Status::Loading)
                loop.quit();
        });
        loop.exec();
    }
    if (document.status() != QPdfDocument::Status::Ready) {
        error = "the PDF cannot be read";
        return QImage();
    }
    if (nPage >= document.pageCount()) {
        error = "no page " + std::to_string(nPage) + " (the PDF has " + std::to_string(document.pageCount()) +
                ")";
        return QImage();
    }
    // The page's point size is scaled to fit while keeping its shape, then centred on white.
    const QSize size =
        document.pagePointSize(nPage).scaled(QSizeF(nWidth, nHeight), Qt::KeepAspectRatio).toSize();
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(QPoint((nWidth - size.width()) / 2, (nHeight - size.height()) / 2),
                      document.render(nPage, size));
    return image;
}

QImage RenderWaveform(const CWaveform& waveform, int nPage, int nWidth, std::string& error)
{
    // The pages are the multiplex groups, so a waveform without groups always returns an error.
    if (nPage >= static_cast<int>(waveform.groups.size())) {
        error = "no multiplex group " + std::to_string(nPage) + " (the waveform has " +
                std::to_string(waveform.groups.size()) + ")";
        return QImage();
    }
    const CWaveformSheet sheet(waveform.groups[static_cast<size_t>(nPage)]);
    CWaveformScale scale;
    // A positive width makes the sheet's width in millimetres fill nWidth exactly; otherwise the
    // default scale stays.
    if (nWidth > 0)
        scale.dPixelsPerMm = nWidth / sheet.WidthMm(scale);
    const CSize size = sheet.SizeInPixels(scale);
    QImage image(std::max(1, static_cast<int>(size.cx)), std::max(1, static_cast<int>(size.cy)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CQtCanvas canvas(painter);
    sheet.Draw(canvas, scale, CPoint(0, 0));
    return image;
}

} // namespace

QImage RenderObjectPage(const CImageEntry& entry, int nPage, int nWidth, int nHeight, std::string& error)
{
    if (nPage < 0) {
        error = "no page " + std::to_string(nPage);
        return QImage();
    }
    CObjectContent content;
    LoadObjectContent(entry, content);
    switch (content.eType) {
    case CObjectContent::Pdf:
        return RenderPdf(content.pdf, nPage, nWidth > 0 ? nWidth : 794, nHeight > 0 ? nHeight : 1123, error);
    case CObjectContent::Waveform:
        return RenderWaveform(content.waveform, nPage, nWidth, error);
    case CObjectContent::Page:
    case CObjectContent::Report:
        break;
    }
    return RenderHtml(content.strHtml, nPage, nWidth > 0 ? nWidth : 794, nHeight > 0 ? nHeight : 1123, error);
}
