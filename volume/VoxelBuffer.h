// The memory a volume's voxels live in. Growing a buffer leaves the new voxels unset: their owner writes
// them all. Reslicing an oblique or sagittal plane touches a page of the volume every few samples; on
// 4 KB pages that is a translation miss each time (a dear one on a virtual machine), so large buffers
// are aligned to 2 MB and offered to the kernel as huge pages.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

template <typename T> struct CVoxelAllocator {
    using value_type = T;
    static constexpr size_t kHugePage = size_t(2) << 20;

    CVoxelAllocator() = default;
    template <typename U> CVoxelAllocator(const CVoxelAllocator<U>&) {}

    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        size_t bytes = n * sizeof(T);
        void* p = nullptr;
        if (bytes >= 4 * kHugePage) {
            bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            p = std::aligned_alloc(kHugePage, bytes);
            if (p)
                madvise(p, bytes, MADV_HUGEPAGE);
        } else {
            p = std::malloc(bytes ? bytes : 1);
        }
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { std::free(p); }

    // Voxels are left as they are when a buffer grows without a value: every one is written before it
    // is read, and zeroing a volume's worth of pages the kernel has just zeroed is a pass for nothing.
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U> bool operator==(const CVoxelAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const CVoxelAllocator<U>&) const { return false; }
};

using CVoxelBuffer = std::vector<uint16_t, CVoxelAllocator<uint16_t>>;
