/*
 * Replaces the global operator new and delete forms so that each allocation goes through malloc
 * and each release through free. While counting is on, a block's usable size is added to a shared
 * running total when it is made and subtracted when it is freed. The highest total and the largest
 * requested size are raised with compare-exchange loops, so concurrent threads never lose a higher
 * value. CAllocationScope zeroes all three totals before turning counting on, and turns it off
 * when destroyed.
 */
#include "tests/support/AllocationCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_bCounting{false};
// Signed because a block made before the scope and freed inside it is still subtracted, so the
// total can fall below zero.
std::atomic<std::ptrdiff_t> g_nHeld{0};
std::atomic<std::ptrdiff_t> g_nPeak{0};
std::atomic<std::size_t> g_nLargest{0};

void* Allocate(std::size_t size)
{
    // Asking for at least one byte keeps a zero-size request from returning null, which would be
    // taken as failure.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    if (g_bCounting.load(std::memory_order_relaxed)) {
        // This counts the usable size malloc reports rather than the requested size, so it matches
        // what free later subtracts for the same block.
        const std::ptrdiff_t held = g_nHeld += static_cast<std::ptrdiff_t>(malloc_usable_size(p));
        std::ptrdiff_t peak = g_nPeak.load();
        // On failure compare_exchange_weak reloads peak; the loop stops once another thread has
        // stored something at least as high.
        while (held > peak && !g_nPeak.compare_exchange_weak(peak, held)) {
        }
        std::size_t largest = g_nLargest.load();
        // This keeps the requested size, not the usable size.
        while (size > largest && !g_nLargest.compare_exchange_weak(largest, size)) {
        }
    }
    return p;
}

void Release(void* p)
{
    if (p && g_bCounting.load(std::memory_order_relaxed))
        g_nHeld -= static_cast<std::ptrdiff_t>(malloc_usable_size(p));
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc from Allocate into a null return.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}

namespace tavolin::test {

CAllocationScope::CAllocationScope()
{
    // The totals are reset before counting is switched on, so no allocation is counted against
    // stale values.
    g_nHeld = 0;
    g_nPeak = 0;
    g_nLargest = 0;
    g_bCounting = true;
}

CAllocationScope::~CAllocationScope()
{
    g_bCounting = false;
}

std::size_t CAllocationScope::PeakBytes() const
{
    return static_cast<std::size_t>(g_nPeak.load());
}

std::size_t CAllocationScope::LargestBlock() const
{
    return g_nLargest.load();
}

} // namespace tavolin::test
