#include "ui/DICOMDIRBrowser.h"

#include "media/CatalogueLabels.h"
#include "media/FileProbe.h"
#include "media/KeyObjects.h"
#include "media/Media.h"
#include "media/MediaPath.h"
#include "media/PresentationState.h"
#include "res/Translate.h"
#include "ui/ObjectIcons.h"
#include "view/Thumbnail.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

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

CDICOMDIRBrowser::CFileOpener& InAppPdfHandler()
{
    static CDICOMDIRBrowser::CFileOpener handler;
    return handler;
}

// Reports open in the application's own PDF window when it has one, else in the desktop's viewer.
bool OpenReport(const QString& strPath)
{
    if (InAppPdfHandler())
        return InAppPdfHandler()(strPath);
    return StartDetachedViewer(strPath);
}

CDICOMDIRBrowser::CFileOpener& PdfOpener()
{
    static CDICOMDIRBrowser::CFileOpener opener = OpenReport;
    return opener;
}

CDICOMDIRBrowser::CThumbnailRenderer& ThumbnailRenderer()
{
    static CDICOMDIRBrowser::CThumbnailRenderer renderer = RenderThumbnail;
    return renderer;
}

QImage ToQImage(const CImageBuffer& buffer)
{
    if (buffer.IsEmpty())
        return QImage();
    QImage image(buffer.nWidth, buffer.nHeight, QImage::Format_RGB32);
    for (int y = 0; y < buffer.nHeight; ++y) {
        QRgb* pOut = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < buffer.nWidth; ++x) {
            const uint32_t c = buffer.GetPixel(x, y); // 0x00BBGGRR
            pOut[x] = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        }
    }
    return image;
}

} // namespace

void CDICOMDIRBrowser::SetThumbnailRenderer(CThumbnailRenderer renderer)
{
    ThumbnailRenderer() = renderer ? std::move(renderer) : CThumbnailRenderer(RenderThumbnail);
}

bool CDICOMDIRBrowser::StartDesktopViewer(const QString& strPath)
{
    return StartDetachedViewer(strPath);
}

void CDICOMDIRBrowser::SetInAppPdfHandler(CFileOpener handler)
{
    InAppPdfHandler() = std::move(handler);
}

void CDICOMDIRBrowser::SetPdfOpener(CFileOpener opener)
{
    PdfOpener() = opener ? std::move(opener) : CFileOpener(OpenReport);
}

