/*
 * This is the main window: it builds one QAction per resource command, then tool bars, status bar
 * and menu bar from the resource definitions, all looking actions up by id. A command runs by
 * asking, in turn, the active series view, its child frame, another active command window, this
 * frame and the application, and the first that takes it ends the search. Command states are
 * recomputed in UpdateCommandUI, which is batched through a zero-interval timer or run when a menu
 * opens. Plane marks from several sources are merged and pushed to every series window, and
 * dropped folders or DICOMDIR files open media.
 */
#include "ui/MainFrame.h"

#include "media/SeriesEntry.h"
#include "res/Resource.h"
#include "res/UiResources.h"
#include "ui/ChildFrame.h"
#include "ui/LockKeys.h"
#include "ui/QtResources.h"
#include "ui/SeriesViewWidget.h"
#include "ui/TavolinApp.h"
#include "view/SeriesView.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

using Entry = CCmdEntry<CMainFrame>;

// The text of a command wherever it shows outside a menu: the menu's text without its shortcut part.
QString FirstMenuText(int nID, const std::vector<CMenuItemDef>& items)
{
    // The search is depth first, and the first item with this id and non-empty text wins. The
    // shortcut after the tab is dropped, so "&Play\tSpace" becomes "&Play" before TrMenu.
    for (const CMenuItemDef& item : items) {
        if (item.nID == nID && !item.strText.empty())
            return TrMenu(item.strText.substr(0, item.strText.find('\t')));
        const QString text = FirstMenuText(nID, item.children);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

// A tool tip with the command's shortcut after it, as "Play (Space)", so single-key shortcuts are found
// from the tool bars as well as from the menus.
QString TipWithShortcut(const QString& strTip, const QAction* pAction)
{
    const QList<QKeySequence> keys = pAction->shortcuts();
    // Only the first shortcut is shown; a command with no shortcut, or an empty tip, keeps the tip
    // unchanged.
    if (keys.isEmpty() || strTip.isEmpty())
        return strTip;
    return strTip + " (" + keys.front().toString(QKeySequence::NativeText) + ")";
}

} // namespace

CMainFrame::CMainFrame(CTavolinApp* pApp) : m_pApp(pApp)
{
    InitUiResources();
    m_pMdiArea = new QMdiArea(this);
    m_pMdiArea->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(m_pMdiArea);
    setWindowIcon(QIcon(":/icons/tavolin.svg"));
    setAcceptDrops(true);
    m_pUpdateTimer = new QTimer(this);
    // A single-shot, zero-interval timer: restarting it while pending means many RequestUpdate
    // calls in one pass of the event loop give one UpdateCommandUI.
    m_pUpdateTimer->setSingleShot(true);
    m_pUpdateTimer->setInterval(0);
    connect(m_pUpdateTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    // The actions must exist first: the tool bars and the menu bar find them through Action(id).
    CreateActions();
    CreateToolBars();
    CreateStatusBar();
    SetMenuResource(IDR_MAINFRAME);
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::OnSubWindowActivated);
    // The lock indicators follow every key and the program's return to the foreground.
    SetLockKeySource(ReadLockKeyState);
    // A filter on the application sees the key events of every widget, not only those sent to this
    // window.
    qApp->installEventFilter(this);
    OnUpdateFrameTitle();
    UpdateCommandUI();
}

CMainFrame::~CMainFrame()
{
    // The windows that gave marks are deleted after this frame's members, by the widgets' own
    // destructors: they must no longer reach the map.
    for (const auto& source : m_planeMarks)
        disconnect(source.first, &QObject::destroyed, this, nullptr);
}

bool CMainFrame::OnCmdMsg(int nID, CCmdUI* pUI)
{
    // Each row gives a first and a last command id, so one row can cover a range, such as the cine
    // to measure tool bar commands, with the command handler and the state handler.
    static const Entry table[] = {
        {ID_VIEW_ZOOM_TOOLS, ID_VIEW_ZOOM_TOOLS, &CMainFrame::OnToggleToolBar,
         &CMainFrame::OnUpdateToggleToolBar},
        {ID_VIEW_IMAGE_TOOLS, ID_VIEW_IMAGE_TOOLS, &CMainFrame::OnToggleToolBar,
         &CMainFrame::OnUpdateToggleToolBar},
        {ID_VIEW_CINE_TOOLS, ID_VIEW_MEASURE_TOOLS, &CMainFrame::OnToggleToolBar,
         &CMainFrame::OnUpdateToggleToolBar},
        {ID_VIEW_TOOLBAR, ID_VIEW_TOOLBAR, &CMainFrame::OnToggleToolBar, &CMainFrame::OnUpdateToggleToolBar},
        {ID_VIEW_STATUS_BAR, ID_VIEW_STATUS_BAR, &CMainFrame::OnViewStatusBar,
         &CMainFrame::OnUpdateViewStatusBar},
        {ID_BULGARIAN_HELP, ID_BULGARIAN_HELP, &CMainFrame::OnBulgarianHelp,
         &CMainFrame::OnUpdateBulgarianHelp},
        {ID_HELP_FINDER, ID_HELP_FINDER, &CMainFrame::OnHelp, nullptr},
        {ID_CONTEXT_HELP, ID_DEFAULT_HELP, &CMainFrame::OnHelp, nullptr},
        {ID_APP_EXIT, ID_APP_EXIT, &CMainFrame::OnAppExit, nullptr},
        {ID_WINDOW_ARRANGE, ID_WINDOW_TILE_HORZ, &CMainFrame::OnWindowArrange, nullptr},
    };
    return DispatchCmdMsg(*this, table, nID, pUI);
}

CChildFrame* CMainFrame::ActiveChild() const
{
    return qobject_cast<CChildFrame*>(m_pMdiArea->activeSubWindow());
}

CCmdTarget* CMainFrame::OtherActiveWindow() const
{
    // Null while a series window is active, so the child frame's own commands are not asked a
    // second time as an "other" window.
    if (ActiveChild() != nullptr)
        return nullptr;
    return dynamic_cast<CCmdTarget*>(m_pMdiArea->activeSubWindow());
}

CSeriesView* CMainFrame::ActiveView() const
{
    CChildFrame* pChild = ActiveChild();
    if (pChild == nullptr || pChild->GetActivePane() == nullptr)
        return nullptr;
    return &pChild->GetActivePane()->View();
}

bool CMainFrame::RouteCommand(int nID)
{
    // The route ends at the first target that takes the command. An update is requested even when
    // none does, since a command may change states elsewhere.
    bool bHandled = false;
    if (CSeriesView* pView = ActiveView(); pView != nullptr && pView->OnCmdMsg(nID, nullptr))
        bHandled = true;
    else if (CChildFrame* pChild = ActiveChild(); pChild != nullptr && pChild->OnCmdMsg(nID, nullptr))
        bHandled = true;
    else if (CCmdTarget* pOther = OtherActiveWindow(); pOther != nullptr && pOther->OnCmdMsg(nID, nullptr))
        bHandled = true;
    else if (OnCmdMsg(nID, nullptr))
        bHandled = true;
    else if (m_pApp != nullptr && m_pApp->OnCmdMsg(nID, nullptr))
        bHandled = true;
    RequestUpdate();
    return bHandled;
}

// Follows the same order as RouteCommand; pUI must not be null, since an unhandled command
// disables it.
bool CMainFrame::RouteUpdate(int nID, CCmdUI* pUI)
{
    if (CSeriesView* pView = ActiveView(); pView != nullptr && pView->OnCmdMsg(nID, pUI))
        return true;
    if (CChildFrame* pChild = ActiveChild(); pChild != nullptr && pChild->OnCmdMsg(nID, pUI))
        return true;
    if (CCmdTarget* pOther = OtherActiveWindow(); pOther != nullptr && pOther->OnCmdMsg(nID, pUI))
        return true;
    if (OnCmdMsg(nID, pUI))
        return true;
    if (m_pApp != nullptr && m_pApp->OnCmdMsg(nID, pUI))
        return true;
    pUI->Enable(false);
    return false;
}

// Every action is routed anew on each pass.
void CMainFrame::UpdateCommandUI()
{
    for (auto& [nID, pAction] : m_actions) {
        CCmdUI ui(nID);
        RouteUpdate(nID, &ui);
        pAction->setEnabled(ui.m_bEnabled);
        // Once a state handler sets a check, the action stays checkable; nothing here turns that
        // back.
        if (pAction->isCheckable() || ui.m_nCheck != 0) {
            pAction->setCheckable(true);
            pAction->setChecked(ui.m_nCheck != 0);
        }
        if (ui.m_bTextSet) {
            pAction->setText(QString::fromStdString(ui.m_strText));
            // A command whose text changes with its state (Play / Pause) says the same in its tool tip.
            pAction->setToolTip(TipWithShortcut(MenuText(ui.m_strText), pAction));
        }
    }
    // The grid button's tooltip and prompt name the state it leads to; without a series window they go
    // back to the command's own texts.
    if (QAction* pSingle = Action(ID_SINGLE_VIEW)) {
        // With no series window, the tip and prompt fall back to the string resource's own parts.
        const std::string strPrompt = LoadResString(ID_SINGLE_VIEW);
        CChildFrame* pChild = ActiveChild();
        pSingle->setToolTip(pChild ? pChild->SingleViewText(true) : MenuText(TipOf(strPrompt)));
        pSingle->setStatusTip(pChild ? pChild->SingleViewText(false)
                                     : QString::fromStdString(PromptOf(strPrompt)));
    }
}

void CMainFrame::RequestUpdate()
{
    m_pUpdateTimer->start();
}

QAction* CMainFrame::Action(int nID)
{
    auto it = m_actions.find(nID);
    return it == m_actions.end() ? nullptr : it->second;
}

QToolBar* CMainFrame::ToolBar(int nToolBarID) const
{
    auto it = m_toolBars.find(nToolBarID);
    return it == m_toolBars.end() ? nullptr : it->second;
}

void CMainFrame::CreateActions()
{
    // Text is looked up in the document menu, then the main menu, then any other menu, and at last
    // in the tip part of the string resource.
    for (int nID : AllResourceCommandIDs()) {
        QString text = FirstMenuText(nID, GetMenuResource(IDR_TavolinTYPE));
        if (text.isEmpty())
            text = FirstMenuText(nID, GetMenuResource(IDR_MAINFRAME));
        if (text.isEmpty())
            for (int nMenu : GetMenuResourceIDs())
                if (text.isEmpty())
                    text = FirstMenuText(nID, GetMenuResource(nMenu));
        const std::string strPrompt = LoadResString(nID);
        if (text.isEmpty())
            text = QString::fromStdString(TipOf(strPrompt));
        QAction* pAction = new QAction(text, this);
        pAction->setIcon(IconOf(nID));
        pAction->setStatusTip(QString::fromStdString(PromptOf(strPrompt)));
        pAction->setToolTip(MenuText(TipOf(strPrompt)));
        pAction->setIconVisibleInMenu(false);
        // Application-wide context lets the shortcuts fire while a series window or another
        // top-level window has the focus.
        pAction->setShortcutContext(Qt::ApplicationShortcut);
        connect(pAction, &QAction::triggered, this, [this, nID]() { RouteCommand(nID); });
        m_actions[nID] = pAction;
        addAction(pAction); // shortcuts work whatever menu is shown
    }
    // Accelerators are appended, so a command may have several keys; its first key is the one
    // TipWithShortcut shows.
    for (const CAccelDef& accel : GetAccelerators()) {
        QAction* pAction = Action(accel.nID);
        QList<QKeySequence> keys = pAction->shortcuts();
        keys.append(QKeySequence(QString::fromStdString(accel.strKeys)));
        pAction->setShortcuts(keys);
    }
    // The tips get their shortcut only after all accelerators are in place.
    for (int nID : AllResourceCommandIDs())
        if (QAction* pAction = Action(nID))
            pAction->setToolTip(TipWithShortcut(pAction->toolTip(), pAction));
}

void CMainFrame::CreateToolBars()
{
    for (const CToolBarDef& def : GetToolBars()) {
        // A doubled ampersand in the resource title shows as a single one in the bar's title.
        QToolBar* pBar = new QToolBar(TrMenu(def.strTitle).replace("&&", "&"), this);
        pBar->setObjectName(QString("toolbar%1").arg(def.nID));
        pBar->setIconSize(QSize(32, 32));
        for (int nID : def.buttons) {
            // An id of 0 in the button list marks a separator; ids in the removed list get no
            // button.
            if (nID == 0) {
                pBar->addSeparator();
                continue;
            }
            if (std::find(def.removed.begin(), def.removed.end(), nID) != def.removed.end())
                continue;
            QAction* pAction = Action(nID);
            pBar->addAction(pAction);
            // A screen reader names the button after its command and reads its prompt as the description
            // (the button itself shows only an icon).
            if (QWidget* pButton = pBar->widgetForAction(pAction)) {
                // Mnemonic marks and any text after a tab are stripped from the name.
                pButton->setAccessibleName(QString(pAction->text()).remove('&').section('\t', 0, 0));
                pButton->setAccessibleDescription(pAction->statusTip());
            }
            if (std::find(def.dropDowns.begin(), def.dropDowns.end(), nID) != def.dropDowns.end()) {
                // The button's menu is the first top entry's items of the drop-down resource.
                // MenuButtonPopup keeps a click on the button running the command, while the arrow
                // opens the menu.
                QToolButton* pButton = qobject_cast<QToolButton*>(pBar->widgetForAction(pAction));
                QMenu* pMenu = new QMenu(pButton);
                const std::vector<CMenuItemDef>& menu = GetMenuResource(GetDropDownMenu(nID));
                if (!menu.empty())
                    FillMenu(pMenu, menu.front().children, [this](int n) { return Action(n); });
                ConnectDynamicMenus(pMenu);
                connect(pMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
                pButton->setMenu(pMenu);
                pButton->setPopupMode(QToolButton::MenuButtonPopup);
            }
        }
        pBar->setAccessibleName(pBar->windowTitle());
        addToolBar(Qt::TopToolBarArea, pBar);
        m_toolBars[def.nID] = pBar;
    }
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* pStatus = statusBar();
    for (const char* pszIndicator : {"CAP", "NUM", "SCRL"}) {
        QLabel* pLabel = new QLabel(pszIndicator, pStatus);
        // UpdateLockIndicators finds the labels by these object names; they start greyed until a
        // state is read.
        pLabel->setObjectName(pszIndicator);
        pLabel->setEnabled(false);
        pStatus->addPermanentWidget(pLabel);
    }
    pStatus->showMessage(QString::fromStdString(LoadResString(AFX_IDS_IDLEMESSAGE)));
}

bool CMainFrame::event(QEvent* pEvent)
{
    // A prompt that goes away leaves the idle message, not an empty bar.
    if (pEvent->type() == QEvent::StatusTip) {
        const QString strTip = static_cast<QStatusTipEvent*>(pEvent)->tip();
        statusBar()->showMessage(strTip.isEmpty() ? QString::fromStdString(LoadResString(AFX_IDS_IDLEMESSAGE))
                                                  : strTip);
        return true;
    }
    return QMainWindow::event(pEvent);
}

bool CMainFrame::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    const QEvent::Type type = pEvent->type();
    // An open menu takes the letters typed into it as its items' mnemonics: without this, the single-key
    // shortcuts (G, Z, A...) would be run instead and the menu would stay open.
    if (type == QEvent::ShortcutOverride && qobject_cast<QMenu*>(pWatched) != nullptr) {
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        // Only Shift and keypad modifiers pass, with one printable, non-space character. Accepting
        // the override sends the key to the menu as an ordinary key press instead of firing a
        // shortcut.
        if ((pKey->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0 &&
            pKey->text().size() == 1 && pKey->text().front().isPrint() && !pKey->text().front().isSpace()) {
            pKey->accept();
            return true;
        }
    }
    if (type == QEvent::KeyRelease || type == QEvent::ApplicationActivate ||
        (type == QEvent::KeyPress && pWatched->isWidgetType())) {
        const int nKey = type == QEvent::ApplicationActivate ? 0 : static_cast<QKeyEvent*>(pEvent)->key();
        if (nKey == 0 || nKey == Qt::Key_CapsLock || nKey == Qt::Key_NumLock || nKey == Qt::Key_ScrollLock)
            UpdateLockIndicators();
    }
    return QMainWindow::eventFilter(pWatched, pEvent);
}

void CMainFrame::SetLockKeySource(std::function<int()> source)
{
    m_lockKeySource = std::move(source);
    UpdateLockIndicators();
}

void CMainFrame::UpdateLockIndicators()
{
    // Without a source, or when the source returns -1, every indicator is greyed.
    const int nState = m_lockKeySource ? m_lockKeySource() : -1;
    const std::pair<const char*, int> indicators[] = {
        {"CAP", LOCK_CAPS}, {"NUM", LOCK_NUM}, {"SCRL", LOCK_SCROLL}};
    for (const auto& [pszName, nBit] : indicators)
        if (QLabel* pLabel = statusBar()->findChild<QLabel*>(pszName))
            pLabel->setEnabled(nState >= 0 && (nState & nBit) != 0);
}

void CMainFrame::SetMenuResource(int nMenuID)
{
    // When the same menu resource is asked for again, nothing is rebuilt.
    if (m_nMenuID == nMenuID)
        return;
    m_nMenuID = nMenuID;
    QMenuBar* pBar = menuBar();
    pBar->clear();
    for (const CMenuItemDef& top : GetMenuResource(nMenuID)) {
        QMenu* pMenu = pBar->addMenu(TrMenu(top.strText));
        const std::vector<CMenuItemDef>& items = top.children;
        FillMenu(pMenu, items, [this](int n) { return Action(n); });
        ConnectDynamicMenus(pMenu);
        connect(pMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
        // The top menu holding the cascade command gets the list of windows refilled each time it
        // opens.
        if (std::any_of(items.begin(), items.end(),
                        [](const CMenuItemDef& i) { return i.nID == ID_WINDOW_CASCADE; }))
            connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu]() { FillWindowList(pMenu); });
    }
}

void CMainFrame::ConnectDynamicMenus(QMenu* pMenu)
{
    for (QAction* pAction : pMenu->actions()) {
        QMenu* pSub = pAction->menu();
        if (pSub == nullptr)
            continue;
        const QList<QAction*> subActions = pSub->actions();
        int nFirstID = 0;
        // A submenu whose first item is one of these first ids is dynamic and is refilled on each
        // show; any other submenu is searched for nested ones.
        for (int nID : {ID_STORED_WINDOW_FIRST, ID_PREDEFINED_WINDOW_FIRST, ID_PRESENTATION_FIRST})
            if (!subActions.isEmpty() && subActions.front() == Action(nID))
                nFirstID = nID;
        if (nFirstID != 0)
            connect(pSub, &QMenu::aboutToShow, this,
                    [this, pSub, nFirstID]() { FillDynamicMenu(pSub, nFirstID); });
        else
            ConnectDynamicMenus(pSub);
    }
}

void CMainFrame::FillDynamicMenu(QMenu* pMenu, int nFirstID)
{
    // The state handler is asked with m_bSubMenu set and lists the menu's entries in ui.m_items.
    CCmdUI ui(nFirstID);
    ui.m_bSubMenu = true;
    RouteUpdate(nFirstID, &ui);
    // Items made here belong to the menu and go with the next clear; the frame's own actions stay.
    pMenu->clear();
    for (const CCmdUIItem& item : ui.m_items) {
        // Each entry runs its own id through RouteCommand.
        QAction* pItem = pMenu->addAction(QString::fromStdString(item.strText));
        pItem->setCheckable(true);
        pItem->setChecked(item.bChecked);
        const int nID = item.nID;
        connect(pItem, &QAction::triggered, this, [this, nID]() { RouteCommand(nID); });
    }
    if (ui.m_items.empty()) {
        // Nothing to choose: the resource's placeholder, greyed.
        QString text = FirstMenuText(nFirstID, GetMenuResource(IDR_WINDOW_MENU));
        // The placeholder text comes from the window menu, or else from the document menu.
        if (text.isEmpty())
            text = FirstMenuText(nFirstID, GetMenuResource(IDR_TavolinTYPE));
        QAction* pPlaceholder = pMenu->addAction(text);
        pPlaceholder->setEnabled(false);
    }
}

QList<QMdiSubWindow*> CMainFrame::SeriesWindows() const
{
    return m_pMdiArea->subWindowList(QMdiArea::CreationOrder);
}

void CMainFrame::FillWindowList(QMenu* pMenu)
{
    // Only the entries added on the last show are removed and deleted; the resource's own items
    // stay.
    for (QAction* pAction : m_windowListActions) {
        pMenu->removeAction(pAction);
        pAction->deleteLater();
    }
    m_windowListActions.clear();
    const QList<QMdiSubWindow*> windows = SeriesWindows();
    if (windows.isEmpty())
        return;
    m_windowListActions.push_back(pMenu->addSeparator());
    int nNumber = 0;
    for (QMdiSubWindow* pWindow : windows) {
        ++nNumber;
        // The first nine get their digit as the mnemonic; '&' in a title is not one. Two windows of one
        // study share their title: the series they show tell them apart.
        QString strTitle = pWindow->windowTitle();
        if (const auto* pChild = qobject_cast<const CChildFrame*>(pWindow)) {
            QStringList series;
            for (int k = 0; k < pChild->GetPaneCount(); ++k) {
                const CSeriesEntry* pSeries = pChild->GetPane(k)->View().GetSeries();
                if (pSeries == nullptr)
                    continue;
                QString strSeries = tr("%1 Series# %2")
                                        .arg(QString::fromStdString(pSeries->m_strModality),
                                             QString::fromStdString(pSeries->m_strSeriesNumber));
                if (!pSeries->m_strSeriesDescription.empty())
                    strSeries += ", " + QString::fromStdString(pSeries->m_strSeriesDescription);
                series << strSeries;
            }
            if (!series.isEmpty())
                strTitle += " \u2014 " + series.join(" | ");
        }
        strTitle.replace('&', "&&");
        const QString strText = nNumber <= 9 ? QString("&%1 %2").arg(nNumber).arg(strTitle)
                                             : QString("%1 %2").arg(nNumber).arg(strTitle);
        QAction* pAction = pMenu->addAction(strText);
        pAction->setCheckable(true);
        pAction->setChecked(pWindow == m_pMdiArea->activeSubWindow());
        // The guarded pointer turns an entry for a window closed since the menu was filled into a
        // no-op.
        connect(pAction, &QAction::triggered, this, [this, pWindow = QPointer<QMdiSubWindow>(pWindow)]() {
            if (pWindow == nullptr)
                return;
            if (pWindow->isMinimized())
                pWindow->showNormal();
            m_pMdiArea->setActiveSubWindow(pWindow);
        });
        m_windowListActions.push_back(pAction);
    }
}

CChildFrame* CMainFrame::CreateChildFrame()
{
    CChildFrame* pChild = new CChildFrame(this, m_bSplitView);
    // Its views start from what the user chose in the windows before (and in earlier runs).
    for (int i = 0; i < pChild->GetPaneCount(); ++i)
        pChild->GetPane(i)->View().UsePreferences(m_pApp != nullptr ? m_pApp->ViewPreferences() : nullptr);
    m_pMdiArea->addSubWindow(pChild);
    // Without an application, new windows open maximised.
    const EWindowArrangement nArrangement = m_pApp != nullptr ? m_pApp->Arrangement() : ARRANGE_MAXIMIZED;
    if (nArrangement == ARRANGE_MAXIMIZED) {
        pChild->showMaximized();
    } else {
        // The windows were tiled or cascaded: the new one joins them, arranged again.
        pChild->showNormal();
        // This arranges all windows again and stores the same arrangement once more.
        OnWindowArrange(nArrangement == ARRANGE_TILED ? ID_WINDOW_TILE_HORZ : ID_WINDOW_CASCADE);
    }
    // Maximising a series window brings back maximised new windows.
    connect(pChild, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                // Only the change into the maximised state counts, not a window that stays
                // maximised.
                if (m_pApp != nullptr && !(oldState & Qt::WindowMaximized) &&
                    (newState & Qt::WindowMaximized))
                    m_pApp->SetArrangement(ARRANGE_MAXIMIZED);
            });
    return pChild;
}

