// The video decoder in DCMTK's codec list: MPEG-2 (1.2.840.10008.1.2.4.100 and .101), H.264
// (.102 to .106) and HEVC (.107 and .108) pixel data decoded with libavcodec into the frames of a
// multi-frame image. Registration is process-wide and idempotent; cleanup undoes it.
#pragma once

#include <dcmtk/dcmdata/dcxfer.h>

#include <cstdint>

struct DcmVideoDecoderRegistration {
    static void registerCodecs();
    static void cleanup();
    static bool isRegistered();
};

class DcmItem;

// How many frames of a video of this size are decoded and kept at a time: the declared frames, as far as
// they fit the decoder's memory window counted as RGB (at least one). A longer video is decoded a window
// of frames at a time (DcmVideoWindowStart).
uint32_t VideoFramesKept(uint32_t nColumns, uint32_t nRows, uint32_t nFrames);

// The decoded frames a video may hold, in bytes, unless set otherwise.
constexpr uint64_t kVideoWindowBytes = uint64_t(384) << 20;
// The window in force (process-wide): kVideoWindowBytes, or what SetVideoWindowBytes set (0 restores it).
uint64_t VideoWindowBytes();
void SetVideoWindowBytes(uint64_t nBytes);

// While one lives, the video decoder decodes on this thread the window of frames that starts at frame
// nFirst of the stream rather than at its first frame; the decoded image's frame 0 is then the stream's
// frame nFirst. Scopes nest.
class DcmVideoWindowStart {
public:
    explicit DcmVideoWindowStart(uint32_t nFirst);
    ~DcmVideoWindowStart();
    DcmVideoWindowStart(const DcmVideoWindowStart&) = delete;
    DcmVideoWindowStart& operator=(const DcmVideoWindowStart&) = delete;

private:
    uint32_t m_nPrevious;
};

// The frames of the video in item's encapsulated pixel data (transfer syntax xfer): the declared Number of
// Frames, as far as the stream's pictures reach (parsed, not decoded); 0 when it holds no stream.
uint32_t CountVideoFrames(DcmItem& item, E_TransferSyntax xfer);
