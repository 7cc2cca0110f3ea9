// The media the application shows: its folder and the catalogue built from its DICOMDIR (which is not
// kept: the catalogue holds copies of what it uses), or, for a folder without DICOMDIR, the catalogue of
// a scan of its files. Read-only: nothing is ever written back to the media. A ZIP file or an ISO 9660
// disc image named in place of the folder is read into a private cache folder (media/ArchiveCache.h),
// which lives as long as this object, and the media is read from there.
#pragma once

#include "media/Catalogue.h"
#include "media/FolderScan.h"

#include <cstdint>
#include <memory>
#include <string>

class CArchiveCache;

class CMedia {
public:
    CMedia();
    ~CMedia();
    CMedia(const CMedia&) = delete;
    CMedia& operator=(const CMedia&) = delete;

    // The media folder for a command-line argument naming a folder or a DICOMDIR file; without one
    // (empty argument), the folder of the executable.
    static std::string LocateMediaDir(const std::string& argument, const std::string& executableDir);

    // Opens the DICOMDIR of folder (its name matched case-insensitively) and builds the catalogue.
    // A missing or unreadable DICOMDIR gives an empty catalogue and returns false.
    bool Open(const std::string& folder);
    // Builds the catalogue from the headers of the DICOM files below folder (for a folder without a
    // readable DICOMDIR); pControl, when given, reports progress and cancels. False when it holds none.
    bool Scan(const std::string& folder, CScanStats& stats, CScanControl* pControl = nullptr);

    const std::string& GetMediaDir() const { return m_strMediaDir; }
    // The archive the media was read from, "" for a folder.
    const std::string& GetArchivePath() const { return m_strArchivePath; }
    // What the user named: the archive, else the media folder.
    const std::string& GetDisplayPath() const
    {
        return m_strArchivePath.empty() ? m_strMediaDir : m_strArchivePath;
    }
    // Why the archive named to Open or Scan was refused, "" when it was not.
    const std::string& GetArchiveError() const { return m_strArchiveError; }
    // The path of a file beside the DICOMDIR (name matched case-insensitively), or "" when absent.
    std::string FindFile(const std::string& name) const;

    CPatientList m_patients;

private:
    // Open's work: the catalogue from the DICOMDIR of m_strMediaDir; nFileBytes is the DICOMDIR's size.
    bool ReadDicomDir(uint64_t& nFileBytes);

    // The folder to read for folder: itself, or the cache of the archive it names (read once, kept
    // between Open and Scan). False when the archive is refused.
    bool ResolveFolder(const std::string& folder, std::string& resolved);

    std::string m_strMediaDir;
    std::string m_strArchivePath;
    std::string m_strArchiveError;
    std::unique_ptr<CArchiveCache> m_pArchive;
};
