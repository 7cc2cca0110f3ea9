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

// Frames that carry their number (up to 4095) for a 96 x 64 video: bit b of the number is the block of
// 16 x 16 at column b % 6, row b / 6 (bright for 1, dark for 0), above a pattern that moves.
CVideoSpec NumberedFrames(int nFrames);
// The number a frame of NumberedFrames carries, read from pixel (x, y) at pixel(x, y) (0 to 255; the
// picture may be scaled, its width and height given).
int FrameNumber(const std::function<int(int x, int y)>& pixel, int nWidth, int nHeight);
// The same from a frame's luminance plane (96 x 64 bytes).
int FrameNumber(const std::vector<uint8_t>& luma);

// A video of NumberedFrames(nFrames) written as dir/name (MPEG-2, declaring nDeclared frames, or nFrames
// when 0); empty when the encoder is not there.
std::filesystem::path WriteNumberedVideo(const std::filesystem::path& dir, const std::string& name,
                                         int nFrames, int nDeclared = 0);

// The frames of a video visited in the orders a viewer visits them: every one forward, every one back,
// jumps at random, and round the end to the start again.
std::vector<int> FrameVisits(int nFrames);

// While one lives, the decoded frames of a video take at most nBytes at a time (the video window).
class CVideoWindowBytes {
public:
    explicit CVideoWindowBytes(uint64_t nBytes);
    ~CVideoWindowBytes();
    CVideoWindowBytes(const CVideoWindowBytes&) = delete;
    CVideoWindowBytes& operator=(const CVideoWindowBytes&) = delete;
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