void CMainFrame::SetPlaneMarks(QObject* pSource, std::vector<CPlaneMark> marks)
{
    if (!pSource)
        return;
    // The destroyed connection is made once per source, when it first gives marks, and it drops
    // the source's marks and reapplies the rest.
    if (m_planeMarks.find(pSource) == m_planeMarks.end())
        connect(pSource, &QObject::destroyed, this, [this, pSource] {
            m_planeMarks.erase(pSource);
            ApplyPlaneMarks();
        });
    m_planeMarks[pSource] = std::move(marks);
    // Several calls in one pass of the event loop share one deferred ApplyPlaneMarks.
    if (m_bPlaneMarksPending)
        return;
    m_bPlaneMarksPending = true;
    QTimer::singleShot(0, this, [this] { ApplyPlaneMarks(); });
}

std::vector<CPlaneMark> CMainFrame::PlaneMarks() const
{
    std::vector<CPlaneMark> all;
    // The marks of all sources are concatenated in the map's order.
    for (const auto& source : m_planeMarks)
        all.insert(all.end(), source.second.begin(), source.second.end());
    return all;
}

void CMainFrame::ApplyPlaneMarks()
{
    // Cleared first, so marks set while applying schedule a new pass.
    m_bPlaneMarksPending = false;
    const std::vector<CPlaneMark> all = PlaneMarks();
    for (QMdiSubWindow* pWindow : SeriesWindows())
        if (CChildFrame* pChild = qobject_cast<CChildFrame*>(pWindow))
            for (CSeriesView* pView : pChild->GetPaneViews())
                if (pView)
                    pView->SetPlaneMarks(all);
}

