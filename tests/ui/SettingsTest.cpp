// The settings kept from one run to the next, through the running application offscreen: each setting is
// changed as the user changes it in one run and found again in the next; a damaged file costs only the
// values that are damaged.
#include "ui/Settings.h"
#include "res/Resource.h"
#include "tests/support/TestData.h"
#include "tests/ui/ModalScript.h"
#include "tests/ui/UiFixture.h"
#include "ui/ChildFrame.h"
#include "ui/CineFrameRateSetupDlg.h"
#include "ui/DICOMDIRBrowser.h"
#include "ui/MainFrame.h"
#include "ui/OpenMediaDlg.h"
#include "ui/SeriesViewWidget.h"
#include "ui/TavolinApp.h"
#include "ui/Theme.h"
#include "view/SeriesView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

using tavolin::test::CModalScript;

namespace {

using Act = std::function<void(CTavolinApp&)>;

// One run of the program on the settings file: started, acted on, and ended as closing it ends it.
void RunOnce(const CMediaFolder& media, const QString& strSettings, const Act& act)
{
    // The application object lives only inside this function, so every call is a separate run of
    // the program, and two calls on the same path share nothing but the settings file.
    CTavolinApp app;
    // The file is named before InitInstance, so it is in place when the run starts and loads its
    // settings.
    app.UseSettings(strSettings);
    ASSERT_TRUE(app.InitInstance(media.Path(), false));
    // Events queued during start-up are handled here, so the action meets the main window as the
    // user would after it appears.
    QApplication::processEvents();
    act(app);
    // ExitInstance ends the run as closing the program does, so anything kept at exit is in the
    // file before the next run reads it.
    app.ExitInstance();
    // Language and theme reach past this application object, as the theme case reads
    // QApplication's palette, so they are put back here; the next run then starts from English and
    // the system theme whatever the last one chose, and a restored value can only come from the
    // file.
    InstallLanguage(LANGUAGE_ENGLISH);
    ApplyTheme(THEME_SYSTEM);
}

CSeriesEntry* Series(CTavolinApp& app, int nStudy, int nSeries)
{
    // The indexes are not checked: nStudy and nSeries must lie within the loaded media's first
    // patient. Series(app, 0, 0) is the first series of the first study.
    return app.Media()
        .m_patients[0]
        ->m_studies[static_cast<size_t>(nStudy)]
        ->m_series[static_cast<size_t>(nSeries)]
        .get();
}

// The view of a series window opened on the first series (five CT images), as the browser opens it.
CSeriesView& OpenSeries(CTavolinApp& app)
{
    // Events are processed after opening so the new window's pane and view are in place before the
    // view is returned.
    CChildFrame* pChild = app.ViewSeries(Series(app, 0, 0), false, false);
    QApplication::processEvents();
    return pChild->GetPane(0)->View();
}

// A command given to the active series window, as its menu item or tool bar button gives it.
void Command(CTavolinApp& app, int nID)
{
    // RouteCommand is false when nothing handles the id; the id goes into the failure message so a
    // failed case names the command it gave.
    EXPECT_TRUE(app.MainFrame()->RouteCommand(nID)) << nID;
}

// The browser as the user meets it: its first series selected, then act; then it is closed.
void Browse(CTavolinApp& app, const std::function<void(CDICOMDIRBrowser&)>& act)
{
    // The browser opens modally when ID_BROWSE is given, so the script must exist before Command.
    // It runs the checks inside the dialog, and reject closes it so that Command can return.
    CModalScript script({CModalScript::Expect<CDICOMDIRBrowser>([&](CDICOMDIRBrowser& browser) {
        EXPECT_TRUE(browser.SplitCheck()->isEnabled()) << "the first series is selected and has a neighbour";
        act(browser);
        browser.reject();
    })});
    Command(app, ID_BROWSE);
}

// Opens a series window and gives it the command.
Act InSeriesWindow(int nID)
{
    // The id is captured by value because the returned action runs after this function has
    // returned.
    return [nID](CTavolinApp& app) {
        OpenSeries(app);
        Command(app, nID);
    };
}

bool Checked(CTavolinApp& app, int nID)
{
    // The actions' checked states are refreshed from the current windows first; otherwise the
    // action could still show its state from before the last command.
    app.MainFrame()->UpdateCommandUI();
    return app.MainFrame()->Action(nID)->isChecked();
}

QList<QMdiSubWindow*> Windows(CTavolinApp& app)
{
    // Creation order makes index 0 the first window opened and index 1 the newer one, as the tiled
    // and cascaded checks assume.
    return app.MainFrame()->MdiArea()->subWindowList(QMdiArea::CreationOrder);
}

} // namespace

