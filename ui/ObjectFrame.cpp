#include "ui/ObjectFrame.h"

#include "media/CatalogueLabels.h"
#include "media/MediaPath.h"
#include "media/ObjectReader.h"
#include "media/SeriesEntry.h"
#include "ui/MainFrame.h"
#include "ui/ObjectIcons.h"
#include "view/ObjectPage.h"

#include <QComboBox>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A page of HTML in a read-only browser: the object's attributes, or why it cannot be shown.
QTextBrowser* NewPage(const std::string& html, QWidget* pOwner)
{
    QTextBrowser* pPage = new QTextBrowser(pOwner);
    pPage->setOpenLinks(false);
    pPage->setHtml(QString::fromStdString(html));
    return pPage;
}

} // namespace

QWidget* CreateObjectView(const CImageEntry& entry, QWidget* pOwner)
{
    CObjectInfo info;
    std::string error;
    if (!ReadObjectInfo(entry, info, error))
        return NewPage(ObjectErrorHtml(entry.m_eKind,
                                       ResolveReferencedFile(entry.m_strMediaDir, entry.m_fileIDComponents),
                                       error),
                       pOwner);
    return NewPage(ObjectInfoHtml(info, std::string()), pOwner);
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
    if (pSeries->m_images.size() > 1) {
        m_pChooser = new QComboBox(m_pBody);
        for (size_t i = 0; i < pSeries->m_images.size(); ++i)
            m_pChooser->addItem(QString("%1 %2 of %3 (instance %4)")
                                    .arg(ObjectKindTitle(pSeries->m_images[i]->m_eKind))
                                    .arg(i + 1)
                                    .arg(pSeries->m_images.size())
                                    .arg(pSeries->m_images[i]->m_nInstanceNumber));
        m_pLayout->addWidget(m_pChooser);
        connect(m_pChooser, qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this](int nIndex) { ShowInstance(nIndex); });
    }
    setWidget(m_pBody);
    ShowInstance(nInstance);
}

void CObjectFrame::ShowInstance(int nInstance)
{
    if (m_pSeries->m_images.empty())
        return;
    nInstance = std::clamp(nInstance, 0, static_cast<int>(m_pSeries->m_images.size()) - 1);
    if (nInstance == m_nInstance)
        return;
    m_nInstance = nInstance;
    if (m_pChooser != nullptr) {
        const QSignalBlocker blocker(m_pChooser);
        m_pChooser->setCurrentIndex(nInstance);
    }
    if (m_pContent != nullptr) {
        m_pLayout->removeWidget(m_pContent);
        m_pContent->deleteLater();
    }
    m_pContent = CreateObjectView(*m_pSeries->m_images[static_cast<size_t>(nInstance)], m_pBody);
    m_pLayout->addWidget(m_pContent, 1);
    m_pContent->setFocus();
}
