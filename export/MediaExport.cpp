#include "export/MediaExport.h"

#include "media/DicomFile.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcddirif.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcdirrec.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// The part of a source file before its pixel data, read by the scan and kept for the copy when the
// pixel data can be appended to it as they lie; the file's identity, to tell that it is still the same.
struct CHeader {
    std::unique_ptr<DcmFileFormat> file;
    CDicomStructure structure;
    struct stat identity {};
};

// One source file and the keys it is chosen and sorted by.
struct CSourceFile {
    std::string strPath;
    std::string strPatientID;
    std::string strStudyUID;
    std::string strSeriesUID;
    long nInstance = 0;
    std::unique_ptr<CHeader> header; // none when not kept
};

// Header bytes the scan may keep in memory for the copy: beyond them, the copy reads headers again.
constexpr int64_t kKeptHeaderBytes = 32 << 20;

// Whether the pixel data of a walked file are the last thing the library reads of it.
bool PixelDataLast(const CDicomStructure& structure)
{
    return !structure.bDeflated && structure.nPixelDataStart > 0 &&
           structure.nPixelDataEnd > structure.nPixelDataStart &&
           structure.nPixelDataEnd == structure.nReadLimit;
}

// Whether the pixel data that follow a header read up to them come out of the library in the same bytes:
// compressed or in explicit little endian already, and no group length of their group to count them.
bool PixelDataKeepTheirBytes(DcmFileFormat& header)
{
    const E_TransferSyntax encoding = header.getDataset()->getOriginalXfer();
    return (DcmXfer(encoding).isEncapsulated() || encoding == EXS_LittleEndianExplicit) &&
           !header.getDataset()->tagExists(DcmTagKey(0x7FE0, 0x0000));
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Closes a descriptor when it goes out of scope.
struct CFdCloser {
    int fd;
    ~CFdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string Get(DcmDataset& dataset, const DcmTagKey& tag)
{
    OFString value;
    dataset.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

bool IsDicomDirName(const std::string& name)
{
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == "DICOMDIR";
}

bool Matches(const std::optional<std::string>& wanted, const std::string& a, const std::string& b)
{
    return !wanted || *wanted == a || *wanted == b;
}

// Threads for the work of a copy, one per core and at most four: each takes the next index until all
// are taken or the work is stopped.
class CWorkerThreads {
public:
    CWorkerThreads(size_t count, std::function<void(size_t)> work) : m_work(std::move(work)), m_nCount(count)
    {
        const size_t threads =
            std::min<size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u), count);
        try {
            for (size_t t = 0; t < threads; ++t)
                m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread to be had: the ones started do the work, or this thread does it now.
        }
        if (m_threads.empty())
            Work();
    }
    ~CWorkerThreads()
    {
        Stop();
        Join();
    }
    CWorkerThreads(const CWorkerThreads&) = delete;
    CWorkerThreads& operator=(const CWorkerThreads&) = delete;

    // The calling thread takes indices too, until none is left.
    void Help() { Work(); }
    // The calling thread works on the next index; false when none was left.
    bool HelpOnce()
    {
        const size_t i = m_next++;
        if (i >= m_nCount || m_bStop)
            return false;
        m_work(i);
        return true;
    }
    // No index is taken any more; those being worked on are finished.
    void Stop() { m_bStop = true; }
    void Join()
    {
        for (std::thread& thread : m_threads)
            if (thread.joinable())
                thread.join();
    }

private:
    void Work()
    {
        for (size_t i = m_next++; i < m_nCount && !m_bStop; i = m_next++)
            m_work(i);
    }

    const std::function<void(size_t)> m_work;
    const size_t m_nCount;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_bStop{false};
    std::vector<std::thread> m_threads;
};

// The keys of the DICOM file at path, when it is one and matches the options. Its header is kept for
// the copy while budget (header bytes) lasts and its pixel data can be appended as they lie.
std::optional<CSourceFile> ReadSourceFile(const std::string& path, const CMediaExportOptions& options,
                                          std::atomic<int64_t>& budget)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    CFdCloser closer{fd};
    auto header = std::make_unique<CHeader>();
    if (::fstat(fd, &header->identity) != 0)
        return std::nullopt;
    header->structure = ScanDicomStructure(fd, static_cast<uint64_t>(header->identity.st_size), false);
    const auto size = static_cast<int64_t>(header->structure.nPixelDataStart);
    bool keep = PixelDataLast(header->structure) && budget.fetch_sub(size) >= size;
    if (!keep && PixelDataLast(header->structure))
        budget += size;
    auto giveBack = [&] {
        if (keep)
            budget += size;
        keep = false;
    };
    header->file = std::make_unique<DcmFileFormat>();
    std::string reason;
    try {
        // A kept header is read whole, so that nothing of it stays to be read from the file later.
        if (!ReadDicomFd(fd, *header->file, true, keep ? UINT32_MAX : 1024, reason)) {
            giveBack();
            return std::nullopt;
        }
    } catch (...) {
        giveBack();
        return std::nullopt;
    }
    DcmDataset& dataset = *header->file->getDataset();
    CSourceFile source;
    source.strPath = path;
    source.strPatientID = Get(dataset, DCM_PatientID);
    source.strStudyUID = Get(dataset, DCM_StudyInstanceUID);
    source.strSeriesUID = Get(dataset, DCM_SeriesInstanceUID);
    if (source.strStudyUID.empty() || source.strSeriesUID.empty() || Get(dataset, DCM_SOPClassUID).empty() ||
        !Matches(options.patientID, source.strPatientID, source.strPatientID) ||
        !Matches(options.study, source.strStudyUID, Get(dataset, DCM_StudyID)) ||
        !Matches(options.series, source.strSeriesUID, Get(dataset, DCM_SeriesNumber))) {
        giveBack();
        return std::nullopt;
    }
    source.nInstance = std::atol(Get(dataset, DCM_InstanceNumber).c_str());
    if (keep && PixelDataKeepTheirBytes(*header->file))
        source.header = std::move(header);
    else
        giveBack();
    return source;
}