// Each setting on its own: changed in one run (on a file that holds nothing else), and there in the next.
TEST(Settings, EachSettingChangedInOneRunIsRestoredInTheNext)
{
    // One media folder serves every case; only the settings file is new for each case.
    CMediaFolder media;
    struct Case {
        const char* pszName;
        Act change;
        Act check;
    };
    // The tool bar's state before the toggle is recorded in the first run, so the second run
    // checks that it flipped, whatever the default is. Both lambdas hold it by reference, and it
    // outlives the loop that uses them.
    bool bCineToolsShown = false;
    const Case cases[] = {
        {"theme", [](CTavolinApp& app) { Command(app, ID_THEME_LIGHT); },
         [](CTavolinApp& app) {
             // The theme is checked three ways: the kept value, the palette really applied (it
             // must differ from the dark one) and the menu check mark.
             EXPECT_EQ(app.Settings().nTheme, THEME_LIGHT);
             EXPECT_NE(QApplication::palette().color(QPalette::Window),
                       DarkPalette().color(QPalette::Window));
             EXPECT_TRUE(Checked(app, ID_THEME_LIGHT));
         }},
        {"interface language",
         [](CTavolinApp& app) {
             // Choosing a language opens a message box (it takes effect at the next start); the
             // script accepts it so the command does not wait on it.
             CModalScript script(
                 {CModalScript::Expect<QMessageBox>([](QMessageBox& box) { box.accept(); })}); // "next start"
             Command(app, ID_LANGUAGE_BULGARIAN);
         },
         [](CTavolinApp& app) {
             // RunOnce put English back at the end of the first run, so Bulgarian here must have
             // been read from the file.
             EXPECT_EQ(InstalledLanguage(), LANGUAGE_BULGARIAN);
             EXPECT_TRUE(Checked(app, ID_LANGUAGE_BULGARIAN));
         }},
        {"help language", [](CTavolinApp& app) { Command(app, ID_BULGARIAN_HELP); },
         [](CTavolinApp& app) { EXPECT_TRUE(app.IsBulgarianHelp()); }},
        {"last media folder",
         [&media](CTavolinApp& app) {
             // Two dialogs are answered in order: the open dialog picks the DICOMDIR inside the
             // media folder, then the browser opened on that media is closed.
             CModalScript script(
                 {CModalScript::Expect<COpenMediaDlg>([&media](COpenMediaDlg& dialog) {
                      dialog.setDirectory(QString::fromStdString(media.Path()));
                      dialog.selectFile(QString::fromStdString(media.Path() + "/DICOMDIR"));
                      dialog.accept();
                  }),
                  CModalScript::Expect<CDICOMDIRBrowser>([](CDICOMDIRBrowser& b) { b.reject(); })});
             Command(app, ID_FILE_OPEN);
         },
         [&media](CTavolinApp& app) {
             // The kept start folder must be the media folder itself, the one holding the
             // DICOMDIR.
             EXPECT_EQ(app.OpenMediaStartFolder().toStdString(), media.Path()) << "not the folder beside it";
         }},
        {"main window's place",
         [](CTavolinApp& app) {
             // The window is made normal first, so the check can find it both not maximised and at
             // 700 x 500; only the size is checked, not the position.
             app.MainFrame()->showNormal();
             app.MainFrame()->setGeometry(40, 50, 700, 500);
             QApplication::processEvents();
         },
         [](CTavolinApp& app) {
             EXPECT_FALSE(app.MainFrame()->isMaximized());
             EXPECT_EQ(app.MainFrame()->size(), QSize(700, 500));
         }},
        {"tool bars",
         [&bCineToolsShown](CTavolinApp& app) {
             bCineToolsShown = Checked(app, ID_VIEW_CINE_TOOLS);
             Command(app, ID_VIEW_CINE_TOOLS);
         },
         [&bCineToolsShown](CTavolinApp& app) {
             EXPECT_NE(Checked(app, ID_VIEW_CINE_TOOLS), bCineToolsShown);
         }},
        {"grid", InSeriesWindow(ID_GRID_3X2),
         [](CTavolinApp& app) {
             // The grid comes back in a new series window of the next run: 3 x 2 gives 6 cells,
             // and the menu item is checked.
             CSeriesView& view = OpenSeries(app);
             EXPECT_EQ(view.GetLayoutCommand(), ID_GRID_3X2);
             EXPECT_EQ(view.GetCellCount(), 6);
             EXPECT_TRUE(Checked(app, ID_GRID_3X2));
         }},
        {"mouse tool", InSeriesWindow(ID_MOVE_PAN),
         [](CTavolinApp& app) {
             // The view's switches are ints here, so they are compared with 1 and 0 rather than
             // with true and false.
             EXPECT_EQ(OpenSeries(app).IsPanMode(), 1);
             EXPECT_TRUE(Checked(app, ID_MOVE_PAN));
         }},
        {"drawing tool", InSeriesWindow(ID_ELLIPSE),
         [](CTavolinApp& app) { EXPECT_EQ(OpenSeries(app).GetMeasureTool(), ID_ELLIPSE); }},
        {"overlay text", InSeriesWindow(ID_OVERLAY),
         [](CTavolinApp& app) {
             // The switch is on by default (the defaults check below sums three switches to 3), so
             // one toggle in the first run leaves it off in the second. The planes and
             // measurements cases below follow the same rule.
             EXPECT_EQ(OpenSeries(app).IsOverlayVisible(), 0);
             EXPECT_FALSE(Checked(app, ID_OVERLAY));
         }},
        {"overlay planes", InSeriesWindow(ID_OVERLAY_PLANES),
         [](CTavolinApp& app) { EXPECT_EQ(OpenSeries(app).AreOverlayPlanesShown(), 0); }},
        {"overlay planes inverted", InSeriesWindow(ID_OVERLAY_PLANES_INVERTED),
         [](CTavolinApp& app) { EXPECT_EQ(OpenSeries(app).AreOverlayPlanesInverted(), 1); }},
        {"measurements shown", InSeriesWindow(ID_OBJECTS_VISIBLE),
         [](CTavolinApp& app) { EXPECT_EQ(OpenSeries(app).AreObjectsVisible(), 0); }},
        {"cine rate",
         [](CTavolinApp& app) {
             OpenSeries(app);
             // One move of the spin control takes the rate from its 25.0 default to 12.5, which
             // the second run expects exactly.
             CModalScript script({CModalScript::Expect<CCineFrameRateSetupDlg>([](CCineFrameRateSetupDlg& d) {
                 d.OnDeltaPos(-125); // 25.0 down to 12.5 frames per second
                 d.accept();
             })});
             Command(app, ID_CINE_SPEED);
         },
         [](CTavolinApp& app) { EXPECT_DOUBLE_EQ(OpenSeries(app).GetCineRate(), 12.5); }},
        {"tiled series windows", InSeriesWindow(ID_WINDOW_TILE_HORZ),
         [](CTavolinApp& app) {
             // The arrangement is kept, and two windows opened in the next run are tiled, neither
             // maximised, and not overlapping.
             EXPECT_EQ(app.Settings().nArrangement, ARRANGE_TILED);
             OpenSeries(app);
             OpenSeries(app);
             const QList<QMdiSubWindow*> windows = Windows(app);
             ASSERT_EQ(windows.size(), 2);
             EXPECT_FALSE(windows[0]->isMaximized());
             EXPECT_FALSE(windows[1]->isMaximized());
             EXPECT_FALSE(windows[0]->geometry().intersects(windows[1]->geometry())) << "side by side";
             EXPECT_EQ(app.MainFrame()->MdiArea()->activeSubWindow(), windows[1]) << "the new one is active";
             // Maximising one brings maximised windows back.
             windows[1]->showMaximized();
             // The kept arrangement follows the maximise at once, with no exit in between, since
             // it is read straight from the settings.
             EXPECT_EQ(app.Settings().nArrangement, ARRANGE_MAXIMIZED);
         }},
        {"cascaded series windows", InSeriesWindow(ID_WINDOW_CASCADE),
         [](CTavolinApp& app) {
             // Cascaded windows overlap, but the second sits lower than the first and is the
             // active one.
             OpenSeries(app);
             OpenSeries(app);
             const QList<QMdiSubWindow*> windows = Windows(app);
             ASSERT_EQ(windows.size(), 2);
             EXPECT_FALSE(windows[1]->isMaximized());
             EXPECT_GT(windows[1]->geometry().top(), windows[0]->geometry().top()) << "one below the other";
             EXPECT_TRUE(windows[0]->geometry().intersects(windows[1]->geometry()));
             EXPECT_EQ(app.MainFrame()->MdiArea()->activeSubWindow(), windows[1]) << "the new one is active";
         }},
        {"split view",
         [](CTavolinApp& app) { Browse(app, [](CDICOMDIRBrowser& b) { b.SplitCheck()->click(); }); },
         [](CTavolinApp& app) {
             // Only the split switch was clicked off; the reference plane stays at its checked
             // default, so one switch does not carry the other with it.
             Browse(app, [](CDICOMDIRBrowser& b) {
                 EXPECT_FALSE(b.SplitCheck()->isChecked());
                 EXPECT_FALSE(b.m_bSplitView);
                 EXPECT_TRUE(b.ReferenceCheck()->isChecked());
             });
         }},
        {"reference plane",
         [](CTavolinApp& app) { Browse(app, [](CDICOMDIRBrowser& b) { b.ReferenceCheck()->click(); }); },
         [](CTavolinApp& app) {
             // The mirror of the case above: reference plane off, split view still on.
             Browse(app, [](CDICOMDIRBrowser& b) {
                 EXPECT_FALSE(b.ReferenceCheck()->isChecked());
                 EXPECT_FALSE(b.m_bDrawReferencePlane);
                 EXPECT_TRUE(b.SplitCheck()->isChecked());
             });
         }},
    };
    // Each case gets its own temporary folder, so the file holds only what that case's change
    // wrote; the trace names the case in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        tavolin::test::CTempDir dir;
        const QString strPath = QString::fromStdString((dir.path() / "tavolin.conf").string());
        RunOnce(media, strPath, c.change);
        RunOnce(media, strPath, c.check);
    }

    // Without any settings file the defaults: dark, maximised windows, 2 x 2, no tool, switches on.
    tavolin::test::CTempDir dir;
    // The file lies in an empty folder and does not exist, so every value below is a default.
    RunOnce(media, QString::fromStdString((dir.path() / "tavolin.conf").string()), [](CTavolinApp& app) {
        EXPECT_EQ(app.Settings().nTheme, THEME_DARK);
        CSeriesView& view = OpenSeries(app);
        EXPECT_EQ(view.GetLayoutCommand(), ID_GRID_2X2);
        EXPECT_TRUE(Windows(app).front()->isMaximized());
        // The sum is 0 only when neither pan nor adjust is on; -1 means no zoom or drawing tool is
        // chosen.
        EXPECT_EQ(view.IsPanMode() + view.IsAdjustMode(), 0);
        EXPECT_EQ(view.GetZoomTool(), -1);
        EXPECT_EQ(view.GetMeasureTool(), -1);
        // A sum of 3 means all three switches are on.
        EXPECT_EQ(view.IsOverlayVisible() + view.AreOverlayPlanesShown() + view.AreObjectsVisible(), 3);
        EXPECT_DOUBLE_EQ(view.GetCineRate(), 25.0);
    });
}

