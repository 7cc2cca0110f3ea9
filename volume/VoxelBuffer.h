// The memory a volume's voxels live in. Reslicing an oblique or sagittal plane touches a page of the
// volume every few samples; on 4 KB pages that is a translation miss each time (a dear one on a virtual
// machine), so large buffers are aligned to 2 MB and offered to the kernel as huge pages.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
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

    template <typename U> bool operator==(const CVoxelAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const CVoxelAllocator<U>&) const { return false; }
};

using CVoxelBuffer = std::vector<uint16_t, CVoxelAllocator<uint16_t>>;
