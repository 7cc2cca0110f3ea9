// Reads arbitrary bytes as an image file, as the viewer does (structure checks first), and reads the
// measurements and notes stored in it: whatever the private sequence holds (items of any VR, UN values
// parsed from their bytes, nesting), this must fail or succeed without crashing or exhausting memory.
#include "media/DicomFile.h"
#include "media/StoredAnnotations.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/oflog/oflog.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady = [] {
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        return true;
    }();
    (void)s_bReady;
    const int fd = ::memfd_create("fuzz-annotations", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        DcmFileFormat file;
        std::string reason;
        if (ReadDicomFd(fd, file, false, 4096, reason)) {
            size_t length = 0;
            for (const CStoredAnnotation& annotation : ReadStoredAnnotations(*file.getDataset()))
                length += annotation.strType.size() + annotation.strText.size() + annotation.strLabelState.size();
            (void)length;
        }
    }
    ::close(fd);
    return 0;
}
