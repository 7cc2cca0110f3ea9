#include "media/FolderScan.h"

#include "media/DicomFile.h"
#include "media/ElementToString.h"
#include "media/FrameStacks.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/oflog/oflog.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <unordered_set>

namespace {

OFLogger& ScanLogger()
{
    static OFLogger logger = OFLog::getLogger("tavolin.media.scan");
    return logger;
}

// The header elements the catalogue reads: a file's own "directory record".
const DcmTagKey kRecordTags[] = {DCM_SpecificCharacterSet,
                                 DCM_PatientID,
                                 DCM_PatientName,
                                 DCM_StudyInstanceUID,
                                 DCM_StudyID,
                                 DCM_AccessionNumber,
                                 DCM_StudyDate,
                                 DCM_StudyTime,
                                 DCM_StudyDescription,
                                 DCM_SeriesInstanceUID,
                                 DCM_Modality,
                                 DCM_SeriesNumber,
                                 DCM_SeriesDescription,
                                 DCM_ProtocolName,
                                 DCM_InstanceNumber,
                                 DCM_SliceLocation,
                                 DCM_SOPInstanceUID,
                                 DCM_SOPClassUID};

// Values above this size are left unread: every element the catalogue needs is far smaller.
constexpr Uint32 kMaxValueLength = 1024;

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

class CDirectory {
public:
    explicit CDirectory(int fd) : m_pDir(fd >= 0 ? ::fdopendir(fd) : nullptr)
    {
        if (fd >= 0 && !m_pDir)
            ::close(fd);
    }
    ~CDirectory()
    {
        if (m_pDir)
            ::closedir(m_pDir);
    }
    CDirectory(const CDirectory&) = delete;
    CDirectory& operator=(const CDirectory&) = delete;
    DIR* Get() const { return m_pDir; }
    int Fd() const { return m_pDir ? ::dirfd(m_pDir) : -1; }

private:
    DIR* m_pDir;
};

uint16_t Word(const unsigned char* p, bool big)
{
    return big ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The value representations of the standard, as an explicit element names them.
bool IsKnownVR(const unsigned char* p)
{
    static const char* const kVRs[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT",
                                       "OB", "OD", "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ", "SS", "ST",
                                       "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
    return std::any_of(std::begin(kVRs), std::end(kVRs),
                       [p](const char* vr) { return p[0] == vr[0] && p[1] == vr[1]; });
}

// A file that may be DICOM: "DICM" after the 128-byte preamble, or, for the files written without it
// (a bare data set, with or without meta information), a first element the library can read from the
// start in one of the syntaxes it tells by itself: an even group of the standard followed by a known
// VR (explicit, either byte order), or a tag of the dictionary with a length the file can hold
// (implicit little endian). Anything else is not read further, which keeps large files of other kinds
// cheap.
bool LooksLikeDicom(const unsigned char* head, ssize_t length, uint64_t fileSize)
{
    if (length >= 132 && std::memcmp(head + 128, "DICM", 4) == 0)
        return true;
    if (length < 8)
        return false;
    for (const bool big : {false, true}) {
        const uint16_t group = Word(head, big), element = Word(head + 2, big);
        if (group < 0x0002 || group > 0x7FE0 || (group & 1) != 0)
            continue;
        if (IsKnownVR(head + 4))
            return true;
        if (big)
            continue;
        const uint32_t valueLength = head[4] | (head[5] << 8) | (head[6] << 16) | (uint32_t(head[7]) << 24);
        if (valueLength != 0xFFFFFFFFu && valueLength > fileSize - 8)
            continue; // longer than the file
        if (element == 0x0000) {
            if (valueLength == 4) // a group length
                return true;
            continue;
        }
        const DcmDataDictionary& dictionary = dcmDataDict.rdlock();
        const bool known = dictionary.findEntry(DcmTagKey(group, element), nullptr) != nullptr;
        dcmDataDict.rdunlock();
        if (known)
            return true;
    }
    return false;
}

bool IsAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The value of an element of record with its padding removed; false when the element is absent.
bool ReadValue(DcmItem& record, const DcmTagKey& tag, std::string& value)
{
    OFString text;
    if (record.findAndGetOFStringArray(tag, text, OFTrue).bad())
        return false;
    value = CleanText(std::string(text.c_str(), text.length()));
    return true;
}

// Series numbers order the series of a study; a series without one goes after the numbered ones.
long SeriesOrder(const CSeriesEntry& series)
{
    char* end = nullptr;
    const long number = std::strtol(series.m_strSeriesNumber.c_str(), &end, 10);
    return end == series.m_strSeriesNumber.c_str() ? LONG_MAX : number;
}

// Inside root (canonical, no trailing slash) or root itself.
bool IsInside(const std::string& path, const std::string& root)
{
    if (root == "/")
        return true;
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

class CScanner {
public:
    CScanner(const std::string& folder, CPatientList& patients, CScanStats& stats, CScanControl* pControl)
        : m_strFolder(folder), m_patients(patients), m_stats(stats), m_pControl(pControl)
    {
    }

    void Run();

private:
    struct CPendingDir {
        std::string strPath;
        std::vector<std::string> components;
    };

    bool Cancelled()
    {
        if (m_pControl && m_pControl->bCancel.load()) {
            m_stats.bCancelled = true;
            return true;
        }
        return false;
    }
    void ScanDirectory(const CPendingDir& dir, std::vector<CPendingDir>& pending);
    void ScanLink(const std::string& path, std::vector<std::string> components);
    void ScanFile(int fd, std::vector<std::string> components);
    void ReadFile(int fd, std::vector<std::string>& components);
    void Catalogue(DcmItem& record, std::vector<std::string>& components);
    void Sort();

    const std::string m_strFolder; // as given: the folder the entries' components are relative to
    std::string m_strRoot;         // canonical, for the links' targets
    CPatientList& m_patients;
    CScanStats& m_stats;
    CScanControl* m_pControl;
    std::unordered_map<std::string, CPatientEntry*> m_patientsByID;
    std::unordered_map<std::string, CStudyEntry*> m_studiesByKey;     // patient address + key
    std::unordered_map<std::string, CSeriesEntry*> m_seriesByKey;     // study address + UID
    std::unordered_map<const CPatientEntry*, std::string> m_rawNames; // the name as last converted
    std::unordered_set<std::string> m_sopInstanceUIDs;
};

void CScanner::Run()
{
    char* canonical = ::realpath(m_strFolder.c_str(), nullptr);
    if (!canonical) {
        ++m_stats.nSkipped;
        return;
    }
    m_strRoot = canonical;
    std::free(canonical);

    std::vector<CPendingDir> pending{{m_strFolder, {}}};
    while (!pending.empty() && !Cancelled()) {
        const CPendingDir dir = std::move(pending.back());
        pending.pop_back();
        ScanDirectory(dir, pending);
    }
    Sort();
    OFLOG_INFO(ScanLogger(), "scanned " << m_strFolder << ": " << m_stats.nImages << " DICOM files, "
                                        << m_stats.nNotDicom << " not DICOM, " << m_stats.nWithoutKeys
                                        << " without keys, " << m_stats.nDuplicates << " duplicates, "
                                        << m_stats.nSkipped << " skipped"
                                        << (m_stats.bCancelled ? " (cancelled)" : ""));
}

void CScanner::ScanDirectory(const CPendingDir& dir, std::vector<CPendingDir>& pending)
{
    // The folder named by the user may be a link; below it, no link is followed into a folder.
    const int flags =
        O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (dir.components.empty() ? 0 : O_NOFOLLOW);
    CDirectory directory(::open(dir.strPath.c_str(), flags));
    if (!directory.Get()) {
        ++m_stats.nSkipped;
        OFLOG_DEBUG(ScanLogger(), "cannot read folder " << dir.strPath << ": " << std::strerror(errno));
        return;
    }
    std::vector<std::pair<std::string, unsigned char>> entries;
    while (const dirent* entry = ::readdir(directory.Get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            entries.emplace_back(entry->d_name, entry->d_type);
    }
    // Name order keeps the scan the same at every run, whatever order the file system lists in.
    std::sort(entries.begin(), entries.end());

    std::vector<CPendingDir> subfolders;
    for (auto& [name, type] : entries) {
        if (Cancelled())
            return;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(directory.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ++m_stats.nSkipped;
                continue;
            }
            type = S_ISDIR(st.st_mode)   ? DT_DIR
                   : S_ISREG(st.st_mode) ? DT_REG
                   : S_ISLNK(st.st_mode) ? DT_LNK
                                         : DT_FIFO; // any other kind is skipped alike
        }
        std::vector<std::string> components = dir.components;
        components.push_back(name);
        const std::string path = dir.strPath + (dir.strPath.back() == '/' ? "" : "/") + name;
        switch (type) {
        case DT_DIR:
            subfolders.push_back({path, std::move(components)});
            break;
        case DT_REG:
            // Non-blocking and without following a link: a file replaced meanwhile by a FIFO or a link
            // is refused here or by the regular-file check after opening.
            ScanFile(::openat(directory.Fd(), name.c_str(),
                              O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC),
                     std::move(components));
            break;
        case DT_LNK:
            ScanLink(path, std::move(components));
            break;
        default:
            ++m_stats.nSkipped; // FIFOs, sockets and devices are never opened
            break;
        }
    }
    // Depth first, each folder's subfolders in name order.
    std::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(pending));
}

void CScanner::ScanLink(const std::string& path, std::vector<std::string> components)
{
    char* target = ::realpath(path.c_str(), nullptr);
    if (!target) {
        ++m_stats.nSkipped;
        return;
    }
    const std::string resolved = target;
    std::free(target);
    struct stat st;
    // Links to folders are not followed: what they name inside the folder is walked anyway.
    if (!IsInside(resolved, m_strRoot) || ::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ++m_stats.nSkipped;
        OFLOG_DEBUG(ScanLogger(), "not followed: " << path);
        return;
    }
    ScanFile(::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC),
             std::move(components));
}

void CScanner::ScanFile(int fd, std::vector<std::string> components)
{
    CFileDescriptor file(fd);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ++m_stats.nSkipped;
        return;
    }
    try {
        ReadFile(fd, components);
    } catch (const std::exception& e) {
        // A damaged file can make the library throw (a bad_alloc, a string error): it is just not read.
        ++m_stats.nNotDicom;
        OFLOG_DEBUG(ScanLogger(),
                    "cannot read " << m_strFolder << "/" << components.back() << ": " << e.what());
    }
    if (m_pControl) {
        ++m_pControl->nFilesRead;
        m_pControl->nImages = m_stats.nImages;
        if (m_pControl->onFile)
            m_pControl->onFile(*m_pControl);
    }
}

void CScanner::ReadFile(int fd, std::vector<std::string>& components)
{
    unsigned char head[132];
    ssize_t length;
    do
        length = ::pread(fd, head, sizeof head, 0);
    while (length < 0 && errno == EINTR);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !LooksLikeDicom(head, length, static_cast<uint64_t>(st.st_size))) {
        ++m_stats.nNotDicom;
        return;
    }
    // The library reads the very file checked above, and only up to its Pixel Data.
    DcmFileFormat file;
    std::string reason;
    if (!ReadDicomFd(fd, file, true, kMaxValueLength, reason)) {
        ++m_stats.nNotDicom;
        OFLOG_DEBUG(ScanLogger(), "not read: " << m_strFolder << "/" << components.back() << ": " << reason);
        return;
    }
    // The elements move from the dataset into a small record: nothing is copied, and only the record's
    // text is converted to UTF-8.
    DcmDataset* dataset = file.getDataset();
    DcmItem record;
    for (const DcmTagKey& tag : kRecordTags)
        if (DcmElement* element = dataset->remove(tag))
            record.insert(element);
    // Old files may name their class in the meta header only.
    OFString metaClass;
    if (!record.tagExists(DCM_SOPClassUID) &&
        file.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPClassUID, metaClass).good())
        record.putAndInsertOFStringArray(DCM_SOPClassUID, metaClass);
    Catalogue(record, components);
}

