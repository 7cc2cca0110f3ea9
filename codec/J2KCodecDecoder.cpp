/*
 * Decompresses JPEG 2000 pixel data for DCMTK, either every frame into a new native pixel array or
 * one frame into a caller's buffer. Both paths read the Image Pixel attributes through
 * ReadImageAttributes, find each frame's bytes with a DcmJ2KFragmentMap built over the pixel
 * sequence, and pass them to a DcmJ2KDecoder set up from those attributes. The whole-object path
 * checks the first frame's header before it allocates anything, and it stops at the first frame
 * that fails. Both encode overloads return EC_IllegalCall. The color model that is reported or
 * written back is RGB wherever the stored one was YBR_ICT or YBR_RCT.
 */
#include "codec/J2KCodecDecoder.h"

#include "codec/J2KCodecParameter.h"
#include "codec/J2KDecoder.h"
#include "codec/J2KFragmentMap.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcvrpobw.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

// The Image Pixel attributes a frame decode needs, read in the order the failures are reported.
struct ImageAttributes {
    Uint16 nSamplesPerPixel = 0;
    Uint16 nRows = 0;
    Uint16 nColumns = 0;
    Uint16 nBitsStored = 0;
    Uint16 nHighBit = 0;
    Uint16 nBitsAllocated = 0;
    Uint16 nBytesPerSample = 0;
    bool bPlanar = false;
    bool bSigned = false;
    Uint32 nFrames = 1;
    Uint64 nFrameSize = 0;
};

// Reads the six required attributes in a fixed order and returns the first lookup failure, so a
// missing Rows is reported before a missing BitsAllocated. Only after all six are present are the
// derived values and the optional attributes checked.
OFCondition ReadImageAttributes(DcmItem* pItem, ImageAttributes& a)
{
    OFCondition result = pItem->findAndGetUint16(DCM_SamplesPerPixel, a.nSamplesPerPixel);
    if (result.good())
        result = pItem->findAndGetUint16(DCM_Rows, a.nRows);
    if (result.good())
        result = pItem->findAndGetUint16(DCM_Columns, a.nColumns);
    if (result.good())
        result = pItem->findAndGetUint16(DCM_BitsStored, a.nBitsStored);
    if (result.good())
        result = pItem->findAndGetUint16(DCM_HighBit, a.nHighBit);
    if (result.good())
        result = pItem->findAndGetUint16(DCM_BitsAllocated, a.nBitsAllocated);
    if (result.bad())
        return result;

    // Whole bytes per sample: 16 bits allocated gives 2. A value such as 12 is rejected just below
    // rather than rounded.
    a.nBytesPerSample = a.nBitsAllocated / 8;
    if (a.nBitsAllocated < 8 || a.nBitsAllocated % 8 != 0)
        return EC_CannotChangeRepresentation;
    // The frame decoder counts the pixels of a frame in an int.
    if (static_cast<Uint64>(a.nRows) * a.nColumns > static_cast<Uint64>(std::numeric_limits<int>::max()))
        return EC_CannotChangeRepresentation;
    // PlanarConfiguration is required only for multi-sample images; with one sample, bPlanar stays
    // false.
    if (a.nSamplesPerPixel > 1) {
        Uint16 nPlanar = 0;
        result = pItem->findAndGetUint16(DCM_PlanarConfiguration, nPlanar);
        if (result.bad())
            return result;
        a.bPlanar = nPlanar != 0;
    }
    Uint16 nRepresentation = 0;
    result = pItem->findAndGetUint16(DCM_PixelRepresentation, nRepresentation);
    if (result.bad())
        return result;
    a.bSigned = nRepresentation != 0;

    // A missing, unreadable or non-positive NumberOfFrames counts as a single frame.
    Sint32 nFrames = 1;
    if (pItem->findAndGetSint32(DCM_NumberOfFrames, nFrames).bad() || nFrames < 1)
        nFrames = 1;
    a.nFrames = static_cast<Uint32>(nFrames);
    // Bytes of one decoded frame, counting two bytes per sample above 8 bits allocated: a 512 x
    // 512 single-sample 16-bit image gives 2 * 512 * 512 = 524288.
    a.nFrameSize =
        static_cast<Uint64>(a.nBitsAllocated > 8 ? 2 : 1) * a.nColumns * a.nRows * a.nSamplesPerPixel;
    return EC_Normal;
}

