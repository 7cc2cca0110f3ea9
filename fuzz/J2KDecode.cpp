// Feeds arbitrary bytes to the JPEG 2000 decoder as the single fragment of a one-frame 16-bit image;
// the decoder must fail or succeed without touching memory outside the frame.
#include "codec/J2KCodecDecoder.h"
#include "codec/J2KCodecParameter.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    DcmDataset dataset;
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, 1);
    dataset.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    dataset.putAndInsertUint16(DCM_Rows, 32);
    dataset.putAndInsertUint16(DCM_Columns, 32);
    dataset.putAndInsertUint16(DCM_BitsAllocated, 16);
    dataset.putAndInsertUint16(DCM_BitsStored, 16);
    dataset.putAndInsertUint16(DCM_HighBit, 15);
    dataset.putAndInsertUint16(DCM_PixelRepresentation, 1);

    DcmPixelSequence sequence(DcmTag(DCM_PixelData, EVR_OB));
    sequence.insert(new DcmPixelItem(DcmTag(DCM_Item, EVR_OB)));
    auto* fragment = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
    fragment->putUint8Array(data, static_cast<Uint32>(size));
    sequence.insert(fragment);

    std::vector<uint8_t> frame(32 * 32 * 2);
    Uint32 start = 0;
    OFString model;
    DcmJ2KCodecParameter parameter;
    DcmJ2KLossyDecoder().decodeFrame(nullptr, &sequence, &parameter, &dataset, 0, start, frame.data(),
                                     static_cast<Uint32>(frame.size()), model);
    return 0;
}
