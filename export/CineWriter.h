// Writes frames (BGRX32 pictures of one size) as a video file through libavformat and libavcodec: an
// MP4 holding H.264 for a name ending in ".mp4", an animated GIF for ".gif", at a given frame rate.
// H.264 takes even sizes: an odd last column or row is left out.
#pragma once

#include "view/ImageBuffer.h"

#include <memory>
#include <string>

class CCineWriter {
public:
    CCineWriter();
    ~CCineWriter();
    CCineWriter(const CCineWriter&) = delete;
    CCineWriter& operator=(const CCineWriter&) = delete;

    bool Open(const std::string& path, int nWidth, int nHeight, double dFrameRate, std::string& error);
    // One more frame, the size given to Open.
    bool Write(const CImageBuffer& frame, std::string& error);
    // Writes what the encoder still holds and closes the file; a writer not closed removes its file.
    bool Close(std::string& error);

private:
    struct CState;
    std::unique_ptr<CState> m_pState;
};
