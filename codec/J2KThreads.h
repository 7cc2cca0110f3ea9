// How many threads one JPEG 2000 decode may use: all cores when it is the only decode in flight, one
// when a pool decodes several images at once (the images then share the cores between them).
#pragma once

#include <atomic>

// Decodes running on pool threads now.
std::atomic<int>& J2KDecodesInFlight();
// The thread count for the next decode.
int J2KThreadsPerDecode();

// Counts one pool decode while it lives.
struct CJ2KDecodeScope {
    CJ2KDecodeScope() { ++J2KDecodesInFlight(); }
    ~CJ2KDecodeScope() { --J2KDecodesInFlight(); }
    CJ2KDecodeScope(const CJ2KDecodeScope&) = delete;
    CJ2KDecodeScope& operator=(const CJ2KDecodeScope&) = delete;
};
