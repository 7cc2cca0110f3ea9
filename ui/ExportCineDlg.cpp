/*
 * Builds the Export Cine dialog and drives the export. RunExportCine proposes a file in the folder
 * used last in this run and a rate from ImageCineRate, then shows the dialog. WriteCine gathers
 * (view data, frame) pairs and renders each as the active cell shows it through DrawAsShown. Each
 * picture is turned into a BGRX buffer for CCineWriter, behind a window-modal progress dialog.
 * Afterwards the active image's shown frame is put back and the view redrawn.
 */
#include "ui/ExportCineDlg.h"

#include "export/CineWriter.h"
#include "export/ImageExport.h"
#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "ui/ExportImageDlg.h"
#include "ui/SeriesViewWidget.h"
#include "view/SeriesView.h"
#include "view/ViewData.h"

#include <dcmtk/dcmimgle/dcmimage.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Gives 1 for single-frame data or an image that cannot be loaded, so callers always get at least
// one frame; loading happens here as a side effect.
int FrameCount(CViewData& viewData)
{
    CImageEntry* pImage = viewData.GetImageEntry();
    if (!viewData.m_bMultiFrame || !pImage || !viewData.LoadIfNeeded() || !pImage->m_pImage)
        return 1;
    return pImage->FrameCount();
}

CImageBuffer ToBuffer(const QImage& image)
{
    // Rows are copied one by one through Row(y) and constScanLine(y), so neither side's row
    // padding matters; RGB32 has 4 bytes per pixel like the BGRX32 buffer.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    CImageBuffer buffer;
    buffer.Allocate(rgb.width(), rgb.height(), EPixelFormat::BGRX32);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(buffer.Row(y), rgb.constScanLine(y), static_cast<size_t>(rgb.width()) * 4);
    return buffer;
}

} // namespace

CExportCineDlg::CExportCineDlg(QWidget* pParent, bool bMultiFrame, double dRate, const QString& strPath)
    : QDialog(pParent)
{
    setWindowTitle(tr("Export Cine"));
    m_pWhat = new QComboBox(this);
    // The frames choice exists only for multi-frame images, which keeps the series choice last, as
    // Choice() relies on.
    if (bMultiFrame)
        m_pWhat->addItem(tr("The frames of the active image"));
    m_pWhat->addItem(tr("Every image of the series"));
    m_pRate = new QDoubleSpinBox(this);
    // Matches the clamp in ImageCineRate, so a proposed rate always fits the spin box.
    m_pRate->setRange(0.1, 100.0);
    m_pRate->setDecimals(1);
    m_pRate->setSuffix(tr(" frames per second"));
    m_pRate->setValue(dRate);
    m_pOverlay = new QCheckBox(tr("With the &overlay text"), this);
    m_pOverlay->setChecked(true);
    m_pPath = new QLineEdit(strPath, this);
    m_pPath->setMinimumWidth(360);
    m_pPath->setToolTip(tr("A name ending in .mp4 (H.264) or .gif (animated GIF)"));
    auto* pForm = new QFormLayout;
    pForm->addRow(tr("&Export:"), m_pWhat);
    pForm->addRow(tr("&Rate:"), m_pRate);
    pForm->addRow(m_pOverlay);
    pForm->addRow(tr("&File (.mp4 or .gif):"), m_pPath);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addWidget(pButtons);
}

CCineExportChoice CExportCineDlg::Choice() const
{
    CCineExportChoice choice;
    // With two items index 1 means the series; with only one item index 0 does.
    choice.bSeries = m_pWhat->currentIndex() == m_pWhat->count() - 1; // the series is always the last choice
    choice.dRate = m_pRate->value();
    choice.bOverlay = m_pOverlay->isChecked();
    choice.strPath = m_pPath->text().trimmed();
    return choice;
}

double ImageCineRate(CSeriesViewWidget& pane)
{
    const std::shared_ptr<CViewData> pViewData = pane.View().ViewDataOfActiveCell();
    CImageEntry* pImage = pViewData ? pViewData->GetImageEntry() : nullptr;
    // E.g. a frame time of 40 ms gives 25 frames per second; 5 ms gives 200, clamped to 100.
    if (pImage && pImage->m_pCine && pImage->m_pCine->m_dFrameTime > 0)
        return std::clamp(1000.0 / pImage->m_pCine->m_dFrameTime, 0.1, 100.0);
    return std::clamp(pane.View().GetCineRate(), 0.1, 100.0);
}

