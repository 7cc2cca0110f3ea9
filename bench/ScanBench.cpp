// Opening media: the scan of a folder of 5,000 CT files without DICOMDIR against reading the same headers
// with DCMTK in one plain loop (time, and the memory the catalogue takes), and the time to the browser on
// a DICOMDIR of 5,000 images against a plain DCMTK read of that DICOMDIR.
#include "bench/CtMedia.h"
#include "bench/Median.h"
#include "media/Codecs.h"
#include "media/FolderScan.h"
#include "media/Media.h"
#include "tools/fixture/DemoMedia.h"
#include "tools/fixture/Fixture.h"
#include "ui/DICOMDIRBrowser.h"

#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/oflog/oflog.h>

#include <QApplication>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <vector>

namespace fs = std::filesystem;

// Heap in use through operator new (DCMTK, the catalogue and the standard library all allocate through
// it), and its peak: the catalogue's memory is what the scan leaves allocated.
namespace {
std::atomic<long long> g_nLive{0};
std::atomic<long long> g_nPeak{0};

void* Counted(void* p)
{
    if (!p)
        throw std::bad_alloc();
    const long long live = g_nLive += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_nPeak.load();
    while (live > peak && !g_nPeak.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void Uncounted(void* p) noexcept
{
    if (p) {
        g_nLive -= static_cast<long long>(malloc_usable_size(p));
        std::free(p);
    }
}
} // namespace

void* operator new(std::size_t n)
{
    return Counted(std::malloc(n ? n : 1));
}
void* operator new[](std::size_t n)
{
    return Counted(std::malloc(n ? n : 1));
}
void* operator new(std::size_t n, std::align_val_t a)
{
    return Counted(std::aligned_alloc(static_cast<std::size_t>(a), (n + static_cast<std::size_t>(a) - 1) &
                                                                       ~(static_cast<std::size_t>(a) - 1)));
}
void* operator new[](std::size_t n, std::align_val_t a)
{
    return operator new(n, a);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p) noexcept
{
    Uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Uncounted(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    Uncounted(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    Uncounted(p);
}

namespace {

constexpr int kSeries = 50;
constexpr int kSlices = 100; // 5,000 files

using tavolin::bench::CCtMedia;

const CCtMedia& Media()
{
    static const CCtMedia media = tavolin::bench::WriteCtMedia("tavolin-bench-scan-1", kSeries, kSlices);
    return media;
}

// The reference: the same headers read with DCMTK, file after file, up to their pixel data.
void ReadHeaders()
{
    for (const std::string& file : Media().files) {
        DcmFileFormat format;
        format.loadFileUntilTag(file.c_str(), EXS_Unknown, EGL_noChange, 1024, ERM_autoDetect, DCM_PixelData);
        benchmark::DoNotOptimize(format.getDataset());
    }
}

int Scan()
{
    CPatientList patients;
    CScanStats stats;
    ScanFolder(Media().images.string(), patients, stats);
    return stats.nImages;
}

void BM_DcmtkHeaders(benchmark::State& state)
{
    for (auto _ : state)
        ReadHeaders();
}

void BM_ScanFolder(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Scan());
}

void BM_DcmtkDicomDir(benchmark::State& state)
{
    const std::string path = (Media().root / "DICOMDIR").string();
    for (auto _ : state) {
        DcmDicomDir dir(path.c_str());
        benchmark::DoNotOptimize(&dir.getRootRecord());
    }
}

void BM_OpenDicomDir(benchmark::State& state)
{
    for (auto _ : state) {
        CMedia media;
        benchmark::DoNotOptimize(media.Open(Media().root.string()));
    }
}

BENCHMARK(BM_DcmtkHeaders)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DcmtkDicomDir)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenDicomDir)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

using tavolin::bench::MedianMs;

int main(int argc, char** argv)
{
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Media(); // written before anything is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Medians, each measured beside its reference in this run; both sides read warm files.
    ReadHeaders();
    const double headers = MedianMs(ReadHeaders, 5);
    const double scan = MedianMs([] { Scan(); }, 5);

    // The catalogue's memory: the heap the scan holds at its peak, and what the catalogue keeps.
    long long peak = 0, kept = 0;
    int images = 0;
    {
        CPatientList patients;
        CScanStats stats;
        const long long before = g_nLive.load();
        g_nPeak = before;
        ScanFolder(Media().images.string(), patients, stats);
        peak = g_nPeak.load() - before;
        kept = g_nLive.load() - before;
        images = stats.nImages;
    }

    const std::string dicomDir = (Media().root / "DICOMDIR").string();
    const double plainDicomDir = MedianMs(
        [&] {
            DcmDicomDir dir(dicomDir.c_str());
            benchmark::DoNotOptimize(&dir.getRootRecord());
        },
        9);
    const double catalogue = MedianMs(
        [] {
            CMedia media;
            media.Open(Media().root.string());
        },
        9);
    const double browser = MedianMs(
        [] {
            CMedia media;
            media.Open(Media().root.string());
            CDICOMDIRBrowser dialog(media);
            benchmark::DoNotOptimize(&dialog);
        },
        9);

    const double perThousand = 1000.0 / std::max(images, 1) / (1024.0 * 1024.0);
    std::printf("\nmedians: DCMTK header loop over %d files %.1f ms, DCMTK read of the DICOMDIR %.1f ms\n",
                kSeries * kSlices, headers, plainDicomDir);
    std::printf("scan of %d CT files: %.1f ms (budget %.1f ms) = %.2f x the DCMTK header loop\n", images,
                scan, 2 * headers, scan / headers);
    std::printf("scan memory at its peak per 1,000 images: %.2f MB (budget 1 MB)\n", peak * perThousand);
    std::printf("catalogue memory per 1,000 images: %.2f MB (budget 1 MB)\n", kept * perThousand);
    // Opening a DICOMDIR has no ratio to meet: it is reported beside the plain read, and held to what a
    // user waits for without noticing (half a second for a large CD).
    std::printf("DICOMDIR of %d images to catalogue: %.1f ms (budget 500 ms) = %.2f x the DCMTK read\n",
                kSeries * kSlices, catalogue, catalogue / plainDicomDir);
    std::printf("DICOMDIR of %d images to browser tree: %.1f ms (budget 500 ms)\n", kSeries * kSlices,
                browser);
    benchmark::Shutdown();
    return 0;
}
