#include "view/ImageScaler.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace {

// Enough for the cell sizes of a few views and their grids.
constexpr size_t kMaxContexts = 16;

// Keys cubic with a = -0.5, the Catmull-Rom spline: the classic bicubic of image viewers.
const double kBicubicParams[2] = {0.0, 0.5};

// Planes are laid out with rows rounded up to 64 bytes so every row starts aligned.
int AlignedWidth(int width)
{
    return (width + 63) / 64 * 64;
}

void ExpandGray(const uint8_t* gray, int grayStride, int width, int height, CImageBuffer& out)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = gray + static_cast<size_t>(y) * grayStride;
        uint32_t* row = reinterpret_cast<uint32_t*>(out.Row(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | uint32_t(in[x]) * 0x010101u;
    }
}

void Interleave(const uint8_t* r, const uint8_t* g, const uint8_t* b, int stride, int width, int height,
                CImageBuffer& out)
{
    for (int y = 0; y < height; ++y) {
        const size_t o = static_cast<size_t>(y) * stride;
        uint32_t* row = reinterpret_cast<uint32_t*>(out.Row(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | (uint32_t(r[o + x]) << 16) | (uint32_t(g[o + x]) << 8) | b[o + x];
    }
}

} // namespace

CImageScaler::CImageScaler()
{
    // The scaler reports unaligned sub-rectangles on stderr; they are expected here.
    av_log_set_level(AV_LOG_ERROR);
}

CImageScaler::~CImageScaler()
{
    for (CContext& c : m_contexts)
        sws_freeContext(c.pContext);
}

SwsContext* CImageScaler::GetContext(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int format)
{
    for (auto it = m_contexts.begin(); it != m_contexts.end(); ++it) {
        if (it->nSrcWidth == srcWidth && it->nSrcHeight == srcHeight && it->nDstWidth == dstWidth &&
            it->nDstHeight == dstHeight && it->nFormat == format) {
            m_contexts.splice(m_contexts.begin(), m_contexts, it);
            return it->pContext;
        }
    }
    const AVPixelFormat pixFmt = static_cast<AVPixelFormat>(format);
    SwsContext* context = sws_getContext(srcWidth, srcHeight, pixFmt, dstWidth, dstHeight, pixFmt,
                                         SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, kBicubicParams);
    if (!context)
        return nullptr;
    m_contexts.push_front({srcWidth, srcHeight, dstWidth, dstHeight, format, context});
    if (m_contexts.size() > kMaxContexts) {
        sws_freeContext(m_contexts.back().pContext);
        m_contexts.pop_back();
    }
    return context;
}

bool CImageScaler::Scale(const CImageBuffer& image, CRect source, int width, int height, CImageBuffer& out)
{
    CRect clipped;
    if (image.IsEmpty() || width <= 0 || height <= 0 ||
        !clipped.IntersectRect(source, CRect(0, 0, image.nWidth, image.nHeight)))
        return false;
    source = clipped;
    if (out.nWidth != width || out.nHeight != height || out.format != EPixelFormat::BGRX32)
        out.Allocate(width, height, EPixelFormat::BGRX32);
    const bool gray = image.format == EPixelFormat::Gray8;
    if (!gray && image.format != EPixelFormat::RGBPlanar)
        return false;
    const int planes = gray ? 1 : 3;
    const int stride = AlignedWidth(width);
    const size_t planeBytes = static_cast<size_t>(stride) * height;
    if (m_planes.size() < planeBytes * planes + 64)
        m_planes.resize(planeBytes * planes + 64);
    uint8_t* base = m_planes.data() + (64 - reinterpret_cast<uintptr_t>(m_planes.data()) % 64) % 64;

    // Same size: nothing to interpolate, copy the pixels.
    const bool identity = source.Width() == width && source.Height() == height;
    SwsContext* context = identity ? nullptr
                                   : GetContext(source.Width(), source.Height(), width, height,
                                                gray ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_GBRP);
    auto src = [&](int p) { return image.Row(source.top, p) + source.left; };
    if (!identity && !context)
        return false;
    if (gray) {
        if (identity) {
            ExpandGray(src(0), image.nStride, width, height, out);
            return true;
        }
        const uint8_t* srcSlice[4] = {src(0), nullptr, nullptr, nullptr};
        const int srcStride[4] = {image.nStride, 0, 0, 0};
        uint8_t* dst[4] = {base, nullptr, nullptr, nullptr};
        const int dstStride[4] = {stride, 0, 0, 0};
        sws_scale(context, srcSlice, srcStride, 0, source.Height(), dst, dstStride);
        ExpandGray(base, stride, width, height, out);
        return true;
    }
    if (identity) {
        Interleave(src(0), src(1), src(2), image.nStride, width, height, out);
        return true;
    }
    // The planar RGB order of the scaler is green, blue, red.
    const uint8_t* srcSlice[4] = {src(1), src(2), src(0), nullptr};
    const int srcStride[4] = {image.nStride, image.nStride, image.nStride, 0};
    uint8_t* dst[4] = {base, base + planeBytes, base + 2 * planeBytes, nullptr};
    const int dstStride[4] = {stride, stride, stride, 0};
    sws_scale(context, srcSlice, srcStride, 0, source.Height(), dst, dstStride);
    Interleave(dst[2], dst[0], dst[1], stride, width, height, out);
    return true;
}