void CScanner::Catalogue(DcmItem& record, std::vector<std::string>& components)
{
    std::string seriesUID, studyKey, patientID, sopInstanceUID;
    if (!ReadValue(record, DCM_SeriesInstanceUID, seriesUID) ||
        ((!ReadValue(record, DCM_StudyInstanceUID, studyKey) || studyKey.empty()) &&
         (!ReadValue(record, DCM_StudyID, studyKey) || studyKey.empty()))) {
        ++m_stats.nWithoutKeys;
        return;
    }
    if (ReadValue(record, DCM_SOPInstanceUID, sopInstanceUID) && !sopInstanceUID.empty() &&
        !m_sopInstanceUIDs.insert(sopInstanceUID).second) {
        ++m_stats.nDuplicates;
        return;
    }
    // Text is converted to UTF-8 only when a new entry takes its fields from it, or a name changes:
    // the conversion costs more than the rest of the catalogue.
    bool bConverted = false;
    auto convert = [&]() {
        if (!bConverted)
            ConvertTextToUtf8(record);
        bConverted = true;
    };
    ReadValue(record, DCM_PatientID, patientID);
    if (!IsAscii(patientID)) {
        convert();
        ReadValue(record, DCM_PatientID, patientID);
    }
    CPatientEntry*& patient = m_patientsByID[patientID];
    if (!patient) {
        m_patients.push_back(std::make_unique<CPatientEntry>());
        patient = m_patients.back().get();
        patient->m_strPatientID = patientID;
    }
    // As in a DICOMDIR, the last name given for a patient wins.
    std::string rawName;
    if (ReadValue(record, DCM_PatientName, rawName)) {
        std::string charset;
        ReadValue(record, DCM_SpecificCharacterSet, charset);
        rawName += '\n' + charset;
        auto known = m_rawNames.find(patient);
        if (known == m_rawNames.end() || known->second != rawName) {
            convert();
            patient->m_strPatientName = FormattedPersonName(record, DCM_PatientName);
            m_rawNames[patient] = rawName;
        }
    }

    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(patient)) + '\n';
    CStudyEntry*& study = m_studiesByKey[address + studyKey];
    if (!study) {
        convert();
        patient->m_studies.push_back(std::make_unique<CStudyEntry>());
        study = patient->m_studies.back().get();
        study->m_strStudyKey = studyKey;
        study->m_pPatient = patient;
        FillStudy(record, *study);
    }
    CSeriesEntry*& series =
        m_seriesByKey[std::to_string(reinterpret_cast<uintptr_t>(study)) + '\n' + seriesUID];
    if (!series) {
        convert();
        study->m_series.push_back(std::make_unique<CSeriesEntry>());
        series = study->m_series.back().get();
        series->m_strSeriesInstanceUID = seriesUID;
        series->m_pStudy = study;
        FillSeries(record, *series);
    }

    auto image = std::make_unique<CImageEntry>();
    std::string value;
    image->m_nInstanceNumber = ReadValue(record, DCM_InstanceNumber, value) ? ParseInstanceNumber(value) : 0;
    if (ReadValue(record, DCM_SliceLocation, value))
        image->m_dSliceLocation = ParseDecimal(value);
    // The path is resolved when the image is loaded, through the same media-folder rules as a
    // DICOMDIR's references.
    image->m_strMediaDir = m_strFolder;
    ReadValue(record, DCM_SOPClassUID, image->m_strSOPClassUID);
    image->m_strSOPInstanceUID = sopInstanceUID;
    image->m_eKind = ObjectKindOfClass(image->m_strSOPClassUID);
    // Only the other objects and the enhanced images, whose stacks are read, need it again.
    if (image->m_eKind == EObjectKind::Image && !IsStackedImageClass(image->m_strSOPClassUID))
        std::string().swap(image->m_strSOPClassUID);
    image->m_fileIDComponents = std::move(components);
    series->m_images.push_back(std::move(image));
    ++m_stats.nImages;
}

