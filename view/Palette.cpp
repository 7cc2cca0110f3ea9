/*
 * Holds the table of the eight palette resources and turns a resource's bytes into a 256-entry
 * colour table. LoadPalette fetches the bytes with LoadPaletteResource and parses them with
 * ParsePaletteResource. When they do not parse, it falls back to the grey identity table.
 */
#include "view/Palette.h"

#include "res/PaletteResource.h"

namespace {

// Each command id is the resource id plus kPaletteCommandOffset, so 175 gives 32814. FindPalette
// and GetPalettes return the entries in this order.
const std::array<CPaletteInfo, kPaletteCount> kPalettes = {{
    {175, 175 + kPaletteCommandOffset, "Brain", "Brain"},
    {176, 176 + kPaletteCommandOffset, "Differ", "Differ"},
    {177, 177 + kPaletteCommandOffset, "Fire", "Fire"},
    {178, 178 + kPaletteCommandOffset, "Gold", "Gold"},
    {179, 179 + kPaletteCommandOffset, "Gray Scale", "Gray Scale"},
    {180, 180 + kPaletteCommandOffset, "Hot Iron", "Hot Metal"},
    {181, 181 + kPaletteCommandOffset, "Rainbow", "Rainbow"},
    {182, 182 + kPaletteCommandOffset, "Tissue", "Tissue"},
}};

constexpr std::size_t kColourBytes = 256 * 3;

} // namespace

const std::array<CPaletteInfo, kPaletteCount>& GetPalettes()
{
    return kPalettes;
}

const CPaletteInfo* FindPalette(int nId)
{
    for (const CPaletteInfo& info : kPalettes) {
        if (info.nId == nId)
            return &info;
    }
    return nullptr;
}

CPaletteTable MakeIdentityPalette()
{
    CPaletteTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto v = static_cast<uint8_t>(i);
        table[i] = MakePaletteEntry(v, v, v);
    }
    return table;
}

bool ParsePaletteResource(const unsigned char* pData, std::size_t nSize, CPaletteTable& table,
                          std::string* pName)
{
    if (pData == nullptr || nSize < 2)
        return false;
    // The whole 16-bit length is read, so a name of 256 characters or more still finds its colours.
    const std::size_t nNameLength = pData[0] | (pData[1] << 8);
    // This is the offset of the first colour byte: the two length bytes plus the name. A
    // 4-character name puts the colours at byte 6.
    const std::size_t nColours = 2 + nNameLength;
    // This check comes before any write, which is what leaves table and the name unchanged when
    // the data is short.
    if (nSize < nColours + kColourBytes)
        return false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const unsigned char* pRgb = pData + nColours + 3 * i;
        table[i] = MakePaletteEntry(pRgb[0], pRgb[1], pRgb[2]);
    }
    if (pName != nullptr)
        pName->assign(reinterpret_cast<const char*>(pData + 2), nNameLength);
    return true;
}

bool LoadPalette(int nId, CPaletteTable& table)
{
    const CResourceBytes resource = LoadPaletteResource(nId);
    if (ParsePaletteResource(resource.pData, resource.nSize, table))
        return true;
    // The identity is written even on failure, so the caller's table can always be used for
    // rendering.
    table = MakeIdentityPalette();
    return false;
}
