/*
 * Turns a path the user named into the media folder to open and picks media at startup.
 * LocateMedia checks the path and returns an absolute folder, or the archive file itself, or a
 * translated reason. FindStartupMedia prefers the argument, then the executable's folder when it
 * holds a DICOMDIR, then folders under RemovableMediaRoots that FindMountedMedia finds holding
 * one. OpenOrScanMedia opens the chosen folder, trying its DICOMDIR before a scan of its files.
 */
#include "media/MediaLookup.h"

#include "media/ArchiveCache.h"
#include "media/Media.h"
#include "media/MediaPath.h"
#include "res/Translate.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

std::string Sentence(const char* text)
{
    // Turns a lower-case message into a sentence, for example "no such device" into "No such
    // device.".
    std::string sentence = text;
    if (!sentence.empty())
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    return sentence + ".";
}

std::string UserName()
{
    // The USER variable wins; otherwise the password entry of the real user ID is used, and ""
    // when neither gives a name.
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    if (const passwd* entry = ::getpwuid(::getuid()))
        return entry->pw_name;
    return {};
}

} // namespace

bool LocateMedia(const std::string& path, std::string& folder, std::string& reason)
{
    if (path.empty()) {
        reason = Tr("Media", "No folder was named.");
        return false;
    }
    struct stat st;
    // stat follows symbolic links, so a link to a folder or a DICOMDIR is accepted like its
    // target.
    if (::stat(path.c_str(), &st) != 0) {
        reason = errno == ENOENT ? Tr("Media", "There is no such file or folder.")
                                 : Sentence(std::strerror(errno));
        return false;
    }
    fs::path location(path);
    if (S_ISREG(st.st_mode) && IsArchiveFile(path)) {
        // A ZIP file or a disc image is the media itself (CMedia reads it).
        std::error_code ec;
        const fs::path absolute = fs::absolute(location, ec);
        folder = (ec ? location : absolute).lexically_normal().string();
        return true;
    }
    // Any other regular file is taken to be a DICOMDIR, and its folder becomes the media folder.
    if (S_ISREG(st.st_mode))
        location = location.parent_path();
    else if (!S_ISDIR(st.st_mode)) {
        reason = Tr("Media", "It is neither a folder nor a DICOMDIR file.");
        return false;
    }
    // A bare file name such as "DICOMDIR" has an empty parent, which means the current folder.
    if (location.empty())
        location = ".";
    std::error_code ec;
    const fs::path absolute = fs::absolute(location, ec);
    folder = (ec ? location : absolute).lexically_normal().string();
    // A trailing slash is dropped, so "/media/cd/" becomes "/media/cd", while "/" stays as it is.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // Opening the folder once proves it can be listed before it is reported as found.
    if (DIR* dir = ::opendir(folder.c_str()))
        ::closedir(dir);
    else {
        reason = Tr("Media", "The folder cannot be read: ") + Sentence(std::strerror(errno));
        return false;
    }
    return true;
}

bool HoldsDicomDir(const std::string& folder)
{
    return !folder.empty() && !ResolveReferencedFile(folder, {"DICOMDIR"}).empty();
}

std::vector<std::string> RemovableMediaRoots()
{
    std::vector<std::string> roots;
    const std::string user = UserName();
    // A name containing '/' would lead outside /media, so those per-user roots are skipped.
    if (!user.empty() && user.find('/') == std::string::npos) {
        roots.push_back("/media/" + user);
        roots.push_back("/run/media/" + user);
    }
    // Debian mounts the CD drive of its fstab at /media/cdrom0; a hand-made mount often goes to /mnt.
    roots.push_back("/media");
    roots.push_back("/mnt");
    return roots;
}

std::vector<std::string> FindMountedMedia(const std::vector<std::string>& roots)
{
    std::vector<std::string> found;
    std::set<std::string> seen;
    // Folders are compared by canonical path so a folder reached through a link is checked once,
    // but the path is reported as it was found.
    auto consider = [&](const fs::path& folder) {
        std::error_code ec;
        const fs::path canonical = fs::canonical(folder, ec);
        if (ec || !fs::is_directory(canonical, ec) || !seen.insert(canonical.string()).second)
            return;
        if (HoldsDicomDir(folder.string()))
            found.push_back(folder.string());
    };
    for (const std::string& root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec))
            continue;
        // Only the root itself and its direct children are checked; children are sorted so the
        // result order does not depend on directory listing order.
        consider(root);
        std::vector<fs::path> children;
        // Unreadable entries are skipped, and any listing error ends that root's list quietly.
        for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec))
            children.push_back(it->path());
        std::sort(children.begin(), children.end());
        for (const fs::path& child : children)
            consider(child);
    }
    return found;
}

std::vector<std::string> FindStartupMedia(const std::string& argument, const std::string& executableDir,
                                          const std::vector<std::string>& roots)
{
    // A named argument is returned unchecked; LocateMedia judges it later.
    if (!argument.empty())
        return {argument};
    if (HoldsDicomDir(executableDir))
        return {executableDir};
    return FindMountedMedia(roots);
}

bool OpenOrScanMedia(const std::string& folder, CMedia& media, bool& bScanned, CScanStats& stats)
{
    // bScanned tells the caller which way was taken; stats is filled only by the scan.
    bScanned = false;
    if (media.Open(folder))
        return true;
    bScanned = true;
    return media.Scan(folder, stats);
}
