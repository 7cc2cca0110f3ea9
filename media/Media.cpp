#include "media/Media.h"

#include "media/DicomFile.h"
#include "media/MediaPath.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// DcmDicomDir presents any unreadable file as an empty directory; telling the two apart needs a look at
// the file itself.
// A DICOMDIR far beyond any real one (a CD's with 100,000 series is about 10 MB) is not read.
constexpr uint64_t kMaxDicomDirBytes = 256u << 20;

// The probe reads the whole copy first: the library's DICOMDIR class cannot release what it has built
// when its constructor throws, so it only ever meets bytes that have read cleanly here.
bool IsReadableDicomDir(int fd)
{
    DcmFileFormat probe;
    std::string reason;
    if (!ReadDicomFd(fd, probe, false, 256, reason))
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
        if (path.empty())
            return false;
        // The library opens the DICOMDIR by name: it gets a private copy of the checked file, so neither
        // a link or FIFO swapped in nor a change to the file meanwhile reaches it.
        const CDicomSnapshot snapshot(path, kMaxDicomDirBytes);
        if (snapshot.Path().empty() || !IsReadableDicomDir(snapshot.Fd()))
            return false;
        // Only the library's own editing calls mark a DICOMDIR modified (which would make it write itself
        // back when destroyed); the catalogue uses none of them, and a test holds the file unchanged.
        m_pDicomDir = std::make_unique<DcmDicomDir>(snapshot.Path().c_str());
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
