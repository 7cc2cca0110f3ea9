// Pictures of images for export: the clean form (the pixels of the current frame in their current
// window, polarity and palette, in their true proportions, no text or marks) and the file names exports
// get by default, which carry series and image numbers and never the patient.
#pragma once

#include "view/ImageBuffer.h"

#include <string>

class CViewData;

// The clean picture of viewData's current frame into out (BGRX32). dScale 0 gives the image's own size
// (non-square pixels stretched along the longer side, never shrunk); another value multiplies the
// own size (the zoom of a cell gives its shown size). False without an image.
bool RenderCleanImage(CViewData& viewData, double dScale, CImageBuffer& out);

// "Series3_Image12.png", with "_Frame5" for a frame of a multi-frame image (frames counted from 1).
std::string ExportFileName(const std::string& seriesNumber, int nInstanceNumber, int nFrame, int nFrameCount,
                           const std::string& extension);