void CScanner::Sort()
{
    for (auto& patient : m_patients) {
        std::stable_sort(patient->m_studies.begin(), patient->m_studies.end(),
                         [](const auto& a, const auto& b) {
                             // Undated studies after the dated ones.
                             if (a->m_strStudyDate.empty() != b->m_strStudyDate.empty())
                                 return b->m_strStudyDate.empty();
                             return std::tie(a->m_strStudyDate, a->m_strStudyTime) <
                                    std::tie(b->m_strStudyDate, b->m_strStudyTime);
                         });
        for (auto& study : patient->m_studies) {
            std::stable_sort(study->m_series.begin(), study->m_series.end(),
                             [](const auto& a, const auto& b) { return SeriesOrder(*a) < SeriesOrder(*b); });
            for (auto& series : study->m_series)
                std::stable_sort(series->m_images.begin(), series->m_images.end(),
                                 [](const auto& a, const auto& b) {
                                     return std::tie(a->m_nInstanceNumber, a->m_fileIDComponents) <
                                            std::tie(b->m_nInstanceNumber, b->m_fileIDComponents);
                                 });
        }
    }
}

} // namespace

void ScanFolder(const std::string& folder, CPatientList& patients, CScanStats& stats, CScanControl* pControl)
{
    patients.clear();
    stats = CScanStats();
    try {
        CScanner(folder, patients, stats, pControl).Run();
    } catch (const std::exception& e) {
        // Out of memory for the catalogue itself: what was built stays, as after a cancel.
        OFLOG_WARN(ScanLogger(), "scan of " << folder << " stopped: " << e.what());
    }
}
