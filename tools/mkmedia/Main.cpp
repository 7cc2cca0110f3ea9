// tavolin-mkmedia DIR: writes the demo CD into DIR.
#include "media/Codecs.h"
#include "tools/fixture/DemoMedia.h"

#include <cstdio>
#include <string>

// Status 2 means bad usage and 1 means WriteDemoMedia failed; the codec scope lives until main
// returns, so it spans the whole write.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavolin-mkmedia DIR\n");
        return 2;
    }
    tavolin::CCodecScope codecs;
    std::string error;
    if (!tavolin::fixture::WriteDemoMedia(argv[1], tavolin::fixture::CDemoOptions(), error)) {
        std::fprintf(stderr, "tavolin-mkmedia: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
