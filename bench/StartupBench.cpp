// Start-up on a DICOMDIR of 10,000 images (100 series of 100 CT files): the program's own path from its
// arguments to a built catalogue (the media looked for, located, checked and read on the start-up thread,
// then handed over), against a plain DCMTK read of the same DICOMDIR in the same run.
#include "bench/CtMedia.h"
#include "bench/Median.h"
#include "media/Media.h"
#include "media/StartupRead.h"

#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/oflog/oflog.h>

#include <cstdio>

namespace {

const tavolin::bench::CCtMedia& Media()
{
    static const auto media = tavolin::bench::WriteCtMedia("tavolin-bench-startup-10000", 100, 100);
    return media;
}

void PlainRead()
{
    DcmDicomDir dir((Media().root / "DICOMDIR").c_str());
    benchmark::DoNotOptimize(&dir.getRootRecord());
}

void StartupToCatalogue()
{
    CStartupRead read(Media().root.string(), "/nonexistent", {});
    const CStartupRead::CResult result = read.Take();
    if (!result.pMedia || result.pMedia->m_patients.empty()) {
        std::fprintf(stderr, "the media did not read\n");
        std::exit(1);
    }
}

void BM_DcmtkDicomDir(benchmark::State& state)
{
    for (auto _ : state)
        PlainRead();
}

void BM_StartupToCatalogue(benchmark::State& state)
{
    for (auto _ : state)
        StartupToCatalogue();
}

BENCHMARK(BM_DcmtkDicomDir)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartupToCatalogue)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    Media(); // written before anything is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Medians, side by side, alternating so that both meet the same machine; both read a warm file, and
    // both start from a heap handed back to the system, as a program starting does.
    double plain = 0, startup = 0;
    for (int round = 0; round < 3; ++round) {
        plain += tavolin::bench::MedianMs(PlainRead, 5, tavolin::bench::ColdHeap) / 3;
        startup += tavolin::bench::MedianMs(StartupToCatalogue, 5, tavolin::bench::ColdHeap) / 3;
    }
    std::printf("\nplain DCMTK read of the DICOMDIR of %zu images: %.1f ms\n", Media().files.size(), plain);
    std::printf("start-up to a built catalogue: %.1f ms (budget %.1f ms) = %.2f x the plain read\n", startup,
                2 * plain, startup / plain);
    benchmark::Shutdown();
    return 0;
}
