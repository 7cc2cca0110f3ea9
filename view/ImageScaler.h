// Bicubic scaling of a source rectangle of a rendered bitmap to a destination size, into a 32-bit
// blue-green-red-unused buffer ready to blit. Scaler contexts are kept per geometry, so redrawing the
// same cell (a window drag, a cine loop, a grid of same-sized cells) reuses them.
#pragma once

#include "view/Geometry.h"
#include "view/ImageBuffer.h"

#include <cstdint>
#include <list>
#include <vector>

class CImageScaler {
public:
    CImageScaler();
    ~CImageScaler();
    CImageScaler(const CImageScaler&) = delete;
    CImageScaler& operator=(const CImageScaler&) = delete;

    // Scales source (clipped to the image) of image to width × height into out (BGRX32, tightly
    // packed). False when there is nothing to scale.
    bool Scale(const CImageBuffer& image, CRect source, int width, int height, CImageBuffer& out);
    // The same into caller's memory: height rows of width BGRX pixels, outStride bytes apart.
    bool Scale(const CImageBuffer& image, CRect source, int width, int height, uint8_t* out, int outStride);

    // Bicubic scaling of tightly packed unsigned 16-bit samples; false when the scaler cannot.
    bool ScaleGray16(const uint16_t* source, int srcWidth, int srcHeight, uint16_t* out, int width,
                     int height);

private:
    struct CContext {
        int nSrcWidth, nSrcHeight, nDstWidth, nDstHeight, nFormat;
        struct SwsContext* pContext;
    };
    struct SwsContext* GetContext(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int format);

    std::list<CContext> m_contexts; // most recently used first
    std::vector<uint8_t> m_planes;  // scaled planes before they are interleaved
};

// Grey bytes to opaque blue-green-red words: height rows of width pixels. ExpandGray picks the fastest
// form the processor runs; the portable form is the reference it must match.
void ExpandGray(const uint8_t* gray, int grayStride, int width, int height, uint8_t* out, int outStride);
void ExpandGrayPortable(const uint8_t* gray, int grayStride, int width, int height, uint8_t* out,
                        int outStride);
