// The application's windows offscreen: start-up with and without a DICOMDIR, the browser's rules,
// command routing through the main frame, split windows, titles and the small dialogs.
#include "res/Resource.h"
#include "res/UiResources.h"
#include "tests/support/TestData.h"
#include "tests/ui/ModalScript.h"
#include "tests/ui/UiFixture.h"
#include "tools/fixture/Fixture.h"
#include "ui/AboutDlg.h"
#include "ui/ChildFrame.h"
#include "ui/CineFrameRateSetupDlg.h"
#include "ui/DICOMDIRBrowser.h"
#include "ui/GridConfigDlg.h"
#include "ui/HelpWindow.h"
#include "ui/MainFrame.h"
#include "ui/QtResources.h"
#include "ui/SeriesViewWidget.h"
#include "ui/Settings.h"
#include "ui/TavolinApp.h"
#include "ui/Theme.h"
#include "view/SeriesView.h"
#include "view/ViewData.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;

TEST(Browser, LabelsSelectionRulesAndPdfButton)
{
    CMediaFolder folder;
    CMedia media;
    ASSERT_TRUE(media.Open(folder.Path()));
    CDICOMDIRBrowser browser(media);
    QTreeWidget* pTree = browser.Tree();
    EXPECT_EQ(pTree->topLevelItem(0)->text(0), "DICOM CD Contents");
    EXPECT_TRUE(browser.ReferenceCheck()->isChecked());
    EXPECT_TRUE(browser.PdfButton()->isHidden());
    // The media holds one patient: its first series is selected, with the rules of a selection.
    ASSERT_TRUE(browser.m_pSelection);
    EXPECT_EQ(browser.m_pSelection->Series(), media.m_patients[0]->m_studies[0]->m_series[0].get());
    EXPECT_TRUE(browser.ViewButton()->isEnabled());
    EXPECT_TRUE(browser.SplitCheck()->isChecked());
    pTree->setCurrentItem(pTree->topLevelItem(0));
    EXPECT_FALSE(browser.ViewButton()->isEnabled());

    // A study selects its first series, with split view when it has two.
    pTree->setCurrentItem(FindItem(pTree, "Study"));
    ASSERT_TRUE(browser.m_pSelection);
    EXPECT_EQ(browser.m_pSelection->nType, 3);
    EXPECT_TRUE(browser.ViewButton()->isEnabled());
    EXPECT_TRUE(browser.SplitCheck()->isChecked());
    EXPECT_TRUE(browser.m_bSplitView);

    // A study without series leaves View disabled.
    QTreeWidgetItem* pEmpty = pTree->topLevelItem(0)->child(0)->child(2);
    pTree->setCurrentItem(pEmpty);
    EXPECT_FALSE(browser.ViewButton()->isEnabled());

    // DOC shows the PDF button, "doc" does not; a patient keeps it as it was.
    QTreeWidgetItem* pStudy2 = pTree->topLevelItem(0)->child(0)->child(1);
    pTree->setCurrentItem(pStudy2->child(0));
    EXPECT_FALSE(browser.PdfButton()->isHidden());
    EXPECT_TRUE(browser.SplitCheck()->isChecked());
    pTree->setCurrentItem(pTree->topLevelItem(0)->child(0));
    EXPECT_FALSE(browser.PdfButton()->isHidden());
    EXPECT_FALSE(browser.ViewButton()->isEnabled());
    pTree->setCurrentItem(pStudy2->child(1));
    EXPECT_TRUE(browser.PdfButton()->isHidden());

    // The report is found beside the DICOMDIR by its UID; an unsafe UID never names a file.
    EXPECT_FALSE(CDICOMDIRBrowser::PdfPathOf(media, *media.m_patients[0]->m_studies[1]->m_series[0]).empty());
    EXPECT_TRUE(CDICOMDIRBrowser::IsValidUID("1.2.840.10008"));
    EXPECT_FALSE(CDICOMDIRBrowser::IsValidUID("../../etc/passwd"));
    EXPECT_FALSE(CDICOMDIRBrowser::IsValidUID(std::string(65, '1')));
}

