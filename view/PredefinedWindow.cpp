#include "view/PredefinedWindow.h"

#include "media/DicomFile.h"
#include "res/Resource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Bytes 0x80 to 0x9F of Windows-1252. The five bytes the code page leaves undefined map to the C1
// control of the same value, as Windows itself converts them.
const char32_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf8(std::string& str, char32_t c)
{
    if (c < 0x80) {
        str += static_cast<char>(c);
    } else if (c < 0x800) {
        str += static_cast<char>(0xC0 | (c >> 6));
        str += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        str += static_cast<char>(0xE0 | (c >> 12));
        str += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        str += static_cast<char>(0xF0 | (c >> 18));
        str += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        str += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Names end at their first NUL, as the C strings of the file's writer do; this also drops the zero
// padding left where a short file cut a name.
std::string Windows1252ToUtf8(const std::vector<unsigned char>& raw)
{
    std::string str;
    for (unsigned char b : raw) {
        if (b == 0)
            break;
        if (b >= 0x80 && b < 0xA0)
            AppendUtf8(str, kWindows1252High[b - 0x80]);
        else
            AppendUtf8(str, b); // ASCII, and 0xA0 to 0xFF are Latin-1
    }
    return str;
}

std::string Utf16LeToUtf8(const std::vector<unsigned char>& raw)
{
    std::string str;
    const std::size_t nUnits = raw.size() / 2;
    for (std::size_t i = 0; i < nUnits; ++i) {
        const char32_t u = raw[2 * i] | (raw[2 * i + 1] << 8);
        if (u == 0)
            break;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < nUnits) {
            const char32_t low = raw[2 * i + 2] | (raw[2 * i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(str, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(str, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    return str;
}

// Reads little-endian fields from the file image. A field that runs past the end takes the bytes that
// are left and keeps the rest of its default value, so a short file gives defaults instead of errors.
class CFieldReader {
public:
    CFieldReader(const unsigned char* pData, std::size_t nLength) : m_pData(pData), m_nLength(nLength) {}

    std::size_t Remaining() const { return m_nLength - m_nPos; }

    int32_t ReadInt32(int32_t nDefault)
    {
        uint32_t u = static_cast<uint32_t>(nDefault);
        const std::size_t n = std::min<std::size_t>(4, Remaining());
        for (std::size_t i = 0; i < n; ++i) {
            u &= ~(0xFFu << (8 * i));
            u |= static_cast<uint32_t>(m_pData[m_nPos + i]) << (8 * i);
        }
        m_nPos += n;
        return static_cast<int32_t>(u);
    }

    // Fills raw from the file; bytes beyond the end stay zero.
    void ReadBytes(std::vector<unsigned char>& raw)
    {
        const std::size_t n = std::min(raw.size(), Remaining());
        std::copy(m_pData + m_nPos, m_pData + m_nPos + n, raw.begin());
        m_nPos += n;
    }

private:
    const unsigned char* m_pData;
    std::size_t m_nLength;
    std::size_t m_nPos = 0;
};

// A record with an empty name: length, width and centre.
constexpr std::size_t kMinRecordSize = 12;
// The menu has room for this many presets; records beyond them are not read.
constexpr std::size_t kMaxPresets = ID_PREDEFINED_WINDOW_LAST - ID_PREDEFINED_WINDOW_FIRST + 1;
// A real preset file holds a few dozen records in a few KB.
constexpr std::uintmax_t kMaxFileSize = 1024 * 1024;

// A name is text when no control character comes before its end.
bool IsText(const std::vector<unsigned char>& raw, std::size_t nCharBytes)
{
    for (std::size_t i = 0; i + nCharBytes <= raw.size(); i += nCharBytes) {
        const unsigned u = nCharBytes == 1 ? raw[i] : raw[i] | (raw[i + 1] << 8);
        if (u == 0)
            return true;
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

} // namespace

std::string CPredefinedWindow::GetMenuText() const
{
    return m_strName + " W: " + std::to_string(m_nWidth) + "; L: " + std::to_string(m_nCenter);
}

CPredefinedWindowsCollection::CPredefinedWindowsCollection()
{
    SetBuiltIn();
}

void CPredefinedWindowsCollection::SetBuiltIn()
{
    m_windows.clear();
    m_windows.push_back(std::make_unique<CPredefinedWindow>("Chest", 350, 65));
    m_windows.push_back(std::make_unique<CPredefinedWindow>("Abdomen / Pelvis", 400, 40));
    m_windows.push_back(std::make_unique<CPredefinedWindow>("Lung", 1500, -600));
    m_windows.push_back(std::make_unique<CPredefinedWindow>("Brain", 80, 40));
    m_windows.push_back(std::make_unique<CPredefinedWindow>("Bone", 2500, 480));
    m_windows.push_back(std::make_unique<CPredefinedWindow>("Head / Neck", 350, 90));
}

const CPredefinedWindow* CPredefinedWindowsCollection::Get(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return nullptr;
    return m_windows[static_cast<std::size_t>(nIndex)].get();
}

bool CPredefinedWindowsCollection::Load(const unsigned char* pBuffer, std::size_t nLength)
{
    if (pBuffer == nullptr)
        nLength = 0;
    CFieldReader reader(pBuffer, nLength);
    const int32_t nCharSize = reader.ReadInt32(1);
    const int32_t nCount = reader.ReadInt32(0);
    if ((nCharSize != 1 && nCharSize != 2) || nCount < 0)
        return false;

    // Nothing is sized from the file's numbers alone: a record needs at least kMinRecordSize bytes and a
    // name no more than the bytes left, so a corrupt count or length cannot ask for more memory than the
    // file itself holds.
    const std::size_t nCharBytes = static_cast<std::size_t>(nCharSize);
    const std::size_t nMaxRecords = (reader.Remaining() + kMinRecordSize - 1) / kMinRecordSize;
    std::vector<std::unique_ptr<CPredefinedWindow>> windows;
    const std::size_t nRecords = std::min({static_cast<std::size_t>(nCount), nMaxRecords, kMaxPresets});
    windows.reserve(nRecords);

    for (std::size_t i = 0; i < nRecords && reader.Remaining() > 0; ++i) {
        const int32_t nNameLength = reader.ReadInt32(0);
        const std::size_t nMaxUnits = (reader.Remaining() + nCharBytes - 1) / nCharBytes;
        const std::size_t nUnits = std::min(static_cast<std::size_t>(std::max(nNameLength, 0)), nMaxUnits);
        std::vector<unsigned char> raw(nUnits * nCharBytes, 0);
        reader.ReadBytes(raw);
        if (!IsText(raw, nCharBytes))
            return false; // not a preset file: the list stays as it was
        auto pWindow = std::make_unique<CPredefinedWindow>();
        pWindow->m_strName = nCharSize == 1 ? Windows1252ToUtf8(raw) : Utf16LeToUtf8(raw);
        pWindow->m_nWidth = reader.ReadInt32(1);
        pWindow->m_nCenter = reader.ReadInt32(0);
        windows.push_back(std::move(pWindow));
    }
    m_windows.swap(windows);
    return true;
}

bool LoadPredefinedWindowsFile(CPredefinedWindowsCollection& windows, const std::string& strPath)
{
    // Only a regular file, opened without following a link or waiting on a FIFO, and only as large as a
    // preset file can be: a huge or sparse file is refused before anything is read.
    const int fd = OpenRegularFile(strPath);
    if (fd < 0)
        return false;
    struct stat st {};
    std::vector<unsigned char> data;
    bool bRead = ::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) <= kMaxFileSize;
    if (bRead)
        data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t nGot = 0;
    while (bRead && nGot < data.size()) {
        const ssize_t n = ::read(fd, data.data() + nGot, data.size() - nGot);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            bRead = false;
        else
            nGot += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bRead && windows.Load(data.data(), data.size());
}
