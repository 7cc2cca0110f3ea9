// The anonymised copy of the demo CD (every file read, cleaned, written, and a fresh DICOMDIR) against
// a plain copy of the same files in the same run.
#include "bench/Median.h"
#include "export/MediaExport.h"
#include "media/Codecs.h"
#include "tools/fixture/DemoMedia.h"

#include <benchmark/benchmark.h>
#include <dcmtk/oflog/oflog.h>

#include <cstdio>
#include <filesystem>
#include <string>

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
    double plain = 0, anonymised = 0;
    for (int round = 0; round < 3; ++round) {
        plain += tavolin::bench::MedianMs(PlainCopy, 3, RemoveCopy) / 3;
        anonymised += tavolin::bench::MedianMs(AnonymisedCopy, 3, RemoveCopy) / 3;
    }
    RemoveCopy();
    std::printf("\nplain copy of the demo CD: %.1f ms\n", plain);
    std::printf("anonymised copy of the demo CD: %.1f ms (budget %.1f ms) = %.2f x the plain copy\n",
                anonymised, 4 * plain, anonymised / plain);
    benchmark::Shutdown();
    return 0;
}
