/*
 * Starts the search for the startup media and the read of its catalogue as soon as the object is
 * built, and keeps the future that Take() and the destructor wait on.
 */
#include "media/StartupRead.h"

#include "media/Codecs.h"
#include "media/MediaLookup.h"

#include <system_error>
#include <utility>

CStartupRead::CStartupRead(std::string argument, std::string executableDir, std::vector<std::string> roots)
{
    tavolin::SetReadingOptions();
    auto read = [argument = std::move(argument), executableDir = std::move(executableDir),
                 roots = std::move(roots)] {
        CResult result;
        result.found = FindStartupMedia(argument, executableDir, roots);
        // Only a single find is opened here; with none or several, found is returned and pMedia
        // stays null.
        if (result.found.size() != 1)
            return result;
        std::string folder, reason;
        if (!LocateMedia(result.found.front(), folder, reason))
            return result;
        auto pMedia = std::make_unique<CMedia>();
        if (pMedia->Open(folder))
            result.pMedia = std::move(pMedia);
        return result;
    };
    try {
        m_result = std::async(std::launch::async, read);
    } catch (const std::system_error&) {
        // No thread to be had: the read happens when its result is taken.
        m_result = std::async(std::launch::deferred, read);
    }
}

CStartupRead::~CStartupRead()
{
    // valid() turns false once Take() has called get(), so only an untaken result is waited for; a
    // deferred read that was never taken runs here.
    if (m_result.valid())
        m_result.wait();
}

CStartupRead::CResult CStartupRead::Take()
{
    // get() moves the result out and rethrows any exception the read threw.
    return m_result.get();
}