// Settings files of the last version still load: the keys they hold keep their meaning.
TEST(Settings, FilesOfTheLastVersionStillLoad)
{
    tavolin::test::CTempDir dir;
    // The file holds keys in the older layout only, so every other value must come out as its
    // default.
    std::ofstream(dir.path() / "tavolin.conf")
        << "[view]\ntheme=light\n[interface]\nlanguage=en\n[help]\nlanguage=bg\n[media]\nlastFolder="
        << dir.path().string() << "\n";
    // The file is loaded with no application at all, so only the reading of its keys is tested.
    const CSettingsValues values =
        CSettings(QString::fromStdString((dir.path() / "tavolin.conf").string())).Load();
    EXPECT_EQ(values.nTheme, THEME_LIGHT);
    EXPECT_EQ(values.nLanguage, LANGUAGE_ENGLISH);
    EXPECT_TRUE(values.bHelpLanguageChosen);
    EXPECT_TRUE(values.bBulgarianHelp);
    EXPECT_EQ(values.strLastMediaFolder.toStdString(), dir.path().string());
    // 0 grid rows means no grid is kept, and the series windows then use their own default.
    EXPECT_EQ(values.view.nGridRows, 0) << "the series windows' defaults";
    EXPECT_EQ(values.view.nMouseTool, -1);
    EXPECT_EQ(values.nArrangement, ARRANGE_MAXIMIZED);
}

