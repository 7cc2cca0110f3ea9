// A small picture of one image file, for the browser's series rows. The file is loaded on its own,
// never through the catalogue's entry (whose decoded image belongs to the user-interface thread), so a
// thumbnail may be rendered on any thread. It shows the first frame in the first stored window (the
// library's minimum-maximum window when none is stored), scaled to fit a square.
#pragma once

#include "view/ImageBuffer.h"

#include <string>
#include <vector>

struct CImageEntry;

// Renders the file that entry refers to (its media folder and file ID; nothing else of the entry is
// read) into out, at most nSide pixels on its longer side: Gray8 for monochrome, RGBPlanar for colour.
// False, with out left empty, when the file does not load as an image.
bool RenderThumbnail(const CImageEntry& entry, int nSide, CImageBuffer& out);
