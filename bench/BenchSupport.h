// Shared by the benchmarks: a synthetic CT image saved, loaded and given its view data, and the median
// timing the summary lines compare with their reference.
#pragma once

#include "bench/Median.h"
#include "media/ImageEntry.h"
#include "tools/fixture/Fixture.h"
#include "view/ViewData.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tavolin::bench {

// The view data keeps a pointer to the entry. Members are destroyed in reverse order, so viewData
// goes before the entry it points at.
struct CImageFixture {
    std::filesystem::path dir;
    std::unique_ptr<CImageEntry> entry;
    std::unique_ptr<CViewData> viewData;
};

// The folder is named by size alone, so calls with the same size share one folder and write
// different files only when their names differ. The returned entry is already loaded and has its
// view data.
inline CImageFixture MakeImage(int size, const char* name)
{
    CImageFixture f;
    f.dir = std::filesystem::temp_directory_path() / ("tavolin-bench-" + std::to_string(size));
    std::filesystem::create_directories(f.dir);
    tavolin::fixture::CImageSpec desc;
    desc.rows = desc.columns = static_cast<uint16_t>(size);
    desc.modality = "CT";
    desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.2";
    desc.bitsAllocated = 16;
    desc.bitsStored = 12;
    desc.pixelSpacing = "0.7\\0.7";
    desc.rescaleIntercept = "-1024";
    desc.rescaleSlope = "1";
    // Each pixel is a ramp across the row, plus 7 per row, plus 0–63 of noise, wrapped into 12
    // bits. For example, at size 512, x 256 and y 0 give 2047 plus noise. The fixed seed 7 gives
    // the same pixels on every run.
    std::vector<int> values(size_t(size) * size);
    std::mt19937 random(7);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            values[size_t(y) * size + x] = (x * 4095 / size + y * 7 + int(random() % 64)) % 4096;
    desc.pixels = tavolin::fixture::Samples16(values);
    const auto path = f.dir / name;
    tavolin::fixture::SaveImage(path.string(), desc);
    f.entry = std::make_unique<CImageEntry>();
    f.entry->m_strMediaDir = f.dir.string();
    f.entry->m_fileIDComponents = {name};
    std::string error;
    f.entry->Load(error);
    f.viewData = std::make_unique<CViewData>(f.entry.get(), nullptr);
    return f;
}

} // namespace tavolin::bench
