/*
 * Builds the viewers for objects that are not plain images: an embedded PDF, a waveform drawn to
 * physical scale, a structured report with working links, or an HTML page of attributes.
 * CreateObjectView loads the object's content and picks the widget by content type. A CObjectFrame
 * shows one instance of a series at a time, with a chooser when there are several, and
 * ShowInstance swaps the content widget inside a fixed body and layout. A second constructor wraps
 * a widget that is already built.
 */
#include "ui/ObjectFrame.h"

#include "media/CatalogueLabels.h"
#include "media/SeriesEntry.h"
#include "media/StructuredReport.h"
#include "ui/MainFrame.h"
#include "ui/ObjectIcons.h"
#include "ui/PdfView.h"
#include "ui/TavolinApp.h"
#include "ui/WaveformView.h"
#include "view/ObjectPage.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A page of HTML in a read-only browser: the object's attributes, or why it cannot be shown.
QTextBrowser* NewPage(const std::string& html, QWidget* pOwner)
{
    QTextBrowser* pPage = new QTextBrowser(pOwner);
    // Clicks do not navigate the browser; in a report, anchorClicked is answered by
    // FollowReportLink.
    pPage->setOpenLinks(false);
    pPage->setHtml(QString::fromStdString(html));
    return pPage;
}

// Links of a report: to places inside it, or to the images and documents it references, which open in
// their windows when the media holds them.
void FollowReportLink(QTextBrowser* pPage, const QUrl& url)
{
    // A link with no scheme but a fragment only points inside the report, so it just scrolls to
    // it.
    if (url.scheme().isEmpty() && url.hasFragment()) {
        pPage->scrollToAnchor(url.fragment());
        return;
    }
    CReportLink link;
    if (!ParseReportLink(url.toString().toStdString(), link))
        return;
    // When the application cannot show the referenced instance, the message names its UID.
    if (!CTavolinApp::Instance().ShowInstance(link.strSOPInstanceUID))
        QMessageBox::information(
            pPage, QCoreApplication::translate("CObjectFrame", "Referenced object"),
            (link.strKind == "image"
                 ? QCoreApplication::translate("CObjectFrame", "The referenced image is not on this media.")
                 : QCoreApplication::translate("CObjectFrame",
                                               "The referenced object is not on this media.")) +
                "\n\n" + QString::fromStdString(link.strSOPInstanceUID));
}

// The screen's physical resolution, so that a millimetre of the ECG sheet is one on the screen; the
// 96 dots-per-inch default when the screen does not say.
double ScreenPixelsPerMm(QWidget* pWidget)
{
    const QScreen* pScreen = pWidget != nullptr && pWidget->screen() != nullptr
                                 ? pWidget->screen()
                                 : QGuiApplication::primaryScreen();
    const double dpi = pScreen != nullptr ? pScreen->physicalDotsPerInchX() : 96.0;
    // Readings outside 50 to 600 dpi count as wrong; for example, 96 dpi gives 96 / 25.4 ≈ 3.78
    // pixels per millimetre, and 700 dpi falls back to that too.
    return (dpi >= 50 && dpi <= 600 ? dpi : 96.0) / 25.4;
}

} // namespace

QWidget* CreateObjectView(const CImageEntry& entry, QWidget* pOwner)
{
    CObjectContent content;
    LoadObjectContent(entry, content);
    switch (content.eType) {
    case CObjectContent::Pdf:
        // The PDF bytes are copied into the QByteArray, so the view does not depend on content,
        // which ends with this call.
        return new CPdfView(QByteArray(content.pdf.data(), qsizetype(content.pdf.size())),
                            QString::fromStdString(entry.m_strSOPInstanceUID), pOwner);
    case CObjectContent::Waveform:
        return new CWaveformView(std::move(content.waveform), ScreenPixelsPerMm(pOwner), pOwner);
    case CObjectContent::Report: {
        QTextBrowser* pPage = NewPage(content.strHtml, pOwner);
        pPage->setObjectName("report");
        pPage->setProperty("reportState", QString::fromStdString(content.strReportState));
        // With the page as context the connection ends when the page is deleted.
        QObject::connect(pPage, &QTextBrowser::anchorClicked, pPage,
                         [pPage](const QUrl& url) { FollowReportLink(pPage, url); });
        return pPage;
    }
    case CObjectContent::Page:
        break;
    }
    // A Page, like any type without its own case, shows the HTML that LoadObjectContent produced.
    return NewPage(content.strHtml, pOwner);
}

