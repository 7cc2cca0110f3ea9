/*
 * Recognises ZIP files and ISO 9660 images by their leading bytes and unpacks them with libarchive
 * into a fresh folder under the system temporary directory. Before making that folder, Extract
 * sweeps away folders left by dead processes of the same user. Each entry is then vetted, and
 * regular files are created exclusively without following links. Sizes and the expansion ratio are
 * checked while the data streams in. Remove deletes the folder; it runs at the start of Extract,
 * on every refusal and in the destructor, so an object owns at most one cache.
 */
#include "media/ArchiveCache.h"
#include "res/Translate.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// This size is used both as libarchive's read block and as the copy buffer.
constexpr size_t kBlock = 64 * 1024;

struct ArchiveCloser {
    // This deleter lets the unique_ptr free the reader on every return path of Extract.
    void operator()(archive* a) const { archive_read_free(a); }
};

bool ReadAt(int fd, off_t offset, char* buffer, size_t size)
{
    // The read succeeds only when all size bytes are read, so a file shorter than offset + size is
    // not an archive.
    return ::pread(fd, buffer, size, offset) == static_cast<ssize_t>(size);
}

// The entry's path as components inside the archive, or false when it would leave it: absolute, with
// "..", or empty. "." and empty components are dropped; a Windows separator counts as one.
bool SafeComponents(const char* name, std::vector<std::string>& components)
{
    components.clear();
    // Example: "a/./b//c" gives {a, b, c}; "a\\b" gives {a, b}; "a/../b" and "/a" are refused;
    // "./" leaves nothing and is refused.
    if (!name || !*name || name[0] == '/' || name[0] == '\\')
        return false;
    std::string component;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (component == "..")
                return false;
            if (!component.empty() && component != ".")
                components.push_back(component);
            component.clear();
            if (*p == '\0')
                break;
        } else {
            component += *p;
        }
    }
    return !components.empty();
}

// Makes the folders of components below root, refusing any that exists as something else than a real
// folder (a link put there by an earlier entry cannot be, as links are never written, but be sure).
bool MakeFolders(const fs::path& root, const std::vector<std::string>& components, size_t count)
{
    fs::path path = root;
    for (size_t i = 0; i < count; ++i) {
        path /= components[i];
        struct stat st {};
        // lstat does not follow links, so a link at this path fails the folder test. An existing
        // real folder is reused.
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
        } else if (::mkdir(path.c_str(), 0700) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

bool IsArchiveFile(const std::string& path)
{
    // O_NOFOLLOW refuses a symbolic link at path. O_NONBLOCK keeps open from blocking on a FIFO,
    // which then fails the regular-file test below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool archive = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char head[4] = {};
        char volume[5] = {};
        // The test passes on one of two ZIP signatures in the first four bytes, or on the ISO 9660
        // identifier at byte 0x8001.
        archive = (ReadAt(fd, 0, head, 4) && std::memcmp(head, "PK", 2) == 0 &&
                   ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6))) ||
                  (ReadAt(fd, 0x8001, volume, 5) && std::memcmp(volume, "CD001", 5) == 0);
    }
    ::close(fd);
    return archive;
}

