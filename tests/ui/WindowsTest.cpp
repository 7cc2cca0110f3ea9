// Series windows as a desktop user handles them: tiling and restoring, titles, the active pane of a split
// window, equal panes, arranging icons, the Window menu's list, the status bar, and opening a report.
#include "res/Resource.h"
#include "res/UiResources.h"
#include "tests/ui/UiFixture.h"
#include "ui/ChildFrame.h"
#include "ui/CineFrameRateSetupDlg.h"
#include "ui/DICOMDIRBrowser.h"
#include "ui/LockKeys.h"
#include "ui/MainFrame.h"
#include "ui/SeriesViewWidget.h"
#include "view/SeriesView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegion>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Collects the areas a widget paints.
class CPaintRecorder : public QObject {
public:
    // Installing the filter in the constructor means only paints that happen after the recorder
    // exists are collected, which is why a fresh pair is made for each step below.
    explicit CPaintRecorder(QWidget* pWidget) { pWidget->installEventFilter(this); }
    bool eventFilter(QObject* /*pWatched*/, QEvent* pEvent) override
    {
        // Each paint event's region is added to the union, so several partial repaints that
        // together cover the viewport still count as a full repaint.
        if (pEvent->type() == QEvent::Paint)
            m_painted += static_cast<QPaintEvent*>(pEvent)->region();
        // Returning false passes the event on, so the widget still paints as usual.
        return false;
    }
    QRegion m_painted;
};

// Runs a call that may show a message box; returns the box's text ("" when none showed).
template <typename F> QString MessageOf(F call)
{
    QString strText;
    // The zero timer fires only once an event loop runs: inside the modal loop of a box shown by
    // call(), where accepting the box ends that loop so call() can return, or else in
    // processEvents below, leaving the text empty.
    QTimer::singleShot(0, [&strText]() {
        if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            strText = pBox->text();
            pBox->accept();
        }
    });
    call();
    // Makes the queued timer fire now even when no modal loop ran, so it cannot catch a box from a
    // later call.
    QApplication::processEvents();
    return strText;
}

void Settle()
{
    // Several rounds give work that was queued while the previous round was being handled, such as
    // deferred layouts and repaints, its turn.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

QMenu* TopMenu(QMenuBar* pBar, const QString& strTitle)
{
    // The title is compared with its '&' mnemonic included, so callers pass texts such as
    // "&Window".
    for (QAction* pAction : pBar->actions())
        if (pAction->text() == strTitle)
            return pAction->menu();
    return nullptr;
}

} // namespace