TEST(Browser, DocumentTestReadsThroughTheMediaFolderRules)
{
    // The media as a Linux mount may show it: the folder named in lower case.
    CMediaFolder folder;
    std::filesystem::rename(folder.Path() + "/DICOM", folder.Path() + "/dicom");
    CMedia media;
    ASSERT_TRUE(media.Open(folder.Path()));
    const CSeriesEntry& doc = *media.m_patients[0]->m_studies[1]->m_series[0];
    EXPECT_TRUE(CDICOMDIRBrowser::IsDocumentSeries(doc));
    EXPECT_FALSE(CDICOMDIRBrowser::PdfPathOf(media, doc).empty());
}

TEST(Browser, DoubleClickEndsOnlyOnASeries)
{
    CMediaFolder folder;
    CMedia media;
    ASSERT_TRUE(media.Open(folder.Path()));
    CDICOMDIRBrowser browser(media);
    QTreeWidget* pTree = browser.Tree();
    QTreeWidgetItem* pStudy = pTree->topLevelItem(0)->child(0)->child(0);
    pTree->setCurrentItem(pStudy);
    emit pTree->itemDoubleClicked(pStudy, 0);
    EXPECT_EQ(browser.result(), 0);
    pTree->setCurrentItem(pStudy->child(1));
    emit pTree->itemDoubleClicked(pStudy->child(1), 0);
    EXPECT_EQ(browser.result(), QDialog::Accepted);
    EXPECT_EQ(browser.m_pSelection->Series()->m_strSeriesInstanceUID, "1.2.826.0.1.3680043.9.7777.10.2");
}

TEST(Browser, EmptyMediaShowsOnlyTheRoot)
{
    CTempDir dir;
    CMedia media;
    EXPECT_FALSE(media.Open(dir.path().string()));
    CDICOMDIRBrowser browser(media);
    EXPECT_EQ(browser.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(browser.Tree()->topLevelItem(0)->childCount(), 0);
}

TEST(MainFrame, EveryCommandReachesAHandler)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    EXPECT_EQ(pFrame->CurrentMenuID(), IDR_MAINFRAME);
    EXPECT_EQ(MenuTitles(pFrame->menuBar()), (std::vector<QString>{"&File", "&View", "&Help"}));
    EXPECT_EQ(pFrame->windowTitle(), "Tavolin");

    f.app.ViewSeries(f.Series(0, 0), false, true);
    QApplication::processEvents();
    EXPECT_EQ(pFrame->CurrentMenuID(), IDR_TavolinTYPE);
    EXPECT_EQ(MenuTitles(pFrame->menuBar()),
              (std::vector<QString>{"&File", "&View", "&Image Tools", "&Window", "&Help"}));
    EXPECT_TRUE(MenuHolds(pFrame->menuBar()->actions(), pFrame->Action(ID_ARROW)));
    EXPECT_TRUE(MenuHolds(pFrame->menuBar()->actions(), pFrame->Action(ID_ANNOTATION)));
    EXPECT_TRUE(MenuHolds(pFrame->menuBar()->actions(), pFrame->Action(ID_DENSITY_METER)));

    // Copy puts the active cell on the clipboard; the other edit commands have nothing to act on.
    const std::set<int> unhandled = {ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO, ID_FILE_NEW};
    for (int nID : AllResourceCommandIDs()) {
        CCmdUI ui(nID);
        const bool bHandled = pFrame->RouteUpdate(nID, &ui);
        if (unhandled.count(nID) != 0) {
            EXPECT_FALSE(bHandled) << nID;
        } else {
            EXPECT_TRUE(bHandled) << "command " << nID << " reaches no handler";
        }
    }
    pFrame->UpdateCommandUI();
    EXPECT_FALSE(pFrame->Action(ID_PREVIOUS_SERIES)->isEnabled());
    EXPECT_TRUE(pFrame->Action(ID_NEXT_SERIES)->isEnabled());
    EXPECT_TRUE(pFrame->Action(ID_VIEW_CINE_TOOLS)->isChecked());
    pFrame->RouteCommand(ID_VIEW_CINE_TOOLS);
    pFrame->UpdateCommandUI();
    EXPECT_FALSE(pFrame->Action(ID_VIEW_CINE_TOOLS)->isChecked());
}

