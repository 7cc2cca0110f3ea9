// Tavolin: a viewer for DICOM interchange media. `tavolin [MEDIA]` opens the media folder MEDIA, or the
// folder of the DICOMDIR file it names; without one, the DICOMDIR beside the executable.
#include "app/MainFrame.h"
#include "app/TavolinApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The icons live in the ui library, a static library: their resources are registered by hand.
    Q_INIT_RESOURCE(tavolin);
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