void CMainFrame::OnSubWindowActivated(QMdiSubWindow* /*pWindow*/)
{
    // A series window opened since the marks last changed takes them now.
    ApplyPlaneMarks();
    // The document menu is shown while a series window or another command window is active; the
    // main menu is shown otherwise.
    SetMenuResource(ActiveChild() != nullptr || OtherActiveWindow() != nullptr ? IDR_TavolinTYPE
                                                                               : IDR_MAINFRAME);
    OnUpdateFrameTitle();
    RequestUpdate();
}

// The patterns the platform composes a maximised window's caption with. Our catalogue keeps them as they
// are in every language, so that the platform finds its own form ("- [child]") in the caption composed
// below and does not compose it a second time.
static const char* const kMaximisedCaptionPatterns[] = {QT_TRANSLATE_NOOP("QMdiSubWindow", "%1 - [%2]"),
                                                        QT_TRANSLATE_NOOP("QMdiSubWindow", "- [%1]")};

void CMainFrame::OnUpdateFrameTitle()
{
    const QString strApp = QString::fromStdString(LoadResString(IDR_MAINFRAME));
    CChildFrame* pChild = ActiveChild();
    if (pChild == nullptr) {
        setWindowTitle(strApp);
    } else if (pChild->isMaximized()) {
        // The form the platform gives a maximised window's caption, composed here: the platform's own
        // composing starts from whatever caption it found and goes stale as windows change state.
        setWindowTitle(QCoreApplication::translate("QMdiSubWindow", kMaximisedCaptionPatterns[0])
                           .arg(strApp, pChild->windowTitle()));
    } else {
        // A window that is not maximised gives "App - [ Child ]", with spaces inside the brackets,
        // unlike the maximised form.
        setWindowTitle(QString("%1 - [ %2 ]").arg(strApp, pChild->windowTitle()));
    }
}

