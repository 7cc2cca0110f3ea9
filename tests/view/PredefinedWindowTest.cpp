/*
 * Tests how a PREDEFWL.DAT image becomes the window presets menu. The image starts with two
 * little-endian 32-bit integers, a character size (1 for single-byte names, 2 for UTF-16) and a
 * record count. Each record then holds a name length, the name, a width and a centre. CDatBuilder
 * assembles such images field by field, and Load and Presets turn a loaded
 * CPredefinedWindowsCollection into SPreset values that can be compared and printed. The tests
 * cover the built-in list, truncated files and their defaults, name decoding, refused headers that
 * keep the current list, bounds on claimed sizes, and loading from disk, including oversized,
 * empty, garbage and FIFO files.
 */
#include "view/PredefinedWindow.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes a PREDEFWL.DAT image field by field.
class CDatBuilder {
public:
    // Writes the low byte first, so 0x01020304 becomes 04 03 02 01. Negative values pass through
    // uint32_t, which writes their two's-complement bits: -1 becomes FF FF FF FF.
    CDatBuilder& Int32(int32_t n)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(n) >> (8 * i)));
        return *this;
    }
    CDatBuilder& Bytes(const std::string& str)
    {
        m_bytes.insert(m_bytes.end(), str.begin(), str.end());
        return *this;
    }
    // Writes each code unit low byte first and adds no length prefix, so the caller writes the
    // length in code units (5 for u"Spine", not 10).
    CDatBuilder& Utf16(const std::u16string& str)
    {
        for (char16_t c : str) {
            m_bytes.push_back(static_cast<unsigned char>(c & 0xFF));
            m_bytes.push_back(static_cast<unsigned char>(c >> 8));
        }
        return *this;
    }
    // A single-byte record.
    CDatBuilder& Record(const std::string& strName, int32_t nWidth, int32_t nCenter)
    {
        // The length written is the byte count of strName, so this record matches a header whose
        // character size is 1.
        return Int32(static_cast<int32_t>(strName.size())).Bytes(strName).Int32(nWidth).Int32(nCenter);
    }
    std::vector<unsigned char> Cut(std::size_t nLength) const
    {
        // nLength must not exceed the bytes written. It is used to end an image partway through a
        // field.
        return {m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(nLength)};
    }
    const std::vector<unsigned char>& Get() const { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
};

struct SPreset {
    std::string strName;
    int32_t nWidth;
    int32_t nCenter;
    bool operator==(const SPreset& o) const
    {
        return strName == o.strName && nWidth == o.nWidth && nCenter == o.nCenter;
    }
};

void PrintTo(const SPreset& p, std::ostream* os)
{
    *os << "{\"" << p.strName << "\", " << p.nWidth << ", " << p.nCenter << "}";
}

// Copies each entry from index 0 to GetCount() - 1, so whole lists compare with EXPECT_EQ and
// print through PrintTo.
std::vector<SPreset> Presets(const CPredefinedWindowsCollection& windows)
{
    std::vector<SPreset> result;
    for (int i = 0; i < windows.GetCount(); ++i) {
        const CPredefinedWindow* p = windows.Get(i);
        result.push_back({p->m_strName, p->m_nWidth, p->m_nCenter});
    }
    return result;
}

std::vector<SPreset> Load(const std::vector<unsigned char>& data)
{
    CPredefinedWindowsCollection windows;
    // Empty and truncated images are also expected to load successfully; only the list they
    // produce differs.
    EXPECT_TRUE(windows.Load(data.data(), data.size()));
    return Presets(windows);
}

// The order matters, because the tests compare whole vectors against this list.
const std::vector<SPreset> kBuiltIn = {{"Chest", 350, 65},   {"Abdomen / Pelvis", 400, 40},
                                       {"Lung", 1500, -600}, {"Brain", 80, 40},
                                       {"Bone", 2500, 480},  {"Head / Neck", 350, 90}};

TEST(PredefinedWindows, StartsWithTheBuiltInPresetsInOrder)
{
    CPredefinedWindowsCollection windows;
    EXPECT_EQ(Presets(windows), kBuiltIn);
    // Get returns null for any index outside 0 to GetCount() - 1.
    EXPECT_EQ(windows.Get(-1), nullptr);
    EXPECT_EQ(windows.Get(6), nullptr);
    // The negative centre keeps its sign in the menu.
    EXPECT_EQ(windows.Get(2)->GetMenuText(), "Lung W: 1500; L: -600");
}

TEST(PredefinedWindows, OneSingleByteRecordReplacesTheBuiltIns)
{
    CDatBuilder dat;
    dat.Int32(1).Int32(1).Record("Spine", 150, 30);
    CPredefinedWindowsCollection windows;
    ASSERT_TRUE(windows.Load(dat.Get().data(), dat.Get().size()));
    ASSERT_EQ(windows.GetCount(), 1);
    EXPECT_EQ(windows.Get(0)->GetMenuText(), "Spine W: 150; L: 30");
    EXPECT_EQ(windows.Get(1), nullptr);
}

