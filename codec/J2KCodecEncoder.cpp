/*
 * Compresses native pixel data into a JPEG 2000 pixel sequence for DCMTK, one codestream per frame
 * behind a basic offset table, and then updates the dataset to describe the result. encode reads
 * the Image Pixel attributes into DcmJ2KEncoder settings, adds quality layers for the lossy
 * syntax, and encodes every frame before it hands the sequence to the caller. The attribute
 * updates come after that: the photometric interpretation when a component transform was used,
 * and, at dataset level, the derivation description, the lossy-compression attributes and a new
 * instance. The decode-side entry points and the sequence-to-sequence encode return
 * EC_IllegalCall.
 */
#include "codec/J2KCodecEncoder.h"

#include "codec/J2KCodecParameter.h"
#include "codec/J2KEncoder.h"
#include "codec/J2KRepresentationParameter.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Adds a value to a multi-valued string attribute, so an earlier ratio 10 and a new 8 become 10\8.
// A missing or empty attribute takes the value alone.
OFCondition AppendValue(DcmItem* pItem, const DcmTagKey& tag, const OFString& value)
{
    OFString old;
    if (pItem->findAndGetOFStringArray(tag, old).good() && !old.empty())
        return pItem->putAndInsertOFStringArray(tag, old + "\\" + value);
    return pItem->putAndInsertOFStringArray(tag, value);
}

// The new description goes first; an earlier one is kept in brackets within the 1024 characters of ST.
OFCondition UpdateDerivationDescription(DcmItem* pItem, bool bLossless, const OFString& ratio)
{
    OFString text = bLossless ? "Lossless JPEG 2000 compression" : "Lossy JPEG 2000 compression";
    text += ", compression ratio ";
    text += ratio;
    OFString old;
    if (pItem->findAndGetOFStringArray(DCM_DerivationDescription, old).good() && !old.empty()) {
        text += " [" + old + "]";
        // The cut keeps 1020 characters and appends four, so a long text ends at exactly 1024
        // characters with its bracket closed.
        if (text.length() > 1024)
            text = text.substr(0, 1020) + "...]";
    }
    return pItem->putAndInsertOFStringArray(DCM_DerivationDescription, text);
}

} // namespace

// Decoding is left to the decoders: this and the other two decode-side entry points return
// EC_IllegalCall.
OFCondition DcmJ2KCodecEncoder::decode(const DcmRepresentationParameter*, DcmPixelSequence*,
                                       DcmPolymorphOBOW&, const DcmCodecParameter*, const DcmStack&,
                                       OFBool&) const
{
    return EC_IllegalCall;
}

OFCondition DcmJ2KCodecEncoder::decodeFrame(const DcmRepresentationParameter*, DcmPixelSequence*,
                                            const DcmCodecParameter*, DcmItem*, Uint32, Uint32&, void*,
                                            Uint32, OFString&) const
{
    return EC_IllegalCall;
}

OFCondition DcmJ2KCodecEncoder::determineDecompressedColorModel(const DcmRepresentationParameter*,
                                                                DcmPixelSequence*, const DcmCodecParameter*,
                                                                DcmItem*, OFString&) const
{
    return EC_IllegalCall;
}

OFCondition DcmJ2KCodecEncoder::encode(const E_TransferSyntax, const DcmRepresentationParameter*,
                                       DcmPixelSequence*, const DcmRepresentationParameter*,
                                       DcmPixelSequence*&, const DcmCodecParameter*, DcmStack&, OFBool&) const
{
    return EC_IllegalCall;
}

OFBool DcmJ2KCodecEncoder::canChangeCoding(const E_TransferSyntax oldRepType,
                                           const E_TransferSyntax newRepType) const
{
    // Only native data can be compressed, and only into the transfer syntax this encoder is
    // registered for.
    return newRepType == supportedTransferSyntax() && !DcmXfer(oldRepType).isEncapsulated();
}

