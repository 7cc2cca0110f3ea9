/*
 * Writes one page of a non-image instance to a PNG: the instance index is checked against the
 * series, RenderObjectPage draws the page, and a null image or a failed save gives status 1, with
 * the reason printed on the standard error.
 */
#include "tools/render/ObjectSeries.h"

#include "media/SeriesEntry.h"
#include "ui/ObjectRender.h"

#include <QImage>
#include <QString>

#include <cstdio>

int RenderObjectSeries(const CSeriesEntry& series, int nSeries, int nImage, int nPage, int nWidth,
                       int nHeight, const std::string& output)
{
    if (nImage < 0 || nImage >= static_cast<int>(series.m_images.size())) {
        std::fprintf(stderr, "no instance %d in series %d\n", nImage, nSeries);
        return 1;
    }
    std::string error;
    // Width and height pass through unchanged; main gives zero for both unless --size was given.
    const QImage image =
        RenderObjectPage(*series.m_images[static_cast<size_t>(nImage)], nPage, nWidth, nHeight, error);
    if (image.isNull()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!image.save(QString::fromStdString(output), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