CDICOMDIRBrowser::CDICOMDIRBrowser(const CMedia& media, QWidget* pParent) : QDialog(pParent), m_media(media)
{
    setWindowTitle(tr("DICOM CD Browser"));
    resize(640, 460);
    m_pTree = new QTreeWidget(this);
    m_pTree->setAccessibleName(tr("DICOM CD Contents"));
    m_pTree->setHeaderHidden(true);
    m_pTree->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    m_pTree->setRootIsDecorated(true);
    m_pTree->setExpandsOnDoubleClick(true);
    m_pReference = new QCheckBox(tr("Draw &reference plane"), this);
    m_pSplit = new QCheckBox(tr("&Split View"), this);
    m_pView = new QPushButton(tr("&View"), this);
    m_pView->setDefault(true);
    m_pView->setEnabled(false);
    // Two series of one patient, picked with Ctrl-click, open side by side.
    m_pCompare = new QPushButton(tr("Co&mpare"), this);
    m_pCompare->setEnabled(false);
    m_pTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QPushButton* pCancel = new QPushButton(tr("Cancel"), this);
    m_pPdf = new QPushButton(tr("View &PDF"), this);
    m_pPdf->setVisible(false);

    QHBoxLayout* pRow = new QHBoxLayout;
    pRow->addWidget(m_pReference);
    pRow->addWidget(m_pSplit);
    pRow->addStretch(1);
    pRow->addWidget(m_pPdf);
    pRow->addWidget(m_pCompare);
    pRow->addWidget(m_pView);
    pRow->addWidget(pCancel);
    // Which media the tree shows; without media, how to open one.
    const bool bNoMedia = media.GetMediaDir().empty();
    m_pMediaLine = new QLabel(bNoMedia ? tr("No DICOM media found: use Open Media...")
                                       : QString::fromStdString(media.GetDisplayPath()),
                              this);
    m_pMediaLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!bNoMedia)
        m_pMediaLine->setEnabled(false); // a quiet grey line
    m_pOpenMedia = new QPushButton(tr("&Open Media..."), this);
    m_pOpenMedia->setVisible(bNoMedia);
    if (bNoMedia) {
        m_pView->setDefault(false);
        m_pOpenMedia->setDefault(true);
    }
    QHBoxLayout* pMediaRow = new QHBoxLayout;
    pMediaRow->addWidget(m_pMediaLine, 1);
    pMediaRow->addWidget(m_pOpenMedia);
    QVBoxLayout* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTree, 1);
    pLayout->addLayout(pMediaRow);
    pLayout->addLayout(pRow);

    m_pReference->setChecked(true);
    m_bDrawReferencePlane = true;
    m_bSplitView = false;
    QTreeWidgetItem* pRoot = AddItem(nullptr, Tr("Browser", kCatalogueRootLabel), 0, nullptr);
    m_pTree->addTopLevelItem(pRoot);
    for (const auto& pPatient : media.m_patients) {
        QTreeWidgetItem* pPatientItem = AddItem(pRoot, PatientLabel(*pPatient), 1, pPatient.get());
        for (const auto& pStudy : pPatient->m_studies) {
            QTreeWidgetItem* pStudyItem = AddItem(pPatientItem, StudyLabel(*pStudy), 2, pStudy.get());
            for (const auto& pSeries : pStudy->m_series) {
                QTreeWidgetItem* pSeriesItem = AddItem(pStudyItem, SeriesLabel(*pSeries), 3, pSeries.get());
                // The presentation states that reference the series, and those that cannot be applied
                // (under their own series) with the reason.
                for (const auto& pState : pSeries->m_presentations) {
                    const std::string strLabel = pState->strError.empty()
                                                     ? pState->strLabel
                                                     : pState->strLabel + " (" + pState->strError + ")";
                    AddItem(pSeriesItem, strLabel, 4, pState.get());
                }
            }
            // Each key object document: its images open as one series; those not on the media are
            // listed under it (items that only inform).
            for (const auto& pSelection : pStudy->m_keySelections) {
                const bool bImages = pSelection->pSeries && !pSelection->pSeries->m_images.empty();
                QTreeWidgetItem* pKeyItem =
                    AddItem(pStudyItem, KeySelectionLabel(*pSelection), bImages ? 3 : 5,
                            bImages ? pSelection->pSeries.get() : nullptr);
                for (const std::string& strMissing : pSelection->missing)
                    AddItem(pKeyItem, tr("Missing: %1").arg(QString::fromStdString(strMissing)).toStdString(),
                            5, nullptr);
            }
            pStudyItem->setExpanded(true);
        }
        pPatientItem->setExpanded(true);
    }
    pRoot->setExpanded(true);
    m_pTree->setCurrentItem(nullptr);

    connect(m_pTree, &QTreeWidget::itemSelectionChanged, this, &CDICOMDIRBrowser::OnSelChanged);
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* pItem, int) { OnDoubleClick(pItem); });
    connect(m_pView, &QPushButton::clicked, this, &CDICOMDIRBrowser::OnView);
    connect(m_pCompare, &QPushButton::clicked, this, [this]() {
        m_compareSeries = CompareSelection();
        if (m_compareSeries.size() == 2)
            accept();
    });
    connect(pCancel, &QPushButton::clicked, this, &CDICOMDIRBrowser::reject);
    connect(m_pPdf, &QPushButton::clicked, this, &CDICOMDIRBrowser::OnViewPdf);
    connect(m_pOpenMedia, &QPushButton::clicked, this, [this]() {
        m_bOpenMedia = true;
        reject();
    });
    // Only the user's clicks reach here: the selection sets the box with its signals blocked.
    connect(m_pSplit, &QCheckBox::toggled, this, [this](bool bOn) { m_bSplitView = m_bSplitChoice = bOn; });
    connect(m_pReference, &QCheckBox::toggled, this, [this](bool bOn) { m_bDrawReferencePlane = bOn; });

    // With one patient on the media the user starts where the work is: its first series is selected.
    if (media.m_patients.size() == 1) {
        QTreeWidgetItem* pPatientItem = pRoot->child(0);
        for (int i = 0; i < pPatientItem->childCount(); ++i) {
            if (pPatientItem->child(i)->childCount() > 0) {
                m_pTree->setCurrentItem(pPatientItem->child(i)->child(0));
                break;
            }
        }
    }
    StartThumbnails();
}

