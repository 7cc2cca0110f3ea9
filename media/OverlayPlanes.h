// The overlay planes of an image (groups 6000 to 601E): one-bit graphics or regions of interest that
// lie over the pixels, stored in Overlay Data or, in older files, in the unused high bits of the pixel
// data. Read once when the image is loaded into plain bit planes the view draws over the windowed
// pixels; a plane whose attributes contradict each other or whose data is shorter than it claims is left
// out, never read past its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DcmItem;

struct COverlayPlane {
    int nGroup = 0x6000;
    int nRows = 0;
    int nColumns = 0;
    // The image pixel under the plane's first pixel, 1-based (row, column); either may lie outside the
    // image, and only the part over the image is drawn.
    int nOriginRow = 1;
    int nOriginColumn = 1;
    int nFrames = 1;     // frames of overlay data held
    int nFirstFrame = 1; // the image frame (1-based) the first overlay frame belongs to
    // A single frame without frame attributes on a multi-frame image: it lies over every frame.
    bool bEveryFrame = false;
    bool bEmbedded = false; // read from unused high bits of the pixel data
    std::string strType;    // "G" graphics, "R" region of interest
    std::string strDescription;
    std::string strLabel;
    // nFrames × nRows × nColumns bits, row by row, the first pixel in bit 0 of byte 0.
    std::vector<uint8_t> bits;

    // The overlay frame lying over image frame `frame` (0-based), or -1 when the plane has none there.
    int FrameFor(int frame) const;
    bool IsSet(int overlayFrame, int row, int column) const
    {
        const size_t i = (static_cast<size_t>(overlayFrame) * static_cast<size_t>(nRows) + row) *
                             static_cast<size_t>(nColumns) +
                         column;
        return (bits[i >> 3] >> (i & 7)) & 1;
    }
};

// Bit i of the active-groups mask stands for group 0x6000 + 2 i.
constexpr uint16_t kAllOverlayGroups = 0xFFFF;
inline int OverlayGroupBit(int group)
{
    return (group - 0x6000) / 2;
}

// The overlay planes of the dataset, in group order. Pixel data must be native (not encapsulated) for
// planes in its high bits to be read; those in encapsulated pixel data are left out. problems, when
// given, receives one line per plane left out, saying why.
std::vector<COverlayPlane> ReadOverlayPlanes(DcmItem& dataset, std::string* problems = nullptr);
