// tavolin-render's --cine: the frames of a multi-frame image, or the images of a series from the one
// named on, drawn one after the other as a cell of the given size shows them and written as an MP4 or
// an animated GIF (export/CineWriter.h).
#pragma once

#include <string>

struct CSeriesEntry;

struct CRenderCineOptions {
    int nImage = 0;
    int nWidth = 512, nHeight = 512;
    bool bOverlay = true;
    bool bOverlayPlanes = true;
    bool bObjects = true;
    double dRate = 0; // 0: the image's own (its frame time), else 25
    std::string strOutput;
};

// The exit status: 0 when the video was written.
int RenderCine(CSeriesEntry& series, const CRenderCineOptions& options);
