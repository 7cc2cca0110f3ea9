// Opening media as a desktop program does, offscreen: Open Media switching between a DICOMDIR and a
// folder without one, wrong paths, drag and drop, and the start-up lookup on fake mount points.
#include "media/Codecs.h"
#include "media/StartupRead.h"
#include "res/Resource.h"
#include "tests/support/TestData.h"
#include "tests/ui/ModalScript.h"
#include "tools/fixture/DemoMedia.h"
#include "tools/fixture/Fixture.h"
#include "ui/ChildFrame.h"
#include "ui/DICOMDIRBrowser.h"
#include "ui/MainFrame.h"
#include "ui/OpenMediaDlg.h"
#include "ui/TavolinApp.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tavolin::fixture;
using tavolin::test::CModalScript;
using tavolin::test::CTempDir;
namespace fs = std::filesystem;

namespace {

// Media A: the small demo CD with its DICOMDIR and presets. Media B: a folder of files without DICOMDIR,
// one patient, one series of three images in two subfolders.
class OpenMedia : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pRoot = new CTempDir;
        tavolin::CCodecScope codecs;
        std::string error;
        ASSERT_TRUE(WriteDemoMedia(A(), CDemoOptions::Small(), error)) << error;
        for (int i = 1; i <= 3; ++i) {
            CImageSpec desc;
            desc.patientID = "SCAN9";
            desc.patientName = "Scan^Only";
            desc.instanceNumber = i;
            desc.modality = "CT";
            desc.sopInstanceUID = desc.seriesInstanceUID + "." + std::to_string(i);
            ASSERT_TRUE(SaveImage(B() + (i == 2 ? "/sub/IMG" : "/IMG") + std::to_string(i), desc));
        }
        std::ofstream(B() + "/readme.txt") << "copied from a CD\n";
    }
    static void TearDownTestSuite()
    {
        delete s_pRoot;
        s_pRoot = nullptr;
    }
    static std::string A() { return (s_pRoot->path() / "discs" / "DEMO").string(); }
    static std::string B() { return (s_pRoot->path() / "copies" / "SCAN").string(); }

    static CTempDir* s_pRoot;
};

CTempDir* OpenMedia::s_pRoot = nullptr;

// Answers Open Media's dialog with path, after checking where it starts.
CModalScript::Step ChooseInDialog(const std::string& strPath, QString* pStartFolder)
{
    return CModalScript::Expect<COpenMediaDlg>([=](COpenMediaDlg& dialog) {
        *pStartFolder = dialog.directory().absolutePath();
        dialog.setDirectory(QString::fromStdString(fs::path(strPath).parent_path().string()));
        dialog.selectFile(QString::fromStdString(strPath));
        dialog.accept();
    });
}

// Notes the browser's patients and media line, and closes it.
CModalScript::Step ReadBrowser(QStringList* pPatients, QString* pLine)
{
    return CModalScript::Expect<CDICOMDIRBrowser>([=](CDICOMDIRBrowser& browser) {
        QTreeWidgetItem* pRoot = browser.Tree()->topLevelItem(0);
        for (int i = 0; i < pRoot->childCount(); ++i)
            *pPatients << pRoot->child(i)->text(0);
        *pLine = browser.MediaLine()->text();
        browser.reject();
    });
}

std::unique_ptr<QMimeData> Drag(const std::vector<QUrl>& urls)
{
    auto pData = std::make_unique<QMimeData>();
    pData->setUrls(QList<QUrl>(urls.begin(), urls.end()));
    return pData;
}

} // namespace

