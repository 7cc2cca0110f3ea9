// The anonymised copy of the demo CD (every file read, cleaned, written, and a fresh DICOMDIR) against
// a plain copy of the same files in the same run: the wall time, and the processor time of every thread
// (the work done, which the machine's other load does not change; the copy runs on several threads).
#include "bench/Median.h"
#include "export/MediaExport.h"
#include "media/Codecs.h"
#include "tools/fixture/DemoMedia.h"

#include <benchmark/benchmark.h>
#include <dcmtk/oflog/oflog.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path& Root()
{
    static const fs::path root = fs::temp_directory_path() / "tavolin-bench-export";
    return root;
}

const fs::path& Demo()
{
    static const fs::path demo = [] {
        const fs::path dir = Root() / "DEMO";
        std::string error;
        if (!tavolin::fixture::WriteDemoMedia(dir.string(), tavolin::fixture::CDemoOptions(), error))
            std::fprintf(stderr, "demo media: %s\n", error.c_str());
        return dir;
    }();
    return demo;
}

void RemoveCopy()
{
    std::error_code ec;
    fs::remove_all(Root() / "copy", ec);
}

void PlainCopy()
{
    fs::copy(Demo(), Root() / "copy", fs::copy_options::recursive);
}

void AnonymisedCopy()
{
    CMediaExportOptions options;
    options.bAnonymise = true;
    options.anonymise.strPseudonym = "CASE1";
    options.anonymise.nShiftDays = -30;
    CMediaExportResult result;
    if (!ExportMedia(Demo().string(), (Root() / "copy").string(), options, result))
        std::fprintf(stderr, "export: %s\n", result.strError.c_str());
}

double ProcessorMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The median processor time of the process (all its threads) over runs of body, before untimed.
double MedianProcessorMs(const std::function<void()>& body, int runs, const std::function<void()>& before)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        before();
        const double start = ProcessorMs();
        body();
        times.push_back(ProcessorMs() - start);
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

void BM_PlainCopy(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        RemoveCopy();
        state.ResumeTiming();
        PlainCopy();
    }
}

void BM_AnonymisedCopy(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        RemoveCopy();
        state.ResumeTiming();
        AnonymisedCopy();
    }
}

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnonymisedCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    tavolin::CCodecScope codecs;
    Demo(); // written before anything is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Medians side by side, alternating so that both meet the same machine and the same warm files.
    double plain = 0, anonymised = 0, plainWork = 0, anonymisedWork = 0;
    for (int round = 0; round < 3; ++round) {
        plain += tavolin::bench::MedianMs(PlainCopy, 3, RemoveCopy) / 3;
        anonymised += tavolin::bench::MedianMs(AnonymisedCopy, 3, RemoveCopy) / 3;
        plainWork += MedianProcessorMs(PlainCopy, 3, RemoveCopy) / 3;
        anonymisedWork += MedianProcessorMs(AnonymisedCopy, 3, RemoveCopy) / 3;
    }
    RemoveCopy();
    std::printf("\nplain copy of the demo CD: %.1f ms\n", plain);
    std::printf("anonymised copy of the demo CD: %.1f ms (budget %.1f ms) = %.2f x the plain copy\n",
                anonymised, 4 * plain, anonymised / plain);
    std::printf("plain copy of the demo CD, processor time: %.1f ms\n", plainWork);
    std::printf("anonymised copy of the demo CD, processor time: %.1f ms (budget %.1f ms) = %.2f x the plain "
                "copy\n",
                anonymisedWork, 4 * plainWork, anonymisedWork / plainWork);
    benchmark::Shutdown();
    return 0;
}
