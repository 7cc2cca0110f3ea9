// How many threads one JPEG 2000 decode may use: all cores when it is the only decode in flight; none of
// its own when a pool decodes several images at once, so that each decodes on the pool thread that runs
// it and the images share the cores between them. OpenJPEG starts a pool of its own threads for each
// decode given one or more; given none it works on the calling thread.
#pragma once

#include <atomic>

// Decodes running on pool threads now.
std::atomic<int>& J2KDecodesInFlight();
// The thread count for the next decode, as opj_codec_set_threads takes it.
int J2KThreadsPerDecode();

// Counts one pool decode while it lives.
struct CJ2KDecodeScope {
    CJ2KDecodeScope() { ++J2KDecodesInFlight(); }
    ~CJ2KDecodeScope() { --J2KDecodesInFlight(); }
    CJ2KDecodeScope(const CJ2KDecodeScope&) = delete;
    CJ2KDecodeScope& operator=(const CJ2KDecodeScope&) = delete;
};
