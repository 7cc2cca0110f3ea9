// Tavolin: a viewer for DICOM interchange media. `tavolin [MEDIA]` opens the media folder MEDIA, or the
// folder of the DICOMDIR file it names; without one, the DICOMDIR beside the executable, else a mounted
// disc or stick that holds one. `tavolin --check-install` reports whether the program finds its help
// pages and icons where it runs from, without a display.
#include "media/DecodeCache.h"
#include "media/DecoderPool.h"
#include "media/MediaLookup.h"
#include "media/StartupRead.h"
#include "ui/MainFrame.h"
#include "ui/QtResources.h"
#include "ui/Settings.h"
#include "ui/TavolinApp.h"

#include "Version.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>

#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

const char* const kUsage =
    "usage: tavolin [MEDIA]\n"
    "  MEDIA            a media folder (with or without DICOMDIR), or its DICOMDIR file\n"
    "  --check-install  report where the help pages are and whether the icons load\n"
    "  --version        print the version\n"
    "  --help           print this text\n";

// The installed program's self-check: the help pages and the icons (SVG, through Qt's plugin).
int CheckInstall()
{
    int nResult = 0;
    const QString strHelpDir = CTavolinApp::FindHelpDir(QCoreApplication::applicationDirPath() + "/");
    for (const char* pszPage : {"TavolinEN.html", "TavolinBG.html"}) {
        const QString strPath = strHelpDir + pszPage;
        const bool bFound = QFileInfo::exists(strPath);
        std::printf("help: %s%s\n", qPrintable(strPath), bFound ? "" : " (missing)");
        if (!bFound)
            nResult = 1;
    }
    InitUiResources();
    const bool bIcons = !QIcon(":/icons/tavolin.svg").pixmap(32, 32).isNull() &&
                        !QIcon(":/icons/open-media.svg").pixmap(32, 32).isNull();
    std::printf("icons: %s\n", bIcons ? "ok" : "cannot be drawn (is the Qt SVG plugin installed?)");
    return bIcons ? nResult : 1;
}

} // namespace

int main(int argc, char** argv)
{
    bool bCheckInstall = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Tavolin %d.%d.%d.%d\n", TAVOLIN_VERSION_MAJOR, TAVOLIN_VERSION_MINOR,
                        TAVOLIN_VERSION_PATCH, TAVOLIN_VERSION_TWEAK);
            return 0;
        }
        if (std::strcmp(argv[i], "--check-install") == 0)
            bCheckInstall = true;
    }
    // The self-check draws nothing on screen: it needs no display.
    if (bCheckInstall && std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // The libraries' diagnostics and our load failures are for developers: shown with TAVOLIN_LOG=1
    // (everything) or TAVOLIN_LOG=warn, silent otherwise.
    const char* pszLog = std::getenv("TAVOLIN_LOG");
    if (pszLog == nullptr || *pszLog == '\0' || std::string(pszLog) == "0")
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    else
        OFLog::configure(std::string(pszLog) == "warn" ? OFLogger::WARN_LOG_LEVEL
                                                       : OFLogger::DEBUG_LOG_LEVEL);
    // With plain arguments the media are looked for and their DICOMDIR read while the window system
    // starts up. Options (ours, or Qt's such as -platform NAME) leave the reading to start-up itself,
    // after Qt has taken its own options out of the arguments.
    std::unique_ptr<CStartupRead> pStartupRead;
    if (!bCheckInstall &&
        std::none_of(argv + 1, argv + argc, [](const char* pszArg) { return *pszArg == '-'; })) {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec)
            pStartupRead = std::make_unique<CStartupRead>(argc > 1 ? argv[1] : "", exe.parent_path().string(),
                                                          RemovableMediaRoots());
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Tavolin");
    QApplication::setDesktopFileName("tavolin");
    if (bCheckInstall)
        return CheckInstall();

    // Qt has taken its own options (-platform, -style...) out of the arguments by now.
    const QStringList args = QApplication::arguments();
    std::string strMedia;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i).startsWith("--")) {
            std::fprintf(stderr, "tavolin: unknown option %s\n%s", qPrintable(args.at(i)), kUsage);
            return 2;
        }
        if (strMedia.empty())
            strMedia = args.at(i).toStdString();
    }
    CTavolinApp app;
    app.UseSettings(CSettings::DefaultPath());
    // Images are decoded ahead on one worker per core, and the ones a view lets go are kept within a
    // quarter of the memory. Made after the application so that it goes first: its workers must be
    // done before the codecs are unregistered.
    auto pDecodeCache = std::make_unique<CDecodeCache>(
        CDecodeCache::DefaultBudget(), CDecoderPool::DefaultThreadCount(),
        [&qapp](std::function<void()> task) {
            QMetaObject::invokeMethod(&qapp, std::move(task), Qt::QueuedConnection);
        });
    CDecodeCache::SetCurrent(pDecodeCache.get());
    if (!app.InitInstance(strMedia, true, pStartupRead.get()))
        return 0;
    const int nResult = QApplication::exec();
    CDecodeCache::SetCurrent(nullptr);
    pDecodeCache.reset();
    app.ExitInstance();
    return nResult;
}
