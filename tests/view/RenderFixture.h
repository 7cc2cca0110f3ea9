// Image entries for rendering tests, saved from a fixture desc into a temporary folder and loaded.
#pragma once

#include "media/ImageEntry.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"

#include <memory>
#include <string>

namespace tavolin::test {

inline std::unique_ptr<CImageEntry> LoadEntry(const std::filesystem::path& file)
{
    auto entry = std::make_unique<CImageEntry>();
    entry->m_strMediaDir = file.parent_path().string();
    entry->m_fileIDComponents = {file.filename().string()};
    std::string error;
    EXPECT_TRUE(entry->Load(error)) << error;
    return entry;
}

inline std::unique_ptr<CImageEntry> MakeEntry(const CTempDir& dir, const fixture::CImageSpec& desc,
                                              const std::string& name = "IMG")
{
    const auto path = dir.path() / name;
    EXPECT_TRUE(fixture::SaveImage(path.string(), desc));
    return LoadEntry(path);
}

// An 8-bit RGB image from interleaved bytes.
inline fixture::CImageSpec RgbSpec(uint16_t columns, uint16_t rows, std::vector<uint8_t> rgb)
{
    fixture::CImageSpec desc;
    desc.columns = columns;
    desc.rows = rows;
    desc.samplesPerPixel = 3;
    desc.photometric = "RGB";
    desc.bitsAllocated = 8;
    desc.bitsStored = 8;
    desc.pixels = std::move(rgb);
    return desc;
}

// An 8-bit monochrome image, windowed to show its values unchanged.
inline fixture::CImageSpec GraySpec(uint16_t columns, uint16_t rows, std::vector<uint8_t> values)
{
    fixture::CImageSpec desc;
    desc.columns = columns;
    desc.rows = rows;
    desc.bitsAllocated = 8;
    desc.bitsStored = 8;
    desc.pixels = std::move(values);
    desc.windows = {{128.0, 256.0}}; // the linear VOI function maps 0..255 onto itself
    return desc;
}

} // namespace tavolin::test
