// DcmVideoCodecDecoder decompresses the encapsulated stream of a video transfer syntax into native
// pixel data: the declared frames, as many as fit the video window (VideoCodec.h), as MONOCHROME2 when
// the whole stream is grey (its luminance, as decoded) and as RGB otherwise. It also fills in the Frame
// Time from the Cine Rate or the stream's own rate when the file gives none, so the loop plays at its
// rate. Stateless: one instance per decoder (MPEG-2, H.264, HEVC) serves the transfer syntaxes of that
// decoder and every decoding call.
#pragma once

#include <dcmtk/dcmdata/dccodec.h>

class DcmVideoCodecDecoder : public DcmCodec {
public:
    // Serves the transfer syntaxes decoded as xfer is.
    explicit DcmVideoCodecDecoder(E_TransferSyntax xfer) : m_xfer(xfer) {}

    OFCondition decode(const DcmRepresentationParameter* fromRepParam, DcmPixelSequence* pixSeq,
                       DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter* cp,
                       const DcmStack& objStack, OFBool& removeOldRep) const override;

    // One frame, as RGB: decodes the stream from its start up to the frame.
    OFCondition decodeFrame(const DcmRepresentationParameter* fromParam, DcmPixelSequence* fromPixSeq,
                            const DcmCodecParameter* cp, DcmItem* dataset, Uint32 frameNo,
                            Uint32& startFragment, void* buffer, Uint32 bufSize,
                            OFString& decompressedColorModel) const override;

    // Never encodes: both overloads return EC_IllegalCall.
    OFCondition encode(const Uint16* pixelData, const Uint32 length,
                       const DcmRepresentationParameter* toRepParam, DcmPixelSequence*& pixSeq,
                       const DcmCodecParameter* cp, DcmStack& objStack, OFBool& removeOldRep) const override;
    OFCondition encode(const E_TransferSyntax fromRepType, const DcmRepresentationParameter* fromRepParam,
                       DcmPixelSequence* fromPixSeq, const DcmRepresentationParameter* toRepParam,
                       DcmPixelSequence*& toPixSeq, const DcmCodecParameter* cp, DcmStack& objStack,
                       OFBool& removeOldRep) const override;

    // From a transfer syntax of this decoder to a native one.
    OFBool canChangeCoding(const E_TransferSyntax oldRepType,
                           const E_TransferSyntax newRepType) const override;

    OFCondition determineDecompressedColorModel(const DcmRepresentationParameter* fromParam,
                                                DcmPixelSequence* fromPixSeq, const DcmCodecParameter* cp,
                                                DcmItem* dataset,
                                                OFString& decompressedColorModel) const override;

private:
    E_TransferSyntax m_xfer;
};