void CDICOMDIRBrowser::UseKeptChoices(bool bSplitView, bool bDrawReferencePlane)
{
    m_pReference->setChecked(bDrawReferencePlane);
    m_bKeepSplitChoice = true;
    m_bSplitChoice = bSplitView;
    const QSignalBlocker blocker(m_pSplit);
    m_pSplit->setChecked(m_pSplit->isEnabled() && m_pSplit->isChecked() && bSplitView);
    m_bSplitView = m_pSplit->isChecked();
}

CDICOMDIRBrowser::~CDICOMDIRBrowser()
{
    *m_pClosing = true;
    m_thumbnailPool.clear();
    m_thumbnailPool.waitForDone();
}

void CDICOMDIRBrowser::StartThumbnails()
{
    // One worker: thumbnails come one after another without competing with the user for the cores.
    m_thumbnailPool.setMaxThreadCount(1);
    // Made in the screen's device pixels (96 for the 48-pixel row on a 200 % screen): the image is scaled
    // once, to the pixels shown.
    const double dScale = devicePixelRatioF();
    const int nSide = static_cast<int>(std::lround(kThumbnailSide * dScale));
    QTreeWidgetItemIterator it(m_pTree);
    for (; *it != nullptr; ++it) {
        QTreeWidgetItem* pItem = *it;
        const CBrowserItem data = ItemData(pItem);
        const CSeriesEntry* pSeries = data.Series();
        if (pSeries == nullptr || pSeries->m_images.empty())
            continue;
        // Reports, documents and waveforms show their kind's icon: they have no pixels to make one from.
        if (const EObjectKind kind = pSeries->GetKind(); kind != EObjectKind::Image) {
            pItem->setIcon(0, ObjectKindIcon(kind, kThumbnailSide));
            pItem->setToolTip(0, QCoreApplication::translate("Browser", ObjectKindTitle(kind)));
            continue;
        }
        const CImageEntry& middle = *pSeries->m_images[pSeries->m_images.size() / 2];
        // The worker gets copies: it never touches the catalogue.
        auto pFile = std::make_shared<CImageEntry>();
        pFile->m_strMediaDir = middle.m_strMediaDir;
        pFile->m_fileIDComponents = middle.m_fileIDComponents;
        CThumbnailRenderer renderer = ThumbnailRenderer();
        std::shared_ptr<std::atomic<bool>> pClosing = m_pClosing;
        m_thumbnailPool.start([this, pItem, pFile, renderer, pClosing, nSide, dScale]() {
            if (*pClosing)
                return;
            CImageBuffer buffer;
            if (!renderer(*pFile, nSide, buffer) || *pClosing)
                return;
            QImage image = ToQImage(buffer);
            image.setDevicePixelRatio(dScale);
            // Delivered on the user-interface thread, and dropped if the browser is gone by then.
            QMetaObject::invokeMethod(
                this,
                [this, pItem, image]() {
                    pItem->setIcon(0, QIcon(QPixmap::fromImage(image)));
                    ++m_nThumbnails;
                },
                Qt::QueuedConnection);
        });
    }
}

