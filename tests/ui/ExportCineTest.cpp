// Export Cine offscreen: the echo loop written as an MP4 decodes to its frames, at the rate chosen, each
// close to the cell's own picture of that frame.
#include "media/Codecs.h"
#include "res/Resource.h"
#include "tests/support/TestData.h"
#include "tests/support/VideoDecode.h"
#include "tests/ui/ModalScript.h"
#include "tools/fixture/DemoMedia.h"
#include "ui/ChildFrame.h"
#include "ui/ExportCineDlg.h"
#include "ui/ExportImageDlg.h"
#include "ui/MainFrame.h"
#include "ui/SeriesViewWidget.h"
#include "ui/TavolinApp.h"
#include "view/SeriesView.h"
#include "view/ViewData.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>

using tavolin::test::CModalScript;
using tavolin::test::CTempDir;

// The demo media is written into a DEMO subfolder of the temporary root, so the exported MP4 can
// sit beside it at the root. The test opens the US series, the four-frame echo loop, and exports
// it through Export Cine. It then decodes the file and compares each of its frames with the cell
// drawn at that frame.
TEST(ExportCine, TheEchoLoopBecomesAnMp4OfItsFramesAtTheChosenRate)
{
    CTempDir root;
    const std::string media = (root.path() / "DEMO").string();
    {
        // The codec scope lasts only while the demo media is written; the block closes it before
        // the application starts.
        tavolin::CCodecScope codecs;
        std::string error;
        ASSERT_TRUE(tavolin::fixture::WriteDemoMedia(media, tavolin::fixture::CDemoOptions::Small(), error))
            << error;
    }
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(media, false));
    CSeriesEntry* pEcho = tavolin::fixture::FindSeries(app.Media().m_patients, "US");
    ASSERT_NE(pEcho, nullptr);
    app.ViewSeries(pEcho, false, false);
    CSeriesViewWidget* pPane = app.MainFrame()->ActiveChild()->GetActivePane();
    ASSERT_NE(pPane, nullptr);
    QCoreApplication::processEvents();

    const std::string path = (root.path() / "echo.mp4").string();
    QStringList whats;
    double ownRate = 0;
    {
        // The script must exist before RouteCommand opens the modal dialog. It records the choices
        // and the rate the dialog offers, then sets a new rate and the path, and accepts.
        CModalScript script({CModalScript::Expect<CExportCineDlg>([&](CExportCineDlg& dialog) {
            for (int i = 0; i < dialog.What()->count(); ++i)
                whats << dialog.What()->itemText(i);
            ownRate = dialog.Rate()->value();
            EXPECT_TRUE(dialog.Path()->text().endsWith("Series1_Image1.mp4"))
                << dialog.Path()->text().toStdString();
            // A rate of 12.5 differs from the loop's own rate, so the rate found in the file shows
            // the dialog's value was used.
            dialog.Rate()->setValue(12.5);
            dialog.Path()->setText(QString::fromStdString(path));
            dialog.accept();
        })});
        EXPECT_TRUE(app.MainFrame()->RouteCommand(ID_EXPORT_CINE));
    }
    EXPECT_EQ(whats, (QStringList{"The frames of the active image", "Every image of the series"}));
    EXPECT_DOUBLE_EQ(ownRate, ImageCineRate(*pPane));

    const tavolin::test::CDecodedVideo video = tavolin::test::DecodeVideo(path);
    ASSERT_EQ(video.frames.size(), 4u);
    EXPECT_NEAR(video.dRate, 12.5, 0.01);
    const std::shared_ptr<CViewData> pViewData = pPane->View().ViewDataOfActiveCell();
    const CRect cell = pPane->View().GetCellRects()[static_cast<size_t>(pPane->View().GetActiveCell())];
    for (int f = 0; f < 4; ++f) {
        // Setting the frame and marking the data dirty makes DrawAsShown render that frame at the
        // cell's size.
        pViewData->m_nFrame = f;
        pViewData->SetDirty();
        const QImage expected =
            DrawAsShown(pPane->View(), *pViewData, QSize(cell.Width(), cell.Height()), true)
                .convertToFormat(QImage::Format_RGB32);
        const CImageBuffer& decoded = video.frames[static_cast<size_t>(f)];
        double sum = 0;
        for (int y = 0; y < decoded.nHeight; ++y)
            for (int x = 0; x < decoded.nWidth; ++x) {
                const QRgb e = expected.pixel(x, y);
                // Each decoded pixel is four bytes in blue, green, red order, matched channel by
                // channel against the expected QRgb.
                const uint8_t* d = decoded.Row(y) + 4 * x;
                sum += std::abs(qBlue(e) - d[0]) + std::abs(qGreen(e) - d[1]) + std::abs(qRed(e) - d[2]);
            }
        // The mean absolute channel difference must stay under 3 of 255, which allows for lossy
        // encoding: for a 100 by 100 frame, the sum must stay under 90000.
        EXPECT_LT(sum / (3.0 * decoded.nWidth * decoded.nHeight), 3.0) << "frame " << f;
    }
    // The view is put back on its first frame.
    pViewData->m_nFrame = 0;
}
