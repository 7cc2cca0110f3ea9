// "DICOM CD Browser": the media catalogue as a tree, from which the user picks the series to view,
// a single or split view and whether reference planes are drawn. "View PDF" opens the report of a
// document series with the desktop's PDF handler. Reads the catalogue only. A line under the tree names
// the media folder; when no media is open it says so, beside an "Open Media..." button.
//
// Each series row gets a thumbnail of its middle image, rendered on a worker thread of the browser's own
// pool from a private load of the file (never the catalogue's decoded image); the tree is complete and
// usable before any thumbnail arrives. Closing the browser drops the thumbnails not yet made and waits
// only for the one being rendered.
#pragma once

#include "media/Catalogue.h"

#include <QDialog>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class CMedia;
struct CImageBuffer;
struct CImageEntry;

struct CPresentationEntry;

// What a tree item stands for: 0 root, 1 patient, 2 study, 3 series, 4 a presentation state listed under
// the series it references (pStateSeries), and the entry.
struct CBrowserItem {
    int nType = 0;
    void* pEntry = nullptr;
    CSeriesEntry* pStateSeries = nullptr;
    CSeriesEntry* Series() const { return nType == 3 ? static_cast<CSeriesEntry*>(pEntry) : nullptr; }
    CPresentationEntry* Presentation() const
    {
        return nType == 4 ? static_cast<CPresentationEntry*>(pEntry) : nullptr;
    }
};

class CDICOMDIRBrowser : public QDialog {
    Q_OBJECT
public:
    explicit CDICOMDIRBrowser(const CMedia& media, QWidget* pParent = nullptr);
    ~CDICOMDIRBrowser() override;

    bool m_bDrawReferencePlane = true;
    bool m_bSplitView = false;
    std::unique_ptr<CBrowserItem> m_pSelection;
    // Set when the dialog ended through its "Open Media..." button (no media open).
    bool m_bOpenMedia = false;
    // The two series "Compare" opens side by side (picked with Ctrl-click), when it ended the dialog.
    std::vector<CSeriesEntry*> m_compareSeries;

    // The choices kept from earlier: whether "Split View" is checked where a series can be split, and
    // "Draw reference plane". Without this call both are checked, and "Split View" is checked again
    // at each selection that can be split.
    void UseKeptChoices(bool bSplitView, bool bDrawReferencePlane);
    // Whether the user wants split views: false once they unchecked "Split View", true once checked.
    bool SplitViewChoice() const { return m_bSplitChoice; }

    QTreeWidget* Tree() const { return m_pTree; }
    QPushButton* ViewButton() const { return m_pView; }
    QPushButton* CompareButton() const { return m_pCompare; }
    QPushButton* PdfButton() const { return m_pPdf; }
    QCheckBox* SplitCheck() const { return m_pSplit; }
    QCheckBox* ReferenceCheck() const { return m_pReference; }
    QLabel* MediaLine() const { return m_pMediaLine; }
    QPushButton* OpenMediaButton() const { return m_pOpenMedia; }

    // A series is a document series when the Modality of its first image file is exactly "DOC".
    static bool IsDocumentSeries(const CSeriesEntry& series);
    // The report of a series: <media>/<SOP Instance UID>.pdf when the UID is a valid UID; "" otherwise.
    static std::string PdfPathOf(const CMedia& media, const CSeriesEntry& series);
    static bool IsValidUID(const std::string& strUID);

    // Starts the desktop's viewer on a file and returns at once; false when it could not be started.
    using CFileOpener = std::function<bool(const QString& strPath)>;
    // The opener "View PDF" uses (xdg-open, detached, by default); tests put a fake in its place.
    static void SetPdfOpener(CFileOpener opener);
    // Starts the desktop's PDF viewer on a file (xdg-open, detached).
    static bool StartDesktopViewer(const QString& strPath);
    // The application's own PDF window: when set, the default opener shows reports there rather than in
    // the desktop's viewer.
    static void SetInAppPdfHandler(CFileOpener handler);

    // Opens the series' report in the desktop's viewer without waiting for it, so the browser stays
    // usable; "Can't open the PDF file!" when the report is missing, is not a PDF, or no viewer starts.
    void OnViewPdf();
    // View, and a double-click on a series: a document series opens its report as "View PDF" does and
    // the browser stays; any other series ends the dialog.
    void OnView();

    // Renders a thumbnail of an image file (see view/Thumbnail.h); tests put a slow fake in its place.
    using CThumbnailRenderer = std::function<bool(const CImageEntry& entry, int nSide, CImageBuffer& out)>;
    static void SetThumbnailRenderer(CThumbnailRenderer renderer);
    static constexpr int kThumbnailSide = 48;
    // Thumbnails shown so far.
    int ThumbnailCount() const { return m_nThumbnails; }

private:
    void StartThumbnails();
    void OnSelChanged();
    // The two selected series when they are of one patient; empty otherwise.
    std::vector<CSeriesEntry*> CompareSelection() const;
    void OnDoubleClick(QTreeWidgetItem* pItem);
    static CBrowserItem ItemData(const QTreeWidgetItem* pItem);

    const CMedia& m_media;
    QTreeWidget* m_pTree;
    QCheckBox* m_pReference;
    QCheckBox* m_pSplit;
    bool m_bSplitChoice = true;
    bool m_bKeepSplitChoice = false; // UseKeptChoices was called
    QPushButton* m_pView;
    QPushButton* m_pCompare;
    QPushButton* m_pPdf;
    QLabel* m_pMediaLine;
    QPushButton* m_pOpenMedia;
    QThreadPool m_thumbnailPool;
    std::shared_ptr<std::atomic<bool>> m_pClosing = std::make_shared<std::atomic<bool>>(false);
    int m_nThumbnails = 0;
};
