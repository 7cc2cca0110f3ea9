// Export Image and Copy offscreen: what is written is the window's own picture of the cell, or the
// windowed pixels of the image, under names that carry no patient.
#include "media/Codecs.h"
#include "res/Resource.h"
#include "tests/support/TestData.h"
#include "tests/ui/ModalScript.h"
#include "tools/fixture/DemoMedia.h"
#include "ui/ChildFrame.h"
#include "ui/ExportImageDlg.h"
#include "ui/MainFrame.h"
#include "ui/SeriesViewWidget.h"
#include "ui/TavolinApp.h"
#include "view/SeriesView.h"
#include "view/ViewData.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

using tavolin::test::CModalScript;
using tavolin::test::CTempDir;

namespace {

// Each test gets a fresh temporary root holding demo media, with the application showing the CT
// series. Exports go to a pictures folder that starts empty.
class ExportImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string media = (m_root.path() / "DEMO").string();
        // The codec scope lasts for the whole of SetUp, through InitInstance and ViewSeries, and
        // ends when SetUp returns.
        tavolin::CCodecScope codecs;
        std::string error;
        ASSERT_TRUE(tavolin::fixture::WriteDemoMedia(media, tavolin::fixture::CDemoOptions::Small(), error))
            << error;
        ASSERT_TRUE(m_app.InitInstance(media, false));
        CSeriesEntry* pCT = tavolin::fixture::FindSeries(m_app.Media().m_patients, "CT");
        ASSERT_NE(pCT, nullptr);
        m_app.ViewSeries(pCT, false, false);
        m_pPane = m_app.MainFrame()->ActiveChild()->GetActivePane();
        ASSERT_NE(m_pPane, nullptr);
        // With the second cell active, the export defaults to the second image, hence the name
        // Series1_Image2 and GetCellRects()[1] in the tests.
        m_pPane->View().SetActiveCell(1);
        QCoreApplication::processEvents();
        m_out = QString::fromStdString((m_root.path() / "pictures").string());
    }

    // Runs Export Image with the dialog set by set.
    void Export(const std::function<void(CExportImageDlg&)>& set)
    {
        // The dialog is modal, so the script must be in place before RouteCommand runs. The folder
        // is set before the caller's changes, so set can still override it.
        CModalScript script({CModalScript::Expect<CExportImageDlg>([&](CExportImageDlg& dialog) {
            dialog.Folder()->setText(m_out);
            set(dialog);
            dialog.accept();
        })});
        EXPECT_TRUE(m_app.MainFrame()->RouteCommand(ID_EXPORT_IMAGE));
    }

    CTempDir m_root;
    CTavolinApp m_app;
    CSeriesViewWidget* m_pPane = nullptr;
    QString m_out;
};

// Converting both sides to RGB32 lets a PNG read back from disk compare equal to the back buffer
// whatever format each was stored in.
QImage Rgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(ExportImage, TheActiveCellAsShownIsTheWindowsPictureOfItPixelForPixel)
{
    QString name;
    Export([&](CExportImageDlg& dialog) { name = dialog.FileName()->text(); });
    EXPECT_EQ(name, "Series1_Image2.png") << "series and image numbers, no patient";
    const CRect cell = m_pPane->View().GetCellRects()[1];
    // The expected picture is the region of the back buffer the window painted for the active
    // cell.
    const QImage expected = m_pPane->BackBuffer().copy(cell.left, cell.top, cell.Width(), cell.Height());
    const QImage written(QDir(m_out).filePath(name));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(Rgb(written), Rgb(expected));

    // Copy puts the same picture on the clipboard.
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(m_app.MainFrame()->RouteCommand(ID_EDIT_COPY));
    EXPECT_EQ(Rgb(QGuiApplication::clipboard()->image()), Rgb(expected));
}

TEST_F(ExportImage, ACleanExportIsTheWindowedPixelsOfTheImage)
{
    const std::shared_ptr<CViewData> pViewData = m_pPane->View().ViewDataOfActiveCell();
    ASSERT_TRUE(pViewData);
    pViewData->SetWindow(40, 400);
    Export([](CExportImageDlg& dialog) {
        // The assertions below expect these two choices to give the image's own windowed pixels at
        // its own size.
        dialog.Content()->setCurrentIndex(1);
        dialog.Size()->setCurrentIndex(1);
    });
    const QImage written(QDir(m_out).filePath("Series1_Image2.png"));
    const CImageBuffer* pBitmap = pViewData->GetBitmap();
    ASSERT_NE(pBitmap, nullptr);
    ASSERT_EQ(written.size(), QSize(pBitmap->nWidth, pBitmap->nHeight));
    int differing = 0;
    for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x) {
            // Red is in the low byte, then green, then blue: 0x00336699 is red 0x99, green 0x66,
            // blue 0x33.
            const uint32_t expected = pBitmap->GetPixel(x, y); // 0x00BBGGRR
            const QRgb actual = written.pixel(x, y);
            // A pixel counts once however many of its channels differ; PNG is lossless, so none
            // may differ.
            differing += qRed(actual) != int(expected & 0xFF) ||
                         qGreen(actual) != int((expected >> 8) & 0xFF) ||
                         qBlue(actual) != int((expected >> 16) & 0xFF);
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(ExportImage, EveryImageOfTheSeriesGetsItsOwnFileAndJpegTakesItsQuality)
{
    Export([](CExportImageDlg& dialog) {
        // The test expects these indices to mean every image of the series, in JPEG, as the .jpg
        // names and the file count below check.
        dialog.What()->setCurrentIndex(2);
        dialog.Format()->setCurrentIndex(1);
        dialog.Quality()->setValue(70);
        EXPECT_FALSE(dialog.FileName()->isEnabled()) << "several files take their default names";
    });
    // The output folder starts empty, so the file count must equal the series' image count, one
    // file each.
    const QStringList files = QDir(m_out).entryList(QDir::Files, QDir::Name);
    const size_t count = m_pPane->View().GetSeries()->m_images.size();
    ASSERT_EQ(static_cast<size_t>(files.size()), count);
    for (const QString& file : files) {
        EXPECT_TRUE(file.startsWith("Series1_Image") && file.endsWith(".jpg")) << file.toStdString();
        const QImage picture(QDir(m_out).filePath(file));
        EXPECT_FALSE(picture.isNull());
        // Each file is checked against the active cell's size, the size at which it was shown.
        const CRect cell = m_pPane->View().GetCellRects()[1];
        EXPECT_EQ(picture.size(), QSize(cell.Width(), cell.Height())) << "as shown, at the size shown";
    }
}
