// "Export Media": the dialog that chooses what to copy (the whole media, or the patient, study or series
// of the active window), the folder of the copy, and whether and how it is anonymised; and the command's
// run of the copy (export/MediaExport.h) behind a progress dialog that can be cancelled, ending with a
// report that lists the images whose pixels carry burned-in annotation.
#pragma once

#include "export/MediaExport.h"

#include <QDialog>
#include <QString>

class CMedia;
struct CSeriesEntry;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

class CExportMediaDlg : public QDialog {
    Q_OBJECT
public:
    // pActive, when given, offers its patient, study and series besides the whole media.
    CExportMediaDlg(QWidget* pParent, const CSeriesEntry* pActive, const QString& strFolder);

    // The folder typed or chosen.
    QString Folder() const;
    // The selection and the anonymisation, as the copy takes them.
    CMediaExportOptions Options() const;

    void accept() override;

    QComboBox* Scope() const { return m_pScope; }
    QLineEdit* FolderEdit() const { return m_pFolder; }
    QCheckBox* Anonymise() const { return m_pAnonymise; }
    QLineEdit* Pseudonym() const { return m_pPseudonym; }
    QSpinBox* ShiftDays() const { return m_pShiftDays; }

private:
    void OnBrowseFolder();
    void OnAnonymiseToggled(bool bChecked);

    const CSeriesEntry* m_pActive;
    QComboBox* m_pScope;
    QLineEdit* m_pFolder;
    QCheckBox* m_pAnonymise;
    QLineEdit* m_pPseudonym;
    QSpinBox* m_pShiftDays;
};

// The command: the dialog, the copy with its progress, and the report. Nothing is written to the media.
void RunExportMedia(QWidget* pParent, const CMedia& media, const CSeriesEntry* pActive);