TEST(Browser, ViewPdfHandsOnlyARealReportToTheViewerWithoutWaiting)
{
    CMediaFolder folder;
    CMedia media;
    ASSERT_TRUE(media.Open(folder.Path()));
    CDICOMDIRBrowser browser(media);
    QTreeWidget* pTree = browser.Tree();
    pTree->setCurrentItem(pTree->topLevelItem(0)->child(0)->child(1)->child(0)); // the DOC series
    ASSERT_FALSE(browser.PdfButton()->isHidden());

    std::vector<QString> opened;
    bool bViewerStarts = true;
    // The lambda records every path handed over and returns bViewerStarts as it is at call time,
    // so each case can change the outcome.
    CDICOMDIRBrowser::SetPdfOpener([&](const QString& strPath) {
        opened.push_back(strPath);
        return bViewerStarts;
    });
    struct {
        const char* pszCase;
        const char* pszContent; // null: no report at all
        bool bViewerStarts;
        bool bOpened;
    } cases[] = {
        {"a PDF report", "%PDF-1.4\n", true, true},
        {"a script named like the report", "#!/bin/sh\nrm -rf ~\n", true, false},
        {"a file shorter than the signature", "%PD", true, false},
        {"no viewer to start", "%PDF-1.7\n", false, true},
        {"no report", nullptr, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // Removing the report first keeps the previous case's file from lingering, which the "no
        // report" case depends on.
        std::filesystem::remove(folder.PdfPath());
        if (c.pszContent != nullptr)
            std::ofstream(folder.PdfPath(), std::ios::binary) << c.pszContent;
        opened.clear();
        bViewerStarts = c.bViewerStarts;
        const QString strMessage = MessageOf([&]() { browser.OnViewPdf(); });
        EXPECT_EQ(opened.size(), c.bOpened ? 1u : 0u);
        if (c.bOpened) {
            EXPECT_EQ(opened.front().toStdString(), folder.PdfPath());
        }
        // A message is expected whenever nothing was opened or the viewer failed to start, e.g.
        // "no viewer to start": opened, but bViewerStarts is false, so the message shows.
        EXPECT_EQ(strMessage, c.bOpened && c.bViewerStarts ? "" : "Can't open the PDF file!");
        EXPECT_TRUE(browser.isEnabled()); // nothing waits for the viewer
    }
    // Clears the opener so that later tests do not call a lambda whose captured locals are gone.
    CDICOMDIRBrowser::SetPdfOpener(nullptr);
}

TEST(MainFrame, TileAndRestoreRepaintEveryPaneInFull)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    pFrame->resize(1200, 900);
    pFrame->show();
    f.app.ViewSeries(f.Series(0, 0), true, true);
    CChildFrame* pChild = pFrame->ActiveChild();
    Settle();
    for (const char* pszStep : {"restore", "tile", "cascade", "maximise"}) {
        SCOPED_TRACE(pszStep);
        // Recorders are made anew for each step, so only the paints caused by that step are
        // checked.
        CPaintRecorder left(pChild->GetPane(0)->viewport()), right(pChild->GetPane(1)->viewport());
        const std::string strStep = pszStep;
        if (strStep == "restore")
            pChild->showNormal();
        else if (strStep == "tile")
            pFrame->RouteCommand(ID_WINDOW_TILE_HORZ);
        else if (strStep == "cascade")
            pFrame->RouteCommand(ID_WINDOW_CASCADE);
        else
            pChild->showMaximized();
        Settle();
        for (auto [pPane, pRecorder] :
             {std::pair{pChild->GetPane(0), &left}, std::pair{pChild->GetPane(1), &right}}) {
            const QRect whole = pPane->viewport()->rect();
            EXPECT_EQ(pPane->BackBuffer().size(), whole.size());
            // Containing the whole rect requires the union of paints to cover the viewport, so a
            // repaint limited to the newly exposed strip fails; the message reports the painted
            // bounding size.
            EXPECT_TRUE(pRecorder->m_painted.contains(whole))
                << "painted only " << pRecorder->m_painted.boundingRect().width() << "x"
                << pRecorder->m_painted.boundingRect().height();
        }
    }
}

TEST(MainFrame, TitleFollowsMaximiseAndRestore)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    pFrame->show();
    f.app.ViewSeries(f.Series(0, 0), false, false);
    CChildFrame* pChild = pFrame->ActiveChild();
    const QString strChild = pChild->windowTitle();
    for (int nRound = 0; nRound < 2; ++nRound) {
        Settle();
        // A maximised child shows in brackets without spaces and a restored one with spaces; the
        // second round checks that maximising after a restore brings back the first form.
        EXPECT_EQ(pFrame->windowTitle(), "Tavolin - [" + strChild + "]");
        pChild->showNormal();
        Settle();
        EXPECT_EQ(pFrame->windowTitle(), "Tavolin - [ " + strChild + " ]");
        pChild->showMaximized();
    }
    pChild->close();
    Settle();
    // With no child window left, the title is the bare name.
    EXPECT_EQ(pFrame->windowTitle(), "Tavolin");
}

TEST(ChildFrame, ActivePaneSurvivesRestoreAndReactivation)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    pFrame->show();
    // The focus checks below only hold while the main window is active, so the test waits for
    // activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pFrame));
    f.app.ViewSeries(f.Series(0, 0), true, true);
    CChildFrame* pSplit = pFrame->ActiveChild();
    Settle();
    // The user clicks into the right pane.
    CSeriesViewWidget* pRight = pSplit->GetPane(1);
    QTest::mouseClick(pRight->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    Settle();
    ASSERT_EQ(pSplit->GetActivePane(), pRight);

    pSplit->showNormal();
    Settle();
    EXPECT_EQ(pSplit->GetActivePane(), pRight);
    EXPECT_TRUE(pRight->View().IsActiveView());
    EXPECT_FALSE(pSplit->GetPane(0)->View().IsActiveView());

    // Another window comes to the front, then this one again.
    f.app.ViewSeries(f.Series(0, 1), false, false);
    Settle();
    // Reactivating through the MDI area rather than by a click means the right pane must come from
    // the child's own remembered state.
    pFrame->MdiArea()->setActiveSubWindow(pSplit);
    Settle();
    EXPECT_EQ(pSplit->GetActivePane(), pRight);
    EXPECT_TRUE(pRight->hasFocus());

    // F6 still moves between the panes.
    pFrame->RouteCommand(ID_NEXT_PANE);
    Settle();
    EXPECT_EQ(pSplit->GetActivePane(), pSplit->GetPane(0));
    EXPECT_TRUE(pSplit->GetPane(0)->hasFocus());
}

