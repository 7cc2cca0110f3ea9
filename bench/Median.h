// The median wall time of repeated runs, for the summary lines each benchmark ends with.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace tavolin::bench {

// before, when given, runs ahead of each timed run, untimed.
inline double MedianMs(const std::function<void()>& body, int runs, const std::function<void()>& before = {})
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

// The median processor time of repeated runs (every thread of the process): on a machine shared with
// other work the wall-clock median also counts the time the process waited for a core.
inline double MedianCpuMs(const std::function<void()>& body, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const std::clock_t start = std::clock();
        body();
        times.push_back(1000.0 * double(std::clock() - start) / CLOCKS_PER_SEC);
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

// The reference the frame budgets are set beside: the median copy of a 1000 x 1000 cell of 32-bit pixels.
inline double CellCopyMedianMs()
{
    std::vector<uint8_t> a(1000 * 1000 * 4, 1), b(a.size());
    return MedianMs(
        [&] {
            std::memcpy(b.data(), a.data(), a.size());
            benchmark::DoNotOptimize(b.data());
        },
        200);
}

// The same copy as a Google Benchmark, for the table each benchmark prints before its summary.
inline void BM_MemcpyCell(benchmark::State& state)
{
    std::vector<uint8_t> a(1000 * 1000 * 4, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

// Hands the heap's free memory back to the system, so that the next run meets memory as a newly started
// program does: on a virtual machine, faulting pages in is a good part of reading a large DICOMDIR.
inline void ColdHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace tavolin::bench
