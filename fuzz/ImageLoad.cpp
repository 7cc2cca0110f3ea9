// Loads arbitrary bytes as an image file of the media, asks for pixel values and a mean, and renders it:
// whatever the file claims, this must fail or succeed without crashing or exhausting memory.
#include "media/Codecs.h"
#include "media/ImageEntry.h"
#include "view/ViewData.h"

#include <dcmtk/oflog/oflog.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady = [] {
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        tavolin::RegisterCodecs();
        return true;
    }();
    (void)s_bReady;
    static const std::string s_strDir = [] {
        char pattern[] = "/tmp/tavolin-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        return std::string(dir ? dir : "/tmp");
    }();
    const std::string path = s_strDir + "/IMAGE";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    CImageEntry entry;
    entry.m_strMediaDir = s_strDir;
    entry.m_fileIDComponents = {"IMAGE"};
    std::string error, units;
    if (entry.Load(error)) {
        entry.m_bMeasurable = true; // exercise the queries whatever the SOP class
        for (int y = -1; y < 3; ++y)
            for (int x = -1; x < 3; ++x)
                (void)entry.GetPixelValue(units, x, y, 0);
        (void)entry.GetMeanValue(-2, 2, {{-3, 5}, {0, 0}, {2, 1}, {0, 100}, {-1, -1}}, units, 1);
        // Render as a cell would: window, inversion, a palette, the last frame.
        std::shared_ptr<CViewData> view = GetViewData(entry, nullptr);
        (void)view->GetBitmap();
        view->SetWindow(40.0, 0.0);
        view->ToggleInvert();
        view->SetPalette(176);
        if (entry.m_pCine && entry.m_pCine->m_nNumberOfFrames > 1)
            view->m_nFrame = entry.m_pCine->m_nNumberOfFrames - 1;
        view->SetDirty();
        (void)view->GetBitmap();
        entry.Unload();
    }
    return 0;
}
