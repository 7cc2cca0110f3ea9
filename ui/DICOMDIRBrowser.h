// "DICOM CD Browser": the media catalogue as a tree, from which the user picks the series to view,
// a single or split view and whether reference planes are drawn. "View PDF" opens the report of a
// document series with the desktop's PDF handler. Reads the catalogue only.
#pragma once

#include "media/Catalogue.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class CMedia;

// What a tree item stands for: 0 root, 1 patient, 2 study, 3 series, and the entry.
struct CBrowserItem {
    int nType = 0;
    void* pEntry = nullptr;
    CSeriesEntry* Series() const { return nType == 3 ? static_cast<CSeriesEntry*>(pEntry) : nullptr; }
};

class CDICOMDIRBrowser : public QDialog {
    Q_OBJECT
public:
    explicit CDICOMDIRBrowser(const CMedia& media, QWidget* pParent = nullptr);
    ~CDICOMDIRBrowser() override;

    bool m_bDrawReferencePlane = true;
    bool m_bSplitView = false;
    std::unique_ptr<CBrowserItem> m_pSelection;

    QTreeWidget* Tree() const { return m_pTree; }
    QPushButton* ViewButton() const { return m_pView; }
    QPushButton* PdfButton() const { return m_pPdf; }
    QCheckBox* SplitCheck() const { return m_pSplit; }
    QCheckBox* ReferenceCheck() const { return m_pReference; }

    // A series is a document series when the Modality of its first image file is exactly "DOC".
    static bool IsDocumentSeries(const CSeriesEntry& series);
    // The report of a series: <media>/<SOP Instance UID>.pdf when the UID is a valid UID; "" otherwise.
    static std::string PdfPathOf(const CMedia& media, const CSeriesEntry& series);
    static bool IsValidUID(const std::string& strUID);

    // Starts the desktop's viewer on a file and returns at once; false when it could not be started.
    using CFileOpener = std::function<bool(const QString& strPath)>;
    // The opener "View PDF" uses (xdg-open, detached, by default); tests put a fake in its place.
    static void SetPdfOpener(CFileOpener opener);

    // Opens the series' report in the desktop's viewer without waiting for it, so the browser stays
    // usable; "Can't open the PDF file!" when the report is missing, is not a PDF, or no viewer starts.
    void OnViewPdf();

private:
    void OnSelChanged();
    void OnDoubleClick(QTreeWidgetItem* pItem);
    static CBrowserItem ItemData(const QTreeWidgetItem* pItem);

    const CMedia& m_media;
    QTreeWidget* m_pTree;
    QCheckBox* m_pReference;
    QCheckBox* m_pSplit;
    QPushButton* m_pView;
    QPushButton* m_pPdf;
};