namespace {

// Folders of caches whose program ended without removing them (a crash, a kill) are removed when the next
// cache is made. A folder is named after the process that made it and is taken only when it is this
// user's own directory and that process is gone; a process id in use again keeps its folder for now.
void RemoveAbandonedCaches(const fs::path& temp)
{
    std::error_code ec;
    const std::string prefix = "tavolin-media-";
    // Errors are passed through error codes, so the sweep never throws; it stops at the first
    // iteration error.
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        // At most nine digits are taken, so stol gets a value that fits. Example: the prefix
        // followed by "4242-" and six characters yields pid 4242.
        if (dash == 0 || dash == std::string::npos || dash > 9 ||
            !std::all_of(rest.begin(), rest.begin() + dash, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
        struct stat info {};
        // The current process's own folders, links, non-folders and folders of other users are all
        // left alone.
        if (pid <= 0 || pid == ::getpid() || ::lstat(it->path().c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            continue;
        // kill with signal 0 only probes. Only ESRCH, meaning no such process, lets the folder go;
        // EPERM means a live process of another user.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue; // running, or not ours to ask about
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }
}

} // namespace

CArchiveCache::~CArchiveCache()
{
    Remove();
}

void CArchiveCache::Remove()
{
    if (!m_strFolder.empty()) {
        std::error_code ec;
        fs::remove_all(m_strFolder, ec);
    }
    m_strFolder.clear();
    m_strSource.clear();
}

bool CArchiveCache::Extract(const std::string& path, const CArchiveLimits& limits, CArchiveStats& stats,
                            std::string& reason)
{
    // Any earlier cache is removed first, and the counts start again from zero.
    Remove();
    stats = CArchiveStats();
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_iso9660(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), kBlock) != ARCHIVE_OK) {
        reason = Tr("Media", "It cannot be read as a ZIP file or a disc image.");
        return false;
    }
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (!ec)
        RemoveAbandonedCaches(temp);
    // mkdtemp replaces the six X characters in place, so pattern must be writable and becomes the
    // folder's path.
    std::string pattern = (temp / ("tavolin-media-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    // A failure to find the temporary directory also ends here: ec is tested before mkdtemp.
    if (ec || !::mkdtemp(pattern.data())) {
        reason = Tr("Media", "No temporary folder can be made to read it.");
        return false;
    }
    m_strFolder = pattern;
    m_strSource = path;
    const fs::path root(m_strFolder);
    // Every whole-archive refusal goes through this lambda, which deletes the folder and what it
    // holds.
    auto refuse = [&](const std::string& sentence) {
        Remove();
        reason = sentence;
        return false;
    };

    std::vector<char> buffer(kBlock);
    std::vector<std::string> components;
    archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A fatal header error keeps what has already been written. An archive that yielded at
        // least one file still counts as read.
        if (status < ARCHIVE_WARN)
            return stats.nFiles > 0 ? true
                                    : refuse(Tr("Media", "It cannot be read as a ZIP file or a disc image."));
        // Every header counts toward the limit, including links, unsafe paths and folders that are
        // skipped.
        if (++stats.nEntries > limits.nMaxEntries)
            return refuse(Tr("Media", "It holds more entries than a disc can."));
        const mode_t type = archive_entry_filetype(entry);
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
            (type != AE_IFREG && type != AE_IFDIR)) {
            ++stats.nLinks;
            continue;
        }
        if (!SafeComponents(archive_entry_pathname(entry), components)) {
            ++stats.nUnsafePaths;
            continue;
        }
        if (type == AE_IFDIR) {
            if (!MakeFolders(root, components, components.size()))
                ++stats.nUnsafePaths;
            continue;
        }
        // A file entry needs only its parent folders; the last component is the file itself.
        if (!MakeFolders(root, components, components.size() - 1)) {
            ++stats.nUnsafePaths;
            continue;
        }
        fs::path file = root;
        for (const std::string& component : components)
            file /= component;
        // O_EXCL with O_NOFOLLOW makes a new file or fails, so nothing that already exists is
        // overwritten or followed.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            ++stats.nUnsafePaths; // a second entry of the same name
            continue;
        }
        // archive_filter_bytes with -1 counts the raw compressed bytes read so far, so the
        // difference below is this entry's share.
        const int64_t rawStart = archive_filter_bytes(reader.get(), -1);
        uint64_t written = 0;
        bool bomb = false, failed = false;
        while (true) {
            const la_ssize_t n = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (n == 0)
                break;
            if (n < 0) {
                failed = true;
                break;
            }
            written += static_cast<uint64_t>(n);
            const uint64_t raw = static_cast<uint64_t>(archive_filter_bytes(reader.get(), -1) - rawStart);
            // Example with the default limits: raw is taken as at least 64 KiB, so an entry may
            // expand to 65,536,000 bytes before the ratio trips; after 1 MiB of compressed input
            // it may expand to 1000 MiB.
            if (written > limits.nMaxEntryBytes ||
                static_cast<double>(written) >
                    limits.dMaxRatio * static_cast<double>(std::max(raw, limits.nRatioAllowance))) {
                bomb = true;
                break;
            }
            // The total cap refuses the whole archive, whereas the per-entry caps only drop the
            // entry.
            if (stats.nBytes + written > limits.nMaxTotalBytes) {
                ::close(fd);
                return refuse(Tr("Media", "It expands to more than the space set aside for reading it."));
            }
            if (::write(fd, buffer.data(), static_cast<size_t>(n)) != n) {
                ::close(fd);
                return refuse(Tr("Media", "There is no room to read it."));
            }
        }
        ::close(fd);
        // A partly written bomb or failed entry is deleted. Only bombs are counted; a read failure
        // drops the entry silently.
        if (bomb || failed) {
            ::unlink(file.c_str());
            stats.nBombs += bomb ? 1 : 0;
            continue;
        }
        ++stats.nFiles;
        stats.nBytes += written;
        // Free space is checked after each file, so the cache can go below the floor by at most
        // that file's size.
        const fs::space_info space = fs::space(root, ec);
        if (!ec && space.available < limits.nMinFreeBytes)
            return refuse(Tr("Media", "There is no room to read it."));
    }
    return true;
}