CObjectFrame::CObjectFrame(CMainFrame* pMainFrame, CSeriesEntry* pSeries, int nInstance)
    : QMdiSubWindow(pMainFrame), m_pMainFrame(pMainFrame), m_pSeries(pSeries)
{
    setAttribute(Qt::WA_DeleteOnClose);
    const EObjectKind kind = pSeries->GetKind();
    setWindowTitle(QString::fromStdString(SeriesLabel(*pSeries)));
    setWindowIcon(ObjectKindIcon(kind, 32));
    m_pBody = new QWidget(this);
    m_pLayout = new QVBoxLayout(m_pBody);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(2);
    // The chooser only appears with more than one instance; an item reads, for example, "PDF 2 of
    // 5 (instance 7)".
    if (pSeries->m_images.size() > 1) {
        m_pChooser = new QComboBox(m_pBody);
        for (size_t i = 0; i < pSeries->m_images.size(); ++i)
            m_pChooser->addItem(tr("%1 %2 of %3 (instance %4)")
                                    .arg(QCoreApplication::translate(
                                        "Browser", ObjectKindTitle(pSeries->m_images[i]->m_eKind)))
                                    .arg(i + 1)
                                    .arg(pSeries->m_images.size())
                                    .arg(pSeries->m_images[i]->m_nInstanceNumber));
        m_pLayout->addWidget(m_pChooser);
        connect(m_pChooser, qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this](int nIndex) { ShowInstance(nIndex); });
    }
    setWidget(m_pBody);
    // The first content widget is built by the same path a chooser change takes.
    ShowInstance(nInstance);
}

CObjectFrame::CObjectFrame(CMainFrame* pMainFrame, QWidget* pContent, const QString& strTitle)
    : QMdiSubWindow(pMainFrame), m_pMainFrame(pMainFrame), m_pSeries(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(strTitle);
    setWindowIcon(ObjectKindIcon(EObjectKind::PDF, 32));
    m_pBody = new QWidget(this);
    m_pLayout = new QVBoxLayout(m_pBody);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    pContent->setParent(m_pBody);
    m_pContent = pContent;
    m_pLayout->addWidget(m_pContent, 1);
    setWidget(m_pBody);
}

void CObjectFrame::ShowInstance(int nInstance)
{
    if (m_pSeries == nullptr || m_pSeries->m_images.empty())
        return;
    // Out-of-range requests are clamped; with 5 instances, 9 shows the last (index 4) and -1 shows
    // the first.
    nInstance = std::clamp(nInstance, 0, static_cast<int>(m_pSeries->m_images.size()) - 1);
    if (nInstance == m_nInstance)
        return;
    m_nInstance = nInstance;
    if (m_pChooser != nullptr) {
        // Blocked so that setting the index does not loop back into ShowInstance through the
        // chooser's signal.
        const QSignalBlocker blocker(m_pChooser);
        m_pChooser->setCurrentIndex(nInstance);
    }
    if (m_pContent != nullptr) {
        m_pLayout->removeWidget(m_pContent);
        // Deleted on the next turn of the event loop and not at once, so a view whose own signal
        // led here is not destroyed while its handler is still running.
        m_pContent->deleteLater();
    }
    m_pContent = CreateObjectView(*m_pSeries->m_images[static_cast<size_t>(nInstance)], m_pBody);
    m_pLayout->addWidget(m_pContent, 1);
    m_pContent->setFocus();
}
