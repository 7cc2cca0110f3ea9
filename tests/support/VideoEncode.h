// Encodes a known pattern with libavcodec into a bare video stream (what a video transfer syntax
// encapsulates), and decodes such a stream again with libavcodec alone, for the video decoder's tests.
#pragma once

#include <dcmtk/dcmdata/dctagkey.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tavolin::test {

struct CVideoSpec {
    std::string strEncoder = "mpeg2video"; // libavcodec's encoder name: mpeg2video, libx264, libx265
    int nWidth = 96;
    int nHeight = 64;
    int nFrames = 12;
    int nRate = 25; // frames per second
    // The Y, Cb and Cr samples of pixel (x, y) of frame f; Cb and Cr at 128 make a grey picture.
    std::function<void(int f, int x, int y, uint8_t& luma, uint8_t& cb, uint8_t& cr)> pattern =
        [](int f, int x, int y, uint8_t& luma, uint8_t& cb, uint8_t& cr) {
            luma = static_cast<uint8_t>(32 + ((x * 2 + y + f * 6) % 180));
            cb = cr = 128;
        };
};

// The stream, or empty when the encoder is not there.
std::vector<uint8_t> EncodeVideoStream(const CVideoSpec& videoDesc);

// Every frame of a bare stream, decoded by libavcodec on its own: the luminance planes (width x height
// bytes each, rows packed), in display order.
std::vector<std::vector<uint8_t>> DecodeLumaPlanes(const std::string& strDecoder,
                                                   const std::vector<uint8_t>& stream);

struct CVideoFile {
    E_TransferSyntax xfer = EXS_MPEG2MainProfileAtMainLevel;
    int nRows = 64;
    int nColumns = 96;
    int nFrames = 12;        // Number of Frames as the file declares it
    size_t nFragment = 1000; // the stream is cut into fragments of this many bytes
    std::vector<std::pair<DcmTagKey, std::string>> extra; // cine attributes and the like
};

// Writes stream as the encapsulated pixel data of a multi-frame ultrasound image dir/name.
std::filesystem::path WriteVideoFile(const std::filesystem::path& dir, const std::string& name,
                                     const CVideoFile& desc, const std::vector<uint8_t>& stream);

} // namespace tavolin::test
