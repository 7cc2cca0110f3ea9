#include "view/Thumbnail.h"

#include "media/ImageEntry.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace {

// Height over width of one pixel: from the row and column spacing, else the pixel aspect ratio; 1 when
// the file says nothing usable.
double PixelAspect(DcmItem& dataset)
{
    for (const DcmTagKey& tag : {DCM_PixelSpacing, DCM_ImagerPixelSpacing}) {
        Float64 row = 0.0, column = 0.0;
        if (dataset.findAndGetFloat64(tag, row, 0).good() &&
            dataset.findAndGetFloat64(tag, column, 1).good() && row > 0.0 && column > 0.0)
            return row / column;
    }
    Sint32 vertical = 0, horizontal = 0;
    if (dataset.findAndGetSint32(DCM_PixelAspectRatio, vertical, 0).good() &&
        dataset.findAndGetSint32(DCM_PixelAspectRatio, horizontal, 1).good() && vertical > 0 &&
        horizontal > 0)
        return double(vertical) / double(horizontal);
    return 1.0;
}

} // namespace

bool RenderThumbnail(const CImageEntry& entry, int nSide, CImageBuffer& out)
{
    out = CImageBuffer();
    if (nSide <= 0)
        return false;
    // A private entry for the same file: loading checks and refuses what the viewer itself refuses.
    CImageEntry file;
    file.m_strMediaDir = entry.m_strMediaDir;
    file.m_fileIDComponents = entry.m_fileIDComponents;
    std::string error;
    if (!file.Load(error) || file.m_pImage == nullptr || file.m_pImage->getStatus() != EIS_Normal)
        return false;
    try {
        DicomImage& image = *file.m_pImage;
        const unsigned long columns = image.getWidth();
        const unsigned long rows = image.getHeight();
        if (columns == 0 || rows == 0)
            return false;
        // The picture keeps the image's true proportions, also for pixels that are not square.
        const double aspect =
            std::clamp(file.GetDataset() ? PixelAspect(*file.GetDataset()) : 1.0, 0.01, 100.0);
        const double shownWidth = double(columns);
        const double shownHeight = double(rows) * aspect;
        const double scale = std::min(1.0, double(nSide) / std::max(shownWidth, shownHeight));
        const unsigned long width =
            std::max(1UL, static_cast<unsigned long>(std::lround(shownWidth * scale)));
        const unsigned long height =
            std::max(1UL, static_cast<unsigned long>(std::lround(shownHeight * scale)));
        // The loaded image already stands in its first stored window (or the minimum-maximum one);
        // the scaled copy keeps it.
        std::unique_ptr<DicomImage> scaled(image.createScaledImage(width, height, 1 /* interpolate */, 0));
        if (!scaled || scaled->getStatus() != EIS_Normal)
            return false;
        const bool monochrome = scaled->isMonochrome() != 0;
        out.Allocate(static_cast<int>(width), static_cast<int>(height),
                     monochrome ? EPixelFormat::Gray8 : EPixelFormat::RGBPlanar);
        if (!scaled->getOutputData(out.data.data(), out.data.size(), 8, 0, monochrome ? 0 : 1)) {
            out = CImageBuffer();
            return false;
        }
        return true;
    } catch (const std::exception&) {
        out = CImageBuffer();
        return false;
    }
}