void CMainFrame::RequestTitleUpdate()
{
    // Deferred, so the title reads the window states once the current event has been handled.
    QTimer::singleShot(0, this, &CMainFrame::OnUpdateFrameTitle);
}

int CMainFrame::TrackPopupMenu(int nMenuID, const QPoint& globalPoint)
{
    // Returns the chosen command's id, or 0 for an empty resource or a closed popup. The items are
    // the frame's own actions, so choosing one also runs it through RouteCommand.
    const std::vector<CMenuItemDef>& menu = GetMenuResource(nMenuID);
    if (menu.empty())
        return 0;
    // This popup has no aboutToShow connection, so states are refreshed before it is shown.
    UpdateCommandUI();
    QMenu popup;
    FillMenu(&popup, menu.front().children, [this](int n) { return Action(n); });
    QAction* pChosen = popup.exec(globalPoint);
    for (auto& [nID, pAction] : m_actions)
        if (pAction == pChosen)
            return nID;
    return 0;
}

QToolBar* CMainFrame::ToolBarOfCommand(int nID) const
{
    switch (nID) {
    case ID_VIEW_TOOLBAR:
        return ToolBar(IDR_MAINFRAME);
    case ID_VIEW_ZOOM_TOOLS:
        return ToolBar(IDR_ZOOM_TOOLBAR);
    case ID_VIEW_IMAGE_TOOLS:
        return ToolBar(IDR_IMAGE_TOOLBAR);
    case ID_VIEW_MEASURE_TOOLS:
        return ToolBar(IDR_MEASURE_TOOLBAR);
    case ID_VIEW_CINE_TOOLS:
        return ToolBar(IDR_CINE_TOOLBAR);
    default:
        return nullptr;
    }
}

