// Registers every decoder and encoder the viewer uses with DCMTK's codec list, and removes them again.
// RLE, JPEG, JPEG-LS, JPEG 2000 and the video decoders (MPEG-2, H.264, HEVC); the order is the order of
// registration. Registering also has the library read elements stored as UN with their dictionary VR, for the
// whole process.
#pragma once

namespace tavolin {

void RegisterCodecs();
void UnregisterCodecs();

// The library's reading options the viewer relies on, without the codecs: what a thread that reads
// media before the codecs are registered needs set first. Process-wide; RegisterCodecs sets them too.
void SetReadingOptions();

// Scoped registration for tools and tests.
struct CCodecScope {
    CCodecScope() { RegisterCodecs(); }
    ~CCodecScope() { UnregisterCodecs(); }
    CCodecScope(const CCodecScope&) = delete;
    CCodecScope& operator=(const CCodecScope&) = delete;
};

} // namespace tavolin
