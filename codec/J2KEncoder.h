// Compresses one native frame (8 or 16 bits allocated, one or three samples, interleaved or planar) into
// a raw JPEG 2000 code stream with OpenJPEG. Made on the stack for each encoding call.
#pragma once

#include <dcmtk/dcmdata/dctypes.h>
#include <dcmtk/ofstd/ofcond.h>

#include <vector>

class DcmJ2KEncoder {
public:
    struct Settings {
        Uint16 nRows = 0;
        Uint16 nColumns = 0;
        Uint16 nSamplesPerPixel = 1;
        Uint16 nBitsAllocated = 8;
        Uint16 nBitsStored = 8;
        bool bSigned = false;
        bool bPlanar = false;
        // Three samples go through the reversible (lossless) or irreversible (lossy) component transform.
        bool bUseMCT = false;
        bool bVerbose = false;
        // Empty for a lossless stream; otherwise the compression ratio of each quality layer, falling.
        std::vector<float> afLayerRatios;
    };

    explicit DcmJ2KEncoder(const Settings& settings) : m_settings(settings) {}

    // Encodes the frame at pFrame (nRows x nColumns x samples, in the dataset's sample layout and local
    // byte order) into stream.
    OFCondition encode(const Uint8* pFrame, std::vector<Uint8>& stream) const;

private:
    Settings m_settings;
};
