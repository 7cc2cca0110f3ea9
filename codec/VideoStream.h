// Decodes the frames of one MPEG-2, H.264 or HEVC elementary stream (the joined fragments of a video
// transfer syntax) with libavcodec. Frames come out one at a time to a callback, either as the stream's
// own luminance plane (8-bit streams whose every pixel so far is grey) or as packed 8-bit RGB, so the
// caller decides where they go and how many it keeps. Holds nothing between calls.
#pragma once

#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/ofstd/ofcond.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// True for the MPEG-2, H.264 and HEVC transfer syntaxes.
bool IsVideoTransferSyntax(E_TransferSyntax xfer);
// The libavcodec decoder (its AVCodecID) of a video transfer syntax; 0 for any other syntax.
int VideoDecoderId(E_TransferSyntax xfer);

struct DcmVideoStreamInfo {
    uint32_t nFrames = 0;    // frames delivered
    double dFrameRate = 0.0; // frames per second the stream declares, 0 when it declares none
    bool bColour = false;    // the frames were delivered as RGB
};

class DcmVideoStream {
public:
    // One decoded frame: nColumns x nRows samples (grey) or sample triplets (RGB), row after row.
    // Returning false stops decoding without an error.
    using FrameSink = std::function<bool(uint32_t nIndex, const uint8_t* pPixels)>;

    // pData/nLength: the stream; it must be followed by at least kPadding readable bytes (libavcodec
    // reads ahead). Frames whose size differs from nColumns x nRows are scaled to it; a stream whose
    // frames claim far more pixels than that is refused before they are allocated.
    DcmVideoStream(E_TransferSyntax xfer, const uint8_t* pData, size_t nLength, int nColumns, int nRows);

    // Decodes frames from the start and hands frames nFirst on to sink. With bColour false, frames go
    // out grey as long as the stream is grey; the first frame with colour ends the call with
    // EC_IllegalCall and info.bColour set, and the caller starts again with bColour true.
    OFCondition decode(uint32_t nFirst, bool bColour, const FrameSink& sink, DcmVideoStreamInfo& info) const;

    // The pictures the stream's parser finds, without decoding them: at least the frames the stream
    // holds (a picture coded as two fields counts twice), at most nLimit.
    uint32_t countPictures(uint32_t nLimit) const;

    static const size_t kPadding;

private:
    E_TransferSyntax m_xfer;
    const uint8_t* m_pData;
    size_t m_nLength;
    int m_nColumns;
    int m_nRows;
};
