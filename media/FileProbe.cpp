#include "media/FileProbe.h"

#include <dcmtk/dcmdata/dcfilefo.h>

#include <exception>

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