bool WriteCine(QWidget* pParent, CSeriesViewWidget& pane, const CCineExportChoice& choice, int& nFrames,
               QString& error)
{
    nFrames = 0;
    CSeriesView& view = pane.View();
    const std::shared_ptr<CViewData> pActive = view.ViewDataOfActiveCell();
    const auto& cells = view.GetCellRects();
    const int active = view.GetActiveCell();
    if (!pActive || active < 0 || active >= static_cast<int>(cells.size()) || !view.GetSeries()) {
        error = QCoreApplication::translate("CExportCineDlg", "There is no image to export.");
        return false;
    }
    // The video takes the active cell's size, so pictures from other images of the series are
    // drawn at that size too.
    const QSize size(cells[static_cast<size_t>(active)].Width(), cells[static_cast<size_t>(active)].Height());
    // The pictures to write: (view data, frame) pairs.
    std::vector<std::pair<std::shared_ptr<CViewData>, int>> frames;
    if (choice.bSeries) {
        for (const auto& pImage : view.GetSeries()->m_images)
            frames.emplace_back(GetViewData(*pImage, &view), -1);
    } else {
        for (int f = 0; f < FrameCount(*pActive); ++f)
            frames.emplace_back(pActive, f);
    }
    CCineWriter writer;
    std::string strError;
    if (!writer.Open(choice.strPath.toStdString(), size.width(), size.height(), choice.dRate, strError)) {
        error = QString::fromStdString(strError);
        return false;
    }
    QProgressDialog progress(QCoreApplication::translate("CExportCineDlg", "Writing the video..."),
                             QCoreApplication::translate("CExportCineDlg", "Cancel"), 0,
                             static_cast<int>(frames.size()), pParent);
    progress.setWindowTitle(QCoreApplication::translate("CExportCineDlg", "Export Cine"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    // SetFrame changes what the active cell shows, so the frame shown before the export is
    // restored after the loop.
    const int shownFrame = pActive->m_nFrame;
    bool ok = true;
    for (size_t i = 0; i < frames.size() && ok; ++i) {
        progress.setValue(static_cast<int>(i));
        // Lets the Cancel click reach the progress dialog between pictures.
        QApplication::processEvents();
        if (progress.wasCanceled()) {
            error.clear();
            ok = false;
            break;
        }
        CViewData& viewData = *frames[i].first;
        // An image that fails to load is skipped without an error and is not counted in nFrames.
        if (!viewData.LoadIfNeeded())
            continue;
        if (frames[i].second >= 0)
            viewData.SetFrame(frames[i].second);
        if (!writer.Write(ToBuffer(DrawAsShown(view, viewData, size, choice.bOverlay)), strError)) {
            error = QString::fromStdString(strError);
            ok = false;
        }
        ++nFrames;
    }
    pActive->SetFrame(shownFrame);
    progress.close();
    // Close runs only when no write failed and nothing was cancelled; otherwise the unclosed
    // writer discards the partial file.
    if (ok && !writer.Close(strError)) {
        error = QString::fromStdString(strError);
        ok = false;
    }
    return ok; // a writer not closed removes its file
}

void RunExportCine(QWidget* pParent, CSeriesViewWidget& pane)
{
    // Static, so the folder is kept between exports within one run of the program.
    static QString s_strFolder; // this run only
    if (s_strFolder.isEmpty())
        s_strFolder = QDir::home().filePath("Tavolin pictures");
    const std::shared_ptr<CViewData> pActive = pane.View().ViewDataOfActiveCell();
    if (!pActive)
        return;
    CImageEntry* pImage = pActive->GetImageEntry();
    const CSeriesEntry* pSeries = pane.View().GetSeries();
    const QString name =
        QString::fromStdString(ExportFileName(pSeries ? pSeries->m_strSeriesNumber : std::string(),
                                              pImage ? pImage->m_nInstanceNumber : 0, 0, 1, "mp4"));
    CExportCineDlg dialog(pParent, FrameCount(*pActive) > 1, ImageCineRate(pane),
                          QDir(s_strFolder).filePath(name));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const CCineExportChoice choice = dialog.Choice();
    // The next export proposes the folder of this one; mkpath makes sure the writer can create its
    // file there.
    s_strFolder = QFileInfo(choice.strPath).absolutePath();
    QDir().mkpath(s_strFolder);
    int frames = 0;
    QString error;
    // An empty reason means the user cancelled, so no warning is shown.
    if (!WriteCine(pParent, pane, choice, frames, error) && !error.isEmpty())
        QMessageBox::warning(pParent, QCoreApplication::translate("CExportCineDlg", "Export Cine"), error);
    // Every picture was drawn through the view, so all cells are repainted as they are shown now.
    pane.View().RedrawAll();
}
