// File > Export Media offscreen: the dialog offers the active window's patient, study and series, and
// its choices reach the copy; a refused folder says why.
#include "media/Codecs.h"
#include "media/Media.h"
#include "res/Resource.h"
#include "tests/support/CatalogueText.h"
#include "tests/support/TestData.h"
#include "tests/ui/ModalScript.h"
#include "tools/fixture/DemoMedia.h"
#include "ui/ExportMediaDlg.h"
#include "ui/MainFrame.h"
#include "ui/TavolinApp.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <filesystem>

using tavolin::test::CModalScript;
using tavolin::test::CTempDir;
namespace fs = std::filesystem;

TEST(ExportMediaUi, CopiesTheActiveSeriesAnonymisedAndReportsTheBurnedInImages)
{
    CTempDir root;
    const std::string media = (root.path() / "DEMO").string();
    {
        // The braces end the codec scope once the demo media is written, before the application
        // opens it.
        tavolin::CCodecScope codecs;
        std::string error;
        ASSERT_TRUE(tavolin::fixture::WriteDemoMedia(media, tavolin::fixture::CDemoOptions::Small(), error))
            << error;
    }
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(media, false));
    CMainFrame* pFrame = app.MainFrame();
    // The export action's enabled state is read only after this update pass over the command UI.
    pFrame->UpdateCommandUI();
    EXPECT_TRUE(pFrame->Action(ID_EXPORT_MEDIA)->isEnabled());
    // The echo report (an encapsulated PDF) is marked as carrying burned-in annotation.
    CSeriesEntry* pCapture = tavolin::fixture::FindSeries(app.Media().m_patients, "DOC");
    ASSERT_NE(pCapture, nullptr);
    // This makes the PDF series the active window, so the dialog's last scope names its Series# 3.
    app.ViewSeries(pCapture, false, false);

    const fs::path out = root.path() / "copy";
    QStringList scopes;
    QString report;
    {
        // The script takes the export dialog first and then the report box, in that order; its
        // destructor at the end of the block fails the test if either never came up.
        CModalScript script({CModalScript::Expect<CExportMediaDlg>([&](CExportMediaDlg& dialog) {
                                 // The scope texts are collected here and compared only after the
                                 // command returns.
                                 for (int i = 0; i < dialog.Scope()->count(); ++i)
                                     scopes << dialog.Scope()->itemText(i);
                                 // The pseudonym field stays disabled until Anonymise is checked.
                                 EXPECT_FALSE(dialog.Pseudonym()->isEnabled());
                                 dialog.Anonymise()->setChecked(true);
                                 EXPECT_TRUE(dialog.Pseudonym()->isEnabled());
                                 dialog.Pseudonym()->setText("CASE3");
                                 dialog.ShiftDays()->setValue(-1);
                                 dialog.FolderEdit()->setText(QString::fromStdString(out.string()));
                                 dialog.accept();
                             }),
                             CModalScript::Expect<QMessageBox>([&](QMessageBox& box) {
                                 report = box.text();
                                 box.accept();
                             })});
        // RouteCommand returns only after both modal windows close; the script's timer acts on
        // them while they are open.
        EXPECT_TRUE(pFrame->RouteCommand(ID_EXPORT_MEDIA));
    }
    EXPECT_EQ(scopes,
              (QStringList{"The whole media", "The patient of the active window",
                           "The study of the active window", "The series of the active window (Series# 3)"}));
    EXPECT_TRUE(report.startsWith("1 files were copied to ")) << report.toStdString();
    // The report names each copied file by its path in the copy's DICOM folder.
    EXPECT_TRUE(report.contains("DICOM/P0000001/S0000001/S0000001/I0000001")) << report.toStdString();
    CMedia copy;
    ASSERT_TRUE(copy.Open(out.string()));
    // Opening the copy as media checks that the pseudonym became the patient's label and that only
    // the one series, with its one image, was copied.
    EXPECT_EQ(tavolin::test::CatalogueLabelLines(copy.m_patients),
              (std::vector<std::string>{"CASE3", " Study, 2024-03-11 14:30:10 [1]", "  PDF Series# 3 [1]"}));

    // The same folder again is refused: it is no longer empty.
    {
        CModalScript script({CModalScript::Expect<CExportMediaDlg>([&](CExportMediaDlg& dialog) {
                                 // The dialog remembers the previous folder, so accepting it
                                 // unchanged aims at the copy just made.
                                 EXPECT_EQ(dialog.Folder().toStdString(), out.string()) << "the last folder";
                                 dialog.accept();
                             }),
                             CModalScript::Expect<QMessageBox>([&](QMessageBox& box) {
                                 report = box.text();
                                 box.accept();
                             })});
        // The return value goes unchecked here; only the refusal's message is tested.
        pFrame->RouteCommand(ID_EXPORT_MEDIA);
    }
    // The refusal's message ends with the reason the folder was refused.
    EXPECT_TRUE(report.endsWith("The folder for the copy is not empty")) << report.toStdString();
}
