// A ZIP file or an ISO 9660 disc image opened as media: its entries are read through libarchive, without
// mounting, into a private temporary folder (mode 0700) that is removed with the object, and the media
// is then read from there as from any folder. The cache is bounded: an archive with too many entries or
// expanding past the total cap is refused whole; an entry whose path leaves the archive (absolute, or
// with ".."), a link or a special file, and an entry expanding beyond its cap or past the compression
// ratio (a bomb) are left out. Nothing is ever written next to the archive.
#pragma once

#include <cstdint>
#include <string>

struct CArchiveLimits {
    uint64_t nMaxEntries = 65536;           // entries of any kind; more refuses the archive
    uint64_t nMaxEntryBytes = 4ull << 30;   // one entry's expanded size
    uint64_t nMaxTotalBytes = 32ull << 30;  // the whole cache; more refuses the archive
    double dMaxRatio = 1000.0;              // expanded : compressed, for one entry
    uint64_t nRatioAllowance = 64ull << 10; // compressed bytes taken at least (read-ahead hides some)
    uint64_t nMinFreeBytes = 256ull << 20;  // left free on the cache's file system
};

struct CArchiveStats {
    uint64_t nEntries = 0;
    uint64_t nFiles = 0;  // regular files written to the cache
    uint64_t nBytes = 0;  // their bytes
    int nUnsafePaths = 0; // entries whose path leaves the archive
    int nLinks = 0;       // links and special files
    int nBombs = 0;       // entries past the size cap or the ratio
};

// True when the regular file at path starts as a ZIP file or holds an ISO 9660 volume descriptor.
bool IsArchiveFile(const std::string& path);

class CArchiveCache {
public:
    CArchiveCache() = default;
    ~CArchiveCache();
    CArchiveCache(const CArchiveCache&) = delete;
    CArchiveCache& operator=(const CArchiveCache&) = delete;

    // Reads the archive at path into a new temporary folder. False, with a sentence in reason and no
    // folder left behind, when it cannot be read or is refused whole.
    bool Extract(const std::string& path, const CArchiveLimits& limits, CArchiveStats& stats,
                 std::string& reason);

    const std::string& Folder() const { return m_strFolder; }
    const std::string& Source() const { return m_strSource; }

private:
    void Remove();

    std::string m_strFolder;
    std::string m_strSource;
};
