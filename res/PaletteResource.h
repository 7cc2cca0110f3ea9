// The palette resources compiled into the program. The build turns every res/palettes/<id>.pal into
// bytes of a generated source (cmake/EmbedPalettes.cmake), so core needs no resource system.
#pragma once

#include <cstddef>

// Bytes of a resource compiled into the program; pData is null when there is no such resource.
struct CResourceBytes {
    const unsigned char* pData = nullptr;
    std::size_t nSize = 0;
};

// The "PALETTE" resource nId (175 to 182), as stored in res/palettes/<nId>.pal.
CResourceBytes LoadPaletteResource(int nId);

// One row of the generated table.
struct CPaletteResourceEntry {
    int nId;
    const unsigned char* pData;
    std::size_t nSize;
};