TEST(PredefinedWindows, Utf16NamesGiveTheSameList)
{
    CDatBuilder narrow, wide;
    narrow.Int32(1).Int32(2).Record("Spine", 150, 30).Record("Liver", 160, 60);
    // In the wide image each name length counts UTF-16 characters, so it is 5 while 10 bytes
    // follow.
    wide.Int32(2).Int32(2);
    wide.Int32(5).Utf16(u"Spine").Int32(150).Int32(30);
    wide.Int32(5).Utf16(u"Liver").Int32(160).Int32(60);
    const std::vector<SPreset> expected = {{"Spine", 150, 30}, {"Liver", 160, 60}};
    EXPECT_EQ(Load(narrow.Get()), expected);
    EXPECT_EQ(Load(wide.Get()), expected);
}

TEST(PredefinedWindows, WidthAndCentreAreSignedLittleEndian)
{
    // The distinct bytes of 0x01020304 expose a byte-order mix-up, and INT32_MIN and INT32_MAX
    // check that sign and range survive the read.
    const std::vector<std::pair<int32_t, int32_t>> cases = {
        {0, 0}, {1, -1}, {4095, -1024}, {0x01020304, -0x01020304}, {INT32_MAX, INT32_MIN}, {-5, 70000}};
    for (const auto& [nWidth, nCenter] : cases) {
        CDatBuilder dat;
        dat.Int32(1).Int32(1).Record("W", nWidth, nCenter);
        EXPECT_EQ(Load(dat.Get()), (std::vector<SPreset>{{"W", nWidth, nCenter}}))
            << nWidth << " " << nCenter;
    }
}

TEST(PredefinedWindows, CountZeroAndEmptyFileLeaveTheListEmpty)
{
    CDatBuilder dat;
    // A count of 0 reads no record, even though a complete one follows.
    dat.Int32(1).Int32(0).Record("Ignored", 10, 10);
    EXPECT_TRUE(Load(dat.Get()).empty());
    EXPECT_TRUE(Load({}).empty());
    // Two bytes: the character size is read partly, the count defaults to 0.
    EXPECT_TRUE(Load({2, 0}).empty());
}