TEST(ChildFrame, SplitPanesHaveEqualWidths)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    pFrame->resize(1400, 900);
    pFrame->show();
    f.app.ViewSeries(f.Series(0, 0), true, true);
    CChildFrame* pChild = pFrame->ActiveChild();
    pChild->showNormal();
    // Odd widths such as 801 and 1001 check that a spare pixel is not given to one pane alone.
    for (int nWidth : {800, 801, 1001, 1250}) {
        SCOPED_TRACE(nWidth);
        pChild->resize(nWidth, 600);
        Settle();
        EXPECT_EQ(pChild->GetPane(0)->width(), pChild->GetPane(1)->width());
    }
}

TEST(MainFrame, ArrangeIconsLinesUpOnlyMinimisedWindows)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    pFrame->resize(1200, 900);
    pFrame->show();
    std::vector<CChildFrame*> windows;
    for (int i = 0; i < 3; ++i) {
        // i % 2 opens series 0, 1, 0, so two of the windows show the same series.
        f.app.ViewSeries(f.Series(0, i % 2), false, false);
        windows.push_back(pFrame->ActiveChild());
    }
    for (CChildFrame* pWindow : windows)
        pWindow->showNormal();
    // The one normal window is placed away from the corner; arranging icons must leave its
    // geometry unchanged.
    windows[0]->setGeometry(100, 120, 400, 300);
    windows[1]->showMinimized();
    windows[2]->showMinimized();
    Settle();
    // The icons are scattered first so that the arrangement really has to move them.
    windows[1]->move(300, 50);
    windows[2]->move(500, 200);
    pFrame->RouteCommand(ID_WINDOW_ARRANGE);
    Settle();
    EXPECT_EQ(windows[0]->geometry(), QRect(100, 120, 400, 300));
    const int nBottom = pFrame->MdiArea()->viewport()->height();
    // bottom() is the last pixel row, so bottom() + 1 equals the viewport height when an icon sits
    // flush with the bottom edge.
    EXPECT_EQ(windows[1]->geometry().bottom() + 1, nBottom);
    EXPECT_EQ(windows[2]->geometry().bottom() + 1, nBottom);
    EXPECT_EQ(windows[1]->x(), 0);
    // The second icon starts where the first ends: it is at x = 0, so x equals its width.
    EXPECT_EQ(windows[2]->x(), windows[1]->width());
}

TEST(MainFrame, WindowMenuListsTheSeriesWindows)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    pFrame->show();
    f.app.ViewSeries(f.Series(0, 0), false, false);
    CChildFrame* pFirst = pFrame->ActiveChild();
    f.app.ViewSeries(f.Series(0, 1), false, false);
    CChildFrame* pSecond = pFrame->ActiveChild();
    QMenu* pWindowMenu = TopMenu(pFrame->menuBar(), "&Window");
    ASSERT_NE(pWindowMenu, nullptr);
    auto listed = [pWindowMenu]() {
        // Emitting aboutToShow runs whatever fills the menu without showing it.
        emit pWindowMenu->aboutToShow();
        std::vector<QAction*> actions;
        for (QAction* pAction : pWindowMenu->actions())
            if (pAction->text().startsWith('&') && pAction->text().at(1).isDigit())
                actions.push_back(pAction);
        return actions;
    };
    // Listing twice means that a rebuild which appended without removing the old entries would
    // yield four.
    listed(); // shown twice, listed once
    std::vector<QAction*> items = listed();
    ASSERT_EQ(items.size(), 2u);
    // Each entry names the series its window shows, after the window's title.
    auto seriesText = [](const CSeriesEntry* pSeries) {
        return QString::fromStdString(pSeries->m_strModality + " Series# " + pSeries->m_strSeriesNumber +
                                      (pSeries->m_strSeriesDescription.empty()
                                           ? std::string()
                                           : ", " + pSeries->m_strSeriesDescription));
    };
    EXPECT_EQ(items[0]->text(),
              "&1 " + pFirst->windowTitle() + QString::fromUtf8(" \u2014 ") + seriesText(f.Series(0, 0)));
    EXPECT_EQ(items[1]->text(),
              "&2 " + pSecond->windowTitle() + QString::fromUtf8(" \u2014 ") + seriesText(f.Series(0, 1)));
    EXPECT_NE(items[0]->text(), items[1]->text());
    EXPECT_FALSE(items[0]->isChecked());
    // The check mark follows the active window, which is the second one opened.
    EXPECT_TRUE(items[1]->isChecked());
    // Choosing a minimised window brings it back and makes it active.
    pFirst->showMinimized();
    pFrame->MdiArea()->setActiveSubWindow(pSecond);
    Settle();
    // The list is taken afresh after the windows changed state, then its first entry is chosen.
    listed()[0]->trigger();
    Settle();
    EXPECT_EQ(pFrame->ActiveChild(), pFirst);
    EXPECT_FALSE(pFirst->isMinimized());
}

