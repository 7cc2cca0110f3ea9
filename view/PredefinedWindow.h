// Window presets: named width/centre pairs offered in the "Predefined Values" menu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One preset. The width and centre are in the output units of the image's VOI window, like the DICOM
// Window Width and Window Center attributes; the name is UTF-8.
class CPredefinedWindow {
public:
    CPredefinedWindow() = default;
    CPredefinedWindow(std::string strName, int32_t nWidth, int32_t nCenter)
        : m_strName(std::move(strName)), m_nWidth(nWidth), m_nCenter(nCenter)
    {
    }

    // The menu item text: "<name> W: <width>; L: <centre>".
    std::string GetMenuText() const;

    std::string m_strName;
    int32_t m_nWidth = 1;
    int32_t m_nCenter = 0;
};

// The application's ordered list of presets; it owns them. The position in the list is the preset's
// index (menu command 40200 + index). It starts with the six built-in presets; Load replaces them with
// the presets of a PREDEFWL.DAT image.
class CPredefinedWindowsCollection {
public:
    CPredefinedWindowsCollection();

    int GetCount() const { return static_cast<int>(m_windows.size()); }
    // The preset at nIndex, or null when nIndex is outside the list.
    const CPredefinedWindow* Get(int nIndex) const;

    // Replaces the list with the presets read from a PREDEFWL.DAT image (little-endian: character size,
    // count, then records of name length, name, width, centre). A short buffer yields cut names, width 1
    // and centre 0 for what is missing; records that start beyond the end are not made. A negative
    // count, a character size other than 1 or 2, or a name holding control characters is not a preset
    // file: the list is kept and false is returned. No more records are read than the menu can show.
    bool Load(const unsigned char* pBuffer, std::size_t nLength);

    // Deletes every preset.
    void Destroy() { m_windows.clear(); }

    // Puts back the six built-in presets.
    void SetBuiltIn();

private:
    std::vector<std::unique_ptr<CPredefinedWindow>> m_windows;
};

// Reads the whole file at strPath (UTF-8 path) into windows. A file that cannot be opened or read, is
// not a regular file, is larger than 1 MB, or is not a preset file, leaves windows as it was and returns
// false.
bool LoadPredefinedWindowsFile(CPredefinedWindowsCollection& windows, const std::string& strPath);