TEST(MainFrame, SplitViewPairsTitlesAndClosing)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    // The last series of a study goes to the right, the one before it to the left.
    f.app.ViewSeries(f.Series(0, 1), true, true);
    CChildFrame* pChild = pFrame->ActiveChild();
    ASSERT_NE(pChild, nullptr);
    ASSERT_EQ(pChild->GetPaneCount(), 2);
    EXPECT_EQ(pChild->GetPane(0)->View().GetSeries(), f.Series(0, 0));
    EXPECT_EQ(pChild->GetPane(1)->View().GetSeries(), f.Series(0, 1));
    EXPECT_TRUE(pChild->GetPane(1)->View().IsReferencePlaneOn());
    EXPECT_FALSE(pChild->GetPane(1)->View().IsActiveView());
    // Each pane's series sets the window text as it loads, so the right one's is last.
    EXPECT_EQ(pChild->windowTitle().toStdString(), "Jane Doe \\ S1 \\ 1.2.826.0.1.3680043.9.7777.10.2");
    // Maximised, the frame sets only the program's name and the series window adds its own title.
    EXPECT_EQ(pFrame->windowTitle(), "Tavolin - [" + pChild->windowTitle() + "]");

    CSeriesView& left = pChild->GetPane(0)->View();
    EXPECT_EQ(pChild->SingleViewText(true), "Switch to Single View");

    // A restored window's title goes into the frame's.
    pChild->showNormal();
    pFrame->OnUpdateFrameTitle();
    EXPECT_EQ(pFrame->windowTitle().toStdString(),
              "Tavolin - [ Jane Doe \\ S1 \\ 1.2.826.0.1.3680043.9.7777.10.2 ]");

    // Two windows on the same series; closing one leaves the other's view data.
    f.app.ViewSeries(f.Series(0, 0), false, false);
    CChildFrame* pSecond = pFrame->ActiveChild();
    ASSERT_NE(pSecond, pChild);
    CImageEntry* pImage = f.Series(0, 0)->m_images[0].get();
    EXPECT_EQ(pImage->m_viewData.count(&left), 1u);
    pChild->close();
    QApplication::processEvents();
    EXPECT_EQ(pImage->m_viewData.count(&pSecond->GetPane(0)->View()), 1u);
    EXPECT_EQ(pImage->m_viewData.size(), 1u);
}

TEST(MainFrame, SyncScrollingOnlyWithoutReferencePlanes)
{
    CAppFixture f;
    f.app.ViewSeries(f.Series(0, 0), true, false);
    CChildFrame* pChild = f.app.MainFrame()->ActiveChild();
    ASSERT_EQ(pChild->GetPaneCount(), 2);
    pChild->OnSyncScroll(ID_SYNC_SCROLL);
    EXPECT_TRUE(pChild->IsSyncScroll());
    EXPECT_EQ(pChild->GetPane(0)->View().GetSyncPartner(), &pChild->GetPane(1)->View());
    EXPECT_EQ(pChild->GetPane(1)->View().GetSyncPartner(), &pChild->GetPane(0)->View());
    pChild->OnSyncScroll(ID_SYNC_SCROLL);
    EXPECT_FALSE(pChild->IsSyncScroll());
    EXPECT_EQ(pChild->GetPane(0)->View().GetSyncPartner(), nullptr);
    EXPECT_EQ(pChild->GetPane(1)->View().GetSyncPartner(), nullptr);

    // With reference planes, or with one pane, the request is refused with a message and nothing changes.
    for (bool bSplit : {true, false}) {
        f.app.ViewSeries(f.Series(0, 0), bSplit, true);
        CChildFrame* pRefused = f.app.MainFrame()->ActiveChild();
        QString strText, strTitle;
        QTimer::singleShot(0, [&]() {
            if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                strText = pBox->text();
                strTitle = pBox->windowTitle();
                pBox->accept();
            }
        });
        pRefused->OnSyncScroll(ID_SYNC_SCROLL);
        EXPECT_EQ(strText,
                  "Can not synchronize when reference plane is active or only one series is visualized!");
        EXPECT_EQ(strTitle, "Information");
        EXPECT_FALSE(pRefused->IsSyncScroll());
        EXPECT_EQ(pRefused->GetPane(0)->View().GetSyncPartner(), nullptr);
    }
}

