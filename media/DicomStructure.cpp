// The iterative walk of a DICOM file's element structure (see DicomFile.h). It follows the encoding as
// the library reads it, with an explicit stack instead of recursion, and skips values by their lengths
// without reading them. Where the bytes stop making sense it stops and leaves the judgement to the
// library, which then fails on them without going deep.
#include "media/DicomFile.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t kUndefined = UINT64_MAX;
constexpr uint32_t kUndefinedLength = 0xFFFFFFFFu;
constexpr uint64_t kMaxTrailingBytes = 1u << 20;

// Reads through a window of the file, so that walking many small elements costs few system calls. A
// window that continues the last one is twice as large, up to 64 KiB; one after a jump (over a value, a
// fragment) is small again: most walks end within the first few kilobytes of a header, and a jump lands
// on a few bytes of element header.
class CWindowReader {
public:
    CWindowReader(int fd, uint64_t size) : m_fd(fd), m_nSize(size), m_buffer(new uint8_t[kWindow]) {}

    // n bytes at pos, or null when the file ends first (n is at most the window).
    const uint8_t* Get(uint64_t pos, size_t n)
    {
        if (n > kWindow || pos > m_nSize || n > m_nSize - pos)
            return nullptr;
        if (pos < m_nStart || pos + n > m_nStart + m_nLength) {
            const bool bContinues = pos >= m_nStart && pos <= m_nStart + m_nLength;
            m_nNextWindow = bContinues ? std::min(kWindow, m_nNextWindow * 2) : kFirstWindow;
            const size_t window = std::max(n, m_nNextWindow);
            m_nStart = pos;
            m_nLength = 0;
            const size_t wanted = static_cast<size_t>(std::min<uint64_t>(window, m_nSize - pos));
            while (m_nLength < wanted) {
                const ssize_t got = ::pread(m_fd, m_buffer.get() + m_nLength, wanted - m_nLength,
                                            static_cast<off_t>(pos + m_nLength));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                m_nLength += static_cast<size_t>(got);
            }
            if (n > m_nLength)
                return nullptr;
        }
        return m_buffer.get() + (pos - m_nStart);
    }

private:
    static constexpr size_t kWindow = 64 * 1024;
    static constexpr size_t kFirstWindow = 8 * 1024;
    int m_fd;
    uint64_t m_nSize;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_nNextWindow = kFirstWindow / 2; // the first read is not a continuation
    uint64_t m_nStart = 0;
    size_t m_nLength = 0;
};

uint16_t U16(const uint8_t* p, bool big)
{
    return big ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p, bool big)
{
    return big ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
               : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool IsVR(const uint8_t* p)
{
    return p[0] >= 'A' && p[0] <= 'Z' && p[1] >= 'A' && p[1] <= 'Z';
}

// The VRs whose explicit encoding has a 4-byte length after two reserved bytes.
bool HasLongLength(const uint8_t* p)
{
    static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                        "SV", "UC", "UN", "UR", "UT", "UV"};
    return std::any_of(std::begin(kLong), std::end(kLong),
                       [p](const char* vr) { return p[0] == vr[0] && p[1] == vr[1]; });
}

bool IsVR(const uint8_t* p, const char* vr)
{
    return p[0] == vr[0] && p[1] == vr[1];
}

// The value length of the explicit VR element at pos and the size of its header: a 2-byte length after
// the VR, or for the long VRs a 4-byte one after two reserved bytes. False when the file ends first.
bool ExplicitLength(CWindowReader& reader, uint64_t pos, bool big, uint32_t& length, uint64_t& header)
{
    const uint8_t* p = reader.Get(pos, 12);
    if (!p) {
        p = reader.Get(pos, 8);
        if (!p || HasLongLength(p + 4))
            return false;
    }
    if (HasLongLength(p + 4)) {
        length = U32(p + 8, big);
        header = 12;
    } else {
        length = U16(p + 6, big);
        header = 8;
    }
    return true;
}

enum class EFrame { Dataset, Sequence, Item, Fragments };

struct CFrame {
    EFrame kind;
    uint64_t end; // kUndefined until a delimiter
    bool bImplicit;
    bool bBigEndian;
    bool bTopPixelData = false;
};

struct CSyntax {
    bool bImplicit = false;
    bool bBigEndian = false;
    bool bDeflated = false;
};

