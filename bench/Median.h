// The median wall time of repeated runs, for the summary lines each benchmark ends with.
#pragma once

#include <algorithm>
#include <chrono>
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

} // namespace tavolin::bench