TEST(SeriesViewWidget, KeysWheelAndScrollBarDriveTheView)
{
    CAppFixture f;
    f.app.ViewSeries(f.Series(0, 0), false, false);
    CSeriesViewWidget* pPane = f.app.MainFrame()->ActiveChild()->GetPane(0);
    CSeriesView& view = pPane->View();
    pPane->resize(400, 300);
    QApplication::processEvents();
    EXPECT_TRUE(pPane->verticalScrollBar()->isEnabled());
    EXPECT_EQ(pPane->verticalScrollBar()->maximum(), 1); // 5 images, page of 4

    // Punctuation is no navigation key, though Qt's codes for it equal the navigation keys' numbers.
    const CSeriesEntry* pSeries = view.GetSeries();
    for (Qt::Key key : {Qt::Key_Apostrophe, Qt::Key_Percent, Qt::Key_NumberSign, Qt::Key_QuoteDbl})
        QTest::keyClick(pPane, key);
    EXPECT_EQ(view.GetSeries(), pSeries);
    EXPECT_EQ(view.GetScrollPos(), 0);
    QTest::keyClick(pPane, Qt::Key_End);
    EXPECT_EQ(view.GetScrollPos(), 1);
    QTest::keyClick(pPane, Qt::Key_Home);
    EXPECT_EQ(view.GetScrollPos(), 0);
    pPane->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view.GetScrollPos(), 1);
    EXPECT_EQ(pPane->verticalScrollBar()->value(), 1);
    pPane->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(view.GetScrollPos(), 0);

    // The wheel over the scroll bar is the view's wheel: one image, the active cell kept.
    view.SetActiveCell(2);
    QScrollBar* pBar = pPane->verticalScrollBar();
    QWheelEvent wheel(QPointF(2, 2), pBar->mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pBar, &wheel);
    EXPECT_EQ(view.GetScrollPos(), 1);
    EXPECT_EQ(view.GetActiveCell(), 2);
    view.SetActiveCell(0);
    pBar->triggerAction(QAbstractSlider::SliderToMinimum);

    // The back buffer holds the active cell's green frame.
    const CRect cell = view.GetCellRects()[0];
    pPane->viewport()->repaint();
    EXPECT_EQ(pPane->BackBuffer().pixelColor(cell.left, cell.top + 5), QColor(0, 255, 0));
    EXPECT_EQ(pPane->BackBuffer().pixelColor(view.GetCellRects()[1].left, cell.top + 5), QColor(255, 0, 0));
}