TEST_F(OpenMedia, SwitchesBetweenTwoMediaAndClosesTheSeriesWindows)
{
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(A(), false));
    CMainFrame* pFrame = app.MainFrame();
    EXPECT_EQ(app.PredefinedWindows().GetCount(), 7); // the demo's own presets
    app.ViewSeries(app.Media().m_patients[0]->m_studies[0]->m_series[0].get(), true, true);
    ASSERT_EQ(pFrame->MdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(pFrame->Action(ID_FILE_OPEN)->shortcuts().contains(QKeySequence("Ctrl+O")));

    // To the folder without DICOMDIR: the dialog starts beside the media shown.
    QString strStart;
    QStringList patients;
    QString strLine;
    {
        CModalScript script({ChooseInDialog(B(), &strStart), ReadBrowser(&patients, &strLine)});
        EXPECT_TRUE(pFrame->RouteCommand(ID_FILE_OPEN));
    }
    EXPECT_EQ(strStart.toStdString(), fs::path(A()).parent_path().string());
    EXPECT_EQ(patients, QStringList{"Only Scan"});
    EXPECT_EQ(strLine.toStdString(), B());
    EXPECT_EQ(app.Media().GetMediaDir(), B());
    EXPECT_TRUE(pFrame->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(pFrame->CurrentMenuID(), IDR_MAINFRAME);
    EXPECT_EQ(app.PredefinedWindows().GetCount(), 6); // no presets of its own: the built-in ones
    const auto& series = app.Media().m_patients[0]->m_studies[0]->m_series[0];
    ASSERT_EQ(series->m_images.size(), 3u);
    EXPECT_EQ(series->m_images[1]->m_fileIDComponents, (std::vector<std::string>{"sub", "IMG2"}));

    // Browse keeps meaning the media now shown; a series of the scanned folder loads.
    app.ViewSeries(series.get(), false, false);
    std::string error;
    EXPECT_TRUE(series->m_images[0]->IsLoaded() || series->m_images[0]->Load(error)) << error;

    // Back to the DICOMDIR, chosen as a file: the dialog starts where it was last left.
    patients.clear();
    {
        CModalScript script({ChooseInDialog(A() + "/DICOMDIR", &strStart), ReadBrowser(&patients, &strLine)});
        EXPECT_TRUE(pFrame->RouteCommand(ID_FILE_OPEN));
    }
    EXPECT_EQ(strStart.toStdString(), fs::path(B()).parent_path().string());
    EXPECT_EQ(app.Media().GetMediaDir(), A());
    EXPECT_EQ(patients.size(), 2);
    EXPECT_TRUE(pFrame->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(app.PredefinedWindows().GetCount(), 7);
    // The folder the dialog was left in: where the DICOMDIR was chosen.
    EXPECT_EQ(app.OpenMediaStartFolder().toStdString(), A());

    // Cancelling the dialog changes nothing.
    {
        CModalScript script({CModalScript::Expect<COpenMediaDlg>([](COpenMediaDlg& d) { d.reject(); })});
        pFrame->RouteCommand(ID_FILE_OPEN);
    }
    EXPECT_EQ(app.Media().GetMediaDir(), A());
}

TEST_F(OpenMedia, WrongPathsKeepTheMediaAndSayWhy)
{
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(A(), false));
    app.ViewSeries(app.Media().m_patients[0]->m_studies[0]->m_series[0].get(), false, false);
    CTempDir noDicom;
    std::ofstream(noDicom.path() / "notes.txt") << "no images here\n";
    const std::string strMissing = (noDicom.path() / "missing").string();
    const struct {
        std::string strPath;
        std::string strMessage;
    } cases[] = {
        {strMissing, "Cannot open " + strMissing + "\nThere is no such file or folder."},
        {noDicom.path().string(),
         "Cannot open " + noDicom.path().string() + "\nNo DICOM files were found in it."},
    };
    for (const auto& c : cases) {
        QString strMessage, strTitle;
        {
            CModalScript script({CModalScript::Expect<QMessageBox>([&](QMessageBox& box) {
                strMessage = box.text();
                strTitle = box.windowTitle();
                box.accept();
            })});
            app.OpenMediaAndBrowse(c.strPath);
        }
        EXPECT_EQ(strMessage.toStdString(), c.strMessage);
        EXPECT_EQ(strTitle, "Tavolin");
        EXPECT_EQ(app.Media().GetMediaDir(), A());
        EXPECT_EQ(app.MainFrame()->MdiArea()->subWindowList().size(), 1);
    }
}

TEST_F(OpenMedia, DroppedFolderOrDicomDirOpensLikeOpenMedia)
{
    // What a drag may carry: a folder or a DICOMDIR, the first one that is local.
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(B()));
    const QUrl dicomDir = QUrl::fromLocalFile(QString::fromStdString(A() + "/DICOMDIR"));
    const QUrl text = QUrl::fromLocalFile(QString::fromStdString(B() + "/readme.txt"));
    EXPECT_EQ(CMainFrame::DroppedMediaPath(Drag({folder}).get()).toStdString(), B());
    EXPECT_EQ(CMainFrame::DroppedMediaPath(Drag({text, dicomDir}).get()).toStdString(), A() + "/DICOMDIR");
    EXPECT_TRUE(CMainFrame::DroppedMediaPath(Drag({text}).get()).isEmpty());
    EXPECT_TRUE(CMainFrame::DroppedMediaPath(Drag({QUrl("https://example.org/DICOMDIR")}).get()).isEmpty());

    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(A(), false));
    CMainFrame* pFrame = app.MainFrame();
    app.ViewSeries(app.Media().m_patients[0]->m_studies[0]->m_series[0].get(), false, false);

    // A text file is refused at the door.
    auto pText = Drag({text});
    QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, pText.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pFrame, &refused);
    EXPECT_FALSE(refused.isAccepted());

    // A folder is taken, and opens once the drop is over.
    auto pFolder = Drag({folder});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, pFolder.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pFrame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QStringList patients;
    QString strLine;
    CModalScript script({ReadBrowser(&patients, &strLine)});
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, pFolder.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pFrame, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(app.Media().GetMediaDir(), A()); // not yet: the drag source is still waiting
    EXPECT_TRUE(QTest::qWaitFor([&]() { return script.Done(); }, 20000));
    EXPECT_EQ(app.Media().GetMediaDir(), B());
    EXPECT_EQ(patients, QStringList{"Only Scan"});
    EXPECT_TRUE(pFrame->MdiArea()->subWindowList().isEmpty());
}

