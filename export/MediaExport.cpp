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
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// One source file and the keys it is chosen and sorted by.
struct CSourceFile {
    std::string strPath;
    std::string strPatientID;
    std::string strStudyUID;
    std::string strSeriesUID;
    long nInstance = 0;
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

// The files below mediaDir that match the options, in patient, study, series and instance order.
std::vector<CSourceFile> CollectFiles(const std::string& mediaDir, const CMediaExportOptions& options)
{
    std::vector<CSourceFile> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(mediaDir, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec) || IsDicomDirName(it->path().filename().string()))
            continue;
        DcmFileFormat file;
        std::string reason;
        try {
            if (!ReadDicomFile(it->path().string(), file, true, 1024, reason))
                continue;
        } catch (...) {
            continue;
        }
        DcmDataset& dataset = *file.getDataset();
        CSourceFile source;
        source.strPath = it->path().string();
        source.strPatientID = Get(dataset, DCM_PatientID);
        source.strStudyUID = Get(dataset, DCM_StudyInstanceUID);
        source.strSeriesUID = Get(dataset, DCM_SeriesInstanceUID);
        if (source.strStudyUID.empty() || source.strSeriesUID.empty() ||
            Get(dataset, DCM_SOPClassUID).empty())
            continue;
        if (!Matches(options.patientID, source.strPatientID, source.strPatientID) ||
            !Matches(options.study, source.strStudyUID, Get(dataset, DCM_StudyID)) ||
            !Matches(options.series, source.strSeriesUID, Get(dataset, DCM_SeriesNumber)))
            continue;
        source.nInstance = std::atol(Get(dataset, DCM_InstanceNumber).c_str());
        files.push_back(std::move(source));
    }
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

// Closes a descriptor when it goes out of scope.
struct CFdCloser {
    int fd;
    ~CFdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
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
bool CopyFile(const std::string& source, const std::string& outPath, CAnonymiser* anonymiser, bool& burnedIn,
              CBrowserFields& fields, std::string& reason)
{
    const int fd = OpenRegularFile(source);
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
    const CDicomStructure structure = ScanDicomStructure(fd, static_cast<uint64_t>(st.st_size), false);
    bool raw = !structure.bDeflated && structure.nPixelDataStart > 0 &&
               structure.nPixelDataEnd > structure.nPixelDataStart &&
               structure.nPixelDataEnd == structure.nReadLimit;
    auto file = std::make_unique<DcmFileFormat>();
    try {
        if (!ReadDicomFd(fd, *file, raw, 4096, reason))
            return false;
        const E_TransferSyntax encoding = file->getDataset()->getOriginalXfer();
        // Native data in another encoding are converted by the library, and a group length of the
        // pixel data's group would be counted without them.
        if (raw && ((!DcmXfer(encoding).isEncapsulated() && encoding != EXS_LittleEndianExplicit) ||
                    file->getDataset()->tagExists(DcmTagKey(0x7FE0, 0x0000)))) {
            raw = false;
            file = std::make_unique<DcmFileFormat>();
            if (!ReadDicomFd(fd, *file, false, 4096, reason))
                return false;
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
    const std::vector<CSourceFile> files = CollectFiles(media.string(), options);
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

    std::unique_ptr<CAnonymiser> anonymiser;
    if (options.bAnonymise)
        anonymiser = std::make_unique<CAnonymiser>(options.anonymise);
    const std::vector<std::string> names = CopyNames(files);
    std::vector<std::string> written;
    std::map<std::string, CBrowserFields> fields;
    for (size_t i = 0; i < files.size(); ++i) {
        if (progress && !progress(static_cast<int>(i), static_cast<int>(files.size()))) {
            removeCopy();
            result.bCancelled = true;
            result.strError = "Cancelled";
            return false;
        }
        bool burnedIn = false;
        std::string reason;
        if (!CopyFile(files[i].strPath, (out / names[i]).string(), anonymiser.get(), burnedIn,
                      fields[names[i]], reason)) {
            result.skipped.push_back(files[i].strPath + ": " + reason);
            continue;
        }
        written.push_back(names[i]);
        if (burnedIn)
            result.burnedIn.push_back(names[i]);
    }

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
    for (const std::string& name : written) {
        if (dicomDir.addDicomFile(name.c_str(), out.string().c_str()).bad()) {
            // A file the directory cannot describe would be invisible on the copy: it is left out.
            fs::remove(out / name, ec);
            result.skipped.push_back(name + ": not accepted in the DICOMDIR");
            result.burnedIn.erase(std::remove(result.burnedIn.begin(), result.burnedIn.end(), name),
                                  result.burnedIn.end());
            continue;
        }
        ++result.nFiles;
    }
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
