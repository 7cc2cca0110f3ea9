// "Open Media": a folder chooser that also takes a DICOMDIR file, a ZIP file or a disc image chosen
// directly. It is Qt's own dialog, read-only (no new folders, renames or deletions: the viewer never
// writes), so it behaves the same on every desktop and a DICOMDIR shows among the folders.
#pragma once

#include <QFileDialog>

class COpenMediaDlg : public QFileDialog {
    Q_OBJECT
public:
    COpenMediaDlg(QWidget* pParent, const QString& strStartFolder);

    // The folder, DICOMDIR file, ZIP file or disc image chosen, once the dialog has been accepted.
    QString ChosenPath() const;

    void accept() override;

private:
    QString m_strChosen; // a DICOMDIR file, which the folder chooser itself would refuse
};
