// tavolin-mkpalettes OUTDIR: writes the eight palette resources OUTDIR/<id>.pal that res/palettes holds.
//
// Each palette is given by its colours at a few grey levels; the levels in between are interpolated
// linearly and rounded to the nearest integer. "Gray Scale" is the identity. Rerun this and commit the
// result after changing a palette.
#include "view/Palette.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct CAnchor {
    int nLevel;
    int nRed, nGreen, nBlue;
};

// Levels from the first anchor to nEnd. Between anchors the colour is linear; past the last anchor the
// line of the last two anchors runs on up to nEnd.
struct CRamp {
    int nEnd;
    std::vector<CAnchor> anchors; // ascending levels
};

struct CPaletteDesign {
    int nId;
    std::vector<CRamp> ramps; // together they cover 0 to 255 in order
};

// "Differ" is two ramps: 0 to 127 from black towards a pale yellowish grey (red = green = 2i, blue
// rising 46 per 32 levels, the line running on past 96), then 128 to 255 from black again through red,
// orange and yellow to white.
const std::vector<CPaletteDesign> kPaletteDesigns = {
    {175,
     {{255,
       {{0, 0, 0, 172},
        {32, 0, 118, 204},
        {64, 0, 220, 136},
        {96, 34, 254, 0},
        {128, 254, 204, 68},
        {160, 204, 50, 16},
        {192, 254, 0, 34},
        {224, 238, 68, 152},
        {255, 254, 254, 254}}}}},
    {176,
     {{127, {{0, 0, 0, 0}, {32, 64, 64, 46}, {64, 128, 128, 92}, {96, 192, 192, 138}}},
      {255,
       {{128, 0, 0, 0}, {160, 146, 0, 0}, {192, 208, 72, 0}, {224, 252, 182, 2}, {255, 255, 255, 255}}}}},
    {177,
     {{255,
       {{0, 0, 0, 31},
        {32, 46, 0, 161},
        {64, 141, 0, 214},
        {96, 191, 0, 103},
        {128, 235, 69, 2},
        {160, 255, 139, 0},
        {192, 255, 195, 0},
        {224, 255, 250, 49},
        {255, 255, 255, 254}}}}},
    {178,
     {{255,
       {{0, 0, 0, 0},
        {32, 60, 32, 5},
        {64, 112, 64, 11},
        {96, 156, 96, 16},
        {128, 192, 128, 32},
        {160, 220, 160, 63},
        {192, 239, 192, 109},
        {224, 251, 224, 173},
        {255, 255, 255, 255}}}}},
    {179, {{255, {{0, 0, 0, 0}, {255, 255, 255, 255}}}}},
    {180,
     {{255,
       {{0, 0, 0, 0},
        {32, 100, 0, 0},
        {64, 146, 0, 0},
        {96, 184, 0, 0},
        {128, 208, 72, 0},
        {160, 232, 132, 0},
        {192, 252, 182, 2},
        {224, 252, 224, 120},
        {255, 254, 254, 234}}}}},
    {181,
     {{255,
       {{0, 0, 0, 0},
        {32, 40, 78, 152},
        {64, 10, 158, 106},
        {96, 0, 128, 36},
        {128, 226, 250, 14},
        {160, 234, 146, 0},
        {192, 216, 0, 4},
        {224, 206, 18, 162},
        {255, 240, 254, 254}}}}},
    {182,
     {{255,
       {{0, 4, 4, 4},
        {32, 72, 4, 4},
        {64, 128, 4, 4},
        {96, 168, 16, 4},
        {128, 200, 40, 12},
        {160, 224, 84, 36},
        {192, 240, 152, 96},
        {224, 248, 220, 192},
        {255, 248, 248, 248}}}}},
};

// a + (b - a) * t / d rounded to nearest, halves away from a, in integers so every machine agrees.
int Interpolate(int a, int b, int t, int d)
{
    const int num = (b - a) * t;
    const int step = num >= 0 ? (2 * num + d) / (2 * d) : -((-2 * num + d) / (2 * d));
    return a + step;
}

uint8_t Channel(int a, int b, int t, int d)
{
    const int v = Interpolate(a, b, t, d);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

bool MakeTable(const CPaletteDesign& design, CPaletteTable& table)
{
    int nNext = 0; // the first level no ramp has filled yet
    for (const CRamp& ramp : design.ramps) {
        if (ramp.anchors.size() < 2 || ramp.anchors.front().nLevel != nNext || ramp.nEnd > 255)
            return false;
        for (std::size_t k = 0; k + 1 < ramp.anchors.size(); ++k) {
            const CAnchor& a = ramp.anchors[k];
            const CAnchor& b = ramp.anchors[k + 1];
            const int d = b.nLevel - a.nLevel;
            const bool bLast = k + 2 == ramp.anchors.size();
            const int nTo = bLast ? ramp.nEnd : b.nLevel;
            if (d <= 0 || nTo < b.nLevel)
                return false;
            for (int i = a.nLevel; i <= nTo; ++i) {
                const int t = i - a.nLevel;
                table[static_cast<std::size_t>(i)] =
                    MakePaletteEntry(Channel(a.nRed, b.nRed, t, d), Channel(a.nGreen, b.nGreen, t, d),
                                     Channel(a.nBlue, b.nBlue, t, d));
            }
        }
        nNext = ramp.nEnd + 1;
    }
    return nNext == 256;
}

// Name length (16-bit little-endian), name, 768 colour bytes, and the 15-byte block the resources carry
// after the colours: three times 00 00 01 00 and a letter, "N" for the identity and "C" otherwise.
std::vector<unsigned char> MakeResource(const CPaletteInfo& info, const CPaletteTable& table)
{
    const std::string strName = info.szName;
    std::vector<unsigned char> bytes;
    bytes.push_back(static_cast<unsigned char>(strName.size() & 0xFF));
    bytes.push_back(static_cast<unsigned char>(strName.size() >> 8));
    bytes.insert(bytes.end(), strName.begin(), strName.end());
    for (uint32_t nEntry : table) {
        bytes.push_back(PaletteRed(nEntry));
        bytes.push_back(PaletteGreen(nEntry));
        bytes.push_back(PaletteBlue(nEntry));
    }
    const unsigned char cKind = info.nId == kPaletteGrayScaleId ? 'N' : 'C';
    for (int i = 0; i < 3; ++i)
        bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0x00, cKind});
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: %s OUTDIR\nwrites the palette resources OUTDIR/175.pal to OUTDIR/182.pal\n",
                     argv[0]);
        return 2;
    }
    const std::string strOutDir = argv[1];
    for (const CPaletteDesign& design : kPaletteDesigns) {
        const CPaletteInfo* pInfo = FindPalette(design.nId);
        CPaletteTable table{};
        if (pInfo == nullptr || !MakeTable(design, table)) {
            std::fprintf(stderr, "palette %d is not well defined\n", design.nId);
            return 1;
        }
        const std::vector<unsigned char> bytes = MakeResource(*pInfo, table);
        const std::string strPath = strOutDir + "/" + std::to_string(design.nId) + ".pal";
        std::ofstream file(strPath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "cannot write %s\n", strPath.c_str());
            return 1;
        }
    }
    return EXIT_SUCCESS;
}