void CMainFrame::OnToggleToolBar(int nID)
{
    if (QToolBar* pBar = ToolBarOfCommand(nID))
        pBar->setVisible(pBar->isHidden());
}

void CMainFrame::OnUpdateToggleToolBar(CCmdUI* pCmdUI)
{
    QToolBar* pBar = ToolBarOfCommand(pCmdUI->m_nID);
    pCmdUI->SetCheck(pBar != nullptr && !pBar->isHidden() ? 1 : 0);
}

void CMainFrame::OnViewStatusBar(int /*nID*/)
{
    statusBar()->setVisible(statusBar()->isHidden());
}

void CMainFrame::OnUpdateViewStatusBar(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(statusBar()->isHidden() ? 0 : 1);
}

void CMainFrame::OnBulgarianHelp(int /*nID*/)
{
    if (m_pApp != nullptr)
        m_pApp->SetBulgarianHelp(!m_pApp->IsBulgarianHelp());
}

void CMainFrame::OnUpdateBulgarianHelp(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_pApp != nullptr && m_pApp->IsBulgarianHelp() ? 1 : 0);
}

void CMainFrame::OnHelp(int /*nID*/)
{
    if (m_pApp != nullptr)
        m_pApp->OpenHelp(this);
}

void CMainFrame::OnAppExit(int /*nID*/)
{
    close();
}

