/*
 * Sets up a read-only, non-native folder dialog whose filter also lists DICOMDIR, ZIP and disc
 * image files. accept records one such file in m_strChosen and closes through QDialog::accept,
 * which skips QFileDialog's own accept. Any other choice clears the record and goes through
 * QFileDialog::accept. ChosenPath returns the recorded file, or else the first selected path made
 * absolute, or an empty string.
 */
#include "ui/OpenMediaDlg.h"

#include "media/ArchiveCache.h"

#include <QFileInfo>

COpenMediaDlg::COpenMediaDlg(QWidget* pParent, const QString& strStartFolder)
    : QFileDialog(pParent, tr("Open Media"), strStartFolder)
{
    setFileMode(QFileDialog::Directory);
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly | QFileDialog::DontResolveSymlinks |
               QFileDialog::HideNameFilterDetails);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, tr("Open"));
    setLabelText(QFileDialog::FileName, tr("&Media:"));
    setLabelText(QFileDialog::FileType, tr("S&hows:"));
    setNameFilter(tr("Folders, DICOMDIR files, ZIP files and disc images") +
                  " (DICOMDIR dicomdir Dicomdir *.zip *.ZIP *.iso *.ISO)");
    resize(760, 480);
}

void COpenMediaDlg::accept()
{
    const QStringList files = selectedFiles();
    if (files.size() == 1) {
        const QFileInfo info(files.front());
        // A folder chooser takes folders only; a DICOMDIR stands for its folder, and a ZIP file or a
        // disc image is media in itself.
        if (info.isFile() && (info.fileName().compare("DICOMDIR", Qt::CaseInsensitive) == 0 ||
                              IsArchiveFile(info.absoluteFilePath().toStdString()))) {
            m_strChosen = info.absoluteFilePath();
            QDialog::accept();
            return;
        }
    }
    // The record is cleared so that a file from an earlier accept cannot outlive a later folder
    // choice.
    m_strChosen.clear();
    QFileDialog::accept();
}

QString COpenMediaDlg::ChosenPath() const
{
    if (!m_strChosen.isEmpty())
        return m_strChosen;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : QFileInfo(files.front()).absoluteFilePath();
}