TEST(Dialogs, GridAndRateLimits)
{
    CGridConfigDlg grid;
    grid.m_nRows = 2;
    grid.m_nColumns = 3;
    QTimer::singleShot(0, &grid, [&grid]() {
        EXPECT_EQ(grid.RowsSpin()->value(), 2);
        EXPECT_EQ(grid.ColumnsSpin()->value(), 3);
        grid.RowsSpin()->stepBy(20);
        grid.ColumnsSpin()->stepBy(-20);
        grid.accept();
    });
    ASSERT_EQ(grid.exec(), QDialog::Accepted);
    EXPECT_EQ(grid.m_nRows, 10);
    EXPECT_EQ(grid.m_nColumns, 1);

    CCineFrameRateSetupDlg rate;
    rate.SetFrameRate(12.5);
    QTimer::singleShot(0, &rate, [&rate]() {
        EXPECT_EQ(rate.Spin()->value(), 125);
        EXPECT_EQ(rate.Edit()->text(), "12.5");
        rate.reject();
    });
    EXPECT_EQ(rate.exec(), QDialog::Rejected);
    EXPECT_DOUBLE_EQ(rate.GetFrameRate(), 12.5);

    rate.SetFrameRate(0.1);
    QTimer::singleShot(0, &rate, [&rate]() {
        rate.OnDeltaPos(-1);
        EXPECT_EQ(rate.Edit()->text(), "0.1");
        rate.OnDeltaPos(5000); // an accelerated step stops at the end
        EXPECT_EQ(rate.Edit()->text(), "100.0");
        rate.OnDeltaPos(1);
        rate.accept();
    });
    EXPECT_EQ(rate.exec(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(rate.GetFrameRate(), 100.0);

    CAboutDlg about;
    EXPECT_TRUE(about.VersionLabel()->text().startsWith("Tavolin Version "));
    EXPECT_TRUE(QRegularExpression("^Tavolin Version \\d+\\.\\d+\\.\\d+\\.\\d+$")
                    .match(about.VersionLabel()->text())
                    .hasMatch());
}

namespace {

// Runs action on the browser once it is up as the modal window.
void OnceBrowserShows(const std::function<void(CDICOMDIRBrowser&)>& action)
{
    QTimer::singleShot(0, [action]() {
        if (auto* pBrowser = qobject_cast<CDICOMDIRBrowser*>(QApplication::activeModalWidget()))
            action(*pBrowser);
    });
}

} // namespace

TEST(StartUp, BrowsesOnceThenLoadsThePresets)
{
    CMediaFolder media;
    {
        // One preset, "Skull" W 150 L 30, in single-byte characters.
        std::ofstream out(media.Path() + "/PREDEFWL.DAT", std::ios::binary);
        const int32_t header[] = {1, 1, 5};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write("Skull", 5);
        const int32_t values[] = {150, 30};
        out.write(reinterpret_cast<const char*>(values), sizeof values);
    }
    CTavolinApp app;
    int nPresetsDuringBrowse = 0;
    OnceBrowserShows([&](CDICOMDIRBrowser& browser) {
        nPresetsDuringBrowse = app.PredefinedWindows().GetCount();
        QTreeWidgetItem* pStudy = FindItem(browser.Tree(), "Study, 2024-01-01");
        ASSERT_NE(pStudy, nullptr);
        browser.Tree()->setCurrentItem(pStudy); // a study stands for its first series
        QTest::mouseClick(browser.ViewButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(app.InitInstance(media.Path()));
    EXPECT_EQ(nPresetsDuringBrowse, 6); // the built-in ones while the browser is up
    ASSERT_EQ(app.PredefinedWindows().GetCount(), 1);
    EXPECT_EQ(app.PredefinedWindows().Get(0)->GetMenuText(), "Skull W: 150; L: 30");
    CChildFrame* pChild = app.MainFrame()->ActiveChild();
    ASSERT_NE(pChild, nullptr);
    ASSERT_EQ(pChild->GetPaneCount(), 2); // the study's first series has a sibling: split view
    EXPECT_EQ(pChild->GetPane(0)->View().GetSeries(),
              app.Media().m_patients[0]->m_studies[0]->m_series[0].get());
}

TEST(StartUp, WithoutDicomDirTheBrowserShowsOnlyTheRoot)
{
    using tavolin::test::CModalScript;
    // A DICOMDIR without records is media with an empty catalogue: no message, the root alone. A folder
    // holding no DICOMDIR and no DICOM file is no media: a message names it, and the browser then shows
    // the root alone too, with the line that tells how to open media.
    CTempDir emptyDicomDir, empty;
    ASSERT_TRUE(WriteDicomDir((emptyDicomDir.path() / "DICOMDIR").string(), {}));
    for (const CTempDir* pDir : {&emptyDicomDir, &empty}) {
        const bool bMedia = pDir == &emptyDicomDir;
        CTavolinApp app;
        int nTopLevel = -1, nChildren = -1;
        QString strMessage, strLine;
        std::vector<CModalScript::Step> steps;
        if (!bMedia)
            steps.push_back(CModalScript::Expect<QMessageBox>([&](QMessageBox& box) {
                strMessage = box.text();
                box.accept();
            }));
        steps.push_back(CModalScript::Expect<CDICOMDIRBrowser>([&](CDICOMDIRBrowser& browser) {
            nTopLevel = browser.Tree()->topLevelItemCount();
            nChildren = browser.Tree()->topLevelItem(0)->childCount();
            strLine = browser.MediaLine()->text();
            browser.reject();
        }));
        CModalScript script(steps);
        ASSERT_TRUE(app.InitInstance(pDir->path().string()));
        EXPECT_EQ(nTopLevel, 1);
        EXPECT_EQ(nChildren, 0);
        EXPECT_EQ(strMessage.toStdString(),
                  bMedia ? ""
                         : "Cannot open " + empty.path().string() + "\nNo DICOM files were found in it.");
        EXPECT_EQ(strLine.toStdString(),
                  bMedia ? emptyDicomDir.path().string() : "No DICOM media found: use Open Media...");
        EXPECT_TRUE(app.MainFrame()->isVisible());
        EXPECT_EQ(app.MainFrame()->ActiveChild(), nullptr);
        EXPECT_EQ(app.PredefinedWindows().GetCount(), 6);
    }
}

TEST(MainFrame, HelpLanguageTogglesTheHelpFile)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    // Every start begins with English.
    EXPECT_TRUE(f.app.HelpFilePath().endsWith("/TavolinEN.html"));
    pFrame->UpdateCommandUI();
    EXPECT_FALSE(pFrame->Action(ID_BULGARIAN_HELP)->isChecked());

    EXPECT_TRUE(pFrame->RouteCommand(ID_BULGARIAN_HELP));
    pFrame->UpdateCommandUI();
    EXPECT_TRUE(f.app.IsBulgarianHelp());
    EXPECT_TRUE(f.app.HelpFilePath().endsWith("/TavolinBG.html"));
    EXPECT_TRUE(pFrame->Action(ID_BULGARIAN_HELP)->isChecked());

    EXPECT_TRUE(pFrame->RouteCommand(ID_BULGARIAN_HELP));
    pFrame->UpdateCommandUI();
    EXPECT_TRUE(f.app.HelpFilePath().endsWith("/TavolinEN.html"));
    EXPECT_FALSE(pFrame->Action(ID_BULGARIAN_HELP)->isChecked());
    // The help commands, F1 and Shift+F1 all reach the help handler.
    for (int nID : {ID_HELP_FINDER, ID_HELP, ID_CONTEXT_HELP}) {
        ASSERT_NE(pFrame->Action(nID), nullptr) << nID;
        EXPECT_TRUE(pFrame->Action(nID)->isEnabled()) << nID;
    }
    EXPECT_TRUE(pFrame->Action(ID_HELP)->shortcuts().contains(QKeySequence("F1")));
    EXPECT_TRUE(pFrame->Action(ID_CONTEXT_HELP)->shortcuts().contains(QKeySequence("Shift+F1")));
}

TEST(SeriesViewWidget, SingleViewRoundTripInASplitWindowWithReferenceLines)
{
    CAppFixture f;
    f.app.ViewSeries(f.Series(0, 0), true, true);
    CChildFrame* pChild = f.app.MainFrame()->ActiveChild();
    ASSERT_EQ(pChild->GetPaneCount(), 2);
    CSeriesViewWidget* pPane = pChild->GetPane(0);
    pPane->resize(400, 300);
    QApplication::processEvents();
    CSeriesView& view = pPane->View();
    view.SetActiveCell(3); // image 3 of 5
    CImageEntry* pActive = view.GetCurrentViewData()->GetImageEntry();

    // Each switch repaints the other pane at once (its reference lines follow the current image), while
    // this pane's grid changes: the cells must already be the new grid's.
    ASSERT_TRUE(f.app.MainFrame()->RouteCommand(ID_SINGLE_VIEW));
    EXPECT_EQ(view.GetCellRects().size(), 1u);
    EXPECT_EQ(view.GetCurrentViewData()->GetImageEntry(), pActive);
    ASSERT_TRUE(f.app.MainFrame()->RouteCommand(ID_SINGLE_VIEW));
    ASSERT_EQ(view.GetCellRects().size(), 4u);
    EXPECT_EQ(view.GetScrollPos(), 1); // the last full page of 5 images in 2 x 2
    EXPECT_EQ(view.GetActiveCell(), 2);
    EXPECT_EQ(view.GetCurrentViewData()->GetImageEntry(), pActive);
}

// The guide opens in Tavolin's own window, in the chosen language, and its search finds text on the page,
// wrapping around, and says when the page does not hold it.
TEST(HelpWindow, ShowsTheGuideAndSearchesIt)
{
    CHelpWindow help;
    help.ShowPage(TAVOLIN_HELP_PAGES "TavolinEN.html");
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.windowTitle(), "Tavolin Help");
    EXPECT_TRUE(help.Browser()->toPlainText().contains("Tavolin shows the medical images"));
    help.SearchField()->setText("browser");
    ASSERT_TRUE(help.FindNext());
    const int first = help.Browser()->textCursor().position();
    EXPECT_EQ(help.Browser()->textCursor().selectedText().toLower(), "browser");
    ASSERT_TRUE(help.FindNext());
    EXPECT_GT(help.Browser()->textCursor().position(), first);
    // Backwards from the second finds the first again.
    ASSERT_TRUE(help.FindNext(true));
    EXPECT_EQ(help.Browser()->textCursor().position(), first);
    help.SearchField()->setText("no such words here");
    EXPECT_FALSE(help.FindNext());

    help.ShowPage(TAVOLIN_HELP_PAGES "TavolinBG.html");
    EXPECT_EQ(help.windowTitle(), QString::fromUtf8("\u041f\u043e\u043c\u043e\u0449 \u0437\u0430 Tavolin"));
    EXPECT_FALSE(help.Browser()->isBackwardAvailable()) << "another language starts a history of its own";
}

// What the user set comes back at the next start: the theme, the help language, the folder Open Media
// starts in and the main window's place. A damaged settings file gives the defaults, and is replaced.
TEST(Settings, KeptAcrossRunsAndDefaultsFromADamagedFile)
{
    CMediaFolder media;
    CTempDir dir;
    const QString strPath = QString::fromStdString((dir.path() / "tavolin.conf").string());
    const QString strFolder = QString::fromStdString(dir.path().string());
    {
        CTavolinApp app;
        app.UseSettings(strPath);
        ASSERT_TRUE(app.InitInstance(media.Path(), false));
        EXPECT_EQ(app.Settings().nTheme, THEME_DARK) << "dark by default";
        EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), DarkPalette().color(QPalette::Window));
        EXPECT_TRUE(app.MainFrame()->RouteCommand(ID_THEME_LIGHT));
        EXPECT_TRUE(app.MainFrame()->RouteCommand(ID_BULGARIAN_HELP));
        app.MainFrame()->showNormal();
        app.MainFrame()->setGeometry(40, 50, 700, 500);
        QApplication::processEvents();
        app.ExitInstance();
        CSettingsValues values = CSettings(strPath).Load();
        values.strLastMediaFolder = strFolder; // as Open Media leaves it
        CSettings(strPath).Save(values);
    }
    {
        CTavolinApp app;
        app.UseSettings(strPath);
        ASSERT_TRUE(app.InitInstance(media.Path(), false));
        EXPECT_EQ(app.Settings().nTheme, THEME_LIGHT);
        EXPECT_NE(QApplication::palette().color(QPalette::Window), DarkPalette().color(QPalette::Window));
        EXPECT_TRUE(app.IsBulgarianHelp());
        EXPECT_EQ(app.OpenMediaStartFolder(), strFolder);
        EXPECT_FALSE(app.MainFrame()->isMaximized());
        EXPECT_EQ(app.MainFrame()->size(), QSize(700, 500));
        app.MainFrame()->UpdateCommandUI();
        EXPECT_TRUE(app.MainFrame()->Action(ID_THEME_LIGHT)->isChecked());
        EXPECT_FALSE(app.MainFrame()->Action(ID_THEME_DARK)->isChecked());
        app.ExitInstance();
    }
    // Damaged: bytes that are no INI file, then values of the wrong kind.
    const std::string damaged[] = {
        std::string("\0\xff\xfe[[[=\n\x01garbage", 16),
        "[view]\ntheme=purple\n[help]\nlanguage=42\n[media]\nlastFolder=relative/path\n"
        "[window]\ngeometry=not a blob\nstate=@Invalid()\n"};
    for (const std::string& bytes : damaged) {
        std::ofstream(dir.path() / "tavolin.conf", std::ios::binary) << bytes;
        CTavolinApp app;
        app.UseSettings(strPath);
        ASSERT_TRUE(app.InitInstance(media.Path(), false));
        EXPECT_EQ(app.Settings().nTheme, THEME_DARK);
        EXPECT_FALSE(app.IsBulgarianHelp());
        EXPECT_NE(app.OpenMediaStartFolder(), QString("relative/path"));
        app.ExitInstance();
        EXPECT_EQ(CSettings(strPath).Load().nTheme, THEME_DARK) << "the damaged file was replaced";
    }
    ApplyTheme(THEME_SYSTEM);
}

// The tool bar icons' dark outlines are drawn light on dark windows and dark on light ones, on the same
// icon object, so a change of theme needs no new icons; the dark half of the window/level icon stays dark.
TEST(Theme, ToolBarIconsStandOutFromTheirWindowsInEitherTheme)
{
    auto inkLightness = [](const QIcon& icon) {
        const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        double sum = 0;
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > 200) {
                    sum += c.lightness();
                    ++n;
                }
        return n ? sum / n : -1.0;
    };
    // Icons drawn in the outline ink alone.
    const int ids[] = {ID_MOVE_PAN, ID_INVERT};
    std::vector<QIcon> icons;
    for (int nID : ids)
        icons.push_back(IconOf(nID));
    for (ETheme nTheme : {THEME_DARK, THEME_LIGHT}) {
        ApplyTheme(nTheme);
        const int window = QApplication::palette().color(QPalette::Window).lightness();
        for (size_t i = 0; i < icons.size(); ++i) {
            const double ink = inkLightness(icons[i]);
            ASSERT_GE(ink, 0) << ids[i];
            EXPECT_GT(std::abs(ink - window), 90) << "command " << ids[i] << " in theme " << nTheme
                                                  << ": ink " << ink << " on window " << window;
        }
    }
    ApplyTheme(THEME_DARK);
    const QImage adjust = IconOf(ID_ADJUST).pixmap(32, 32).toImage();
    int darkest = 255;
    for (int y = 7; y <= 14; ++y)
        for (int x = 8; x <= 17; ++x)
            darkest = std::min(darkest, QColor(adjust.pixel(x, y)).lightness());
    EXPECT_LT(darkest, 80) << "the W on the white half stays dark";
    ApplyTheme(THEME_SYSTEM);
}

