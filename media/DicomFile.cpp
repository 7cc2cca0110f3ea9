#include "media/DicomFile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrma.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::atomic<uint64_t> g_nBytesRead{0};

// The opened file, shared by the stream that reads the header and by the factories that read the
// values left in the file; closed with the last of them.
struct CSharedFile {
    CSharedFile(int fd, uint64_t limit) : m_fd(fd), m_nLimit(limit) {}
    ~CSharedFile() { ::close(m_fd); }
    CSharedFile(const CSharedFile&) = delete;
    CSharedFile& operator=(const CSharedFile&) = delete;
    const int m_fd;
    const uint64_t m_nLimit;
};

// Reads the opened file up to its limit: the library sees the end of the data there.
class CFileProducer : public DcmProducer {
public:
    explicit CFileProducer(std::shared_ptr<CSharedFile> file) : m_file(std::move(file)) {}
    OFBool good() const override { return m_status.good(); }
    OFCondition status() const override { return m_status; }
    OFBool eos() override { return m_nPos >= m_file->m_nLimit; }
    offile_off_t avail() override { return static_cast<offile_off_t>(Left()); }
    offile_off_t read(void* buf, offile_off_t buflen) override
    {
        // The library reads a few bytes at a time: small reads are served from a buffer.
        const uint64_t wanted = std::min<uint64_t>(static_cast<uint64_t>(buflen), Left());
        auto* out = static_cast<char*>(buf);
        uint64_t got = 0;
        while (got < wanted) {
            if (m_nPos >= m_nBufferStart && m_nPos < m_nBufferStart + m_nBuffered) {
                const uint64_t n = std::min(wanted - got, m_nBufferStart + m_nBuffered - m_nPos);
                std::memcpy(out + got, m_buffer.get() + (m_nPos - m_nBufferStart), n);
                got += n;
                m_nPos += n;
            } else if (wanted - got >= kBufferSize) {
                const uint64_t n = Pread(out + got, wanted - got, m_nPos);
                if (n == 0)
                    break;
                got += n;
                m_nPos += n;
            } else {
                m_nBufferStart = m_nPos;
                m_nBuffered = Pread(m_buffer.get(), std::min<uint64_t>(kBufferSize, Left()), m_nPos);
                if (m_nBuffered == 0)
                    break;
            }
        }
        return static_cast<offile_off_t>(got);
    }
    offile_off_t skip(offile_off_t skiplen) override
    {
        const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(skiplen), Left());
        m_nPos += n;
        return static_cast<offile_off_t>(n);
    }
    void putback(offile_off_t num) override
    {
        m_nPos -= std::min<uint64_t>(static_cast<uint64_t>(num), m_nPos);
    }

private:
    static constexpr uint64_t kBufferSize = 64 * 1024;

    uint64_t Left() const { return m_nPos < m_file->m_nLimit ? m_file->m_nLimit - m_nPos : 0; }

    // Up to length bytes at offset; fewer only when the file ends or fails (then marked bad).
    uint64_t Pread(char* out, uint64_t length, uint64_t offset)
    {
        uint64_t got = 0;
        while (got < length) {
            const ssize_t n =
                ::pread(m_file->m_fd, out + got, length - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_status = EC_InvalidStream; // the file shrank or cannot be read
                break;
            }
            got += static_cast<uint64_t>(n);
        }
        g_nBytesRead += got;
        return got;
    }

    std::shared_ptr<CSharedFile> m_file;
    uint64_t m_nPos = 0;
    std::unique_ptr<char[]> m_buffer{new char[kBufferSize]}; // not cleared: only what was read is used
    uint64_t m_nBufferStart = 0;
    uint64_t m_nBuffered = 0;
    OFCondition m_status = EC_Normal;
};

// The producer is a base so that it is built before the stream that points at it.
struct CProducerHolder {
    explicit CProducerHolder(std::shared_ptr<CSharedFile> file) : m_producer(std::move(file)) {}
    CFileProducer m_producer;
};

class CFileInputStream : private CProducerHolder, public DcmInputStream {
public:
    explicit CFileInputStream(std::shared_ptr<CSharedFile> file)
        : CProducerHolder(file), DcmInputStream(&m_producer), m_file(std::move(file))
    {
    }
    DcmInputStreamFactory* newFactory() const override;

private:
    std::shared_ptr<CSharedFile> m_file;
};

