#include "media/Media.h"

#include "media/MediaPath.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// DcmDicomDir presents any unreadable file as an empty directory; telling the two apart needs a look at
// the file itself.
bool IsReadableDicomDir(const std::string& path)
{
    DcmFileFormat probe;
    if (probe.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 256, ERM_autoDetect).bad())
        return false;
    return probe.getDataset()->tagExists(DCM_DirectoryRecordSequence);
}

} // namespace

CMedia::CMedia() = default;

CMedia::~CMedia()
{
    // Image entries point into the DICOMDIR's records: the catalogue goes first.
    m_patients.clear();
    m_pDicomDir.reset();
}

std::string CMedia::LocateMediaDir(const std::string& argument, const std::string& executableDir)
{
    if (argument.empty())
        return executableDir;
    std::error_code ec;
    fs::path path(argument);
    if (fs::is_regular_file(path, ec))
        path = path.parent_path();
    if (path.empty())
        path = ".";
    fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal().string();
}

std::string CMedia::FindFile(const std::string& name) const
{
    return ResolveReferencedFile(m_strMediaDir, {name});
}

bool CMedia::Open(const std::string& folder)
{
    m_patients.clear();
    m_pDicomDir.reset();
    m_strMediaDir = folder;
    const std::string path = FindFile("DICOMDIR");
    try {
        if (path.empty() || !IsReadableDicomDir(path))
            return false;
        // Only the library's own editing calls mark a DICOMDIR modified (which would make it write itself
        // back when destroyed); the catalogue uses none of them, and a test holds the file unchanged.
        m_pDicomDir = std::make_unique<DcmDicomDir>(path.c_str());
        if (m_pDicomDir->error().bad())
            return false;
        BuildCatalogue(m_pDicomDir->getRootRecord(), m_strMediaDir, m_patients);
        return true;
    } catch (const std::exception&) {
        // The library can throw on damaged records (a bad_alloc, or a string error); the media then
        // shows as empty rather than taking the program down.
        m_patients.clear();
        m_pDicomDir.reset();
        return false;
    }
}

bool CMedia::Scan(const std::string& folder, CScanStats& stats, CScanControl* pControl)
{
    m_patients.clear();
    m_pDicomDir.reset();
    m_strMediaDir = folder;
    ScanFolder(folder, m_patients, stats, pControl);
    return !m_patients.empty();
}
