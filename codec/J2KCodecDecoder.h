// The JPEG 2000 decoders in DCMTK's codec list: DcmJ2KCodecDecoder decompresses encapsulated pixel data
// into a native transfer syntax, one OpenJPEG decode per frame; the two subclasses name the transfer
// syntax each is registered for. Stateless: one instance serves every decoding call.
#pragma once

#include <dcmtk/dcmdata/dccodec.h>

class DcmItem;

class DcmJ2KCodecDecoder : public DcmCodec {
public:
    ~DcmJ2KCodecDecoder() override = default;

    OFCondition decode(const DcmRepresentationParameter* fromRepParam, DcmPixelSequence* pixSeq,
                       DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter* cp,
                       const DcmStack& objStack, OFBool& removeOldRep) const override;

    OFCondition decodeFrame(const DcmRepresentationParameter* fromParam, DcmPixelSequence* fromPixSeq,
                            const DcmCodecParameter* cp, DcmItem* dataset, Uint32 frameNo,
                            Uint32& startFragment, void* buffer, Uint32 bufSize,
                            OFString& decompressedColorModel) const override;

    // Compressing is the encoders' job: both overloads return EC_IllegalCall.
    OFCondition encode(const Uint16* pixelData, const Uint32 length,
                       const DcmRepresentationParameter* toRepParam, DcmPixelSequence*& pixSeq,
                       const DcmCodecParameter* cp, DcmStack& objStack, OFBool& removeOldRep) const override;
    OFCondition encode(const E_TransferSyntax fromRepType, const DcmRepresentationParameter* fromRepParam,
                       DcmPixelSequence* fromPixSeq, const DcmRepresentationParameter* toRepParam,
                       DcmPixelSequence*& toPixSeq, const DcmCodecParameter* cp, DcmStack& objStack,
                       OFBool& removeOldRep) const override;

    // True exactly from the supported transfer syntax to a native (not encapsulated) one.
    OFBool canChangeCoding(const E_TransferSyntax oldRepType,
                           const E_TransferSyntax newRepType) const override;

    // OpenJPEG undoes the component transform, so YBR_ICT and YBR_RCT come out as RGB; other
    // photometric interpretations are delivered as stored.
    OFCondition determineDecompressedColorModel(const DcmRepresentationParameter* fromParam,
                                                DcmPixelSequence* fromPixSeq, const DcmCodecParameter* cp,
                                                DcmItem* dataset,
                                                OFString& decompressedColorModel) const override;

    virtual E_TransferSyntax supportedTransferSyntax() const = 0;
};

class DcmJ2KLosslessDecoder : public DcmJ2KCodecDecoder {
public:
    E_TransferSyntax supportedTransferSyntax() const override { return EXS_JPEG2000LosslessOnly; }
};

class DcmJ2KLossyDecoder : public DcmJ2KCodecDecoder {
public:
    E_TransferSyntax supportedTransferSyntax() const override { return EXS_JPEG2000; }
};
