/*
 * Answers two cheap questions about a file on disk without loading it whole: the text of one
 * top-level element, read through the shared DICOM reader, and whether its first bytes equal a
 * given prefix.
 */
#include "media/FileProbe.h"

#include "media/DicomFile.h"
#include "media/ElementToString.h"

#include <dcmtk/dcmdata/dcfilefo.h>

#include <exception>

#include <unistd.h>

bool ReadFileElement(const std::string& path, const DcmTagKey& tag, std::string& value)
{
    try {
        DcmFileFormat file;
        std::string reason;
        if (!ReadDicomFile(path, file, true, 4096, reason))
            return false;
        OFString text;
        if (file.getDataset()->findAndGetOFString(tag, text).bad())
            return false;
        value = CleanText(std::string(text.c_str(), text.length()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileStartsWith(const std::string& path, const std::string& prefix)
{
    if (path.empty())
        return false;
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    std::string head(prefix.size(), '\0');
    bool ok = true;
    size_t got = 0;
    // A short read carries on from where it stopped. End of file or an error leaves got below the
    // size, so a file shorter than prefix gives false.
    while (ok && got < head.size()) {
        const ssize_t n = ::read(fd, &head[got], head.size() - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok && got == head.size() && head == prefix;
}
