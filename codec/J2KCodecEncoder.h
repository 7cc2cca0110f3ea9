// The JPEG 2000 encoders in DCMTK's codec list: DcmJ2KCodecEncoder compresses native pixel data into an
// encapsulated sequence (offset table, one fragment per frame) and records the compression in the
// dataset; the two subclasses name the transfer syntax and whether the result may lose information.
#pragma once

#include <dcmtk/dcmdata/dccodec.h>

class DcmJ2KCodecEncoder : public DcmCodec {
public:
    ~DcmJ2KCodecEncoder() override = default;

    // Decompressing is the decoders' job: these return EC_IllegalCall.
    OFCondition decode(const DcmRepresentationParameter* fromRepParam, DcmPixelSequence* pixSeq,
                       DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter* cp,
                       const DcmStack& objStack, OFBool& removeOldRep) const override;
    OFCondition decodeFrame(const DcmRepresentationParameter* fromParam, DcmPixelSequence* fromPixSeq,
                            const DcmCodecParameter* cp, DcmItem* dataset, Uint32 frameNo,
                            Uint32& startFragment, void* buffer, Uint32 bufSize,
                            OFString& decompressedColorModel) const override;
    OFCondition determineDecompressedColorModel(const DcmRepresentationParameter* fromParam,
                                                DcmPixelSequence* fromPixSeq, const DcmCodecParameter* cp,
                                                DcmItem* dataset,
                                                OFString& decompressedColorModel) const override;
    // Transcoding from another compressed syntax is not offered.
    OFCondition encode(const E_TransferSyntax fromRepType, const DcmRepresentationParameter* fromRepParam,
                       DcmPixelSequence* fromPixSeq, const DcmRepresentationParameter* toRepParam,
                       DcmPixelSequence*& toPixSeq, const DcmCodecParameter* cp, DcmStack& objStack,
                       OFBool& removeOldRep) const override;

    OFCondition encode(const Uint16* pixelData, const Uint32 length,
                       const DcmRepresentationParameter* toRepParam, DcmPixelSequence*& pixSeq,
                       const DcmCodecParameter* cp, DcmStack& objStack, OFBool& removeOldRep) const override;

    // True exactly from a native transfer syntax to the supported one.
    OFBool canChangeCoding(const E_TransferSyntax oldRepType,
                           const E_TransferSyntax newRepType) const override;

    virtual E_TransferSyntax supportedTransferSyntax() const = 0;
    virtual bool isLossless() const = 0;
};

class DcmJ2KLosslessEncoder : public DcmJ2KCodecEncoder {
public:
    E_TransferSyntax supportedTransferSyntax() const override { return EXS_JPEG2000LosslessOnly; }
    bool isLossless() const override { return true; }
};

class DcmJ2KLossyEncoder : public DcmJ2KCodecEncoder {
public:
    E_TransferSyntax supportedTransferSyntax() const override { return EXS_JPEG2000; }
    bool isLossless() const override { return false; }
};
