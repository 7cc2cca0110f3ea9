// Feeds arbitrary bytes to the video decoder as the stream of a small MPEG-2, H.264 or HEVC image (the
// first byte chooses which), grey and then colour; the decoder must fail or deliver frames of the
// declared size only, and never more than it was asked for. The seeds in corpus/VideoDecode are four-frame
// 64 x 48 streams of each kind made with libavcodec's encoders, behind their choosing byte.
#include "codec/VideoStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    static const E_TransferSyntax kSyntaxes[] = {EXS_MPEG2MainProfileAtMainLevel,
                                                 EXS_MPEG4HighProfileLevel4_1, EXS_HEVCMainProfileLevel5_1};
    const E_TransferSyntax xfer = kSyntaxes[data[0] % 3];
    constexpr int kColumns = 64, kRows = 48;
    constexpr uint32_t kMaxFrames = 8;
    std::vector<uint8_t> stream(data + 1, data + size);
    const size_t length = stream.size();
    stream.resize(length + DcmVideoStream::kPadding, 0);
    const DcmVideoStream video(xfer, stream.data(), length, kColumns, kRows);
    for (bool colour : {false, true}) {
        std::vector<uint8_t> frames(size_t(kColumns) * kRows * (colour ? 3 : 1) * kMaxFrames);
        DcmVideoStreamInfo info;
        video.decode(
            0, colour,
            [&](uint32_t index, const uint8_t* pixels) {
                if (index >= kMaxFrames)
                    std::abort(); // asked to stop at the last one
                const size_t bytes = frames.size() / kMaxFrames;
                std::copy(pixels, pixels + bytes, frames.begin() + index * bytes);
                return index + 1 < kMaxFrames;
            },
            info);
        if (info.nFrames > kMaxFrames)
            std::abort();
    }
    video.countPictures(kMaxFrames);
    return 0;
}