bool Verbose(const DcmCodecParameter* cp)
{
    // False when no parameter was given or when it is not the JPEG 2000 one.
    const auto* p = dynamic_cast<const DcmJ2KCodecParameter*>(cp);
    return p && p->m_bVerbose;
}

DcmJ2KDecoder MakeFrameDecoder(const DcmCodecParameter* cp, const ImageAttributes& a)
{
    // The pixel count fits in an int because ReadImageAttributes rejects larger frames.
    return DcmJ2KDecoder(Verbose(cp), a.bPlanar, a.bSigned, static_cast<int>(a.nRows) * a.nColumns,
                         a.nHighBit, a.nBytesPerSample, a.nSamplesPerPixel, a.nRows, a.nColumns);
}

OFCondition DecompressedColorModel(DcmItem* pItem, OFString& model)
{
    OFCondition result = pItem->findAndGetOFString(DCM_PhotometricInterpretation, model);
    // Only the two JPEG 2000 component-transform models are mapped; any other value, RGB included,
    // passes through unchanged.
    if (result.good() && (model == "YBR_ICT" || model == "YBR_RCT"))
        model = "RGB";
    return result;
}

} // namespace

OFCondition DcmJ2KCodecDecoder::decode(const DcmRepresentationParameter*, DcmPixelSequence* pixSeq,
                                       DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter* cp,
                                       const DcmStack& objStack, OFBool&) const
{
    // Works on a copy so the caller's stack is left intact. The top entry is dropped, and the one
    // beneath it must be the dataset or item that holds the pixel data.
    DcmStack localStack(objStack);
    (void)localStack.pop();
    DcmObject* pObject = localStack.pop();
    if (!pObject || (pObject->ident() != EVR_dataset && pObject->ident() != EVR_item))
        return EC_InvalidTag;
    auto* pItem = static_cast<DcmItem*>(pObject);
    if (!pixSeq)
        return EC_IllegalCall;

    ImageAttributes a;
    OFCondition result = ReadImageAttributes(pItem, a);
    if (result.bad())
        return result;

    // The frame count lets the map assign fragments to frames; any failure it reports ends the
    // decode before anything is allocated.
    DcmJ2KFragmentMap map;
    result = map.build(pixSeq, a.nFrames);
    if (result.bad())
        return result;

    const Uint64 nTotal = a.nFrameSize * a.nFrames;
    // The output is an array of 16-bit words, so the byte total is rounded up to whole words and
    // must stay within 0x7FFFFFFF words. For example, 100 frames of 524288 bytes need 26214400
    // words.
    if ((nTotal + 1) / 2 > 0x7FFFFFFFu)
        return EC_TooManyBytesRequested;
    const DcmJ2KDecoder decoder = MakeFrameDecoder(cp, a);
    // The output is sized from the dataset: the first frame's stream must agree with it before any of
    // it is allocated, or a few bytes could claim gigabytes.
    std::vector<Uint8> joined;
    {
        const Uint8* pData = nullptr;
        size_t nLength = 0;
        result = map.frameData(0, joined, pData, nLength);
        if (result.good())
            result = decoder.checkHeader(pData, nLength);
        if (result.bad())
            return result;
    }
    Uint16* pWords = nullptr;
    // An odd byte total gets one spare word: 9 bytes become 5 words.
    result = uncompressedPixelData.createUint16Array(static_cast<Uint32>((nTotal + 1) / 2), pWords);
    if (result.bad())
        return result;
    auto* pOutput = reinterpret_cast<Uint8*>(pWords);

    // Frames are decoded in order into consecutive slices of nFrameSize bytes. The first failure
    // stops the loop and is returned, and the frames after it are not decoded.
    for (Uint32 i = 0; i < a.nFrames && result.good(); ++i) {
        const Uint8* pData = nullptr;
        size_t nLength = 0;
        result = map.frameData(i, joined, pData, nLength);
        // An empty fragment decodes to nothing; its frame is left black rather than uninitialised.
        if (result.good() && nLength == 0)
            std::memset(pOutput + i * a.nFrameSize, 0, a.nFrameSize);
        if (result.good())
            result = decoder.decode(pData, nLength, pOutput + i * a.nFrameSize);
    }

    // The pixels now hold RGB, so the attribute must say so or no viewer could show them.
    OFString model;
    // Only three-sample images whose stored model was RGB, YBR_ICT or YBR_RCT are rewritten;
    // images with any other model keep their attribute.
    if (result.good() && a.nSamplesPerPixel == 3 && DecompressedColorModel(pItem, model).good() &&
        model == "RGB")
        result = pItem->putAndInsertString(DCM_PhotometricInterpretation, "RGB");
    return result;
}

