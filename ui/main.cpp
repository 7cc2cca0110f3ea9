// Tavolin: a viewer for DICOM interchange media. `tavolin [MEDIA]` opens the media folder MEDIA, or the
// folder of the DICOMDIR file it names; without one, the DICOMDIR beside the executable.
#include "ui/MainFrame.h"
#include "ui/TavolinApp.h"

#include <QApplication>

#include <dcmtk/oflog/oflog.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The libraries' diagnostics and our load failures are for developers: shown with TAVOLIN_LOG=1
    // (everything) or TAVOLIN_LOG=warn, silent otherwise.
    const char* pszLog = std::getenv("TAVOLIN_LOG");
    if (pszLog == nullptr || *pszLog == '\0' || std::string(pszLog) == "0")
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    else
        OFLog::configure(std::string(pszLog) == "warn" ? OFLogger::WARN_LOG_LEVEL
                                                       : OFLogger::DEBUG_LOG_LEVEL);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Tavolin");
    const QStringList args = QApplication::arguments();
    CTavolinApp app;
    if (!app.InitInstance(args.size() > 1 ? args.at(1).toStdString() : std::string()))
        return 0;
    const int nResult = QApplication::exec();
    app.ExitInstance();
    return nResult;
}
