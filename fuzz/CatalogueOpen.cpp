// Opens arbitrary bytes as the DICOMDIR of a media folder and walks the catalogue built from it, as the
// browser and the dump do: it must never crash, hang or exhaust memory.
#include "media/CatalogueLabels.h"
#include "media/Media.h"

#include <dcmtk/oflog/oflog.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string s_strDir = [] {
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        char pattern[] = "/tmp/tavolin-fuzz-dir-XXXXXX";
        const char* dir = mkdtemp(pattern);
        return std::string(dir ? dir : "/tmp");
    }();
    const std::string path = s_strDir + "/DICOMDIR";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    CMedia media;
    media.Open(s_strDir);
    size_t length = 0;
    for (const auto& patient : media.m_patients) {
        length += PatientLabel(*patient).size();
        for (const auto& study : patient->m_studies) {
            length += StudyLabel(*study).size();
            for (const auto& series : study->m_series)
                length += SeriesLabel(*series).size();
        }
    }
    return length > 0 ? 0 : 0;
}