TEST(MainFrame, StatusBarShowsReadyAndTheLockKeys)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    QStatusTipEvent prompt("Inverts the image grey scale");
    QApplication::sendEvent(pFrame, &prompt);
    EXPECT_EQ(pFrame->statusBar()->currentMessage(), "Inverts the image grey scale");
    QStatusTipEvent cleared("");
    QApplication::sendEvent(pFrame, &cleared);
    // A status tip with empty text falls back to "Ready".
    EXPECT_EQ(pFrame->statusBar()->currentMessage(), "Ready");

    int nState = LOCK_CAPS | LOCK_SCROLL;
    // nState is captured by reference, so each later re-read sees the value set in the test.
    pFrame->SetLockKeySource([&nState]() { return nState; });
    auto lit = [pFrame](const char* pszName) {
        return pFrame->statusBar()->findChild<QLabel*>(pszName)->isEnabled();
    };
    // The labels are already right before any key press, so installing the source refreshes them.
    EXPECT_TRUE(lit("CAP"));
    EXPECT_FALSE(lit("NUM"));
    EXPECT_TRUE(lit("SCRL"));
    // The indicators follow a lock key pressed anywhere in the program.
    nState = LOCK_NUM;
    // The key press only triggers a re-read; which labels light comes from nState, not from the
    // key.
    QTest::keyClick(pFrame, Qt::Key_NumLock);
    EXPECT_FALSE(lit("CAP"));
    EXPECT_TRUE(lit("NUM"));
    EXPECT_FALSE(lit("SCRL"));
    // Where the platform does not tell, they stay grey.
    nState = -1;
    QTest::keyClick(pFrame, Qt::Key_CapsLock);
    EXPECT_FALSE(lit("CAP") || lit("NUM") || lit("SCRL"));
}

TEST(MainFrame, SingleViewTipNamesTheCommandOnceTheLastWindowCloses)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    f.app.ViewSeries(f.Series(0, 0), false, false);
    pFrame->RouteCommand(ID_GRID_1X1);
    // The tips are only refreshed by UpdateCommandUI, so it is called after each change.
    pFrame->UpdateCommandUI();
    EXPECT_EQ(pFrame->Action(ID_SINGLE_VIEW)->toolTip(), "Switch to Multi View");
    pFrame->ActiveChild()->close();
    Settle();
    pFrame->UpdateCommandUI();
    EXPECT_EQ(pFrame->Action(ID_SINGLE_VIEW)->toolTip(), "Switch to Single View");
    EXPECT_EQ(pFrame->Action(ID_SINGLE_VIEW)->statusTip(), "Switch to Single View");
}

TEST(Dialogs, RateFieldStepsWithUpAndDown)
{
    CCineFrameRateSetupDlg rate;
    rate.SetFrameRate(12.5);
    // The timer fires inside exec()'s loop once the dialog is up, so the keys reach the edit;
    // accept() then ends exec().
    QTimer::singleShot(0, &rate, [&rate]() {
        QTest::keyClick(rate.Edit(), Qt::Key_Up);
        QTest::keyClick(rate.Edit(), Qt::Key_Up);
        // Each Up adds 0.1: 12.5 becomes 12.6, then 12.7, and Down goes back to 12.6.
        EXPECT_EQ(rate.Edit()->text(), "12.7");
        QTest::keyClick(rate.Edit(), Qt::Key_Down);
        EXPECT_EQ(rate.Edit()->text(), "12.6");
        rate.accept();
    });
    ASSERT_EQ(rate.exec(), QDialog::Accepted);
    // The rate read back is the value the edit held when the dialog was accepted.
    EXPECT_DOUBLE_EQ(rate.GetFrameRate(), 12.6);
}
