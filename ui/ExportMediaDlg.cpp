/*
 * Holds the "Export Media" dialog and the command that runs the copy. The dialog offers the whole
 * media and, when the active series has a study and a patient, that patient, study or series. It
 * also takes the target folder and the anonymisation settings. Options() turns these choices into
 * CMediaExportOptions. RunExportMedia remembers the folder between runs and calls ExportMedia with
 * a callback that drives a progress dialog and reports cancellation. It then shows a report of
 * copied, skipped and burned-in files.
 */
#include "ui/ExportMediaDlg.h"

#include "media/Media.h"
#include "media/PatientEntry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Stored as each scope item's data instead of using the row, because the last three items exist
// only with an active series. The order matters: Options() tests scope >= kStudy.
enum EScope { kWholeMedia, kPatient, kStudy, kSeries };

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

CExportMediaDlg::CExportMediaDlg(QWidget* pParent, const CSeriesEntry* pActive, const QString& strFolder)
    : QDialog(pParent), m_pActive(pActive)
{
    setWindowTitle(tr("Export Media"));
    m_pScope = new QComboBox(this);
    m_pScope->addItem(tr("The whole media"), kWholeMedia);
    // The narrower scopes need the active series' study and patient, and the series scope is
    // preselected when they are there.
    if (pActive && pActive->m_pStudy && pActive->m_pStudy->m_pPatient) {
        m_pScope->addItem(tr("The patient of the active window"), kPatient);
        m_pScope->addItem(tr("The study of the active window"), kStudy);
        m_pScope->addItem(
            tr("The series of the active window (Series# %1)").arg(Text(pActive->m_strSeriesNumber)),
            kSeries);
        m_pScope->setCurrentIndex(m_pScope->count() - 1);
    }
    m_pFolder = new QLineEdit(strFolder, this);
    m_pFolder->setMinimumWidth(360);
    auto* pBrowse = new QPushButton(tr("&Browse..."), this);
    connect(pBrowse, &QPushButton::clicked, this, &CExportMediaDlg::OnBrowseFolder);
    auto* pFolderRow = new QHBoxLayout;
    pFolderRow->addWidget(m_pFolder, 1);
    pFolderRow->addWidget(pBrowse);

    m_pAnonymise = new QCheckBox(tr("&Anonymise"), this);
    m_pPseudonym = new QLineEdit("ANONYMOUS", this);
    m_pPseudonym->setMaxLength(64);
    m_pShiftDays = new QSpinBox(this);
    // The shift can move dates up to 36500 days either way. Zero keeps them.
    m_pShiftDays->setRange(-36500, 36500);
    m_pShiftDays->setSuffix(tr(" days"));
    m_pShiftDays->setToolTip(tr("Added to every date of the copy; 0 keeps the dates"));
    connect(m_pAnonymise, &QCheckBox::toggled, this, &CExportMediaDlg::OnAnonymiseToggled);
    // Called by hand because the checkbox starts unchecked and emits no toggled signal, so the
    // pseudonym and shift fields start disabled.
    OnAnonymiseToggled(false);

    auto* pForm = new QFormLayout;
    pForm->addRow(tr("&Copy:"), m_pScope);
    auto* pFolderLabel = new QLabel(tr("&To an empty folder or a .zip file:"), this);
    pFolderLabel->setBuddy(m_pFolder); // a row of two controls gets no buddy of its own
    pForm->addRow(pFolderLabel, pFolderRow);
    pForm->addRow(m_pAnonymise);
    pForm->addRow(tr("&Pseudonym:"), m_pPseudonym);
    pForm->addRow(tr("&Shift dates by:"), m_pShiftDays);
    auto* pNote =
        new QLabel(tr("The copy gets its own DICOMDIR and opens in any DICOM disc reader. Anonymised, "
                      "it keeps no names, identifiers, addresses or private data; images whose "
                      "pixels carry burned-in text are listed after the copy."),
                   this);
    pNote->setWordWrap(true);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &CExportMediaDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CExportMediaDlg::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addWidget(pNote);
    pLayout->addWidget(pButtons);
}

QString CExportMediaDlg::Folder() const
{
    return m_pFolder->text().trimmed();
}

