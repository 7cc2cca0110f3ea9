#include "ui/DICOMDIRBrowser.h"

#include "media/CatalogueLabels.h"
#include "media/FileProbe.h"
#include "media/Media.h"
#include "media/MediaPath.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kTypeRole = Qt::UserRole;
constexpr int kEntryRole = Qt::UserRole + 1;

QTreeWidgetItem* AddItem(QTreeWidgetItem* pParent, const std::string& strLabel, int nType, void* pEntry)
{
    QTreeWidgetItem* pItem = new QTreeWidgetItem(pParent, QStringList(QString::fromStdString(strLabel)));
    pItem->setData(0, kTypeRole, nType);
    pItem->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(pEntry)));
    return pItem;
}

// An element of the first image file of a series, read up to its small elements only.
bool ReadFirstImageElement(const CSeriesEntry& series, const DcmTagKey& tag, std::string& value)
{
    if (series.m_images.empty())
        return false;
    // Resolved anew: before the image is loaded its path is only the reference as written, and the
    // media-folder rules (case, staying inside, regular files) apply to this read too.
    const CImageEntry& image = *series.m_images.front();
    return ReadFileElement(ResolveReferencedFile(image.m_strMediaDir, image.m_fileIDComponents), tag, value);
}

bool StartDetachedViewer(const QString& strPath)
{
    // An argument list, never a shell: the path goes to the handler as one argument.
    return QProcess::startDetached("xdg-open", QStringList(strPath));
}

CDICOMDIRBrowser::CFileOpener& PdfOpener()
{
    static CDICOMDIRBrowser::CFileOpener opener = StartDetachedViewer;
    return opener;
}

} // namespace

void CDICOMDIRBrowser::SetPdfOpener(CFileOpener opener)
{
    PdfOpener() = opener ? std::move(opener) : CFileOpener(StartDetachedViewer);
}

CDICOMDIRBrowser::CDICOMDIRBrowser(const CMedia& media, QWidget* pParent) : QDialog(pParent), m_media(media)
{
    setWindowTitle("DICOM CD Browser");
    resize(640, 460);
    m_pTree = new QTreeWidget(this);
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(true);
    m_pTree->setExpandsOnDoubleClick(true);
    m_pReference = new QCheckBox("Draw reference plane", this);
    m_pSplit = new QCheckBox("Split View", this);
    m_pView = new QPushButton("View", this);
    m_pView->setDefault(true);
    m_pView->setEnabled(false);
    QPushButton* pCancel = new QPushButton("Cancel", this);
    m_pPdf = new QPushButton("View PDF", this);
    m_pPdf->setVisible(false);

    QHBoxLayout* pRow = new QHBoxLayout;
    pRow->addWidget(m_pReference);
    pRow->addWidget(m_pSplit);
    pRow->addStretch(1);
    pRow->addWidget(m_pPdf);
    pRow->addWidget(m_pView);
    pRow->addWidget(pCancel);
    QVBoxLayout* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTree, 1);
    pLayout->addLayout(pRow);

    m_pReference->setChecked(true);
    m_bDrawReferencePlane = true;
    m_bSplitView = false;
    QTreeWidgetItem* pRoot = AddItem(nullptr, kCatalogueRootLabel, 0, nullptr);
    m_pTree->addTopLevelItem(pRoot);
    for (const auto& pPatient : media.m_patients) {
        QTreeWidgetItem* pPatientItem = AddItem(pRoot, PatientLabel(*pPatient), 1, pPatient.get());
        for (const auto& pStudy : pPatient->m_studies) {
            QTreeWidgetItem* pStudyItem = AddItem(pPatientItem, StudyLabel(*pStudy), 2, pStudy.get());
            for (const auto& pSeries : pStudy->m_series)
                AddItem(pStudyItem, SeriesLabel(*pSeries), 3, pSeries.get());
            pStudyItem->setExpanded(true);
        }
        pPatientItem->setExpanded(true);
    }
    pRoot->setExpanded(true);
    m_pTree->setCurrentItem(nullptr);

    connect(m_pTree, &QTreeWidget::itemSelectionChanged, this, &CDICOMDIRBrowser::OnSelChanged);
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* pItem, int) { OnDoubleClick(pItem); });
    connect(m_pView, &QPushButton::clicked, this, &CDICOMDIRBrowser::accept);
    connect(pCancel, &QPushButton::clicked, this, &CDICOMDIRBrowser::reject);
    connect(m_pPdf, &QPushButton::clicked, this, &CDICOMDIRBrowser::OnViewPdf);
    connect(m_pSplit, &QCheckBox::toggled, this, [this](bool bOn) { m_bSplitView = bOn; });
    connect(m_pReference, &QCheckBox::toggled, this, [this](bool bOn) { m_bDrawReferencePlane = bOn; });
}

