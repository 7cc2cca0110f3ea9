// Feeds arbitrary bytes to the JPEG 2000 decoder as the single fragment of a one-frame image whose
// geometry is read from the code stream's own SIZ marker (the first one in the bytes), so that real
// streams decode in full; the decoder must fail or succeed without touching memory outside the frame.
#include "codec/J2KCodecDecoder.h"
#include "codec/J2KCodecParameter.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct CGeometry {
    Uint16 nRows = 32, nColumns = 32, nSamples = 1, nBitsStored = 16;
    bool bSigned = true;
};

uint32_t Big32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The image size, components and precision of the SIZ segment, when the bytes hold a sane one.
CGeometry ReadGeometry(const uint8_t* data, size_t size)
{
    CGeometry g;
    for (size_t i = 0; i + 42 <= size; ++i) {
        if (data[i] != 0xFF || data[i + 1] != 0x51)
            continue;
        const uint8_t* siz = data + i + 2; // Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, tiles, Csiz, Ssiz...
        const uint32_t width = Big32(siz + 4) - Big32(siz + 12), height = Big32(siz + 8) - Big32(siz + 16);
        const unsigned comps = (siz[36] << 8) | siz[37];
        // Bounded so that one input cannot ask for more than a few megabytes of output.
        if (width == 0 || height == 0 || width > 4096 || height > 4096 || uint64_t(width) * height > (1u << 20) ||
            (comps != 1 && comps != 3))
            break;
        g.nColumns = static_cast<Uint16>(width);
        g.nRows = static_cast<Uint16>(height);
        g.nSamples = static_cast<Uint16>(comps);
        g.nBitsStored = static_cast<Uint16>((siz[38] & 0x7F) + 1);
        g.bSigned = (siz[38] & 0x80) != 0;
        if (g.nBitsStored > 16)
            g.nBitsStored = 16;
        break;
    }
    return g;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const CGeometry g = ReadGeometry(data, size);
    const Uint16 bitsAllocated = g.nBitsStored > 8 ? 16 : 8;
    DcmDataset dataset;
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, g.nSamples);
    dataset.putAndInsertString(DCM_PhotometricInterpretation, g.nSamples == 3 ? "RGB" : "MONOCHROME2");
    dataset.putAndInsertUint16(DCM_Rows, g.nRows);
    dataset.putAndInsertUint16(DCM_Columns, g.nColumns);
    dataset.putAndInsertUint16(DCM_BitsAllocated, bitsAllocated);
    dataset.putAndInsertUint16(DCM_BitsStored, g.nBitsStored);
    dataset.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(g.nBitsStored - 1));
    dataset.putAndInsertUint16(DCM_PixelRepresentation, g.bSigned ? 1 : 0);
    if (g.nSamples == 3)
        dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);

    DcmPixelSequence sequence(DcmTag(DCM_PixelData, EVR_OB));
    sequence.insert(new DcmPixelItem(DcmTag(DCM_Item, EVR_OB)));
    auto* fragment = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
    fragment->putUint8Array(data, static_cast<Uint32>(size));
    sequence.insert(fragment);

    std::vector<uint8_t> frame(size_t(g.nRows) * g.nColumns * g.nSamples * (bitsAllocated / 8));
    Uint32 start = 0;
    OFString model;
    DcmJ2KCodecParameter parameter;
    DcmJ2KLossyDecoder().decodeFrame(nullptr, &sequence, &parameter, &dataset, 0, start, frame.data(),
                                     static_cast<Uint32>(frame.size()), model);
    return 0;
}