// The scope is read from the item data. Every narrower scope carries the patient ID. Study and
// series scopes add the study UID, and only the series scope adds the series UID. The pseudonym
// and shift are filled even when anonymisation is off; bAnonymise decides whether they are used.
CMediaExportOptions CExportMediaDlg::Options() const
{
    CMediaExportOptions options;
    const int scope = m_pScope->currentData().toInt();
    if (scope != kWholeMedia && m_pActive) {
        const CStudyEntry& study = *m_pActive->m_pStudy;
        options.patientID = study.m_pPatient->m_strPatientID;
        if (scope >= kStudy)
            options.study = study.m_strStudyInstanceUID;
        if (scope == kSeries)
            options.series = m_pActive->m_strSeriesInstanceUID;
    }
    options.bAnonymise = m_pAnonymise->isChecked();
    options.anonymise.strPseudonym = m_pPseudonym->text().trimmed().toStdString();
    options.anonymise.nShiftDays = m_pShiftDays->value();
    return options;
}

// An empty or blank folder keeps the dialog open with a message and the focus on the folder field.
// Any other text is accepted without checking that the folder exists.
void CExportMediaDlg::accept()
{
    if (Folder().isEmpty()) {
        QMessageBox::warning(this, tr("Export Media"), tr("Choose the folder the copy is written to."));
        m_pFolder->setFocus();
        return;
    }
    QDialog::accept();
}

void CExportMediaDlg::OnBrowseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Folder of the Copy"), Folder());
    if (!folder.isEmpty())
        m_pFolder->setText(QDir::toNativeSeparators(folder));
}

void CExportMediaDlg::OnAnonymiseToggled(bool bChecked)
{
    m_pPseudonym->setEnabled(bChecked);
    m_pShiftDays->setEnabled(bChecked);
}

void RunExportMedia(QWidget* pParent, const CMedia& media, const CSeriesEntry* pActive)
{
    // Remembered only for the life of the process. The first run starts in the home folder.
    static QString s_strLastFolder; // this run only
    QString folder = s_strLastFolder;
    if (folder.isEmpty())
        folder = QDir::home().filePath("Tavolin export");
    CExportMediaDlg dialog(pParent, pActive, folder);
    if (dialog.exec() != QDialog::Accepted)
        return;
    s_strLastFolder = dialog.Folder();

    QProgressDialog progress(QCoreApplication::translate("CExportMediaDlg", "Copying the media..."),
                             QCoreApplication::translate("CExportMediaDlg", "Cancel"), 0, 100, pParent);
    progress.setWindowTitle(QCoreApplication::translate("CExportMediaDlg", "Export Media"));
    progress.setWindowModality(Qt::WindowModal);
    // The progress dialog appears only when the copy looks to take longer than 300 ms.
    progress.setMinimumDuration(300);
    CMediaExportResult result;
    const bool ok = ExportMedia(media.GetMediaDir(), dialog.Folder().toStdString(), dialog.Options(), result,
                                [&progress](int nDone, int nTotal) {
                                    progress.setMaximum(nTotal);
                                    progress.setValue(nDone);
                                    QApplication::processEvents();
                                    return !progress.wasCanceled();
                                });
    progress.close();
    // A cancelled copy ends silently, before the failure check, so cancelling does not show an
    // error.
    if (result.bCancelled)
        return;
    if (!ok) {
        QMessageBox::warning(
            pParent, QCoreApplication::translate("CExportMediaDlg", "Export Media"),
            QCoreApplication::translate("CExportMediaDlg", "The copy could not be made in %1.")
                    .arg(dialog.Folder()) +
                "\n" + Text(result.strError));
        return;
    }
    // The report counts the copied and skipped files. When any image has burned-in text, those
    // file names are listed and the box becomes a warning instead of information.
    QString message = QCoreApplication::translate("CExportMediaDlg", "%1 files were copied to %2.")
                          .arg(result.nFiles)
                          .arg(dialog.Folder());
    if (!result.skipped.empty())
        message += "\n" + QCoreApplication::translate("CExportMediaDlg", "%1 files could not be copied.")
                              .arg(result.skipped.size());
    if (!result.burnedIn.empty()) {
        message +=
            "\n\n" + QCoreApplication::translate("CExportMediaDlg",
                                                 "These images are marked as having text burned into their "
                                                 "pixels, which may show the patient's identity; check them "
                                                 "before the copy leaves:");
        for (const std::string& name : result.burnedIn)
            message += "\n" + Text(name);
    }
    if (result.burnedIn.empty())
        QMessageBox::information(pParent, QCoreApplication::translate("CExportMediaDlg", "Export Media"),
                                 message);
    else
        QMessageBox::warning(pParent, QCoreApplication::translate("CExportMediaDlg", "Export Media"),
                             message);
}