void CMainFrame::OnWindowArrange(int nID)
{
    if (nID == ID_WINDOW_ARRANGE) {
        ArrangeIcons();
        return;
    }
    if (nID == ID_WINDOW_CASCADE)
        m_pMdiArea->cascadeSubWindows();
    else
        m_pMdiArea->tileSubWindows();
    // New series windows join the arrangement.
    if (m_pApp != nullptr)
        m_pApp->SetArrangement(nID == ID_WINDOW_TILE_HORZ ? ARRANGE_TILED : ARRANGE_CASCADED);
}

void CMainFrame::ArrangeIcons()
{
    // Minimised windows are laid out from the bottom-left corner, left to right, and a new row
    // starts above when the next would pass the right edge. For a viewport 800 wide with icons 160
    // wide, five fit, since 640 + 160 = 800, and the sixth starts a row above. A window wider than
    // the area still takes the first column.
    const QRect area = m_pMdiArea->viewport()->rect();
    int nX = area.left();
    int nY = area.bottom() + 1;
    int nRowHeight = 0;
    for (QMdiSubWindow* pWindow : SeriesWindows()) {
        if (!pWindow->isMinimized())
            continue;
        const QSize size = pWindow->size();
        if (nX > area.left() && nX + size.width() > area.right() + 1) {
            nX = area.left();
            nY -= nRowHeight;
            nRowHeight = 0;
        }
        nRowHeight = std::max(nRowHeight, size.height());
        pWindow->move(nX, nY - size.height());
        nX += size.width();
    }
}

QString CMainFrame::DroppedMediaPath(const QMimeData* pData)
{
    if (pData == nullptr || !pData->hasUrls())
        return QString();
    for (const QUrl& url : pData->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        // The first local URL that is a folder, or a file named DICOMDIR in any case, wins; all
        // other URLs are ignored.
        if (info.isDir() || (info.isFile() && info.fileName().compare("DICOMDIR", Qt::CaseInsensitive) == 0))
            return info.absoluteFilePath();
    }
    return QString();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* pEvent)
{
    if (!DroppedMediaPath(pEvent->mimeData()).isEmpty())
        pEvent->acceptProposedAction();
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* pEvent)
{
    if (!DroppedMediaPath(pEvent->mimeData()).isEmpty())
        pEvent->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* pEvent)
{
    const QString strPath = DroppedMediaPath(pEvent->mimeData());
    // The drop is accepted only when the application can open it.
    if (strPath.isEmpty() || m_pApp == nullptr)
        return;
    pEvent->acceptProposedAction();
    // The drag source waits for the drop to end: the media opens (with its scan and the browser) after.
    QTimer::singleShot(0, this, [this, strPath]() { m_pApp->OpenMediaAndBrowse(strPath.toStdString()); });
}
