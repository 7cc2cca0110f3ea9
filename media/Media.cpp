#include "media/Media.h"

#include "media/ArchiveCache.h"
#include "media/DicomFile.h"
#include "media/FrameStacks.h"
#include "media/KeyObjects.h"
#include "media/MediaPath.h"
#include "media/PresentationState.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <malloc.h>
#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A DICOMDIR far beyond any real one (a CD's with 100,000 series is about 10 MB) is not read.
constexpr uint64_t kMaxDicomDirBytes = 256u << 20;
// A DICOMDIR larger than this (about 40,000 records) leaves enough freed memory to hand back.
constexpr uint64_t kTrimAfterBytes = 4u << 20;
// Values up to this length are read with the records; longer ones when asked for.
constexpr uint32_t kMaxDicomDirValueLength = 4096;

// The library's DICOMDIR class reads its file by name itself. It shows a file it cannot read as an empty
// directory, and cannot release what it has built when its read throws on a damaged record. So the file
// is read here, whole and once, and the class is only given the records to link into their tree.
class CLinkedDicomDir : public DcmDicomDir {
public:
    // An empty directory to start from: the name reads as nothing.
    CLinkedDicomDir() : DcmDicomDir("/dev/null") {}

    // Takes over the elements of file's dataset (the records, with the file offsets they were read at) and
    // links the records by those offsets, as the class does after its own read.
    bool Link(DcmFileFormat& file)
    {
        DcmDataset& source = *file.getDataset();
        DcmDataset& target = getDataset();
        while (source.card() > 0) {
            DcmElement* pElement = source.remove(0UL);
            if (pElement != nullptr && target.insert(pElement, OFTrue).bad())
                delete pElement;
        }
        return convertLinearToTree().good();
    }
};

} // namespace

CMedia::CMedia() = default;

CMedia::~CMedia() = default;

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

bool CMedia::ResolveFolder(const std::string& folder, std::string& resolved)
{
    m_strArchiveError.clear();
    if (!IsArchiveFile(folder)) {
        m_pArchive.reset();
        m_strArchivePath.clear();
        resolved = folder;
        return true;
    }
    if (!m_pArchive || m_pArchive->Source() != folder) {
        m_pArchive = std::make_unique<CArchiveCache>();
        CArchiveStats stats;
        if (!m_pArchive->Extract(folder, CArchiveLimits(), stats, m_strArchiveError)) {
            m_pArchive.reset();
            m_strArchivePath.clear();
            resolved = folder;
            return false;
        }
    }
    m_strArchivePath = folder;
    resolved = m_pArchive->Folder();
    return true;
}

bool CMedia::Open(const std::string& folder)
{
    m_patients.clear();
    if (!ResolveFolder(folder, m_strMediaDir))
        return false;
    uint64_t nFileBytes = 0;
    const bool bRead = ReadDicomDir(nFileBytes);
#if defined(__GLIBC__)
    // The library's records of a large DICOMDIR were hundreds of thousands of small blocks, about twenty
    // times the file: handed back now rather than kept for reuse, the process shrinks to what the
    // catalogue holds. Handing back costs tens of milliseconds, not worth it for a CD's few megabytes.
    if (nFileBytes > kTrimAfterBytes)
        malloc_trim(0);
#endif
    return bRead;
}

bool CMedia::ReadDicomDir(uint64_t& nFileBytes)
{
    const std::string path = FindFile("DICOMDIR");
    try {
        if (path.empty())
            return false;
        // A private copy of the checked file is read, so neither a link or FIFO swapped in nor a change to
        // the file meanwhile reaches the records (or values read later).
        const CDicomSnapshot snapshot(path, kMaxDicomDirBytes);
        if (snapshot.Path().empty())
            return false;
        struct stat st {};
        if (::fstat(snapshot.Fd(), &st) == 0)
            nFileBytes = static_cast<uint64_t>(st.st_size);
        DcmFileFormat file;
        std::string reason;
        if (!ReadDicomFd(snapshot.Fd(), file, false, kMaxDicomDirValueLength, reason) ||
            !file.getDataset()->tagExists(DCM_DirectoryRecordSequence))
            return false;
        // Only the library's own editing calls mark a DICOMDIR modified (which would make it write itself
        // back when destroyed); the catalogue uses none of them, and a test holds the file unchanged.
        // The catalogue copies what it needs from the records: the library's tree of them (about 200
        // bytes an element, a few hundred megabytes for 100,000 series) goes when it is built.
        CLinkedDicomDir dicomDir;
        if (!dicomDir.Link(file))
            return false;
        BuildCatalogue(dicomDir.getRootRecord(), m_strMediaDir, m_patients);
        SeparateNonImages(m_patients);
        SplitStacks(m_patients);
        LinkKeyObjects(m_patients);
        LinkPresentationStates(m_patients);
        return true;
    } catch (const std::exception&) {
        // The library can throw on damaged records (a bad_alloc, or a string error); the media then
        // shows as empty rather than taking the program down.
        m_patients.clear();
        return false;
    }
}

bool CMedia::Scan(const std::string& folder, CScanStats& stats, CScanControl* pControl)
{
    m_patients.clear();
    if (!ResolveFolder(folder, m_strMediaDir))
        return false;
    ScanFolder(m_strMediaDir, m_patients, stats, pControl);
    SeparateNonImages(m_patients);
    SplitStacks(m_patients);
    LinkKeyObjects(m_patients);
    LinkPresentationStates(m_patients);
    return !m_patients.empty();
}
