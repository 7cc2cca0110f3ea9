// Reading DICOM files of the media safely: the file is opened once, checked to be a regular file, and
// handed to the library as the opened file, so nothing swapped in after the check (a link, a FIFO) is
// ever read or waited on. Before the library parses it, an iterative walk of the file's element
// structure refuses nesting the library's recursive parser could not survive, and limits what it reads:
// a header read stops at Pixel Data, and a long tail after the pixel data (zeros, say) is not read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class DcmFileFormat;

// What the structure walk found.
struct CDicomStructure {
    bool bTooDeep = false;        // sequences nested deeper than kMaxSequenceDepth
    bool bUnsupported = false;    // a syntax the walk cannot see into (deflated)
    bool bDeflated = false;       // a deflated dataset, walked inflated: the limit cannot stop at Pixel Data
    int nMaxDepth = 0;            // deepest sequence nesting seen
    uint64_t nPixelDataStart = 0; // offset of the top-level Pixel Data element, 0 when none
    uint64_t nPixelDataEnd = 0;   // offset just past its value
    uint64_t nReadLimit = 0;      // the bytes the library may read
};

// Sequences nested deeper than this are refused: real files nest a handful of levels.
constexpr int kMaxSequenceDepth = 64;

// Opens path read-only, without following a final link and without blocking, and returns the
// descriptor when it names a regular file; -1 otherwise (nothing is left open).
int OpenRegularFile(const std::string& path);

// Walks the structure of the DICOM file open as fd (size bytes long). With bHeaderOnly the walk and the
// limit stop at the top-level Pixel Data element.
CDicomStructure ScanDicomStructure(int fd, uint64_t size, bool bHeaderOnly);

// Reads the regular file at path into file. bHeaderOnly stops at Pixel Data; values longer than
// maxReadLength stay in the file until they are used (the opened file is kept while they need it).
// False with the reason when the file cannot be opened, is not a regular file, is nested too deeply or
// the library refuses it. Exceptions of the library pass to the caller.
bool ReadDicomFile(const std::string& path, DcmFileFormat& file, bool bHeaderOnly, uint32_t maxReadLength,
                   std::string& reason);

// Bytes the library has read through ReadDicomFile in this process, for the tests' bounds.
uint64_t DicomBytesRead();

// The same for a file already open as fd (left open; the reader keeps a duplicate while it needs one).
bool ReadDicomFd(int fd, DcmFileFormat& file, bool bHeaderOnly, uint32_t maxReadLength, std::string& reason);

// A private copy of a checked DICOM file, for the library's classes that open files only by name (the
// DICOMDIR): the regular file at path, its structure walked and only the part the library may read
// copied into an anonymous memory file. Path() names the copy through /proc/self/fd for as long as the
// object lives; it is empty, with the reason, when the file is refused.
class CDicomSnapshot {
public:
    CDicomSnapshot(const std::string& path, uint64_t maxBytes);
    ~CDicomSnapshot();
    CDicomSnapshot(const CDicomSnapshot&) = delete;
    CDicomSnapshot& operator=(const CDicomSnapshot&) = delete;

    const std::string& Path() const { return m_strPath; }
    int Fd() const { return m_fd; }
    const std::string& Reason() const { return m_strReason; }

private:
    int m_fd = -1;
    std::string m_strPath;
    std::string m_strReason;
};
