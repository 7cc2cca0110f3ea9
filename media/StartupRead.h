// The media the program starts on, looked for and its DICOMDIR read on a thread of its own that begins
// before the window system starts up: on a large disc the two take about as long, and the catalogue is
// then ready when the main window is.
//
// Ownership: the thread reads only its own copies of the arguments and builds a CMedia that nothing else
// sees until Take() hands it over, after the thread has finished; from then on it belongs to the caller's
// thread. The library's reading options are set before the thread starts.
#pragma once

#include "media/Media.h"

#include <future>
#include <memory>
#include <string>
#include <vector>

class CStartupRead {
public:
    struct CResult {
        std::vector<std::string> found; // the media to choose from, as FindStartupMedia gives them
        // When exactly one was found and its DICOMDIR read: its catalogue; null otherwise (none or
        // several found, or a path that is not media, or media without a readable DICOMDIR), and the
        // caller opens the one chosen as usual.
        std::unique_ptr<CMedia> pMedia;
    };

    CStartupRead(std::string argument, std::string executableDir, std::vector<std::string> roots);
    ~CStartupRead(); // waits for the thread when its result was not taken
    CStartupRead(const CStartupRead&) = delete;
    CStartupRead& operator=(const CStartupRead&) = delete;

    // Waits for the thread and hands over its result; once.
    CResult Take();

private:
    std::future<CResult> m_result;
};
