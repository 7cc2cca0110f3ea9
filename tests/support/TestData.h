// Where the real DICOM files from other projects live, and the skip used when they are absent.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tavolin::test {

// The folder configured at build time (TAVOLIN_TESTDATA), or an empty path when it does not exist.
std::filesystem::path TestDataDir();

// A fresh, empty temporary folder removed with the object.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace tavolin::test

// Skips the current test when the shared test data folder is not there.
#define TAVOLIN_REQUIRE_TESTDATA()                                                                           \
    do {                                                                                                     \
        if (::tavolin::test::TestDataDir().empty())                                                          \
            GTEST_SKIP() << "shared test data not found (set TAVOLIN_TESTDATA to ../shared/testdata)";       \
    } while (0)
