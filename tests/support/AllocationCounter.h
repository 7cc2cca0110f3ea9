// Counts what operator new hands out while a CAllocationScope lives: the peak of the bytes held and the
// largest single block. The test executables that use it get a counting operator new; the bound a
// hostile file must stay within is then a number of bytes, not a time.
#pragma once

#include <cstddef>

namespace tavolin::test {

class CAllocationScope {
public:
    CAllocationScope();
    ~CAllocationScope();
    CAllocationScope(const CAllocationScope&) = delete;
    CAllocationScope& operator=(const CAllocationScope&) = delete;

    // The most bytes held at once since the scope began, counting only blocks allocated in it.
    std::size_t PeakBytes() const;
    std::size_t LargestBlock() const;
};

} // namespace tavolin::test