// Skips the meta header (when there is one) and tells the dataset's encoding, as the library does: the
// meta header's transfer syntax, corrected by what the first element looks like.
uint64_t DatasetStart(CWindowReader& reader, CSyntax& syntax)
{
    uint64_t pos = 0;
    const uint8_t* magic = reader.Get(128, 4);
    if (magic && std::memcmp(magic, "DICM", 4) == 0)
        pos = 132;
    bool bMeta = false;
    std::string transferSyntax;
    for (;;) {
        const uint8_t* p = reader.Get(pos, 8);
        if (!p || U16(p, false) != 0x0002 || !IsVR(p + 4))
            break;
        bMeta = true;
        const uint16_t element = U16(p + 2, false);
        uint32_t length = 0;
        uint64_t header = 8;
        if (!ExplicitLength(reader, pos, false, length, header))
            break;
        if (length == kUndefinedLength)
            break;
        if (element == 0x0010 && length <= 64)
            if (const uint8_t* value = reader.Get(pos + header, length))
                transferSyntax.assign(reinterpret_cast<const char*>(value), length);
        pos += header + length;
    }
    while (!transferSyntax.empty() && (transferSyntax.back() == '\0' || transferSyntax.back() == ' '))
        transferSyntax.pop_back();
    syntax.bImplicit = transferSyntax == "1.2.840.10008.1.2";
    syntax.bBigEndian = transferSyntax == "1.2.840.10008.1.2.2";
    syntax.bDeflated = transferSyntax == "1.2.840.10008.1.2.1.99";
    if (const uint8_t* p = reader.Get(pos, 6)) {
        syntax.bImplicit = !IsVR(p + 4);
        if (!bMeta) // without a meta header the byte order is the one giving the smaller group
            syntax.bBigEndian = U16(p, true) < U16(p, false);
    }
    return pos;
}

// The dataset of a deflated file inflated into an anonymous memory file, for the walk to see into; -1
// when it cannot be inflated within kMaxInflatedBytes.
constexpr uint64_t kMaxInflatedBytes = 256u << 20;

int Inflate(int fd, uint64_t from, uint64_t size, uint64_t& inflated)
{
    const int out = ::memfd_create("tavolin-inflated", MFD_CLOEXEC);
    if (out < 0)
        return -1;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        ::close(out);
        return -1;
    }
    std::vector<unsigned char> in(1 << 16), buffer(1 << 16);
    inflated = 0;
    int status = Z_OK;
    for (uint64_t pos = from; status == Z_OK && pos < size;) {
        const ssize_t got =
            ::pread(fd, in.data(), std::min<uint64_t>(in.size(), size - pos), static_cast<off_t>(pos));
        if (got <= 0)
            break;
        pos += static_cast<uint64_t>(got);
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(got);
        while (status == Z_OK && z.avail_in > 0 && inflated <= kMaxInflatedBytes) {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            status = inflate(&z, Z_NO_FLUSH);
            const size_t produced = buffer.size() - z.avail_out;
            if ((status != Z_OK && status != Z_STREAM_END) ||
                ::write(out, buffer.data(), produced) != static_cast<ssize_t>(produced))
                status = Z_DATA_ERROR;
            inflated += produced;
        }
        if (inflated > kMaxInflatedBytes)
            status = Z_MEM_ERROR;
    }
    inflateEnd(&z);
    if (status != Z_OK && status != Z_STREAM_END) {
        ::close(out);
        return -1;
    }
    return out;
}

CDicomStructure WalkDataset(CWindowReader& reader, uint64_t pos, uint64_t size, const CSyntax& syntax,
                            bool bHeaderOnly);

} // namespace

CDicomStructure ScanDicomStructure(int fd, uint64_t size, bool bHeaderOnly)
{
    CWindowReader reader(fd, size);
    CSyntax syntax;
    const uint64_t pos = DatasetStart(reader, syntax);
    if (!syntax.bDeflated)
        return WalkDataset(reader, pos, size, syntax, bHeaderOnly);
    // A deflated dataset is walked inflated; the library inflates the file itself, all of it.
    CDicomStructure result;
    uint64_t inflated = 0;
    const int copy = Inflate(fd, pos, size, inflated);
    if (copy < 0) {
        result.bUnsupported = true;
        return result;
    }
    CWindowReader inflatedReader(copy, inflated);
    result = WalkDataset(inflatedReader, 0, inflated, CSyntax(), bHeaderOnly);
    ::close(copy);
    result.nReadLimit = size;
    result.nPixelDataStart = result.nPixelDataEnd = 0;
    result.bDeflated = true;
    return result;
}