CDICOMDIRBrowser::~CDICOMDIRBrowser() = default;

CBrowserItem CDICOMDIRBrowser::ItemData(const QTreeWidgetItem* pItem)
{
    CBrowserItem item;
    if (pItem != nullptr) {
        item.nType = pItem->data(0, kTypeRole).toInt();
        item.pEntry = reinterpret_cast<void*>(pItem->data(0, kEntryRole).value<quintptr>());
    }
    return item;
}

void CDICOMDIRBrowser::OnSelChanged()
{
    m_pView->setEnabled(false);
    const QList<QTreeWidgetItem*> selected = m_pTree->selectedItems();
    QTreeWidgetItem* pItem = selected.isEmpty() ? nullptr : selected.front();
    if (pItem == nullptr) {
        m_pSelection.reset();
        return;
    }
    m_pSelection = std::make_unique<CBrowserItem>(ItemData(pItem));
    auto setSplit = [this](bool bOn) {
        const QSignalBlocker blocker(m_pSplit);
        m_pSplit->setChecked(bOn);
        m_pSplit->setEnabled(bOn);
        m_bSplitView = bOn;
    };
    if (m_pSelection->nType == 3) {
        m_pPdf->setVisible(IsDocumentSeries(*m_pSelection->Series()));
        setSplit(pItem->parent() != nullptr && pItem->parent()->childCount() >= 2);
        m_pView->setEnabled(true);
    } else if (m_pSelection->nType == 2) {
        QTreeWidgetItem* pFirst = pItem->childCount() > 0 ? pItem->child(0) : nullptr;
        if (pFirst != nullptr) {
            m_pView->setEnabled(true);
            setSplit(pItem->childCount() >= 2);
            m_pSelection = std::make_unique<CBrowserItem>(ItemData(pFirst));
        } else {
            m_pSelection.reset();
        }
    }
}

void CDICOMDIRBrowser::OnDoubleClick(QTreeWidgetItem* pItem)
{
    if (pItem == nullptr || !m_pSelection || m_pSelection->nType != 3 || m_pSelection->pEntry == nullptr)
        return;
    if (ItemData(pItem).nType != 3)
        return;
    accept();
}

bool CDICOMDIRBrowser::IsDocumentSeries(const CSeriesEntry& series)
{
    std::string strModality;
    return ReadFirstImageElement(series, DCM_Modality, strModality) && strModality == "DOC";
}

bool CDICOMDIRBrowser::IsValidUID(const std::string& strUID)
{
    if (strUID.empty() || strUID.size() > 64)
        return false;
    return strUID.find_first_not_of("0123456789.") == std::string::npos;
}

std::string CDICOMDIRBrowser::PdfPathOf(const CMedia& media, const CSeriesEntry& series)
{
    std::string strUID;
    if (!ReadFirstImageElement(series, DCM_SOPInstanceUID, strUID))
        return std::string();
    // Only a plain UID becomes a file name, so the name cannot reach outside the media folder.
    if (!IsValidUID(strUID))
        return std::string();
    return media.FindFile(strUID + ".pdf");
}

void CDICOMDIRBrowser::OnViewPdf()
{
    if (!m_pSelection || m_pSelection->nType != 3 || m_pSelection->Series() == nullptr)
        return;
    const CSeriesEntry& series = *m_pSelection->Series();
    if (series.m_images.empty())
        return;
    const std::string strPath = PdfPathOf(m_media, series);
    // Only a real PDF goes to the desktop's handler: a file that merely carries the name could be sniffed
    // as something else (a script) and run.
    if (!FileStartsWith(strPath, "%PDF-") || !PdfOpener()(QString::fromStdString(strPath)))
        QMessageBox::critical(this, "Error!", "Can't open the PDF file!");
}