TEST(PredefinedWindows, ShortFileGivesCutNamesAndDefaults)
{
    CDatBuilder dat;
    dat.Int32(1).Int32(3).Record("Spine", 0x01020304, 0x05060708).Record("Pelvis", 400, 40);
    // 8 header bytes + 4 length bytes + 5 name bytes + 8 bytes of width and centre = 25.
    const std::size_t nSecond = 8 + 4 + 5 + 8; // where the second record starts
    struct SCase {
        std::size_t nLength;
        std::vector<SPreset> expected;
    };
    // A record appears as soon as any of its bytes is in the file, and missing bytes keep the
    // defaults of width 1 and centre 0. At length 19 only 04 03 of the width are read: they
    // replace the low byte of the default 1, whose high bytes are zero, giving 0x0304.
    const std::vector<SCase> cases = {
        {8, {}},                               // no record starts inside the file
        {10, {{"", 1, 0}}},                    // name length cut
        {15, {{"Spi", 1, 0}}},                 // name cut
        {17, {{"Spine", 1, 0}}},               // width missing
        {19, {{"Spine", 0x0304, 0}}},          // width cut: its high bytes keep the default's
        {21, {{"Spine", 0x01020304, 0}}},      // centre missing
        {23, {{"Spine", 0x01020304, 0x0708}}}, // centre cut
        {nSecond, {{"Spine", 0x01020304, 0x05060708}}},
        {nSecond + 1, {{"Spine", 0x01020304, 0x05060708}, {"", 1, 0}}},
        {nSecond + 6, {{"Spine", 0x01020304, 0x05060708}, {"Pe", 1, 0}}},
        {dat.Get().size(), {{"Spine", 0x01020304, 0x05060708}, {"Pelvis", 400, 40}}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Load(dat.Cut(c.nLength)), c.expected) << "length " << c.nLength;
}

TEST(PredefinedWindows, SingleByteNamesAreWindows1252)
{
    struct SCase {
        std::string strRaw;
        std::string strUtf8;
    };
    // Each raw byte is converted to its UTF-8 form, and the whole expected string goes through
    // Load.
    const std::vector<SCase> cases = {
        {"Plain", "Plain"},
        {"\x80 \x8A\x9F", "\u20AC \u0160\u0178"}, // the 0x80-0x9F block differs from Latin-1
        {"\x82\x85\x99\x9C", "\u201A\u2026\u2122\u0153"},
        {"\x81\x8D", "\u0081\u008D"}, // undefined bytes stay C1 controls
        {"\xA0\xB0\xE9\xFF", "\u00A0\u00B0\u00E9\u00FF"},
        {std::string("AB\0CD", 5), "AB"}, // a NUL ends the name
    };
    for (const SCase& c : cases) {
        CDatBuilder dat;
        dat.Int32(1).Int32(1).Record(c.strRaw, 10, 20);
        EXPECT_EQ(Load(dat.Get()), (std::vector<SPreset>{{c.strUtf8, 10, 20}})) << c.strUtf8;
    }
}

TEST(PredefinedWindows, Utf16NamesConvertWithoutLoss)
{
    struct SCase {
        std::u16string strName;
        std::string strUtf8;
    };
    const std::vector<SCase> cases = {
        {u"Z\u00E9\u20AC\u0416", "Z\u00E9\u20AC\u0416"},
        {u"a\U0001F600b", "a\U0001F600b"},                          // surrogate pair
        {std::u16string{u'x', char16_t(0xD83D), u'y'}, "x\uFFFDy"}, // lone high surrogate
        {std::u16string{char16_t(0xDE00), u'y'}, "\uFFFDy"},        // lone low surrogate
        {std::u16string{u'x', char16_t(0xD83D)}, "x\uFFFD"},        // high surrogate at the end
        {std::u16string{u'x', 0, u'y'}, "x"},                       // a NUL ends the name
    };
    for (const SCase& c : cases) {
        CDatBuilder dat;
        // Built by hand because Record writes a byte length, while a UTF-16 name length counts
        // code units.
        dat.Int32(2)
            .Int32(1)
            .Int32(static_cast<int32_t>(c.strName.size()))
            .Utf16(c.strName)
            .Int32(7)
            .Int32(-7);
        EXPECT_EQ(Load(dat.Get()), (std::vector<SPreset>{{c.strUtf8, 7, -7}})) << c.strUtf8;
    }
}

TEST(PredefinedWindows, InvalidHeaderKeepsTheCurrentList)
{
    // 0x10001 has 1 in its low 16 bits, so refusing it shows that all 32 bits of the character
    // size are checked. Negative counts are refused too.
    const std::vector<std::pair<int32_t, int32_t>> cases = {{0, 1},       {3, 1},  {-1, 1},
                                                            {0x10001, 1}, {1, -1}, {2, INT32_MIN}};
    for (const auto& [nCharSize, nCount] : cases) {
        CDatBuilder dat;
        dat.Int32(nCharSize).Int32(nCount).Record("Spine", 150, 30);
        // A new collection holds the built-ins, so comparing with kBuiltIn afterwards shows that a
        // refused Load changed nothing.
        CPredefinedWindowsCollection windows;
        EXPECT_FALSE(windows.Load(dat.Get().data(), dat.Get().size())) << nCharSize << " " << nCount;
        EXPECT_EQ(Presets(windows), kBuiltIn);
    }
}

// These would ask for gigabytes if the count or a name length were trusted before the bytes are there.
TEST(PredefinedWindows, HugeCountsAndLengthsAreBoundedByTheFile)
{
    CDatBuilder header;
    header.Int32(1).Int32(INT32_MAX);
    // A count of INT32_MAX with no records behind it gives an empty list, not an error.
    EXPECT_TRUE(Load(header.Get()).empty());

    CDatBuilder three;
    three.Int32(1).Int32(INT32_MAX).Record("", 1, 2).Record("", 3, 4).Record("", 5, 6);
    EXPECT_EQ(Load(three.Get()), (std::vector<SPreset>{{"", 1, 2}, {"", 3, 4}, {"", 5, 6}}));

    for (int32_t nCharSize : {1, 2}) {
        CDatBuilder longName;
        // The claimed length far exceeds the 6 bytes present. With 1-byte characters the NUL at
        // the second byte ends the name at "A". With 2-byte characters the bytes decode as the
        // units A, B and C. Width and centre are missing, so they stay 1 and 0.
        longName.Int32(nCharSize).Int32(1).Int32(INT32_MAX).Bytes(std::string("A\0B\0C\0", 6));
        const std::string expected = nCharSize == 1 ? "A" : "ABC";
        EXPECT_EQ(Load(longName.Get()), (std::vector<SPreset>{{expected, 1, 0}})) << nCharSize;
    }

    // A negative name length reads no name; the record goes on with width and centre.
    CDatBuilder negative;
    // The -3 reads no name bytes, so 500 and 50 are taken as width and centre.
    negative.Int32(1).Int32(1).Int32(-3).Int32(500).Int32(50);
    EXPECT_EQ(Load(negative.Get()), (std::vector<SPreset>{{"", 500, 50}}));
}

TEST(PredefinedWindows, LoadsFromAFile)
{
    tavolin::test::CTempDir dir;
    const std::string strPath = (dir.path() / "PREDEFWL.DAT").string();

    CPredefinedWindowsCollection windows;
    // A missing path and a directory both fail and leave the built-ins in place.
    EXPECT_FALSE(LoadPredefinedWindowsFile(windows, strPath));
    EXPECT_FALSE(LoadPredefinedWindowsFile(windows, dir.path().string())); // a folder is not a file
    EXPECT_EQ(Presets(windows), kBuiltIn);

    CDatBuilder dat;
    dat.Int32(1).Int32(1).Record("Spine", 150, 30);
    std::ofstream(strPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(dat.Get().data()),
               static_cast<std::streamsize>(dat.Get().size()));
    EXPECT_TRUE(LoadPredefinedWindowsFile(windows, strPath));
    EXPECT_EQ(Presets(windows), (std::vector<SPreset>{{"Spine", 150, 30}}));

    std::ofstream(strPath, std::ios::binary | std::ios::trunc).close();
    EXPECT_TRUE(LoadPredefinedWindowsFile(windows, strPath));
    EXPECT_EQ(windows.GetCount(), 0);
}

// Garbage must not become presets: a file far larger than any preset file (sparse, so it takes no disk)
// is refused before anything is read, a count beyond the menu's room reads no more records than it has,
// and names holding control characters are not names.
TEST(PredefinedWindows, GarbageFilesAreRefusedOrBounded)
{
    tavolin::test::CTempDir dir;
    const std::string strPath = (dir.path() / "PREDEFWL.DAT").string();
    auto write = [&](const std::vector<unsigned char>& bytes) {
        std::ofstream(strPath, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };

    CDatBuilder valid;
    valid.Int32(1).Int32(1).Record("Spine", 150, 30);
    write(valid.Get());
    // Extends the file to 4 GiB without writing data. Loading must fail while peak allocation
    // stays under 64 KiB.
    ASSERT_EQ(::truncate(strPath.c_str(), 4LL << 30), 0);
    CPredefinedWindowsCollection windows;
    {
        tavolin::test::CAllocationScope allocations;
        EXPECT_FALSE(LoadPredefinedWindowsFile(windows, strPath));
        EXPECT_LT(allocations.PeakBytes(), 64u * 1024);
    }
    EXPECT_EQ(Presets(windows), kBuiltIn);
    // Shrinking to 1 MiB keeps the valid record and adds zeros after it. With a count of 1 those
    // trailing zeros are never read.
    ASSERT_EQ(::truncate(strPath.c_str(), 1 << 20), 0); // 1 MB is still a preset file
    EXPECT_TRUE(LoadPredefinedWindowsFile(windows, strPath));
    EXPECT_EQ(Presets(windows), (std::vector<SPreset>{{"Spine", 150, 30}}));

    // Zeros claiming 2^31 - 1 presets: no more than the menu can show.
    CDatBuilder zeros;
    // The 524288 zero bytes hold about 43690 empty 12-byte records, yet the loaded count is
    // expected to be 101.
    zeros.Int32(1).Int32(INT32_MAX).Bytes(std::string(1 << 19, '\0'));
    // Resets to the built-ins before each Load, so a refused load can be recognised by comparing
    // with kBuiltIn.
    windows.SetBuiltIn();
    EXPECT_TRUE(windows.Load(zeros.Get().data(), zeros.Get().size()));
    EXPECT_EQ(windows.GetCount(), 101);

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // In the second case the first record is valid, so one bad record anywhere refuses the whole
    // file.
    const Case cases[] = {
        {"control characters", CDatBuilder().Int32(1).Int32(1).Record("Sp\x01\x02ne", 1, 2).Get()},
        {"a second record of garbage",
         CDatBuilder().Int32(1).Int32(2).Record("Spine", 1, 2).Record("\x7F\x10\x1B", 3, 4).Get()},
        {"UTF-16 control characters",
         CDatBuilder().Int32(2).Int32(1).Int32(2).Utf16(u"A\x0007").Int32(1).Int32(2).Get()},
    };
    for (const Case& c : cases) {
        windows.SetBuiltIn();
        EXPECT_FALSE(windows.Load(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_EQ(Presets(windows), kBuiltIn) << c.name;
    }

    // A FIFO in the file's place is refused at once, never waited on.
    std::remove(strPath.c_str());
    // No process ever opens this FIFO for writing, so a loader that opened it for reading would
    // block the test.
    ASSERT_EQ(::mkfifo(strPath.c_str(), 0600), 0);
    EXPECT_FALSE(LoadPredefinedWindowsFile(windows, strPath));
}

} // namespace
