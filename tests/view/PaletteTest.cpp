/*
 * Checks the built-in colour palettes: their list of ids, commands and menu names, and the byte
 * layout of each palette resource. It also checks the 256-entry tables loaded from them against
 * design colours at nine grey levels, with linear steps in between. Tables come from LoadPalette
 * or ParsePaletteResource and are read through PaletteRed, PaletteGreen and PaletteBlue. Other
 * tests cover unknown ids, which fall back to the identity table, and cut-short or inconsistent
 * resource bytes, which are rejected without touching the output.
 */
#include "view/Palette.h"
#include "res/PaletteResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct SRgb {
    int r, g, b;
};

// Each palette's colours at the grey levels 0, 32, ..., 224, 255, as the palettes are designed.
const int kLevels[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
// The nine design colours of one palette, matched index for index with kLevels.
struct SRows {
    int nId;
    SRgb rows[9];
};
const SRows kRows[] = {
    {175,
     {{0, 0, 172},
      {0, 118, 204},
      {0, 220, 136},
      {34, 254, 0},
      {254, 204, 68},
      {204, 50, 16},
      {254, 0, 34},
      {238, 68, 152},
      {254, 254, 254}}},
    {176,
     {{0, 0, 0},
      {64, 64, 46},
      {128, 128, 92},
      {192, 192, 138},
      {0, 0, 0},
      {146, 0, 0},
      {208, 72, 0},
      {252, 182, 2},
      {255, 255, 255}}},
    {177,
     {{0, 0, 31},
      {46, 0, 161},
      {141, 0, 214},
      {191, 0, 103},
      {235, 69, 2},
      {255, 139, 0},
      {255, 195, 0},
      {255, 250, 49},
      {255, 255, 254}}},
    {178,
     {{0, 0, 0},
      {60, 32, 5},
      {112, 64, 11},
      {156, 96, 16},
      {192, 128, 32},
      {220, 160, 63},
      {239, 192, 109},
      {251, 224, 173},
      {255, 255, 255}}},
    {179,
     {{0, 0, 0},
      {32, 32, 32},
      {64, 64, 64},
      {96, 96, 96},
      {128, 128, 128},
      {160, 160, 160},
      {192, 192, 192},
      {224, 224, 224},
      {255, 255, 255}}},
    {180,
     {{0, 0, 0},
      {100, 0, 0},
      {146, 0, 0},
      {184, 0, 0},
      {208, 72, 0},
      {232, 132, 0},
      {252, 182, 2},
      {252, 224, 120},
      {254, 254, 234}}},
    {181,
     {{0, 0, 0},
      {40, 78, 152},
      {10, 158, 106},
      {0, 128, 36},
      {226, 250, 14},
      {234, 146, 0},
      {216, 0, 4},
      {206, 18, 162},
      {240, 254, 254}}},
    {182,
     {{4, 4, 4},
      {72, 4, 4},
      {128, 4, 4},
      {168, 16, 4},
      {200, 40, 12},
      {224, 84, 36},
      {240, 152, 96},
      {248, 220, 192},
      {248, 248, 248}}},
};

SRgb At(const CPaletteTable& table, int i)
{
    // Splits one packed table entry into its three channels for comparison with the design rows.
    const uint32_t n = table[static_cast<std::size_t>(i)];
    return {PaletteRed(n), PaletteGreen(n), PaletteBlue(n)};
}

CPaletteTable Loaded(int nId)
{
    // Zero-filled first, so if LoadPalette fails the test reports the id and still goes on with a
    // defined table.
    CPaletteTable table{};
    EXPECT_TRUE(LoadPalette(nId, table)) << nId;
    return table;
}

TEST(Palettes, MenuNamesIdsAndCommands)
{
    const auto& palettes = GetPalettes();
    const char* menu[] = {"Brain", "Differ", "Fire", "Gold", "Gray Scale", "Hot Metal", "Rainbow", "Tissue"};
    for (int i = 0; i < kPaletteCount; ++i) {
        // Ids run from 175 and commands from 32814 in the same order as the menu names, and
        // FindPalette returns the very list element for each id.
        EXPECT_EQ(palettes[i].nId, 175 + i);
        EXPECT_EQ(palettes[i].nCommandId, 32814 + i);
        EXPECT_STREQ(palettes[i].szMenuText, menu[i]);
        EXPECT_EQ(FindPalette(175 + i), &palettes[i]);
    }
    // "Hot Metal" in the menu is the resource named "Hot Iron".
    EXPECT_STREQ(FindPalette(180)->szName, "Hot Iron");
    // The ids just below and just above the range are not found.
    EXPECT_EQ(FindPalette(174), nullptr);
    EXPECT_EQ(FindPalette(183), nullptr);
}

TEST(Palettes, ResourcesHaveTheirNameColoursAndTrailer)
{
    for (const CPaletteInfo& info : GetPalettes()) {
        const CResourceBytes resource = LoadPaletteResource(info.nId);
        ASSERT_NE(resource.pData, nullptr) << info.nId;
        const std::string strName = info.szName;
        // Resource layout: a 2-byte name length, the name, 256 colours of 3 bytes (768), then a
        // 15-byte trailer.
        ASSERT_EQ(resource.nSize, 2 + strName.size() + 768 + 15) << info.nId;

        CPaletteTable table{};
        std::string strParsed;
        ASSERT_TRUE(ParsePaletteResource(resource.pData, resource.nSize, table, &strParsed));
        EXPECT_EQ(strParsed, strName);

        // The trailer repeats one 5-byte group three times; its last byte is 'N' for palette 179
        // and 'C' for all the others.
        const char cKind = info.nId == 179 ? 'N' : 'C';
        const std::string strTrailer(reinterpret_cast<const char*>(resource.pData) + resource.nSize - 15, 15);
        EXPECT_EQ(strTrailer, std::string("\0\0\1\0", 4) + cKind + std::string("\0\0\1\0", 4) + cKind +
                                  std::string("\0\0\1\0", 4) + cKind)
            << info.nId;
        // The top byte of every parsed entry stays zero; only the three colour bytes are used.
        for (uint32_t nEntry : table)
            EXPECT_EQ(nEntry >> 24, 0u) << info.nId;
    }
}

TEST(Palettes, GrayScaleIsTheIdentity)
{
    const CPaletteTable table = Loaded(kPaletteGrayScaleId);
    // Entry i packs i into all three channels, the same packing Grey uses in the overlay tests.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[static_cast<std::size_t>(i)], static_cast<uint32_t>(i | i << 8 | i << 16)) << i;
    EXPECT_EQ(table, MakeIdentityPalette());
}

// Every palette passes through its design rows exactly and is linear in between, within rounding.
// "Differ" restarts at 128, so its first ramp runs on past 96 to 127 along the same line.
TEST(Palettes, PassThroughTheirRowsAndInterpolateLinearly)
{
    for (const SRows& rows : kRows) {
        const CPaletteTable table = Loaded(rows.nId);
        for (int k = 0; k < 9; ++k) {
            const SRgb c = At(table, kLevels[k]);
            const SRgb e = rows.rows[k];
            EXPECT_TRUE(c.r == e.r && c.g == e.g && c.b == e.b)
                << rows.nId << " level " << kLevels[k] << ": " << c.r << "," << c.g << "," << c.b;
        }
        for (int i = 0; i < 256; ++i) {
            // Finds the segment with kLevels[k] ≤ i < kLevels[k + 1]. k stops at 7, so 224 to 255
            // form the last segment: i = 100 gives k = 3, between 96 and 128.
            int k = 0;
            while (k < 7 && kLevels[k + 1] <= i)
                ++k;
            // Differ's ramp from 64 to 96 continues up to 127. At i = 127, t = 63 / 32, and red =
            // 128 + 64 × 63 / 32 = 254, which matches DifferIsTwoRamps.
            if (rows.nId == 176 && k == 3)
                k = 2; // 96 to 127 continue the line from 64 to 96
            const int x0 = kLevels[k], x1 = kLevels[k + 1];
            const SRgb a = rows.rows[k], b = rows.rows[k + 1];
            const SRgb c = At(table, i);
            const double t = static_cast<double>(i - x0) / (x1 - x0);
            // Half a level either way allows for rounding the interpolated value to an integer.
            EXPECT_LE(std::abs(c.r - (a.r + (b.r - a.r) * t)), 0.5) << rows.nId << " red " << i;
            EXPECT_LE(std::abs(c.g - (a.g + (b.g - a.g) * t)), 0.5) << rows.nId << " green " << i;
            EXPECT_LE(std::abs(c.b - (a.b + (b.b - a.b) * t)), 0.5) << rows.nId << " blue " << i;
        }
    }
}

TEST(Palettes, DifferIsTwoRamps)
{
    const CPaletteTable table = Loaded(176);
    for (int i = 0; i < 128; ++i) {
        const SRgb c = At(table, i);
        EXPECT_EQ(c.r, 2 * i);
        EXPECT_EQ(c.g, 2 * i);
        // Blue stays below red at every level, except at 0, where it must equal it and be 0.
        EXPECT_LT(c.b, c.r + (i == 0 ? 1 : 0));
    }
    const SRgb top = At(table, 127), restart = At(table, 128);
    EXPECT_EQ(top.r, 254);
    // The three channels sum to zero only if all are zero: the second ramp starts from black.
    EXPECT_EQ(restart.r + restart.g + restart.b, 0);
}

// A colour pixel (0, 128, 255) under "Fire" takes red from entry 0, green from 128 and blue from 255.
TEST(Palettes, FireMapsEachChannelThroughItsOwnEntry)
{
    const CPaletteTable table = Loaded(177);
    EXPECT_EQ(PaletteRed(table[0]), 0);
    // The three values are the design rows of palette 177 at levels 0, 128 and 255.
    EXPECT_EQ(PaletteGreen(table[128]), 69);
    EXPECT_EQ(PaletteBlue(table[255]), 254);
}

TEST(Palettes, UnknownIdsGiveTheIdentity)
{
    for (int nId : {-1, 0, 174, 183, 32818}) {
        EXPECT_EQ(LoadPaletteResource(nId).pData, nullptr) << nId;
        CPaletteTable table{};
        // Filled with a non-identity value, so the test shows LoadPalette resets the table on
        // failure rather than leaving it as it was.
        table.fill(0x123456);
        EXPECT_FALSE(LoadPalette(nId, table)) << nId;
        EXPECT_EQ(table, MakeIdentityPalette()) << nId;
    }
}

TEST(Palettes, ShortOrDamagedResourcesAreRejected)
{
    // A name of 300 characters: its length needs both bytes of the length field.
    std::vector<unsigned char> data = {0x2C, 0x01};
    // The length bytes 0x2C, 0x01 read as 0x012C = 300, low byte first.
    data.insert(data.end(), 300, 'x');
    for (int i = 0; i < 256; ++i)
        data.insert(data.end(), {static_cast<unsigned char>(i), 7, static_cast<unsigned char>(255 - i)});

    CPaletteTable table{};
    std::string strName;
    ASSERT_TRUE(ParsePaletteResource(data.data(), data.size(), table, &strName)); // no trailer needed
    EXPECT_EQ(strName, std::string(300, 'x'));
    EXPECT_EQ(table[10], MakePaletteEntry(10, 7, 245));

    for (std::size_t nSize :
         {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(302), data.size() - 1}) {
        CPaletteTable untouched{};
        untouched.fill(42);
        std::string strKept = "kept";
        EXPECT_FALSE(ParsePaletteResource(data.data(), nSize, untouched, &strKept)) << nSize;
        EXPECT_EQ(untouched[0], 42u);
        EXPECT_EQ(strKept, "kept");
    }
    // A length that points far beyond the data.
    const unsigned char huge[4] = {0xFF, 0xFF, 'a', 'b'};
    // 0xFFFF claims a 65535-character name with only two bytes of data after the length.
    EXPECT_FALSE(ParsePaletteResource(huge, sizeof(huge), table));
    EXPECT_FALSE(ParsePaletteResource(nullptr, 1000, table));
}

} // namespace