// Each damaged value gives its own default, and the sound values beside it are still taken: never a
// crash, an absurd grid or window, or a rate that cannot play.
TEST(Settings, DamagedValuesGiveTheirDefaultsOneByOne)
{
    CMediaFolder media;
    struct Case {
        const char* pszName;
        std::string strFile;
        Act check;
    };
    // Each case pairs a damaged value with a sound one, so a fallback is seen not to throw away
    // the rest of its section.
    const Case cases[] = {
        {"a 10,000 x 10,000 grid", "[series]\ngridRows=10000\ngridColumns=10000\noverlay=false\n",
         [](CTavolinApp& app) {
             // The huge grid gives way to 2 x 2, which is 4 cells, while overlay=false on the next
             // line is still taken.
             CSeriesView& view = OpenSeries(app);
             EXPECT_EQ(view.GetLayoutCommand(), ID_GRID_2X2);
             EXPECT_EQ(view.GetCellCount(), 4);
             EXPECT_EQ(view.IsOverlayVisible(), 0) << "the sound value beside it";
         }},
        {"half a grid", "[series]\ngridRows=3\n[view]\ntheme=light\n",
         [](CTavolinApp& app) {
             // Rows without columns give no grid, and the theme in another section still loads.
             EXPECT_EQ(OpenSeries(app).GetLayoutCommand(), ID_GRID_2X2);
             EXPECT_EQ(app.Settings().nTheme, THEME_LIGHT);
         }},
        {"a grid of 0 rows", "[series]\ngridRows=0\ngridColumns=4\nmouseTool=adjust\n",
         [](CTavolinApp& app) {
             // A zero in either size falls back to the 4-cell grid, and the mouse tool beside it
             // is still taken.
             CSeriesView& view = OpenSeries(app);
             EXPECT_EQ(view.GetCellCount(), 4);
             EXPECT_EQ(view.IsAdjustMode(), 1);
         }},
        {"a grid in words", "[series]\ngridRows=two\ngridColumns=@ByteArray(3)\n",
         [](CTavolinApp& app) { EXPECT_EQ(OpenSeries(app).GetLayoutCommand(), ID_GRID_2X2); }},
        {"a negative rate", "[series]\ncineRate=-25\nmouseTool=move-pan\n",
         [](CTavolinApp& app) {
             CSeriesView& view = OpenSeries(app);
             // A negative rate gives the 25.0 default; nan, 1e308 and a word give the same default
             // in the cases that follow.
             EXPECT_DOUBLE_EQ(view.GetCineRate(), 25.0);
             EXPECT_EQ(view.IsPanMode(), 1);
         }},
        {"a rate that is no number", "[series]\ncineRate=nan\n",
         [](CTavolinApp& app) { EXPECT_DOUBLE_EQ(OpenSeries(app).GetCineRate(), 25.0); }},
        {"a rate too fast", "[series]\ncineRate=1e308\n",
         [](CTavolinApp& app) { EXPECT_DOUBLE_EQ(OpenSeries(app).GetCineRate(), 25.0); }},
        {"a rate in words", "[series]\ncineRate=fast\ngridRows=4\ngridColumns=4\n",
         [](CTavolinApp& app) {
             CSeriesView& view = OpenSeries(app);
             EXPECT_DOUBLE_EQ(view.GetCineRate(), 25.0);
             EXPECT_EQ(view.GetLayoutCommand(), ID_GRID_4X4);
         }},
        {"an unknown tool and switches that are neither true nor false",
         "[series]\nmouseTool=hammer\noverlay=maybe\noverlayPlanes=2\nobjectsVisible=@ByteArray()\n"
         "overlayPlanesInverted=true\n",
         [](CTavolinApp& app) {
             // An unknown tool gives no tool. Switches that are neither true nor false give their
             // default, on, while inverted=true is taken.
             CSeriesView& view = OpenSeries(app);
             EXPECT_EQ(view.IsPanMode() + view.IsAdjustMode(), 0);
             EXPECT_EQ(view.GetZoomTool(), -1);
             EXPECT_EQ(view.GetMeasureTool(), -1);
             EXPECT_EQ(view.IsOverlayVisible(), 1);
             EXPECT_EQ(view.AreOverlayPlanesShown(), 1);
             EXPECT_EQ(view.AreObjectsVisible(), 1);
             EXPECT_EQ(view.AreOverlayPlanesInverted(), 1);
         }},
        {"an unknown arrangement and browser switches of the wrong kind",
         "[window]\narrangement=spiral\n[browser]\nsplitView=@Rect(1 2 3 4)\nreferencePlane=false\n",
         [](CTavolinApp& app) {
             // An unknown arrangement gives maximised windows, and a rectangle where a switch
             // belongs gives the default, on, while referencePlane=false is read.
             EXPECT_EQ(app.Settings().nArrangement, ARRANGE_MAXIMIZED);
             EXPECT_TRUE(app.Settings().bSplitView);
             EXPECT_FALSE(app.Settings().bReferencePlane);
             OpenSeries(app);
             EXPECT_TRUE(Windows(app).front()->isMaximized());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        tavolin::test::CTempDir dir;
        // Binary mode writes the text byte for byte, with no newline translation.
        std::ofstream(dir.path() / "tavolin.conf", std::ios::binary) << c.strFile;
        RunOnce(media, QString::fromStdString((dir.path() / "tavolin.conf").string()), c.check);
    }
}

// A window kept far larger than the screen, or far off it, comes back on the screen and no larger.
TEST(Settings, AnAbsurdWindowPlaceComesBackOnTheScreen)
{
    CMediaFolder media;
    // The checks need the primary screen's available area; the assertion stops the test if no
    // screen is reported.
    QScreen* pScreen = QGuiApplication::primaryScreen();
    ASSERT_NE(pScreen, nullptr);
    const QRect screen = pScreen->availableGeometry();
    // One place is much larger than any screen and far up and to the left; the other is a normal
    // size far down and to the right.
    for (const QRect& place : {QRect(-30000, -30000, 20000, 20000), QRect(50000, 50000, 640, 480)}) {
        tavolin::test::CTempDir dir;
        const QString strPath = QString::fromStdString((dir.path() / "tavolin.conf").string());
        QByteArray geometry;
        {
            // A throwaway widget produces geometry in the same encoded form the main window
            // restores; the scope ends it before the run.
            QWidget window;
            window.setGeometry(place);
            geometry = window.saveGeometry();
        }
        {
            // The QSettings object is scoped, so the value is in the file once it is destroyed,
            // before RunOnce starts.
            QSettings file(strPath, QSettings::IniFormat);
            file.setValue("window/geometry", geometry);
        }
        RunOnce(media, strPath, [&](CTavolinApp& app) {
            const QRect frame = app.MainFrame()->geometry();
            // Part of the frame must lie on the available screen area, and it must be no wider or
            // taller than that area.
            EXPECT_TRUE(screen.intersects(frame)) << frame.x() << "," << frame.y();
            EXPECT_LE(frame.width(), screen.width());
            EXPECT_LE(frame.height(), screen.height());
        });
    }
}

// "Split View" is checked again at each selection that can be split, unless the user's choice is kept:
// then once turned off it stays off.
TEST(Settings, AnUncheckedSplitViewStaysOffOnlyWhenKept)
{
    // One fixture serves both passes, while each pass builds a new browser, so nothing from the
    // first pass's click carries over.
    CAppFixture f;
    for (bool bKept : {false, true}) {
        SCOPED_TRACE(bKept ? "kept" : "not kept");
        CDICOMDIRBrowser browser(f.app.Media(), f.app.MainFrame());
        if (bKept)
            browser.UseKeptChoices(true, true);
        // The browser starts with a series selected; its parent must hold at least two series so
        // that child(1) is a different selection that can be split.
        QTreeWidgetItem* pFirst = browser.Tree()->currentItem();
        ASSERT_NE(pFirst, nullptr);
        ASSERT_NE(pFirst->parent(), nullptr);
        ASSERT_GE(pFirst->parent()->childCount(), 2);
        EXPECT_TRUE(browser.SplitCheck()->isChecked());
        browser.SplitCheck()->click();
        EXPECT_FALSE(browser.m_bSplitView);
        // Choosing another series checks Split View again only when choices are not kept; when
        // kept, it stays off.
        browser.Tree()->setCurrentItem(pFirst->parent()->child(1));
        EXPECT_EQ(browser.SplitCheck()->isChecked(), !bKept);
        EXPECT_EQ(browser.m_bSplitView, !bKept);
        // The user's unchecking is recorded in both passes, even when the box itself was checked
        // again.
        EXPECT_EQ(browser.SplitViewChoice(), false);
    }
}
