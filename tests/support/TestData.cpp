/*
 * Locates the shared test data folder set at build time and gives tests temporary folders that
 * delete themselves.
 */
#include "tests/support/TestData.h"

#include <random>

namespace tavolin::test {

std::filesystem::path TestDataDir()
{
    std::filesystem::path dir(TAVOLIN_TESTDATA_DIR);
    std::error_code ec;
    // The pydicom subfolder marks the data as really present, and a filesystem error counts as
    // absent.
    if (std::filesystem::is_directory(dir / "pydicom", ec))
        return dir;
    return {};
}

CTempDir::CTempDir()
{
    std::random_device rd;
    for (;;) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("tavolin-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            m_path = candidate;
            return;
        }
    }
}

CTempDir::~CTempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

} // namespace tavolin::test
