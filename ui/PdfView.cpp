/*
 * Shows a PDF held in memory. The bytes are copied into m_bytes, read through a QBuffer into a
 * QPdfDocument and shown in a multi-page QPdfView under a toolbar. Toolbar and key page moves go
 * through GoToPage, which clamps them, and every page change refreshes the label. FindNext cycles
 * through the search model's results. OpenInDefaultViewer writes one temporary copy and reuses its
 * path.
 */
#include "ui/PdfView.h"

#include "ui/DICOMDIRBrowser.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfSearchModel>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

CPdfView::CPdfView(const QByteArray& bytes, const QString& strName, QWidget* pParent)
    : QWidget(pParent), m_bytes(bytes), m_strName(strName)
{
    // m_bytes is set in the initialiser list, so the buffer reads this widget's own copy for the
    // widget's whole life.
    m_pBuffer = new QBuffer(&m_bytes, this);
    m_pBuffer->open(QIODevice::ReadOnly);
    m_pDocument = new QPdfDocument(this);
    m_pDocument->load(m_pBuffer);
    m_pView = new QPdfView(this);
    m_pView->setDocument(m_pDocument);
    m_pView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_pSearch = new QPdfSearchModel(this);
    m_pSearch->setDocument(m_pDocument);

    QToolBar* pBar = new QToolBar(this);
    pBar->addAction(tr("Previous Page"), this, [this]() { GoToPage(CurrentPage() - 1); });
    pBar->addAction(tr("Next Page"), this, [this]() { GoToPage(CurrentPage() + 1); });
    m_pPage = new QLabel(pBar);
    pBar->addWidget(m_pPage);
    pBar->addSeparator();
    pBar->addAction(tr("Zoom In"), this, [this]() {
        // Custom mode is set first so the view keeps the factor it is given. Each step multiplies
        // or divides by 1.25.
        m_pView->setZoomMode(QPdfView::ZoomMode::Custom);
        m_pView->setZoomFactor(m_pView->zoomFactor() * 1.25);
    });
    pBar->addAction(tr("Zoom Out"), this, [this]() {
        m_pView->setZoomMode(QPdfView::ZoomMode::Custom);
        m_pView->setZoomFactor(m_pView->zoomFactor() / 1.25);
    });
    pBar->addAction(tr("Fit Width"), this,
                    [this]() { m_pView->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
    pBar->addAction(tr("Whole Page"), this,
                    [this]() { m_pView->setZoomMode(QPdfView::ZoomMode::FitInView); });
    pBar->addSeparator();
    m_pFind = new QLineEdit(pBar);
    m_pFind->setPlaceholderText(tr("Find"));
    m_pFind->setMaximumWidth(200);
    pBar->addWidget(m_pFind);
    connect(m_pFind, &QLineEdit::returnPressed, this, [this]() { FindNext(m_pFind->text()); });
    pBar->addSeparator();
    pBar->addAction(tr("Print..."), this, &CPdfView::Print);
    pBar->addAction(tr("Open in the default viewer"), this, [this]() {
        if (!OpenInDefaultViewer())
            QMessageBox::critical(this, tr("Error!"), tr("Can't open the PDF file!"));
    });

    QVBoxLayout* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    pLayout->addWidget(pBar);
    pLayout->addWidget(m_pView, 1);
    connect(m_pView->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            [this]() { UpdatePageLabel(); });
    connect(m_pDocument, &QPdfDocument::pageCountChanged, this, [this]() { UpdatePageLabel(); });
    UpdatePageLabel();
    setFocusPolicy(Qt::StrongFocus);
}

CPdfView::~CPdfView()
{
    // The document and the view are children, deleted after this class is gone: what they signal while
    // they close must not reach it.
    disconnect(m_pDocument, nullptr, this, nullptr);
    disconnect(m_pView->pageNavigator(), nullptr, this, nullptr);
}

int CPdfView::CurrentPage() const
{
    return m_pView->pageNavigator()->currentPage();
}

void CPdfView::GoToPage(int nPage)
{
    // With no pages the clamp range would be 0 to -1, which std::clamp does not allow.
    if (m_pDocument->pageCount() <= 0)
        return;
    // With 5 pages, Next on the last page asks for 5 and stays at 4; Previous on page 0 stays at
    // 0.
    nPage = std::clamp(nPage, 0, m_pDocument->pageCount() - 1);
    m_pView->pageNavigator()->jump(nPage, QPointF(), m_pView->zoomFactor());
    UpdatePageLabel();
}

void CPdfView::UpdatePageLabel()
{
    m_pPage->setText(
        QString(tr(" Page %1 of %2 ")).arg(CurrentPage() + 1).arg(std::max(0, m_pDocument->pageCount())));
}

bool CPdfView::FindNext(const QString& strText)
{
    if (strText.isEmpty())
        return false;
    // A new string restarts at the first match; the same string steps on.
    if (m_pSearch->searchString() != strText) {
        m_pSearch->setSearchString(strText);
        m_nMatch = -1;
    }
    // The model searches the pages as it is asked for them; what it has found so far is enough to jump.
    const int nCount = m_pSearch->rowCount(QModelIndex());
    if (nCount <= 0)
        return false;
    // With 3 results the index runs 0, 1, 2, 0. Because nCount can grow between calls as the model
    // finds more, the cycle widens.
    m_nMatch = (m_nMatch + 1) % nCount;
    const QPdfLink link = m_pSearch->resultAtIndex(m_nMatch);
    m_pView->pageNavigator()->jump(link);
    UpdatePageLabel();
    return true;
}

void CPdfView::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    // Each page is scaled to fit the viewport with its shape kept, rendered at that size and
    // placed at the top left.
    for (int page = 0; page < m_pDocument->pageCount(); ++page) {
        if (page > 0)
            printer.newPage();
        const QRect target = painter.viewport();
        const QSizeF points = m_pDocument->pagePointSize(page);
        QSize size = points.scaled(target.size(), Qt::KeepAspectRatio).toSize();
        painter.drawImage(QRect(target.topLeft(), size), m_pDocument->render(page, size));
    }
}

bool CPdfView::OpenInDefaultViewer()
{
    // The copy is written once per view; later calls reuse the stored path without writing again.
    if (m_strTempPath.isEmpty()) {
        // A private copy in the temporary folder: the media is never written to.
        QString strName = m_strName;
        // Anything other than letters, digits, dot, underscore and hyphen becomes an underscore,
        // so "1.2 3/4" becomes "1.2_3_4".
        strName.replace(QRegularExpression("[^0-9A-Za-z._-]"), "_");
        const QString strDir =
            QDir::tempPath() + "/tavolin-" + QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(strDir);
        QFile::setPermissions(strDir,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile file(strDir + "/" + (strName.isEmpty() ? QString("document") : strName) + ".pdf");
        // A failed open or short write returns false and leaves m_strTempPath empty, so the next
        // call tries again.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_bytes) != m_bytes.size())
            return false;
        m_strTempPath = file.fileName();
    }
    return CDICOMDIRBrowser::StartDesktopViewer(m_strTempPath);
}

void CPdfView::keyPressEvent(QKeyEvent* pEvent)
{
    // End on an empty document asks for page -1, which GoToPage ignores.
    switch (pEvent->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        GoToPage(CurrentPage() + 1);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_Backspace:
        GoToPage(CurrentPage() - 1);
        return;
    case Qt::Key_Home:
        GoToPage(0);
        return;
    case Qt::Key_End:
        GoToPage(m_pDocument->pageCount() - 1);
        return;
    default:
        break;
    }
    // The Find shortcut selects the search field's text and gives it focus; any other key goes to
    // QWidget.
    if (pEvent->matches(QKeySequence::Find)) {
        m_pFind->setFocus();
        m_pFind->selectAll();
        return;
    }
    QWidget::keyPressEvent(pEvent);
}