namespace {

CDicomStructure WalkDataset(CWindowReader& reader, uint64_t pos, uint64_t size, const CSyntax& syntax,
                            bool bHeaderOnly)
{
    CDicomStructure result;
    result.nReadLimit = size;
    std::vector<CFrame> frames{{EFrame::Dataset, kUndefined, syntax.bImplicit, syntax.bBigEndian}};
    int depth = 0;
    auto enterSequence = [&](uint64_t end, bool bImplicit, bool bBigEndian) {
        frames.push_back({EFrame::Sequence, end, bImplicit, bBigEndian});
        result.nMaxDepth = std::max(result.nMaxDepth, ++depth);
        return depth <= kMaxSequenceDepth;
    };
    // After the top-level pixel data: a long tail is cut off, a short one still read.
    auto pixelDataEnds = [&](uint64_t end) {
        result.nPixelDataEnd = end;
        if (size > end && size - end > kMaxTrailingBytes) {
            result.nReadLimit = end;
            return false;
        }
        return true;
    };
    auto leave = [&]() {
        const CFrame frame = frames.back();
        frames.pop_back();
        if (frame.kind == EFrame::Sequence)
            --depth;
        return !frame.bTopPixelData || pixelDataEnds(pos);
    };

    while (!frames.empty()) {
        const CFrame frame = frames.back();
        if (frame.end != kUndefined && pos >= frame.end) {
            if (frame.kind == EFrame::Dataset || !leave())
                break;
            continue;
        }
        const uint8_t* p = reader.Get(pos, 8);
        if (!p)
            break; // the data ends: the library tells whether early
        const bool big = frame.bBigEndian;
        const uint16_t group = U16(p, big);
        const uint16_t element = U16(p + 2, big);
        const bool bItemTag = group == 0xFFFE && element == 0xE000;
        const bool bSequenceEnd = group == 0xFFFE && element == 0xE0DD;

        if (frame.kind == EFrame::Sequence || frame.kind == EFrame::Fragments) {
            const uint32_t length = U32(p + 4, big);
            pos += 8;
            if (bSequenceEnd) {
                if (!leave())
                    break;
            } else if (!bItemTag) {
                break; // not a sequence after all
            } else if (frame.kind == EFrame::Fragments) {
                if (length == kUndefinedLength)
                    break;
                pos += length;
            } else {
                frames.push_back({EFrame::Item, length == kUndefinedLength ? kUndefined : pos + length,
                                  frame.bImplicit, frame.bBigEndian});
            }
            continue;
        }

        if (group == 0xFFFE) {
            if (bSequenceEnd && frame.kind == EFrame::Item) {
                frames.pop_back(); // an item cut short: the sequence takes its delimiter
                continue;
            }
            pos += 8;
            if (element == 0xE00D && frame.kind == EFrame::Item)
                frames.pop_back();
            continue;
        }
        // Group 0 has no place in a stored dataset: a run of zeros. The data ends here.
        if (group == 0 && element == 0) {
            result.nReadLimit = pos;
            break;
        }

        uint32_t length = 0;
        uint64_t header = 8;
        bool bSequenceVR = false, bUnknownVR = false;
        if (!frame.bImplicit && IsVR(p + 4)) {
            bSequenceVR = IsVR(p + 4, "SQ");
            bUnknownVR = IsVR(p + 4, "UN");
            if (!ExplicitLength(reader, pos, big, length, header))
                break;
        } else {
            length = U32(p + 4, big);
        }
        const uint64_t value = pos + header;
        const bool bPixelData = group == 0x7FE0 && element == 0x0010;
        const bool bTop = frame.kind == EFrame::Dataset;
        if (bPixelData && bTop) {
            result.nPixelDataStart = pos;
            if (bHeaderOnly) {
                result.nReadLimit = pos;
                break;
            }
        }
        // A UN value holds its items in implicit little endian whatever the file's syntax.
        const bool bChildImplicit = frame.bImplicit || bUnknownVR;
        const bool bChildBig = bUnknownVR ? false : big;
        if (length == kUndefinedLength) {
            pos = value;
            if (bPixelData) {
                frames.push_back({EFrame::Fragments, kUndefined, frame.bImplicit, big, bTop});
            } else if (!enterSequence(kUndefined, bChildImplicit, bChildBig)) {
                result.bTooDeep = true;
                break;
            }
            continue;
        }
        if (length > size || value > size - length)
            break; // longer than the file: the library refuses it
        bool bNested = bSequenceVR;
        if (!bNested && (frame.bImplicit || bUnknownVR) && length >= 8 && !bPixelData) {
            // Without a VR, a value that starts with an item is read as a sequence.
            const uint8_t* first = reader.Get(value, 4);
            bNested = first && U16(first, bChildBig) == 0xFFFE && U16(first + 2, bChildBig) == 0xE000;
        }
        pos = value;
        if (bNested) {
            if (!enterSequence(value + length, bChildImplicit, bChildBig)) {
                result.bTooDeep = true;
                break;
            }
            continue;
        }
        pos += length;
        if (bPixelData && bTop && !pixelDataEnds(pos))
            break;
    }
    return result;
}

} // namespace