CBrowserItem CDICOMDIRBrowser::ItemData(const QTreeWidgetItem* pItem)
{
    CBrowserItem item;
    if (pItem != nullptr) {
        item.nType = pItem->data(0, kTypeRole).toInt();
        item.pEntry = reinterpret_cast<void*>(pItem->data(0, kEntryRole).value<quintptr>());
        if (item.nType == 4 && pItem->parent() != nullptr)
            item.pStateSeries =
                reinterpret_cast<CSeriesEntry*>(pItem->parent()->data(0, kEntryRole).value<quintptr>());
    }
    return item;
}

std::vector<CSeriesEntry*> CDICOMDIRBrowser::CompareSelection() const
{
    std::vector<CSeriesEntry*> series;
    for (const QTreeWidgetItem* pItem : m_pTree->selectedItems())
        if (CSeriesEntry* pSeries = ItemData(pItem).Series())
            series.push_back(pSeries);
    const auto patient = [](const CSeriesEntry* p) {
        return p->m_pStudy ? p->m_pStudy->m_pPatient : nullptr;
    };
    if (series.size() != 2 || m_pTree->selectedItems().size() != 2 ||
        patient(series[0]) != patient(series[1]))
        return {};
    return series;
}

void CDICOMDIRBrowser::OnSelChanged()
{
    m_pView->setEnabled(false);
    m_pCompare->setEnabled(CompareSelection().size() == 2);
    const QList<QTreeWidgetItem*> selected = m_pTree->selectedItems();
    // With several picked, the one clicked last is the one View opens.
    QTreeWidgetItem* pItem = selected.isEmpty()                          ? nullptr
                             : selected.contains(m_pTree->currentItem()) ? m_pTree->currentItem()
                                                                         : selected.front();
    if (pItem == nullptr) {
        m_pSelection.reset();
        return;
    }
    m_pSelection = std::make_unique<CBrowserItem>(ItemData(pItem));
    auto setSplit = [this](bool bOn) {
        const QSignalBlocker blocker(m_pSplit);
        // With kept choices a split the user turned off stays off; else the box is checked wherever
        // the selection can be split.
        const bool bChecked = bOn && (!m_bKeepSplitChoice || m_bSplitChoice);
        m_pSplit->setChecked(bChecked);
        m_pSplit->setEnabled(bOn);
        m_bSplitView = bChecked;
    };
    if (m_pSelection->nType == 4) {
        // A state opens its series' window with the state applied; one that cannot be applied says why
        // in its label and is not offered.
        setSplit(false);
        m_pPdf->setVisible(false);
        m_pView->setEnabled(m_pSelection->Presentation() && m_pSelection->Presentation()->strError.empty());
    } else if (m_pSelection->nType == 3) {
        m_pPdf->setVisible(IsDocumentSeries(*m_pSelection->Series()));
        // The key images of a study have no neighbouring series to be split with.
        setSplit(pItem->parent() != nullptr && pItem->parent()->childCount() >= 2 &&
                 m_pSelection->Series()->m_strKeyTitle.empty());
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
    if (pItem == nullptr || !m_pSelection || m_pSelection->pEntry == nullptr)
        return;
    const int nType = ItemData(pItem).nType;
    if (m_pSelection->nType != nType || (nType != 3 && nType != 4))
        return;
    if (nType == 4 && !m_pView->isEnabled())
        return;
    OnView();
}

void CDICOMDIRBrowser::OnView()
{
    const CSeriesEntry* pSeries = m_pSelection ? m_pSelection->Series() : nullptr;
    // A document has no images to show: its report is what the user asked to see. A series that carries
    // its document inside (an encapsulated PDF) opens in its own window like any other object.
    if (pSeries != nullptr && pSeries->IsImageSeries() && IsDocumentSeries(*pSeries)) {
        OnViewPdf();
        return;
    }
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
        QMessageBox::critical(this, tr("Error!"), tr("Can't open the PDF file!"));
}