// Reopens the value of an element left in the file: a stream on the same opened file at its offset.
class CFileStreamFactory : public DcmInputStreamFactory {
public:
    CFileStreamFactory(std::shared_ptr<CSharedFile> file, offile_off_t offset)
        : m_file(std::move(file)), m_nOffset(offset)
    {
    }
    DcmInputStream* create() const override
    {
        auto* stream = new CFileInputStream(m_file);
        stream->skip(m_nOffset);
        return stream;
    }
    DcmInputStreamFactory* clone() const override { return new CFileStreamFactory(m_file, m_nOffset); }
    DcmInputStreamFactoryType ident() const override { return DFT_DcmInputFileStreamFactory; }

private:
    std::shared_ptr<CSharedFile> m_file;
    offile_off_t m_nOffset;
};

DcmInputStreamFactory* CFileInputStream::newFactory() const
{
    // Behind a filter (a deflated dataset) the position counts inflated bytes, which the file does not
    // hold at that offset: the library then reads every value at once instead of leaving it in the file.
    if (currentProducer() != &m_producer)
        return nullptr;
    return new CFileStreamFactory(m_file, tell());
}

} // namespace

int OpenRegularFile(const std::string& path)
{
    if (path.empty())
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint64_t DicomBytesRead()
{
    return g_nBytesRead.load();
}

namespace {

// Why a walked structure cannot be handed to the library, or "".
const char* Refusal(const CDicomStructure& structure)
{
    if (structure.bTooDeep)
        return "Sequences nested too deeply";
    if (structure.bUnsupported)
        return "Deflated data that cannot be inflated";
    return "";
}

} // namespace

bool ReadDicomFd(int fd, DcmFileFormat& file, bool bHeaderOnly, uint32_t maxReadLength, std::string& reason)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = "Not a regular file";
        return false;
    }
    const CDicomStructure structure = ScanDicomStructure(fd, static_cast<uint64_t>(st.st_size), bHeaderOnly);
    if (*Refusal(structure)) {
        reason = Refusal(structure);
        return false;
    }
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        reason = "Cannot duplicate the file descriptor";
        return false;
    }
    auto shared = std::make_shared<CSharedFile>(copy, structure.nReadLimit);
    CFileInputStream stream(shared);
    file.transferInit();
    // The limit of a deflated file is its end: a header read stops at Pixel Data by the tag instead.
    const OFCondition status =
        bHeaderOnly && structure.bDeflated
            ? file.readUntilTag(stream, EXS_Unknown, EGL_noChange, maxReadLength, DCM_PixelData)
            : file.read(stream, EXS_Unknown, EGL_noChange, maxReadLength);
    file.transferEnd();
    if (status.bad()) {
        reason = status.text();
        return false;
    }
    return true;
}

bool ReadDicomFile(const std::string& path, DcmFileFormat& file, bool bHeaderOnly, uint32_t maxReadLength,
                   std::string& reason)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0) {
        reason = "Not a regular file";
        return false;
    }
    const bool ok = ReadDicomFd(fd, file, bHeaderOnly, maxReadLength, reason);
    ::close(fd);
    return ok;
}

CDicomSnapshot::CDicomSnapshot(const std::string& path, uint64_t maxBytes)
{
    const int fd = OpenRegularFile(path);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        m_strReason = "Not a regular file";
        return;
    }
    const CDicomStructure structure = ScanDicomStructure(fd, static_cast<uint64_t>(st.st_size), false);
    if (*Refusal(structure) || structure.nReadLimit > maxBytes) {
        ::close(fd);
        m_strReason = *Refusal(structure) ? Refusal(structure) : "File too large";
        return;
    }
    m_fd = ::memfd_create("tavolin-dicom", MFD_CLOEXEC);
    std::vector<char> buffer(1 << 16);
    uint64_t copied = 0;
    while (m_fd >= 0 && copied < structure.nReadLimit) {
        const size_t wanted =
            static_cast<size_t>(std::min<uint64_t>(buffer.size(), structure.nReadLimit - copied));
        const ssize_t got = ::pread(fd, buffer.data(), wanted, static_cast<off_t>(copied));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || ::write(m_fd, buffer.data(), static_cast<size_t>(got)) != got)
            break;
        copied += static_cast<uint64_t>(got);
        g_nBytesRead += static_cast<uint64_t>(got);
    }
    ::close(fd);
    if (m_fd < 0 || copied != structure.nReadLimit) {
        m_strReason = "Cannot read the file";
        return;
    }
    m_strPath = "/proc/self/fd/" + std::to_string(m_fd);
}

CDicomSnapshot::~CDicomSnapshot()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
