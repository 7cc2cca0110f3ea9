// The video decoder in DCMTK's codec list: MPEG-2 (1.2.840.10008.1.2.4.100 and .101), H.264
// (.102 to .106) and HEVC (.107 and .108) pixel data decoded with libavcodec into the frames of a
// multi-frame image. Registration is process-wide and idempotent; cleanup undoes it.
#pragma once

#include <cstdint>

struct DcmVideoDecoderRegistration {
    static void registerCodecs();
    static void cleanup();
    static bool isRegistered();
};

// How many frames of a video of this size are decoded and kept: the declared frames, as far as they fit
// the decoder's memory window counted as RGB (at least one). A longer video shows its first frames.
uint32_t VideoFramesKept(uint32_t nColumns, uint32_t nRows, uint32_t nFrames);

// The decoded frames a video may hold, in bytes.
constexpr uint64_t kVideoWindowBytes = uint64_t(384) << 20;