namespace {

// Fake mount points: ROOT/media/user holds what start-up may find.
struct CMountPoints {
    explicit CMountPoints(const std::vector<std::string>& discs)
    {
        fs::create_directories(root.path() / "media" / "user" / "USB");
        std::ofstream(root.path() / "media" / "user" / "USB" / "notes.txt") << "no DICOMDIR here\n";
        for (const std::string& disc : discs) {
            fs::create_directories(Disc(disc));
            CRecordSpec patient{
                ERT_Patient, {{DCM_PatientID, disc}, {DCM_PatientName, disc + "^Patient"}}, {}};
            EXPECT_TRUE(WriteDicomDir(Disc(disc) + "/DICOMDIR", {patient}));
        }
    }
    std::string Disc(const std::string& name) const
    {
        return (root.path() / "media" / "user" / name).string();
    }
    std::vector<std::string> Roots() const { return {(root.path() / "media" / "user").string()}; }
    CTempDir root;
};

// Start-up without an argument, the media looked for by start-up itself or, with bEarlyRead, by a read
// begun before it as the program does: the user sees the same either way.
std::string StartWith(const CMountPoints& mounts, std::vector<CModalScript::Step> steps, bool bEarlyRead)
{
    CTavolinApp app;
    app.m_mountRoots = mounts.Roots();
    std::unique_ptr<CStartupRead> pRead;
    if (bEarlyRead)
        pRead = std::make_unique<CStartupRead>("", QCoreApplication::applicationDirPath().toStdString(),
                                               mounts.Roots());
    {
        CModalScript script(std::move(steps));
        EXPECT_TRUE(app.InitInstance("", true, pRead.get()));
    }
    return app.Media().GetMediaDir();
}

} // namespace

TEST(StartUpLookup, MountedMediaWithFakeMountPoints)
{
    for (const bool bEarlyRead : {false, true}) {
        SCOPED_TRACE(bEarlyRead ? "read begun early" : "read at start-up");
        QStringList patients;
        QString strLine;
        {
            // One disc holding a DICOMDIR (the stick beside it has none): it opens.
            CMountPoints mounts({"CD1"});
            EXPECT_EQ(StartWith(mounts, {ReadBrowser(&patients, &strLine)}, bEarlyRead), mounts.Disc("CD1"));
            EXPECT_EQ(strLine.toStdString(), mounts.Disc("CD1"));
        }
        {
            // Two: the user picks.
            CMountPoints mounts({"CD1", "CD2"});
            QStringList items;
            auto pick = CModalScript::Expect<QInputDialog>([&](QInputDialog& dialog) {
                items = dialog.comboBoxItems();
                dialog.setTextValue(QString::fromStdString(mounts.Disc("CD2")));
                dialog.accept();
            });
            EXPECT_EQ(StartWith(mounts, {pick, ReadBrowser(&patients, &strLine)}, bEarlyRead),
                      mounts.Disc("CD2"));
            EXPECT_EQ(items, (QStringList{QString::fromStdString(mounts.Disc("CD1")),
                                          QString::fromStdString(mounts.Disc("CD2"))}));
            // Declining opens nothing.
            auto decline = CModalScript::Expect<QInputDialog>([](QInputDialog& dialog) { dialog.reject(); });
            EXPECT_EQ(StartWith(mounts, {decline, ReadBrowser(&patients, &strLine)}, bEarlyRead), "");
        }
        {
            // None: the browser opens empty and says how to open media; its button leads to Open Media.
            CMountPoints mounts({});
            bool bButtonShown = false;
            auto empty = CModalScript::Expect<CDICOMDIRBrowser>([&](CDICOMDIRBrowser& browser) {
                strLine = browser.MediaLine()->text();
                bButtonShown = browser.OpenMediaButton()->isVisible();
                EXPECT_EQ(browser.Tree()->topLevelItem(0)->childCount(), 0);
                QTest::mouseClick(browser.OpenMediaButton(), Qt::LeftButton);
            });
            QString strStart, strMessage;
            const std::string strUsb = mounts.Disc("USB");
            auto message = CModalScript::Expect<QMessageBox>([&](QMessageBox& box) {
                strMessage = box.text();
                box.accept();
            });
            EXPECT_EQ(StartWith(mounts, {empty, ChooseInDialog(strUsb, &strStart), message}, bEarlyRead), "");
            EXPECT_EQ(strMessage.toStdString(),
                      "Cannot open " + strUsb + "\nNo DICOM files were found in it.");
            EXPECT_EQ(strLine, "No DICOM media found: use Open Media...");
            EXPECT_TRUE(bButtonShown);
            // The dialog starts at the first mount point there is.
            EXPECT_EQ(strStart.toStdString(), mounts.Roots().front());
        }
    }
}
