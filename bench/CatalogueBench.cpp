// The catalogue of a DICOMDIR with very many series: finding a series by its key must not grow with the
// series already made, so opening the media takes time linear in its records. Measured beside the
// library's own read of the same DICOMDIR, and against a quarter of the series.
#include "bench/Median.h"
#include "media/Catalogue.h"
#include "media/Media.h"
#include "tools/fixture/Fixture.h"

#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/oflog/oflog.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tavolin::bench::MedianMs;
using namespace tavolin::fixture;

// A media folder whose DICOMDIR holds one patient and one study with nSeries series of one image each.
fs::path WriteMedia(int nSeries)
{
    const fs::path dir = fs::temp_directory_path() / ("tavolin-bench-catalogue-" + std::to_string(nSeries));
    fs::create_directories(dir);
    if (fs::exists(dir / "DICOMDIR"))
        return dir;
    CRecordSpec study{ERT_Study, {{DCM_StudyInstanceUID, "1.2.826.0.1.3680043.9.7777.5"}}, {}};
    study.children.reserve(static_cast<size_t>(nSeries));
    for (int i = 0; i < nSeries; ++i)
        study.children.push_back(
            {ERT_Series,
             {{DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.9.7777.5." + std::to_string(i)},
              {DCM_Modality, "CT"},
              {DCM_SeriesNumber, std::to_string(i)}},
             {{ERT_Image, {{DCM_ReferencedFileID, "IMG"}, {DCM_InstanceNumber, "1"}}, {}}}});
    WriteDicomDir((dir / "DICOMDIR").string(), {{ERT_Patient, {{DCM_PatientID, "P"}}, {study}}});
    return dir;
}

const fs::path& Large()
{
    static const fs::path dir = WriteMedia(100000);
    return dir;
}

const fs::path& Quarter()
{
    static const fs::path dir = WriteMedia(25000);
    return dir;
}

void OpenMedia(const fs::path& dir)
{
    CMedia media;
    media.Open(dir.string());
    benchmark::DoNotOptimize(media.m_patients.data());
}

void BM_DcmtkDicomDir(benchmark::State& state)
{
    const std::string path = (Large() / "DICOMDIR").string();
    for (auto _ : state) {
        DcmDicomDir dir(path.c_str());
        benchmark::DoNotOptimize(&dir.getRootRecord());
    }
}

void BM_OpenLargeDicomDir(benchmark::State& state)
{
    for (auto _ : state)
        OpenMedia(Large());
}

BENCHMARK(BM_DcmtkDicomDir)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenLargeDicomDir)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    Large();
    Quarter(); // written before anything is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const std::string path = (Large() / "DICOMDIR").string();
    // Both sides start from a heap handed back to the system, as a program opening its media does (the
    // open hands back what a large DICOMDIR's records took, so a warm heap would favour the library).
    using tavolin::bench::ColdHeap;
    const double plain = MedianMs(
        [&] {
            DcmDicomDir dir(path.c_str());
            benchmark::DoNotOptimize(&dir.getRootRecord());
        },
        5, ColdHeap);
    const double open = MedianMs([] { OpenMedia(Large()); }, 5, ColdHeap);
    const double quarter = MedianMs([] { OpenMedia(Quarter()); }, 5, ColdHeap);
    std::printf("\nmedian: DCMTK read of the 100,000-series DICOMDIR (%.1f MB) %.1f ms\n",
                double(fs::file_size(path)) / (1024.0 * 1024.0), plain);
    // The media is read once by the library, after a walk of its structure on a checked copy: with the
    // catalogue built from it, that stays within twice the library's plain read.
    std::printf("open of a 100,000-series DICOMDIR: %.1f ms (budget %.1f ms)\n", open, 2.0 * plain);
    // Linear: four times the series take about four times as long (quadratic would be sixteen).
    std::printf("open of 100,000 series against 25,000: %.1f ms (budget %.1f ms)\n", open, 6.0 * quarter);
    return 0;
}