// The files below mediaDir that match the options, in patient, study, series and instance order; their
// headers are read on the worker threads.
std::vector<CSourceFile> CollectFiles(const std::string& mediaDir, const CMediaExportOptions& options)
{
    std::vector<std::string> paths;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(mediaDir, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec) || IsDicomDirName(it->path().filename().string()))
            continue;
        paths.push_back(it->path().string());
    }
    std::vector<std::optional<CSourceFile>> read(paths.size());
    std::atomic<int64_t> budget{kKeptHeaderBytes};
    CWorkerThreads scan(paths.size(), [&](size_t i) { read[i] = ReadSourceFile(paths[i], options, budget); });
    scan.Help(); // this thread would only wait
    scan.Join();
    std::vector<CSourceFile> files;
    for (std::optional<CSourceFile>& source : read)
        if (source)
            files.push_back(std::move(*source));
    std::sort(files.begin(), files.end(), [](const CSourceFile& a, const CSourceFile& b) {
        return std::tie(a.strPatientID, a.strStudyUID, a.strSeriesUID, a.nInstance, a.strPath) <
               std::tie(b.strPatientID, b.strStudyUID, b.strSeriesUID, b.nInstance, b.strPath);
    });
    return files;
}

// ISO 9660 names for each file, numbered per level: DICOM/P0000001/S0000001/S0000001/I0000001.
std::vector<std::string> CopyNames(const std::vector<CSourceFile>& files)
{
    std::vector<std::string> names;
    std::map<std::string, int> patients, studies, series, images;
    auto number = [](std::map<std::string, int>& counter, const std::string& key, const std::string& scope) {
        auto it = counter.find(key);
        if (it != counter.end())
            return it->second;
        const int n = ++counter[scope + "\x01count"];
        counter[key] = n;
        return n;
    };
    auto component = [](char letter, int n) {
        char text[16];
        std::snprintf(text, sizeof text, "%c%07d", letter, n);
        return std::string(text);
    };
    for (const CSourceFile& file : files) {
        const std::string p = component('P', number(patients, file.strPatientID, ""));
        const std::string s = component('S', number(studies, p + "/" + file.strStudyUID, p));
        const std::string r = component('S', number(series, p + s + "/" + file.strSeriesUID, p + s));
        const int image = ++images[p + s + r];
        names.push_back("DICOM/" + p + "/" + s + "/" + r + "/" + component('I', image));
    }
    return names;
}

