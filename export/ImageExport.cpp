/*
 * Makes export pictures and default export names. RenderCleanImage takes the view's windowed
 * bitmap and finds each axis's zoom relative to the common zoom. It then either scales so that the
 * smaller axis is one or multiplies by the caller's scale. Same-size results are copied pixel by
 * pixel, and other sizes are resampled.
 */
#include "export/ImageExport.h"

#include "media/ImageEntry.h"
#include "view/ImageScaler.h"
#include "view/ViewData.h"

#include <algorithm>
#include <cmath>

bool RenderCleanImage(CViewData& viewData, double dScale, CImageBuffer& out)
{
    const CImageBuffer* pBitmap = viewData.GetBitmap();
    if (pBitmap == nullptr || pBitmap->IsEmpty())
        return false;
    const CImageBuffer& bitmap = *pBitmap;
    // The zoom of each axis over the common zoom: the pixels' own proportions.
    const double zoom = std::max(viewData.GetZoom(), 1e-9);
    const double aspectX = viewData.GetZoomX() / zoom, aspectY = viewData.GetZoomY() / zoom;
    // With zoomX 2, zoomY 1 and zoom 1, the scales are 2 and 1, so a 256 by 256 bitmap becomes 512
    // by 256.
    double scaleX = aspectX / std::min(aspectX, aspectY), scaleY = aspectY / std::min(aspectX, aspectY);
    if (dScale > 0) {
        // dScale 0.5 with those aspects gives scales of 1 and 0.5.
        scaleX = aspectX * dScale;
        scaleY = aspectY * dScale;
    }
    // The size is rounded and never below one pixel.
    const int width = std::max(1, static_cast<int>(std::lround(bitmap.nWidth * scaleX)));
    const int height = std::max(1, static_cast<int>(std::lround(bitmap.nHeight * scaleY)));
    if (width == bitmap.nWidth && height == bitmap.nHeight) {
        // One to one: the windowed pixels themselves, not a resampling of them.
        out.Allocate(width, height, EPixelFormat::BGRX32);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = out.Row(y);
            for (int x = 0; x < width; ++x) {
                const uint32_t colour = bitmap.GetPixel(x, y); // 0x00BBGGRR
                // The value is reordered into B, G, R bytes with an opaque fourth byte.
                row[4 * x + 0] = static_cast<uint8_t>(colour >> 16);
                row[4 * x + 1] = static_cast<uint8_t>(colour >> 8);
                row[4 * x + 2] = static_cast<uint8_t>(colour);
                row[4 * x + 3] = 0xFF;
            }
        }
        return true;
    }
    CImageScaler scaler;
    return scaler.Scale(bitmap, CRect(0, 0, bitmap.nWidth, bitmap.nHeight), width, height, out);
}

std::string ExportFileName(const std::string& seriesNumber, int nInstanceNumber, int nFrame, int nFrameCount,
                           const std::string& extension)
{
    std::string series;
    // Only ASCII letters and digits are kept, so "3.1" gives "31"; an empty result becomes "0".
    for (char c : seriesNumber)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            series += c;
    std::string name = "Series" + (series.empty() ? std::string("0") : series) + "_Image" +
                       std::to_string(std::max(nInstanceNumber, 0));
    if (nFrameCount > 1)
        name += "_Frame" + std::to_string(nFrame + 1);
    return name + "." + extension;
}
