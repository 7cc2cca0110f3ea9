/*
 * Builds the "Export Image" dialog and the code that turns its choice into files or a clipboard
 * picture. RunExportImage opens CExportImageDlg with a remembered folder and a default name taken
 * from the active cell, then reads Choice() and hands it to WriteExportPictures. That function
 * calls ExportPictures to gather named QImages and saves them in order. Each picture comes from
 * one of three sources: a rectangle cut from the pane's back buffer (as shown), a fresh
 * RenderCleanImage call (clean), or DrawAsShown for series images that are not on screen. OwnSize
 * then scales any of these by the cell's zoom when the image's own size is asked for.
 */
#include "ui/ExportImageDlg.h"

#include "export/ImageExport.h"
#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "ui/QtCanvas.h"
#include "ui/SeriesViewWidget.h"
#include "view/CellPainter.h"
#include "view/SeriesView.h"
#include "view/ViewData.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Wraps the buffer's bytes as an RGB32 image using the buffer's own stride. The copy() gives the
// QImage its own pixels, because an image built on an outside pointer keeps using that memory, and
// the buffer is freed when the caller returns.
QImage ToQImage(const CImageBuffer& buffer)
{
    return QImage(buffer.data.data(), buffer.nWidth, buffer.nHeight, buffer.nStride, QImage::Format_RGB32)
        .copy();
}

// Asks ExportFileName for a name with the placeholder extension "x", then cuts its last two
// characters so the caller can append ".png" or ".jpg". With no series, the series number is
// empty; with no image entry, the instance number is 0.
QString BaseName(CViewData& viewData, const CSeriesEntry* pSeries)
{
    CImageEntry* pImage = viewData.GetImageEntry();
    const std::string name = ExportFileName(pSeries ? pSeries->m_strSeriesNumber : std::string(),
                                            pImage ? pImage->m_nInstanceNumber : 0, viewData.m_nFrame,
                                            viewData.m_bMultiFrame ? 2 : 1, "x");
    return QString::fromStdString(name.substr(0, name.size() - 2));
}

} // namespace

// Paints one image, as a cell of the given size would show it, into a black RGB32 picture through
// CQtCanvas. The overlay follows bOverlay, and the objects follow the view's own setting.
// painter.end() finishes the painting before the image is returned, while the painter still
// exists.
QImage DrawAsShown(CSeriesView& view, CViewData& viewData, const QSize& size, bool bOverlay)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    CQtCanvas canvas(painter);
    CCellPaintOptions options;
    options.bOverlayVisible = bOverlay ? 1 : 0;
    options.bObjectsVisible = view.AreObjectsVisible();
    DrawCell(canvas, &viewData, CRect(0, 0, size.width(), size.height()), options);
    painter.end();
    return image;
}

