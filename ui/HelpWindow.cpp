/*
 * Holds the help window, a separate top-level window that shows local guide pages in a
 * QTextBrowser. A toolbar offers back and forward, whose enabled state follows the browser's
 * history signals, and a search field whose next and previous actions call FindNext. ShowPage
 * loads a file only when it differs from the current one, then brings the window to the front.
 * FindNext searches from the cursor, wraps once to the other end of the page, and reports a miss
 * in a label on the toolbar.
 */
#include "ui/HelpWindow.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

// Qt::Window makes this widget its own window even though it has a parent.
CHelpWindow::CHelpWindow(QWidget* pParent)
    : QWidget(pParent, Qt::Window), m_pBrowser(new QTextBrowser(this)), m_pSearch(new QLineEdit(this)),
      m_pNotFound(new QLabel(this))
{
    setObjectName("helpWindow");
    // The guide left open does not keep Tavolin running once its main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("Tavolin Help"));
    resize(900, 760);
    // Links to other sites go to the desktop's browser; the guide's own anchors stay here.
    m_pBrowser->setOpenExternalLinks(true);
    m_pBrowser->setAccessibleName(tr("Help page"));

    QToolBar* pBar = new QToolBar(this);
    pBar->setAccessibleName(tr("Help navigation"));
    QAction* pBack = pBar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("&Back"));
    pBack->setShortcut(QKeySequence::Back);
    pBack->setToolTip(tr("Back (Alt+Left)"));
    pBack->setEnabled(false);
    QAction* pForward = pBar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("&Forward"));
    pForward->setShortcut(QKeySequence::Forward);
    pForward->setToolTip(tr("Forward (Alt+Right)"));
    pForward->setEnabled(false);
    connect(pBack, &QAction::triggered, m_pBrowser, &QTextBrowser::backward);
    connect(pForward, &QAction::triggered, m_pBrowser, &QTextBrowser::forward);
    connect(m_pBrowser, &QTextBrowser::backwardAvailable, pBack, &QAction::setEnabled);
    connect(m_pBrowser, &QTextBrowser::forwardAvailable, pForward, &QAction::setEnabled);
    pBar->addSeparator();

    QLabel* pFindLabel = new QLabel(tr("F&ind:"), this);
    pFindLabel->setBuddy(m_pSearch);
    m_pSearch->setPlaceholderText(tr("Search the guide"));
    m_pSearch->setAccessibleName(tr("Search the guide"));
    m_pSearch->setClearButtonEnabled(true);
    pBar->addWidget(pFindLabel);
    pBar->addWidget(m_pSearch);
    QAction* pPrevious = pBar->addAction(style()->standardIcon(QStyle::SP_ArrowUp), tr("Find &Previous"));
    pPrevious->setShortcut(QKeySequence::FindPrevious);
    QAction* pNext = pBar->addAction(style()->standardIcon(QStyle::SP_ArrowDown), tr("Find &Next"));
    pNext->setShortcut(QKeySequence::FindNext);
    connect(pNext, &QAction::triggered, this, [this] { FindNext(false); });
    connect(pPrevious, &QAction::triggered, this, [this] { FindNext(true); });
    // Enter in the field searches forward, the same as Find Next.
    connect(m_pSearch, &QLineEdit::returnPressed, this, [this] { FindNext(false); });
    pBar->addWidget(m_pNotFound);
    QShortcut* pFind = new QShortcut(QKeySequence::Find, this);
    // The find shortcut moves the focus to the search field and selects its text, so typing
    // replaces the last search.
    connect(pFind, &QShortcut::activated, this, [this] {
        m_pSearch->setFocus(Qt::ShortcutFocusReason);
        m_pSearch->selectAll();
    });
    // Escape only closes the window; the widget and its history stay for the next ShowPage.
    QShortcut* pClose = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(pClose, &QShortcut::activated, this, &QWidget::close);

    QVBoxLayout* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    pLayout->addWidget(pBar);
    pLayout->addWidget(m_pBrowser);
}

// The path is made absolute so it compares equal to the browser's current source. Showing the same
// page again keeps its scroll position and history. The window title comes from the page's own
// title, falling back to the default.
void CHelpWindow::ShowPage(const QString& strPath)
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(strPath).absoluteFilePath());
    if (m_pBrowser->source() != url) {
        // Another language starts a history of its own.
        m_pBrowser->setSource(url);
        m_pBrowser->clearHistory();
    }
    const QString strTitle = m_pBrowser->documentTitle();
    setWindowTitle(strTitle.isEmpty() ? QString(tr("Tavolin Help")) : strTitle);
    show();
    raise();
    activateWindow();
}

// The label is cleared on every search. An empty search text returns false without searching.
bool CHelpWindow::FindNext(bool bBackwards)
{
    const QString strText = m_pSearch->text();
    m_pNotFound->clear();
    if (strText.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        bBackwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (m_pBrowser->find(strText, flags))
        return true;
    // Once more from the other end of the page.
    QTextCursor cursor = m_pBrowser->textCursor();
    // Moving the cursor to the start (forward) or the end (backward) lets a single retry wrap
    // around. If that retry also fails, the text is not on the page.
    cursor.movePosition(bBackwards ? QTextCursor::End : QTextCursor::Start);
    m_pBrowser->setTextCursor(cursor);
    if (m_pBrowser->find(strText, flags))
        return true;
    m_pNotFound->setText(tr("  Not found"));
    return false;
}
