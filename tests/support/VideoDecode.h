// Decodes a video file with libavcodec, every frame as a BGRX32 picture, for the tests of what was
// written.
#pragma once

#include "view/ImageBuffer.h"

#include <string>
#include <vector>

namespace tavolin::test {

struct CDecodedVideo {
    std::vector<CImageBuffer> frames;
    double dRate = 0; // the stream's average frame rate
};

// Empty when the file cannot be opened.
CDecodedVideo DecodeVideo(const std::string& path);

} // namespace tavolin::test
