// Pseudo-colour palettes: the eight palette resources (ids 175 to 182), their menu names, and loading
// one into the 256-entry table that rendering maps grey levels through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// One colour per grey level 0 to 255. An entry holds red in bits 0-7, green in bits 8-15, blue in bits
// 16-23 and zero in bits 24-31 (so on a little-endian machine its bytes are red, green, blue, 0). Use
// PaletteRed/Green/Blue to read an entry.
using CPaletteTable = std::array<uint32_t, 256>;

constexpr int kPaletteFirstId = 175;
constexpr int kPaletteLastId = 182;
constexpr int kPaletteGrayScaleId = 179; // the default palette, the identity
constexpr int kPaletteCount = 8;
constexpr int kPaletteCommandOffset = 32639; // menu command id = palette id + kPaletteCommandOffset

// A palette resource as the "Pseudo Coloring" menu offers it.
struct CPaletteInfo {
    int nId;                // resource id
    int nCommandId;         // menu command
    const char* szName;     // the name stored in the resource
    const char* szMenuText; // the menu item (differs from the name for "Hot Iron")
};

// The eight palettes in resource id order, which is also their menu order.
const std::array<CPaletteInfo, kPaletteCount>& GetPalettes();

// The palette with that resource id, or null.
const CPaletteInfo* FindPalette(int nId);

constexpr uint32_t MakePaletteEntry(uint8_t nRed, uint8_t nGreen, uint8_t nBlue)
{
    return static_cast<uint32_t>(nRed) | (static_cast<uint32_t>(nGreen) << 8) |
           (static_cast<uint32_t>(nBlue) << 16);
}
constexpr uint8_t PaletteRed(uint32_t nEntry)
{
    return static_cast<uint8_t>(nEntry);
}
constexpr uint8_t PaletteGreen(uint32_t nEntry)
{
    return static_cast<uint8_t>(nEntry >> 8);
}
constexpr uint8_t PaletteBlue(uint32_t nEntry)
{
    return static_cast<uint8_t>(nEntry >> 16);
}

// Entry i is (i, i, i): the "Gray Scale" palette.
CPaletteTable MakeIdentityPalette();

// Reads a palette resource: a 16-bit little-endian name length n, n single-byte name characters, then
// 256 colours of red, green, blue; a trailing block after them is ignored. Returns false and leaves
// table and strName untouched when the data is too short for the name and the 768 colour bytes.
bool ParsePaletteResource(const unsigned char* pData, std::size_t nSize, CPaletteTable& table,
                          std::string* pName = nullptr);

// Fills table from the palette resource nId. An unknown id, or a resource that does not parse, gives
// the identity (the image renders in grey) and returns false.
bool LoadPalette(int nId, CPaletteTable& table);
