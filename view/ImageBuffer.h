// A plain pixel buffer in memory: the rendered bitmap of an image and the input of the canvas's
// scaled image drawing. Rows are tightly packed unless the stride says otherwise; bytes past
// width × bytes-per-pixel in a row are padding that no pass reads or writes as pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class EPixelFormat {
    Gray8,     // one plane, one byte per pixel
    RGBPlanar, // three planes one after the other: red, green, blue, one byte per pixel each
    BGRX32,    // one plane of blue, green, red, unused: a 0xXXRRGGBB word on little-endian machines
};

struct CImageBuffer {
    int nWidth = 0;
    int nHeight = 0;
    int nStride = 0; // bytes from one row to the next
    EPixelFormat format = EPixelFormat::Gray8;
    std::vector<uint8_t> data;

    // Bytes per pixel within one plane, and the number of planes.
    static int BytesPerPixel(EPixelFormat f) { return f == EPixelFormat::BGRX32 ? 4 : 1; }
    static int PlaneCount(EPixelFormat f) { return f == EPixelFormat::RGBPlanar ? 3 : 1; }
    bool IsEmpty() const { return nWidth <= 0 || nHeight <= 0 || data.empty(); }
    // Sizes the buffer for the given geometry and zeroes it; stride 0 means tightly packed.
    void Allocate(int width, int height, EPixelFormat f, int stride = 0)
    {
        nWidth = width;
        nHeight = height;
        format = f;
        nStride = stride > 0 ? stride : width * BytesPerPixel(f);
        data.assign(PlaneSize() * static_cast<size_t>(PlaneCount(f)), 0);
    }
    size_t PlaneSize() const
    {
        return static_cast<size_t>(nStride) * static_cast<size_t>(nHeight > 0 ? nHeight : 0);
    }
    uint8_t* Plane(int p) { return data.data() + PlaneSize() * static_cast<size_t>(p); }
    const uint8_t* Plane(int p) const { return data.data() + PlaneSize() * static_cast<size_t>(p); }
    uint8_t* Row(int y, int plane = 0)
    {
        return Plane(plane) + static_cast<size_t>(y) * static_cast<size_t>(nStride);
    }
    const uint8_t* Row(int y, int plane = 0) const
    {
        return Plane(plane) + static_cast<size_t>(y) * static_cast<size_t>(nStride);
    }
    // The colour of pixel (x, y) as 0x00BBGGRR.
    uint32_t GetPixel(int x, int y) const
    {
        if (format == EPixelFormat::Gray8) {
            const uint32_t g = Row(y)[x];
            return g | (g << 8) | (g << 16);
        }
        if (format == EPixelFormat::RGBPlanar)
            return uint32_t(Row(y, 0)[x]) | (uint32_t(Row(y, 1)[x]) << 8) | (uint32_t(Row(y, 2)[x]) << 16);
        const uint8_t* p = Row(y) + 4 * x;
        return uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
    }
};
