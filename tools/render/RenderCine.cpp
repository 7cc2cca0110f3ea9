/*
 * Writes one series as a video, one frame per entry. It checks the starting image, builds a list
 * of view data with frame indices, picks the frame rate, then paints each entry into a fixed-size
 * cell and hands the pixels to the cine writer. A multi-frame first image supplies its own frames;
 * otherwise each image from the starting one to the end of the series is one frame. A failure to
 * load the first image, or to open, write or close the output, prints the reason on stderr and
 * returns 1. Later images that fail to load are skipped.
 */
#include "tools/render/RenderCine.h"

#include "export/CineWriter.h"
#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "ui/QtCanvas.h"
#include "view/CellPainter.h"
#include "view/ViewData.h"

#include <dcmtk/dcmimgle/dcmimage.h>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

int RenderCine(CSeriesEntry& series, const CRenderCineOptions& options)
{
    if (options.nImage < 0 || options.nImage >= static_cast<int>(series.m_images.size())) {
        std::fprintf(stderr, "no image %d\n", options.nImage);
        return 1;
    }
    CImageEntry& first = *series.m_images[static_cast<size_t>(options.nImage)];
    std::shared_ptr<CViewData> firstData = GetViewData(first, nullptr);
    std::string error;
    if (!firstData->LoadAndInitialise(&error)) {
        std::fprintf(stderr, "image %d: %s", options.nImage, error.c_str());
        return 1;
    }
    // (view data, frame): the frames of a multi-frame image, else the images from the one named on.
    std::vector<std::pair<std::shared_ptr<CViewData>, int>> frames;
    // A multi-frame image plays its frames, as the series view sets it up for cine.
    const int frameCount = first.m_pCine ? first.m_pCine->m_nNumberOfFrames : 1;
    if (frameCount > 1) {
        // All frames share this one view data; the loop picks each frame with SetFrame, so the
        // flag must be set before any frame is drawn.
        firstData->m_bMultiFrame = 1;
        for (int f = 0; f < frameCount; ++f)
            frames.emplace_back(firstData, f);
    } else {
        // Frame -1 marks a single-frame image, so the loop leaves its frame as it is.
        for (size_t i = static_cast<size_t>(options.nImage); i < series.m_images.size(); ++i)
            frames.emplace_back(GetViewData(*series.m_images[i], nullptr), -1);
    }
    // The negated test also catches NaN. With no rate given, a frame time of 40 ms gives 1000 / 40
    // = 25 frames per second; with no frame time the rate is 25.
    double rate = options.dRate;
    if (!(rate > 0))
        rate = first.m_pCine && first.m_pCine->m_dFrameTime > 0 ? 1000.0 / first.m_pCine->m_dFrameTime : 25.0;

    CCineWriter writer;
    if (!writer.Open(options.strOutput, options.nWidth, options.nHeight, rate, error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", options.strOutput.c_str(), error.c_str());
        return 1;
    }
    CCellPaintOptions paint;
    paint.bOverlayVisible = options.bOverlay ? 1 : 0;
    paint.bObjectsVisible = options.bObjects ? 1 : 0;
    // The image and the buffer both hold 4 bytes per pixel, so each row is copied below without
    // conversion.
    QImage image(options.nWidth, options.nHeight, QImage::Format_RGB32);
    CImageBuffer buffer;
    buffer.Allocate(options.nWidth, options.nHeight, EPixelFormat::BGRX32);
    for (auto& [viewData, frame] : frames) {
        if (!viewData->LoadAndInitialise(&error))
            continue;
        if (frame >= 0)
            viewData->SetFrame(frame);
        viewData->SetOverlayPlanesShown(options.bOverlayPlanes ? 1 : 0);
        // Cleared for every frame so no part of the previous frame shows where the cell draws
        // nothing.
        image.fill(Qt::black);
        QPainter painter(&image);
        CQtCanvas canvas(painter);
        DrawCell(canvas, viewData.get(), CRect(0, 0, options.nWidth, options.nHeight), paint);
        // Painting ends before the scan lines are read, so the copied pixels hold the finished
        // cell.
        painter.end();
        for (int y = 0; y < options.nHeight; ++y)
            std::memcpy(buffer.Row(y), image.constScanLine(y), static_cast<size_t>(options.nWidth) * 4);
        if (!writer.Write(buffer, error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", options.strOutput.c_str(), error.c_str());
            return 1;
        }
    }
    if (!writer.Close(error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", options.strOutput.c_str(), error.c_str());
        return 1;
    }
    std::printf("%zu frames at %.2f frames per second\n", frames.size(), rate);
    return 0;
}
