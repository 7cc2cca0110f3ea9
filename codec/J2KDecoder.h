// Decompresses one frame: a JPEG 2000 code stream (raw, or wrapped in a JP2 file) in memory, decoded
// with OpenJPEG straight into the frame's place in the uncompressed pixel data. Made on the stack for
// each decoding call; owns its OpenJPEG objects only while decode runs.
#pragma once

#include <dcmtk/dcmdata/dctypes.h>
#include <dcmtk/ofstd/ofcond.h>

#include <openjpeg.h>

#include <cstddef>

// A code stream whose geometry, component count or precision does not fit the dataset.
extern const OFConditionConst EC_J2KStreamMismatch;

class DcmJ2KDecoder {
public:
    // nPixels is Rows x Columns; nHighBit and nBytesPerSample come from the dataset.
    DcmJ2KDecoder(bool bVerbose, bool bPlanar, bool bSigned, int nPixels, Uint16 nHighBit,
                  Uint16 nBytesPerSample, Uint16 nSamplesPerPixel, Uint16 nRows, Uint16 nColumns);

    // Decodes the stream into pOutput, which holds one frame (pixels x samples x bytes per sample).
    // A length of 0 writes nothing and succeeds; a stream that does not fit the frame fails before
    // anything is written.
    OFCondition decode(const Uint8* pData, size_t nLength, Uint8* pOutput) const;

    // Reads only the stream's header and checks that it fits the frame, as decode does before decoding;
    // for a caller that must know before it allocates the output. A length of 0 passes.
    OFCondition checkHeader(const Uint8* pData, size_t nLength) const;

    // True when the bytes start with the JP2 file signature box rather than a raw code stream.
    static bool IsJP2(const Uint8* pData, size_t nLength);

private:
    // Whether a decoded image (with its samples when bWithData) has the frame's geometry and depth; a
    // stream widened by one bit (bWidened) may have that bit more in its signed components.
    bool fits(const opj_image_t& decoded, bool bWithData, bool bWidened = false) const;

    bool m_bVerbose;
    bool m_bPlanar;
    bool m_bSigned;
    int m_nPixels;
    Uint16 m_nHighBit;
    Uint16 m_nBytesPerSample;
    Uint16 m_nSamplesPerPixel;
    Uint16 m_nRows;
    Uint16 m_nColumns;
};