namespace {

QImage OwnSize(const QImage& shown, CViewData& viewData)
{
    // The zoom is floored at 1e-6 so the division cannot be by zero. For example, a 600x400 cell
    // shown at zoom 2 becomes 300x200. Each side is kept at least 1 pixel.
    const double zoom = std::max(viewData.GetZoom(), 1e-6);
    return shown.scaled(std::max(1, qRound(shown.width() / zoom)), std::max(1, qRound(shown.height() / zoom)),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Passes 0.0 as the zoom when the own size is asked for, and the cell's current zoom otherwise. A
// failed render gives a null QImage, which every caller skips.
QImage Clean(CViewData& viewData, bool bOwnSize)
{
    CImageBuffer buffer;
    if (!RenderCleanImage(viewData, bOwnSize ? 0.0 : viewData.GetZoom(), buffer))
        return QImage();
    return ToQImage(buffer);
}

// A clean picture is rendered anew. An as-shown picture is the cell's rectangle cut from the
// pane's back buffer, so it matches the screen, and it is then scaled down by the zoom when the
// own size is asked for.
QImage CellPicture(CSeriesViewWidget& pane, const CRect& cell, CViewData& viewData,
                   const CImageExportChoice& choice)
{
    if (choice.bClean)
        return Clean(viewData, choice.bOwnSize);
    const QImage shown = pane.BackBuffer().copy(cell.left, cell.top, cell.Width(), cell.Height());
    return choice.bOwnSize ? OwnSize(shown, viewData) : shown;
}

} // namespace

// The item order of each combo box is part of the contract with Choice() and UpdateFields(). The
// index of m_pWhat is cast to EWhat, and index 1 means JPEG, clean or own size in the other three
// boxes.
CExportImageDlg::CExportImageDlg(QWidget* pParent, const QString& strFolder, const QString& strDefaultName)
    : QDialog(pParent), m_strDefaultName(strDefaultName)
{
    setWindowTitle(tr("Export Image"));
    m_pWhat = new QComboBox(this);
    m_pWhat->addItems(
        {tr("The active cell"), tr("All cells of the window"), tr("Every image of the series")});
    m_pFormat = new QComboBox(this);
    m_pFormat->addItems({"PNG", "JPEG"});
    m_pQuality = new QSpinBox(this);
    m_pQuality->setRange(1, 100);
    m_pQuality->setValue(90);
    m_pContent = new QComboBox(this);
    m_pContent->addItems({tr("As shown"), tr("Clean: the image in its window, no text")});
    m_pSize = new QComboBox(this);
    m_pSize->addItems({tr("As shown"), tr("The image's own size")});
    m_pFolder = new QLineEdit(strFolder, this);
    m_pFolder->setMinimumWidth(320);
    auto* pBrowse = new QPushButton(tr("&Browse..."), this);
    connect(pBrowse, &QPushButton::clicked, this, [this]() {
        const QString folder =
            QFileDialog::getExistingDirectory(this, tr("Folder of the Pictures"), m_pFolder->text());
        if (!folder.isEmpty())
            m_pFolder->setText(QDir::toNativeSeparators(folder));
    });
    auto* pFolderRow = new QHBoxLayout;
    pFolderRow->addWidget(m_pFolder, 1);
    pFolderRow->addWidget(pBrowse);
    m_pFileName = new QLineEdit(this);

    auto* pForm = new QFormLayout;
    pForm->addRow(tr("&Export:"), m_pWhat);
    pForm->addRow(tr("&Format:"), m_pFormat);
    pForm->addRow(tr("JPEG &quality:"), m_pQuality);
    pForm->addRow(tr("&Picture:"), m_pContent);
    pForm->addRow(tr("Si&ze:"), m_pSize);
    auto* pFolderLabel = new QLabel(tr("F&older:"), this);
    pFolderLabel->setBuddy(m_pFolder); // a row of two controls gets no buddy of its own
    pForm->addRow(pFolderLabel, pFolderRow);
    pForm->addRow(tr("File &name:"), m_pFileName);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addWidget(pButtons);
    // Size is not connected, because it changes neither the file name nor the quality field.
    for (QComboBox* pCombo : {m_pWhat, m_pFormat, m_pContent})
        connect(pCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &CExportImageDlg::UpdateFields);
    // Run once by hand so the quality field, the file name and its enabled state match the initial
    // selections.
    UpdateFields();
}

// Enables quality only for JPEG and decides whether a single file is made: the active cell, or all
// cells as shown. Every change rewrites the file name field, so a name typed before the change is
// lost. For all cells, the default name is cut before its first "_Image" and gets "_Cells"; a
// default without "_Image" is kept whole before "_Cells" is added.
void CExportImageDlg::UpdateFields()
{
    const bool jpeg = m_pFormat->currentIndex() == 1;
    m_pQuality->setEnabled(jpeg);
    const int what = m_pWhat->currentIndex();
    // Several files take their default names; one file may be named.
    const bool oneFile = what == CImageExportChoice::ActiveCell ||
                         (what == CImageExportChoice::AllCells && m_pContent->currentIndex() == 0);
    m_pFileName->setEnabled(oneFile);
    QString base = what == CImageExportChoice::ActiveCell ? m_strDefaultName
                   : oneFile ? m_strDefaultName.section("_Image", 0, 0) + "_Cells"
                             : QString(tr("(series and image numbers)"));
    if (oneFile)
        base += jpeg ? ".jpg" : ".png";
    m_pFileName->setText(base);
}

// The file name is taken only while its field is enabled. Otherwise strFileName stays empty, and
// WriteExportPictures keeps the default names.
CImageExportChoice CExportImageDlg::Choice() const
{
    CImageExportChoice choice;
    choice.what = static_cast<CImageExportChoice::EWhat>(m_pWhat->currentIndex());
    choice.bJpeg = m_pFormat->currentIndex() == 1;
    choice.nQuality = m_pQuality->value();
    choice.bClean = m_pContent->currentIndex() == 1;
    choice.bOwnSize = m_pSize->currentIndex() == 1;
    choice.strFolder = m_pFolder->text().trimmed();
    if (m_pFileName->isEnabled())
        choice.strFileName = m_pFileName->text().trimmed();
    return choice;
}

// Gives a null image when there is no valid active cell, for example an index of -1.
// CopyActiveCell then leaves the clipboard as it is.
QImage ActiveCellAsShown(CSeriesViewWidget& pane)
{
    CSeriesView& view = pane.View();
    const auto& cells = view.GetCellRects();
    const int active = view.GetActiveCell();
    if (active < 0 || active >= static_cast<int>(cells.size()))
        return QImage();
    const CRect& cell = cells[static_cast<size_t>(active)];
    return pane.BackBuffer().copy(cell.left, cell.top, cell.Width(), cell.Height());
}

// All cells as shown is one picture, the whole back buffer. The active cell, or all cells clean,
// gives one picture per cell that holds view data. The series mode draws every image of the series
// at the active cell's size. Pictures that come out null are dropped, so the list can be empty.
std::vector<std::pair<QString, QImage>> ExportPictures(CSeriesViewWidget& pane,
                                                       const CImageExportChoice& choice)
{
    std::vector<std::pair<QString, QImage>> pictures;
    CSeriesView& view = pane.View();
    const QString extension = choice.bJpeg ? ".jpg" : ".png";
    const CSeriesEntry* pSeries = view.GetSeries();
    const auto& cells = view.GetCellRects();
    const int active = view.GetActiveCell();
    if (choice.what == CImageExportChoice::ActiveCell || choice.what == CImageExportChoice::AllCells) {
        // The window picture takes its name from the active cell's default, cut before "_Image",
        // or "Series" when no cell is active. Scaling to the own size needs that active cell's
        // zoom, so without it the picture keeps its shown size.
        if (choice.what == CImageExportChoice::AllCells && !choice.bClean) {
            const std::shared_ptr<CViewData> pActive = view.ViewDataOfActiveCell();
            const QImage all = pane.BackBuffer().copy();
            const QString name =
                pActive ? BaseName(*pActive, pSeries).section("_Image", 0, 0) : QString("Series");
            pictures.emplace_back(name + "_Cells" + extension,
                                  choice.bOwnSize && pActive ? OwnSize(all, *pActive) : all);
            return pictures;
        }
        for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
            if (choice.what == CImageExportChoice::ActiveCell && i != active)
                continue;
            const CRect& cell = cells[static_cast<size_t>(i)];
            // The cell list holds only rectangles, so each cell's data is found at its centre
            // point; empty cells give none and are skipped.
            const std::shared_ptr<CViewData> pViewData = view.CellAtPoint(cell.CenterPoint());
            if (!pViewData)
                continue;
            const QImage picture = CellPicture(pane, cell, *pViewData, choice);
            if (!picture.isNull())
                pictures.emplace_back(BaseName(*pViewData, pSeries) + extension, picture);
        }
        return pictures;
    }
    // The series mode needs both the series and a valid active cell, because that cell's rectangle
    // sets the size of every picture.
    if (!pSeries || active < 0 || active >= static_cast<int>(cells.size()))
        return pictures;
    const CRect& cell = cells[static_cast<size_t>(active)];
    for (const auto& pImage : pSeries->m_images) {
        // Images that give no view data or fail to load are skipped silently rather than ending
        // the export.
        const std::shared_ptr<CViewData> pViewData = GetViewData(*pImage, &view);
        if (!pViewData || !pViewData->LoadIfNeeded())
            continue;
        QImage picture;
        if (choice.bClean) {
            picture = Clean(*pViewData, choice.bOwnSize);
        } else {
            // Drawn fresh at the active cell's size, because these images are not on screen. The
            // overlay follows the view's current setting.
            picture =
                DrawAsShown(view, *pViewData, QSize(cell.Width(), cell.Height()), view.IsOverlayVisible());
            if (choice.bOwnSize)
                picture = OwnSize(picture, *pViewData);
        }
        if (!picture.isNull())
            pictures.emplace_back(BaseName(*pViewData, pSeries) + extension, picture);
    }
    return pictures;
}

// nWritten is reset first and counts the files saved so far, so after a failure it tells how many
// were written before it. The first failure stops the loop and sets error.
bool WriteExportPictures(CSeriesViewWidget& pane, const CImageExportChoice& choice, int& nWritten,
                         QString& error)
{
    nWritten = 0;
    std::vector<std::pair<QString, QImage>> pictures = ExportPictures(pane, choice);
    if (pictures.empty()) {
        error = QCoreApplication::translate("CExportImageDlg", "There is no image to export.");
        return false;
    }
    // A typed name replaces the default only when exactly one picture is made. It is used as
    // typed, with no extension added.
    if (pictures.size() == 1 && !choice.strFileName.isEmpty())
        pictures.front().first = choice.strFileName;
    const QDir folder(choice.strFolder);
    // mkpath also makes any missing parent folders. If that fails, nothing is written.
    if (!folder.exists() && !QDir().mkpath(choice.strFolder)) {
        error = QCoreApplication::translate("CExportImageDlg", "The folder %1 cannot be made.")
                    .arg(choice.strFolder);
        return false;
    }
    for (const auto& [name, picture] : pictures) {
        const QString path = folder.filePath(name);
        // For PNG the quality is -1, which leaves the encoder's default. JPEG uses the chosen
        // value from 1 to 100.
        if (!picture.save(path, choice.bJpeg ? "JPEG" : "PNG", choice.bJpeg ? choice.nQuality : -1)) {
            error =
                QCoreApplication::translate("CExportImageDlg", "The file %1 cannot be written.").arg(path);
            return false;
        }
        ++nWritten;
    }
    return true;
}

// The folder lives in a function-local static, so it is remembered from one export to the next
// only while the program runs. It starts in the home folder. Success shows no message; a failure
// shows a warning with the reason.
void RunExportImage(QWidget* pParent, CSeriesViewWidget& pane)
{
    static QString s_strFolder; // this run only
    if (s_strFolder.isEmpty())
        s_strFolder = QDir::home().filePath("Tavolin pictures");
    const std::shared_ptr<CViewData> pActive = pane.View().ViewDataOfActiveCell();
    CExportImageDlg dialog(pParent, s_strFolder,
                           pActive ? BaseName(*pActive, pane.View().GetSeries()) : QString("Series_Image"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const CImageExportChoice choice = dialog.Choice();
    s_strFolder = choice.strFolder;
    int written = 0;
    QString error;
    // The wait cursor is set before the write and restored after it on both paths, because
    // WriteExportPictures returns rather than throwing.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = WriteExportPictures(pane, choice, written, error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        QMessageBox::warning(pParent, QCoreApplication::translate("CExportImageDlg", "Export Image"), error);
}

void CopyActiveCell(CSeriesViewWidget& pane)
{
    const QImage picture = ActiveCellAsShown(pane);
    if (!picture.isNull())
        QGuiApplication::clipboard()->setImage(picture);
}