// Every command has a name a screen reader can read, and every tool bar button carries its command's name
// and prompt, though it shows only an icon.
TEST(MainFrame, EveryActionAndButtonHasAnAccessibleName)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    f.app.ViewSeries(f.Series(0, 0), false, false);
    QApplication::processEvents();
    for (int nID : AllResourceCommandIDs()) {
        const QAction* pAction = pFrame->Action(nID);
        ASSERT_NE(pAction, nullptr) << nID;
        EXPECT_FALSE(QString(pAction->text()).remove('&').trimmed().isEmpty()) << "command " << nID;
    }
    int nButtons = 0;
    for (QToolBar* pBar : pFrame->findChildren<QToolBar*>()) {
        EXPECT_FALSE(pBar->accessibleName().isEmpty());
        for (QAction* pAction : pBar->actions()) {
            QWidget* pButton = pBar->widgetForAction(pAction);
            if (pAction->isSeparator() || pButton == nullptr)
                continue;
            ++nButtons;
            EXPECT_FALSE(pButton->accessibleName().isEmpty()) << pAction->text().toStdString();
            EXPECT_FALSE(pButton->accessibleName().contains('&')) << pAction->text().toStdString();
            EXPECT_FALSE(pButton->accessibleDescription().isEmpty()) << pAction->text().toStdString();
        }
    }
    EXPECT_GT(nButtons, 30);
    EXPECT_FALSE(pFrame->ActiveChild()->GetPane(0)->accessibleName().isEmpty());
}