bool Inside(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f)
            return false;
    return true;
}

// What the browser shows of a copied file beyond what the directory profile requires.
struct CBrowserFields {
    std::string strCharset;
    std::string strSeriesDescription;
    std::string strProtocolName;
    std::string strSliceLocation;
};

// Appends length bytes of the file open as from, starting at offset, to the file at path: inside the
// kernel where it can, through a buffer where it cannot.
bool AppendBytes(int from, uint64_t offset, uint64_t length, const std::string& path)
{
    // Not opened for appending: the kernel copies only into a file written at an explicit position.
    const int to = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    CFdCloser closer{to};
    if (to < 0 || ::lseek(to, 0, SEEK_END) < 0)
        return false;
    auto position = static_cast<off_t>(offset);
    while (length > 0) {
        const ssize_t n = ::copy_file_range(from, &position, to, nullptr, static_cast<size_t>(length), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        length -= static_cast<uint64_t>(n);
    }
    std::vector<char> buffer(length > 0 ? 1 << 16 : 0);
    while (length > 0) {
        const ssize_t n = ::pread(from, buffer.data(), std::min<uint64_t>(buffer.size(), length), position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(to, buffer.data() + written, static_cast<size_t>(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            written += w;
        }
        position += n;
        length -= static_cast<uint64_t>(n);
    }
    return true;
}

// Reads one file, anonymises it when asked and saves it at outPath; the pixel data keep their encoding
// (native data are written in explicit little endian, the same values). When the pixel data end what
// the file holds and are already in the encoding of the copy, only the elements before them are parsed
// and the pixel data element itself is appended to the saved file as it lies in the source, byte for
// byte; otherwise the whole file is read and saved by the library.
bool CopyFile(CSourceFile& source, const std::string& outPath, CAnonymiser* anonymiser, bool& burnedIn,
              CBrowserFields& fields, std::string& reason)
{
    const int fd = OpenRegularFile(source.strPath);
    if (fd < 0) {
        reason = "Not a regular file";
        return false;
    }
    CFdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = "Unreadable";
        return false;
    }
    std::unique_ptr<DcmFileFormat> file;
    CDicomStructure structure;
    bool raw = false;
    if (source.header && SameFile(st, source.header->identity)) {
        file = std::move(source.header->file);
        structure = source.header->structure;
        raw = true;
    }
    source.header.reset();
    try {
        if (!file) {
            structure = ScanDicomStructure(fd, static_cast<uint64_t>(st.st_size), false);
            raw = PixelDataLast(structure);
            file = std::make_unique<DcmFileFormat>();
            if (!ReadDicomFd(fd, *file, raw, 4096, reason))
                return false;
            // Native data in another encoding are converted by the library: the whole file is read.
            if (raw && !PixelDataKeepTheirBytes(*file)) {
                raw = false;
                file = std::make_unique<DcmFileFormat>();
                if (!ReadDicomFd(fd, *file, false, 4096, reason))
                    return false;
            }
        }
        if (!raw && file->loadAllDataIntoMemory().bad()) {
            reason = "Unreadable";
            return false;
        }
    } catch (...) {
        reason = "Unreadable";
        return false;
    }
    DcmDataset& dataset = *file->getDataset();
    if (anonymiser)
        anonymiser->Anonymise(dataset);
    burnedIn = Get(dataset, DCM_BurnedInAnnotation) == "YES";
    fields.strCharset = Get(dataset, DCM_SpecificCharacterSet);
    fields.strSeriesDescription = Get(dataset, DCM_SeriesDescription);
    fields.strProtocolName = Get(dataset, DCM_ProtocolName);
    fields.strSliceLocation = Get(dataset, DCM_SliceLocation);
    E_TransferSyntax xfer = dataset.getOriginalXfer();
    const DcmXfer original(xfer);
    if (!original.isEncapsulated())
        xfer = EXS_LittleEndianExplicit;
    // A fresh meta header, made from the dataset as it is now (its SOP instance UID may be new).
    file->getMetaInfo()->clear();
    std::error_code ec;
    fs::create_directories(fs::path(outPath).parent_path(), ec);
    const OFCondition status = file->saveFile(outPath.c_str(), xfer);
    if (status.bad()) {
        reason = status.text();
        return false;
    }
    if (raw && !AppendBytes(fd, structure.nPixelDataStart,
                            structure.nPixelDataEnd - structure.nPixelDataStart, outPath)) {
        reason = "The pixel data cannot be copied";
        return false;
    }
    return true;
}

// The directory the library writes carries what the profile requires. What the browser also shows
// (the series' description and protocol, each image's slice location) is added from the copied files,
// with their character set, so that the records read as the files do.
void AddBrowserFields(const std::string& dicomDirPath, const std::map<std::string, CBrowserFields>& fields)
{
    DcmDicomDir dicomDir(dicomDirPath.c_str());
    if (dicomDir.error().bad())
        return;
    auto put = [](DcmDirectoryRecord& record, const DcmTagKey& tag, const std::string& value,
                  const std::string& charset) {
        if (value.empty() || record.tagExists(tag))
            return false;
        record.putAndInsertString(tag, value.c_str());
        if (!charset.empty() && !record.tagExists(DCM_SpecificCharacterSet))
            record.putAndInsertString(DCM_SpecificCharacterSet, charset.c_str());
        return true;
    };
    auto fieldsOf = [&](DcmDirectoryRecord& record) -> const CBrowserFields* {
        OFString fileID;
        if (record.findAndGetOFStringArray(DCM_ReferencedFileID, fileID).bad())
            return nullptr;
        std::string name = fileID.c_str();
        std::replace(name.begin(), name.end(), '\\', '/');
        auto it = fields.find(name);
        return it == fields.end() ? nullptr : &it->second;
    };
    bool changed = false;
    std::vector<DcmDirectoryRecord*> pending = {&dicomDir.getRootRecord()};
    while (!pending.empty()) {
        DcmDirectoryRecord* record = pending.back();
        pending.pop_back();
        for (unsigned long i = 0; i < record->cardSub(); ++i)
            pending.push_back(record->getSub(i));
        if (const CBrowserFields* file = fieldsOf(*record))
            changed |= put(*record, DCM_SliceLocation, file->strSliceLocation, file->strCharset);
        if (record->getRecordType() == ERT_Series && record->cardSub() > 0) {
            if (const CBrowserFields* file = fieldsOf(*record->getSub(0))) {
                changed |= put(*record, DCM_SeriesDescription, file->strSeriesDescription, file->strCharset);
                changed |= put(*record, DCM_ProtocolName, file->strProtocolName, file->strCharset);
            }
        }
    }
    if (changed)
        dicomDir.write();
}

} // namespace

namespace {

bool ExportToFolder(const std::string& mediaDir, const std::string& outDir,
                    const CMediaExportOptions& options, CMediaExportResult& result,
                    const CExportProgress& progress)
{
    result = CMediaExportResult();
    std::error_code ec;
    const fs::path media = fs::weakly_canonical(mediaDir, ec);
    const fs::path out = fs::weakly_canonical(outDir, ec);
    if (ec || media.empty() || out.empty()) {
        result.strError = "The folder cannot be used";
        return false;
    }
    if (Inside(out, media)) {
        result.strError = "The copy cannot be written inside the media it is made from";
        return false;
    }
    if (fs::exists(out, ec) && (!fs::is_directory(out, ec) || !fs::is_empty(out, ec))) {
        result.strError = "The folder for the copy is not empty";
        return false;
    }
    std::vector<CSourceFile> files = CollectFiles(media.string(), options);
    if (files.empty()) {
        result.strError = "No DICOM files to copy";
        return false;
    }
    fs::create_directories(out, ec);
    if (ec) {
        result.strError = "The folder for the copy cannot be made";
        return false;
    }
    auto removeCopy = [&] {
        fs::remove_all(out / "DICOM", ec);
        fs::remove(out / "DICOMDIR", ec);
    };

    DicomDirInterface dicomDir;
    dicomDir.enableInventMode(OFTrue);
    dicomDir.enableInventPatientIDMode(OFTrue);
    // The copy keeps each file's encoding: compressed pixels stay as they came.
    dicomDir.disableTransferSyntaxCheck();
    dicomDir.disableResolutionCheck();
    // Its only effect would be warnings about attributes that differ between the files of one patient,
    // study or series, compared record by record for every file added; no one reads them here.
    dicomDir.disableConsistencyCheck();
    const std::string dicomDirPath = (out / "DICOMDIR").string();
    if (dicomDir.createNewDicomDir(DicomDirInterface::AP_GeneralPurpose, dicomDirPath.c_str(), "TAVOLIN")
            .bad()) {
        removeCopy();
        result.strError = "The DICOMDIR cannot be made";
        return false;
    }

    std::unique_ptr<CAnonymiser> anonymiser;
    if (options.bAnonymise) {
        anonymiser = std::make_unique<CAnonymiser>(options.anonymise);
        for (const CSourceFile& file : files)
            anonymiser->Pseudonym(file.strPatientID);
    }
    const std::vector<std::string> names = CopyNames(files);

    // The files are copied on the worker threads while this thread adds each to the DICOMDIR in the
    // copy's order as soon as it is written.
    struct CCopied {
        bool bDone = false;
        bool bOk = false;
        bool bBurnedIn = false;
        std::string strReason;
    };
    std::vector<CCopied> copied(files.size());
    std::map<std::string, CBrowserFields> fields;
    for (const std::string& name : names)
        fields[name];
    std::mutex mutex;
    std::condition_variable doneChanged;
    CWorkerThreads workers(files.size(), [&](size_t i) {
        CCopied copy;
        try {
            copy.bOk = CopyFile(files[i], (out / names[i]).string(), anonymiser.get(), copy.bBurnedIn,
                                fields.at(names[i]), copy.strReason);
        } catch (...) {
            copy.bOk = false;
            copy.strReason = "Unreadable";
        }
        copy.bDone = true;
        const std::lock_guard<std::mutex> lock(mutex);
        copied[i] = std::move(copy);
        doneChanged.notify_all();
    });
    std::vector<std::string> rejected;
    for (size_t i = 0; i < files.size(); ++i) {
        if (progress && !progress(static_cast<int>(i), static_cast<int>(files.size()))) {
            workers.Stop();
            workers.Join();
            removeCopy();
            result.nFiles = 0;
            result.bCancelled = true;
            result.strError = "Cancelled";
            return false;
        }
        // While the next file is not written yet, this thread copies one of those still waiting.
        std::unique_lock<std::mutex> lock(mutex);
        while (!copied[i].bDone) {
            lock.unlock();
            const bool helped = workers.HelpOnce();
            lock.lock();
            if (!helped)
                doneChanged.wait(lock, [&] { return copied[i].bDone; });
        }
        const CCopied copy = copied[i];
        lock.unlock();
        if (!copy.bOk) {
            result.skipped.push_back(files[i].strPath + ": " + copy.strReason);
            continue;
        }
        if (dicomDir.addDicomFile(names[i].c_str(), out.string().c_str()).bad()) {
            // A file the directory cannot describe would be invisible on the copy: it is left out.
            fs::remove(out / names[i], ec);
            rejected.push_back(names[i] + ": not accepted in the DICOMDIR");
            continue;
        }
        ++result.nFiles;
        if (copy.bBurnedIn)
            result.burnedIn.push_back(names[i]);
    }
    workers.Join();
    result.skipped.insert(result.skipped.end(), rejected.begin(), rejected.end());
    if (result.nFiles == 0 || dicomDir.writeDicomDir().bad()) {
        removeCopy();
        result.strError = result.nFiles == 0 ? "No file could be copied" : "The DICOMDIR cannot be written";
        result.nFiles = 0;
        return false;
    }
    AddBrowserFields(dicomDirPath, fields);
    if (progress)
        progress(static_cast<int>(files.size()), static_cast<int>(files.size()));
    return true;
}

bool IsZipName(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string suffix = path.substr(path.size() - 4);
    for (char& c : suffix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".zip";
}

// The folder written as a ZIP file (deflated), DICOMDIR first, names relative to the folder.
bool ZipFolder(const fs::path& folder, const std::string& zipPath, std::string& error)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    std::sort(files.begin(), files.end(), [&](const fs::path& a, const fs::path& b) {
        const bool aDir = a.filename() == "DICOMDIR", bDir = b.filename() == "DICOMDIR";
        return aDir != bDir ? aDir : a < b;
    });
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive* a = writer.get();
    if (archive_write_set_format_zip(a) != ARCHIVE_OK ||
        archive_write_open_filename(a, zipPath.c_str()) != ARCHIVE_OK) {
        error = "The ZIP file cannot be written";
        return false;
    }
    std::vector<char> buffer(1 << 16);
    for (const fs::path& file : files) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname(entry.get(), fs::relative(file, folder).generic_string().c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(fs::file_size(file, ec)));
        std::ifstream in(file, std::ios::binary);
        if (archive_write_header(a, entry.get()) != ARCHIVE_OK || !in) {
            error = "The ZIP file cannot be written";
            return false;
        }
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const std::streamsize n = in.gcount();
            if (n > 0 && archive_write_data(a, buffer.data(), static_cast<size_t>(n)) != n) {
                error = "The ZIP file cannot be written";
                return false;
            }
        }
    }
    if (archive_write_close(a) != ARCHIVE_OK) {
        error = "The ZIP file cannot be written";
        return false;
    }
    return true;
}

} // namespace