OFCondition DcmJ2KCodecEncoder::encode(const Uint16* pixelData, const Uint32 length,
                                       const DcmRepresentationParameter* toRepParam,
                                       DcmPixelSequence*& pixSeq, const DcmCodecParameter* cp,
                                       DcmStack& objStack, OFBool&) const
{
    // Cleared first so that on every early return the caller holds no sequence.
    pixSeq = nullptr;
    // The top stack entry is dropped, and the one beneath it must be the dataset or item that is
    // being compressed.
    DcmStack localStack(objStack);
    (void)localStack.pop();
    DcmObject* pObject = localStack.pop();
    if (!pObject || (pObject->ident() != EVR_dataset && pObject->ident() != EVR_item) || !pixelData)
        return EC_InvalidTag;
    auto* pItem = static_cast<DcmItem*>(pObject);
    // Without a JPEG 2000 parameter, the default-constructed one supplies the verbosity, ratios
    // and flags.
    const DcmJ2KCodecParameter defaults;
    const auto* pParam = dynamic_cast<const DcmJ2KCodecParameter*>(cp);
    if (!pParam)
        pParam = &defaults;

    DcmJ2KEncoder::Settings s;
    Uint16 nHighBit = 0;
    Uint16 nRepresentation = 0;
    Uint16 nPlanar = 0;
    OFString photometric;
    OFCondition result = pItem->findAndGetUint16(DCM_SamplesPerPixel, s.nSamplesPerPixel);
    if (result.good())
        result = pItem->findAndGetUint16(DCM_Rows, s.nRows);
    if (result.good())
        result = pItem->findAndGetUint16(DCM_Columns, s.nColumns);
    if (result.good())
        result = pItem->findAndGetUint16(DCM_BitsAllocated, s.nBitsAllocated);
    if (result.good())
        result = pItem->findAndGetUint16(DCM_BitsStored, s.nBitsStored);
    if (result.good())
        result = pItem->findAndGetUint16(DCM_HighBit, nHighBit);
    if (result.good())
        result = pItem->findAndGetUint16(DCM_PixelRepresentation, nRepresentation);
    if (result.good())
        result = pItem->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    // PlanarConfiguration is needed only for multi-sample images; otherwise nPlanar stays 0.
    if (result.good() && s.nSamplesPerPixel > 1)
        result = pItem->findAndGetUint16(DCM_PlanarConfiguration, nPlanar);
    if (result.bad())
        return result;
    // Samples must sit in the low bits: the decoder writes them back there.
    if (nHighBit + 1 != s.nBitsStored)
        return EC_CannotChangeRepresentation;
    s.bSigned = nRepresentation != 0;
    s.bPlanar = nPlanar != 0;
    s.bVerbose = pParam->m_bVerbose;
    // The component transform applies only to three-sample RGB, and the photometric rewrite
    // further down depends on this flag.
    s.bUseMCT = pParam->m_bUseMCT && s.nSamplesPerPixel == 3 && photometric == "RGB";

    const bool bLossless = isLossless();
    if (!bLossless) {
        const auto* pRep = dynamic_cast<const DcmJ2KRepresentationParameter*>(toRepParam);
        // The representation parameter's ratio is used when it is positive; otherwise the codec
        // parameter's lossy ratio is the target.
        const int nTarget = (pRep && pRep->ratio() > 0) ? pRep->ratio() : pParam->m_nLossyRatio;
        // Layers with ratios above the target come first, in their configured order, and the
        // target layer, at least 1, comes last. For example, ratios 40, 20 and 10 with a target of
        // 10 give the layers 40, 20 and 10.
        for (int nRatio : pParam->m_anRatios)
            if (nRatio > nTarget)
                s.afLayerRatios.push_back(static_cast<float>(nRatio));
        s.afLayerRatios.push_back(static_cast<float>(nTarget > 1 ? nTarget : 1));
    }

    Sint32 nFrames = 1;
    if (pItem->findAndGetSint32(DCM_NumberOfFrames, nFrames).bad() || nFrames < 1)
        nFrames = 1;
    // Bytes of one native frame: 512 x 512 x 1 sample x 2 bytes = 524288.
    const Uint64 nFrameSize =
        static_cast<Uint64>(s.nRows) * s.nColumns * s.nSamplesPerPixel * (s.nBitsAllocated / 8);
    // The given length must cover every frame; with 3 frames of 524288 bytes, anything under
    // 1572864 is rejected.
    if (nFrameSize * static_cast<Uint64>(nFrames) > length)
        return EC_CannotChangeRepresentation;

    auto pSequence = std::make_unique<DcmPixelSequence>(DcmTag(DCM_PixelData, EVR_OB));
    // The first item is the basic offset table. It stays empty until all frames are stored, and it
    // is then filled from the offsets collected for each frame.
    auto* pTable = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
    result = pSequence->insert(pTable);
    DcmOffsetList offsets;
    const DcmJ2KEncoder encoder(s);
    const auto* pBytes = reinterpret_cast<const Uint8*>(pixelData);
    std::vector<Uint8> stream;
    Uint64 nCompressed = 0;
    // Each frame is read at i * nFrameSize and stored as its own fragment; the first failure stops
    // the loop.
    for (Sint32 i = 0; i < nFrames && result.good(); ++i) {
        result = encoder.encode(pBytes + i * nFrameSize, stream);
        if (result.good())
            result = pSequence->storeCompressedFrame(offsets, stream.data(),
                                                     static_cast<Uint32>(stream.size()), 0);
        nCompressed += stream.size();
    }
    if (result.good())
        result = pTable->createOffsetTable(offsets);
    if (result.bad())
        return result;
    // The sequence is handed over only when every frame succeeded; on any earlier return, the
    // unique_ptr frees it.
    pixSeq = pSequence.release();

    // YBR_RCT marks the reversible transform used for lossless coding and YBR_ICT the irreversible
    // one used for lossy coding, and the decoder maps either back to RGB.
    if (s.bUseMCT)
        result = pItem->putAndInsertString(DCM_PhotometricInterpretation, bLossless ? "YBR_RCT" : "YBR_ICT");

    // The rest describes the instance as a whole, so it is only written at the top level of a dataset.
    if (result.good() && pItem->ident() == EVR_dataset) {
        char ratio[32];
        // Ratio of native to compressed bytes: 524288 over 131072 prints as 4, and with no
        // compressed bytes it prints as 1.
        std::snprintf(ratio, sizeof(ratio), "%.5g",
                      nCompressed ? static_cast<double>(nFrameSize * nFrames) / nCompressed : 1.0);
        result = UpdateDerivationDescription(pItem, bLossless, ratio);
        if (result.good() && !bLossless) {
            // The lossy updates run in order and stop at the first failure. The ratio and method
            // are appended, so earlier lossy compressions stay listed.
            result = DcmCodec::updateImageType(pItem);
            if (result.good())
                result = DcmCodec::insertCodeSequence(pItem, DCM_DerivationCodeSequence, "DCM", "113040",
                                                      "Lossy Compression");
            if (result.good())
                result = pItem->putAndInsertString(DCM_LossyImageCompression, "01");
            if (result.good())
                result = AppendValue(pItem, DCM_LossyImageCompressionRatio, ratio);
            if (result.good())
                result = AppendValue(pItem, DCM_LossyImageCompressionMethod, "ISO_15444_1");
            if (result.good() && pParam->m_bConvertToSC)
                result = DcmCodec::convertToSecondaryCapture(pItem);
        }
        // Lossy output always becomes a new instance; lossless output does so only when the
        // parameter asks for it.
        if (result.good() && (!bLossless || pParam->m_bNewUIDForLossless))
            result = DcmCodec::newInstance(pItem, "DCM", "121320", "Uncompressed predecessor");
    }
    return result;
}
