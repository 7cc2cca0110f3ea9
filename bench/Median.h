// The median wall time of repeated runs, for the summary lines each benchmark ends with.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace tavolin::bench {

inline double MedianMs(const std::function<void()>& body, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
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

} // namespace tavolin::bench