// Decodes one frame into the caller's buffer without changing the dataset, and reports the color
// model the pixels come out in.
OFCondition DcmJ2KCodecDecoder::decodeFrame(const DcmRepresentationParameter*, DcmPixelSequence* fromPixSeq,
                                            const DcmCodecParameter* cp, DcmItem* dataset, Uint32 frameNo,
                                            Uint32& startFragment, void* buffer, Uint32 bufSize,
                                            OFString& decompressedColorModel) const
{
    if (!fromPixSeq || !dataset || !buffer)
        return EC_IllegalCall;
    ImageAttributes a;
    OFCondition result = ReadImageAttributes(dataset, a);
    if (result.bad())
        return result;
    // frameNo is zero-based, and the buffer must hold at least one full frame as
    // ReadImageAttributes sizes it.
    if (frameNo >= a.nFrames || bufSize < a.nFrameSize)
        return EC_IllegalCall;

    // The map is rebuilt on each call: the fragments, not the caller's start index, say where frames are.
    DcmJ2KFragmentMap map;
    result = map.build(fromPixSeq, a.nFrames);
    std::vector<Uint8> joined;
    const Uint8* pData = nullptr;
    size_t nLength = 0;
    if (result.good())
        result = map.frameData(frameNo, joined, pData, nLength);
    // An empty fragment decodes to nothing; the frame is black rather than whatever the buffer held.
    if (result.good() && nLength == 0)
        std::memset(buffer, 0, a.nFrameSize);
    if (result.good())
        result = MakeFrameDecoder(cp, a).decode(pData, nLength, static_cast<Uint8*>(buffer));
    // startFragment is set one past the frame's last fragment: a frame held in fragments 3 and 4
    // yields 5.
    if (result.good()) {
        Uint32 nFirst = 0;
        Uint32 nCount = 0;
        map.frame(frameNo, nFirst, nCount);
        startFragment = nFirst + nCount;
        result = DecompressedColorModel(dataset, decompressedColorModel);
    }
    return result;
}

OFCondition DcmJ2KCodecDecoder::encode(const Uint16*, const Uint32, const DcmRepresentationParameter*,
                                       DcmPixelSequence*&, const DcmCodecParameter*, DcmStack&, OFBool&) const
{
    return EC_IllegalCall;
}

OFCondition DcmJ2KCodecDecoder::encode(const E_TransferSyntax, const DcmRepresentationParameter*,
                                       DcmPixelSequence*, const DcmRepresentationParameter*,
                                       DcmPixelSequence*&, const DcmCodecParameter*, DcmStack&, OFBool&) const
{
    return EC_IllegalCall;
}

OFBool DcmJ2KCodecDecoder::canChangeCoding(const E_TransferSyntax oldRepType,
                                           const E_TransferSyntax newRepType) const
{
    return oldRepType == supportedTransferSyntax() && !DcmXfer(newRepType).isEncapsulated();
}

OFCondition DcmJ2KCodecDecoder::determineDecompressedColorModel(const DcmRepresentationParameter*,
                                                                DcmPixelSequence*, const DcmCodecParameter*,
                                                                DcmItem* dataset,
                                                                OFString& decompressedColorModel) const
{
    // Only the dataset's PhotometricInterpretation is needed; a null dataset is an illegal call.
    if (!dataset)
        return EC_IllegalCall;
    return DecompressedColorModel(dataset, decompressedColorModel);
}