bool ExportMedia(const std::string& mediaDir, const std::string& outDir, const CMediaExportOptions& options,
                 CMediaExportResult& result, const CExportProgress& progress)
{
    if (!IsZipName(outDir))
        return ExportToFolder(mediaDir, outDir, options, result, progress);
    // A ZIP file: the copy is made in a private temporary folder, zipped beside its final name, and
    // renamed into place only when complete.
    result = CMediaExportResult();
    std::error_code ec;
    const fs::path zip = fs::weakly_canonical(outDir, ec);
    const fs::path media = fs::weakly_canonical(mediaDir, ec);
    if (ec || zip.empty() || Inside(zip, media)) {
        result.strError = "The copy cannot be written inside the media it is made from";
        return false;
    }
    if (fs::exists(fs::symlink_status(zip, ec))) {
        result.strError = "The file for the copy exists already";
        return false;
    }
    std::string pattern = (fs::temp_directory_path(ec) / "tavolin-export-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
        result.strError = "No temporary folder can be made for the copy";
        return false;
    }
    const fs::path temporary(pattern);
    bool ok = ExportToFolder(mediaDir, (temporary / "copy").string(), options, result, progress);
    if (ok) {
        const std::string partial = zip.string() + ".part";
        std::string error;
        ok = ZipFolder(temporary / "copy", partial, error);
        if (ok)
            fs::rename(partial, zip, ec);
        if (!ok || ec) {
            fs::remove(partial, ec);
            result.strError = error.empty() ? "The ZIP file cannot be written" : error;
            result.nFiles = 0;
            ok = false;
        }
    }
    fs::remove_all(temporary, ec);
    return ok;
}
