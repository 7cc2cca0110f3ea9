#include "media/FileProbe.h"

#include <dcmtk/dcmdata/dcfilefo.h>

#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ReadFileElement(const std::string& path, const DcmTagKey& tag, std::string& value)
{
    try {
        DcmFileFormat file;
        if (path.empty() ||
            file.loadFile(path.c_str(), EXS_Unknown, EGL_withoutGL, 4096, ERM_autoDetect).bad())
            return false;
        OFString text;
        if (file.getDataset()->findAndGetOFString(tag, text).bad())
            return false;
        value.assign(text.c_str(), text.length());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileStartsWith(const std::string& path, const std::string& prefix)
{
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    std::string head(prefix.size(), '\0');
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    size_t got = 0;
    while (ok && got < head.size()) {
        const ssize_t n = ::read(fd, &head[got], head.size() - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok && got == head.size() && head == prefix;
}
