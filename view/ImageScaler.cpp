#include "view/ImageScaler.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) || defined(__i386__)
// Eight grey bytes widen to eight words, and one byte shuffle copies each into blue, green and red.
// Built for AVX2 and chosen at run time: the painter's own AVX code runs just before this loop, and a
// loop of legacy SSE instructions after it pays a state-transition penalty several times its own cost.
__attribute__((target("avx2"))) void ExpandGrayAvx2(const uint8_t* gray, int grayStride, int width,
                                                    int height, uint8_t* out, int outStride)
{
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0,
                                            -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = gray + static_cast<size_t>(y) * grayStride;
        uint32_t* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * outStride);
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            const __m128i g = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x));
            const __m256i words = _mm256_cvtepu8_epi32(g);
            const __m256i bgrx = _mm256_or_si256(_mm256_shuffle_epi8(words, spread), opaque);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), bgrx);
        }
        for (; x < width; ++x)
            row[x] = 0xFF000000u | uint32_t(in[x]) * 0x010101u;
    }
}

// Clears the upper halves of the vector registers, so the SSE code that follows runs at full speed.
__attribute__((target("avx"))) void ZeroUpper()
{
    _mm256_zeroupper();
}

bool HasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

bool HasAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#endif

} // namespace

void ExpandGrayPortable(const uint8_t* gray, int grayStride, int width, int height, uint8_t* out,
                        int outStride)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = gray + static_cast<size_t>(y) * grayStride;
        uint32_t* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * outStride);
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | uint32_t(in[x]) * 0x010101u;
    }
}

void ExpandGray(const uint8_t* gray, int grayStride, int width, int height, uint8_t* out, int outStride)
{
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2()) {
        ExpandGrayAvx2(gray, grayStride, width, height, out, outStride);
        return;
    }
    if (HasAvx())
        ZeroUpper();
#endif
    ExpandGrayPortable(gray, grayStride, width, height, out, outStride);
}

namespace {

void Interleave(const uint8_t* r, const uint8_t* g, const uint8_t* b, int stride, int width, int height,
                uint8_t* out, int outStride)
{
    for (int y = 0; y < height; ++y) {
        const size_t o = static_cast<size_t>(y) * stride;
        uint32_t* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * outStride);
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
    // Accurate rounding doubles the cost; it is kept for enlarging, where one rounding step spreads
    // over many screen pixels, and left out when reducing, where the many taps average it away.
    const bool enlarging = dstWidth >= srcWidth && dstHeight >= srcHeight;
    SwsContext* context =
        sws_getContext(srcWidth, srcHeight, pixFmt, dstWidth, dstHeight, pixFmt,
                       SWS_BICUBIC | (enlarging ? SWS_ACCURATE_RND : 0), nullptr, nullptr, kBicubicParams);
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
    if (width <= 0 || height <= 0)
        return false;
    if (out.nWidth != width || out.nHeight != height || out.format != EPixelFormat::BGRX32)
        out.Allocate(width, height, EPixelFormat::BGRX32);
    return Scale(image, source, width, height, out.Plane(0), out.nStride);
}

bool CImageScaler::Scale(const CImageBuffer& image, CRect source, int width, int height, uint8_t* out,
                         int outStride)
{
#if defined(__x86_64__) || defined(__i386__)
    // The painter's AVX code leaves the upper register halves dirty; the scaler's SSE paths would pay
    // for it on every instruction until they are cleared.
    if (HasAvx())
        ZeroUpper();
#endif
    CRect clipped;
    if (image.IsEmpty() || width <= 0 || height <= 0 || !out ||
        !clipped.IntersectRect(source, CRect(0, 0, image.nWidth, image.nHeight)))
        return false;
    source = clipped;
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
            ExpandGray(src(0), image.nStride, width, height, out, outStride);
            return true;
        }
        const uint8_t* srcSlice[4] = {src(0), nullptr, nullptr, nullptr};
        const int srcStride[4] = {image.nStride, 0, 0, 0};
        uint8_t* dst[4] = {base, nullptr, nullptr, nullptr};
        const int dstStride[4] = {stride, 0, 0, 0};
        sws_scale(context, srcSlice, srcStride, 0, source.Height(), dst, dstStride);
        ExpandGray(base, stride, width, height, out, outStride);
        return true;
    }
    if (identity) {
        Interleave(src(0), src(1), src(2), image.nStride, width, height, out, outStride);
        return true;
    }
    // The planar RGB order of the scaler is green, blue, red.
    const uint8_t* srcSlice[4] = {src(1), src(2), src(0), nullptr};
    const int srcStride[4] = {image.nStride, image.nStride, image.nStride, 0};
    uint8_t* dst[4] = {base, base + planeBytes, base + 2 * planeBytes, nullptr};
    const int dstStride[4] = {stride, stride, stride, 0};
    sws_scale(context, srcSlice, srcStride, 0, source.Height(), dst, dstStride);
    Interleave(dst[2], dst[0], dst[1], stride, width, height, out, outStride);
    return true;
}

bool CImageScaler::ScaleGray16(const uint16_t* source, int srcWidth, int srcHeight, uint16_t* out, int width,
                               int height)
{
    if (!source || !out || srcWidth <= 0 || srcHeight <= 0 || width <= 0 || height <= 0)
        return false;
    SwsContext* context = GetContext(srcWidth, srcHeight, width, height, AV_PIX_FMT_GRAY16);
    if (!context)
        return false;
    const uint8_t* srcSlice[4] = {reinterpret_cast<const uint8_t*>(source), nullptr, nullptr, nullptr};
    const int srcStride[4] = {srcWidth * 2, 0, 0, 0};
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
    const int dstStride[4] = {width * 2, 0, 0, 0};
    return sws_scale(context, srcSlice, srcStride, 0, srcHeight, dst, dstStride) > 0;
}
