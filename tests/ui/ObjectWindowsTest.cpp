// The objects of a disc that are not images, in the application: the browser shows them with their
// kind's icon, opening one opens its own window (never a series window of black cells), the split view
// and the series keys step over them.
#include "media/ObjectKind.h"
#include "media/SeriesEntry.h"
#include "res/Resource.h"
#include "tests/support/TestData.h"
#include "tests/ui/UiFixture.h"
#include "tools/fixture/ObjectFixtures.h"
#include "ui/ChildFrame.h"
#include "ui/DICOMDIRBrowser.h"
#include "ui/MainFrame.h"
#include "ui/ObjectFrame.h"
#include "ui/ObjectRender.h"
#include "ui/PdfView.h"
#include "ui/SeriesViewWidget.h"
#include "ui/TavolinApp.h"
#include "ui/WaveformView.h"
#include "view/ObjectPage.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPdfDocument>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <QTreeWidget>
#include <cmath>
#include <fstream>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;

namespace {

const char* const kSecondCT = "1.2.826.0.1.3680043.9.7777.1.5.1";

// A study of a CT series, a report, a PDF, a structure set and a second CT series, with a DICOMDIR.
class CObjectMedia {
public:
    CObjectMedia()
    {
        const std::string study = "1.2.826.0.1.3680043.9.7777.1";
        std::vector<CRecordSpec> series;
        auto add = [&](const CImageSpec& desc, E_DirRecType type, const std::string& file) {
            series.push_back(
                {ERT_Series,
                 {{DCM_SeriesInstanceUID, desc.seriesInstanceUID},
                  {DCM_Modality, desc.modality},
                  {DCM_SeriesNumber, desc.seriesNumber}},
                 {type == ERT_Image ? ImageRecord(desc, file) : ObjectRecord(desc, type, file)}});
            if (!desc.sopInstanceUID.empty())
                series.back().children.back().elements.emplace_back(DCM_ReferencedSOPInstanceUIDInFile,
                                                                    desc.sopInstanceUID);
        };
        CImageSpec ct = ObjectIdentity("1.2.840.10008.5.1.4.1.1.2", study + ".1", 1, "CT");
        EXPECT_TRUE(SaveImage(File("CT1"), ct));
        add(ct, ERT_Image, "CT1");
        CReportSpec report;
        report.identity = ObjectIdentity(kComprehensiveSRClass, study + ".2", 1, "SR");
        report.bPreliminary = true;
        report.items = {{CReportItem::Text, "Finding", "No abnormality.", "", "", "", false},
                        {CReportItem::Image, "", "", "", "1.2.840.10008.5.1.4.1.1.2", kSecondCT, false}};
        EXPECT_TRUE(WriteReport(File("SR1"), report));
        add(report.identity, ERT_SRDocument, "SR1");
        CImageSpec pdf = ObjectIdentity(kEncapsulatedPdfClass, study + ".3", 1, "DOC");
        EXPECT_TRUE(WriteEncapsulatedDocument(File("PDF1"), pdf, MinimalPdf("report", 2)));
        add(pdf, ERT_EncapDoc, "PDF1");
        CImageSpec rtss = ObjectIdentity(kRTStructureSetClass, study + ".4", 1, "RTSTRUCT");
        rtss.extra = {{DCM_StructureSetLabel, "Organs"}};
        EXPECT_TRUE(SaveFile(File("RT1"), *MakeObject(rtss)));
        add(rtss, ERT_RTStructureSet, "RT1");
        CImageSpec ct2 = ObjectIdentity("1.2.840.10008.5.1.4.1.1.2", study + ".5", 1, "CT");
        ct2.sopInstanceUID = kSecondCT;
        EXPECT_TRUE(SaveImage(File("CT2"), ct2));
        add(ct2, ERT_Image, "CT2");
        EXPECT_TRUE(
            WriteDicomDir(File("DICOMDIR"),
                          {{ERT_Patient,
                            {{DCM_PatientID, "P1"}, {DCM_PatientName, "Test^Patient"}},
                            {{ERT_Study, {{DCM_StudyInstanceUID, study}, {DCM_StudyID, "1"}}, series}}}}));
    }
    std::string Path() const { return m_dir.path().string(); }

private:
    std::string File(const std::string& name) const { return (m_dir.path() / name).string(); }
    CTempDir m_dir;
};

struct CObjectApp {
    CObjectApp() { EXPECT_TRUE(app.InitInstance(media.Path(), false)); }
    CSeriesEntry* Series(int n) { return app.Media().m_patients[0]->m_studies[0]->m_series[size_t(n)].get(); }
    CObjectMedia media;
    CTavolinApp app;
};

} // namespace

TEST(ObjectWindows, BrowserShowsKindsAndIconsWithoutThumbnailRenders)
{
    CObjectApp f;
    int nRendered = 0;
    CDICOMDIRBrowser::SetThumbnailRenderer([&](const CImageEntry&, int, CImageBuffer&) {
        ++nRendered;
        return false;
    });
    {
        CDICOMDIRBrowser browser(f.app.Media());
        for (const char* label : {"SR Series# 2 [1]", "PDF Series# 3 [1]", "RTSTRUCT Series# 4 [1]"}) {
            QTreeWidgetItem* pItem = FindItem(browser.Tree(), label);
            ASSERT_NE(pItem, nullptr) << label;
            EXPECT_FALSE(pItem->icon(0).isNull()) << label; // the kind's icon, at once
        }
        QTest::qWait(200);
    }
    // Only the two CT series were asked for thumbnails.
    EXPECT_EQ(nRendered, 2);
    CDICOMDIRBrowser::SetThumbnailRenderer(nullptr);
}

TEST(ObjectWindows, OpeningAnObjectSeriesOpensItsWindowNotCells)
{
    CObjectApp f;
    QMdiArea* pArea = f.app.MainFrame()->MdiArea();
    for (int n : {1, 2, 3}) {
        f.app.ViewSeries(f.Series(n), false, true);
        auto* pFrame = qobject_cast<CObjectFrame*>(pArea->activeSubWindow());
        ASSERT_NE(pFrame, nullptr) << n;
        EXPECT_EQ(pFrame->Series(), f.Series(n));
        EXPECT_NE(pFrame->Content(), nullptr);
    }
    EXPECT_EQ(f.app.MainFrame()->ActiveChild(), nullptr); // no series window among them
    // The structure set's page says what it is and that it is not displayed.
    f.app.ViewSeries(f.Series(3), false, true);
    auto* pPage =
        qobject_cast<QTextBrowser*>(qobject_cast<CObjectFrame*>(pArea->activeSubWindow())->Content());
    ASSERT_NE(pPage, nullptr);
    const QString text = pPage->toPlainText();
    EXPECT_TRUE(text.contains("RT structure set")) << text.toStdString();
    EXPECT_TRUE(text.contains("does not display")) << text.toStdString();
    EXPECT_TRUE(text.contains("Organs")) << text.toStdString();
}

TEST(ObjectWindows, SplitViewAndSeriesKeysStepOverObjects)
{
    CObjectApp f;
    // The first CT's neighbour is the second CT, three object series further.
    f.app.ViewSeries(f.Series(0), true, true);
    CChildFrame* pChild = f.app.MainFrame()->ActiveChild();
    ASSERT_NE(pChild, nullptr);
    ASSERT_NE(pChild->GetPane(1), nullptr);
    EXPECT_EQ(pChild->GetPane(0)->View().GetSeries(), f.Series(0));
    EXPECT_EQ(pChild->GetPane(1)->View().GetSeries(), f.Series(4));
    // Next series from the first CT goes to the second.
    CSeriesView& left = pChild->GetPane(0)->View();
    left.OnCmdMsg(ID_NEXT_SERIES, nullptr);
    EXPECT_EQ(left.GetSeries(), f.Series(4));
    left.OnCmdMsg(ID_PREVIOUS_SERIES, nullptr);
    EXPECT_EQ(left.GetSeries(), f.Series(0));
}

TEST(ObjectWindows, ReportShowsItsStateAndItsImageLinksOpenTheImage)
{
    CObjectApp f;
    QMdiArea* pArea = f.app.MainFrame()->MdiArea();
    f.app.ViewSeries(f.Series(1), false, true);
    auto* pFrame = qobject_cast<CObjectFrame*>(pArea->activeSubWindow());
    ASSERT_NE(pFrame, nullptr);
    auto* pReport = qobject_cast<QTextBrowser*>(pFrame->Content());
    ASSERT_NE(pReport, nullptr);
    EXPECT_EQ(pReport->objectName(), "report");
    const QString text = pReport->toPlainText();
    // The state comes first, before the document's own header.
    const int nState = text.indexOf(QString::fromUtf8("PRELIMINARY \xC2\xB7 PARTIAL \xC2\xB7 UNVERIFIED"));
    EXPECT_GE(nState, 0) << text.toStdString();
    EXPECT_LT(nState, text.indexOf("Patient")) << text.toStdString();
    EXPECT_TRUE(text.contains("No abnormality.")) << text.toStdString();
    // Following the image reference opens the second CT's series window.
    const QString link = QString("http://localhost/dicom.cgi?image=1.2.840.10008.5.1.4.1.1.2+") + kSecondCT;
    EXPECT_TRUE(pReport->toHtml().contains(kSecondCT));
    emit pReport->anchorClicked(QUrl(link));
    CChildFrame* pChild = f.app.MainFrame()->ActiveChild();
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(pChild->GetPane(0)->View().GetSeries(), f.Series(4));
    // An instance that is not on the media is said to be missing (the window says so in a message).
    EXPECT_FALSE(f.app.ShowInstance("1.2.3.4.5.0"));
}

// An ECG opens on its calibrated sheet with the speed and gain menus; one whose header claims more
// samples than it holds opens a page saying why, and the good one beside it still opens.
TEST(ObjectWindows, EcgOpensOnItsSheetAndADamagedOneSaysWhy)
{
    CTempDir dir;
    const std::string study = "1.2.826.0.1.3680043.9.7777.1";
    CEcgSpec good = StandardEcg();
    good.identity = ObjectIdentity(kTwelveLeadEcgClass, study + ".1", 1, "ECG");
    ASSERT_TRUE(WriteTwelveLeadEcg((dir.path() / "ECG1").string(), good));
    CEcgSpec bad = StandardEcg();
    bad.identity = ObjectIdentity(kTwelveLeadEcgClass, study + ".2", 1, "ECG");
    bad.nClaimedSamples = uint32_t(1) << 31;
    ASSERT_TRUE(WriteTwelveLeadEcg((dir.path() / "ECG2").string(), bad));
    std::vector<CRecordSpec> series;
    for (const auto* desc : {&good, &bad})
        series.push_back({ERT_Series,
                          {{DCM_SeriesInstanceUID, desc->identity.seriesInstanceUID}, {DCM_Modality, "ECG"}},
                          {ObjectRecord(desc->identity, ERT_Waveform, desc == &good ? "ECG1" : "ECG2")}});
    ASSERT_TRUE(
        WriteDicomDir((dir.path() / "DICOMDIR").string(),
                      {{ERT_Patient,
                        {{DCM_PatientID, "P1"}, {DCM_PatientName, "Test^Patient"}},
                        {{ERT_Study, {{DCM_StudyInstanceUID, study}, {DCM_StudyID, "1"}}, series}}}}));
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(dir.path().string(), false));
    auto& studySeries = app.Media().m_patients[0]->m_studies[0]->m_series;
    QMdiArea* pArea = app.MainFrame()->MdiArea();

    app.ViewSeries(studySeries[1].get(), false, true);
    auto* pBad =
        qobject_cast<QTextBrowser*>(qobject_cast<CObjectFrame*>(pArea->activeSubWindow())->Content());
    ASSERT_NE(pBad, nullptr);
    EXPECT_TRUE(pBad->toPlainText().contains("cannot be shown")) << pBad->toPlainText().toStdString();
    EXPECT_TRUE(pBad->toPlainText().contains("claims")) << pBad->toPlainText().toStdString();

    app.ViewSeries(studySeries[0].get(), false, true);
    auto* pView =
        qobject_cast<CWaveformView*>(qobject_cast<CObjectFrame*>(pArea->activeSubWindow())->Content());
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->Sheet()->Scale().dMmPerSecond, 25.0);
    EXPECT_EQ(pView->Sheet()->Scale().dMmPerMillivolt, 10.0);
    const QSize size25 = pView->Sheet()->size();
    // The speed menu's 50 mm/s doubles the time axis; the gain menu's 20 mm/mV the rows.
    auto* pSpeed = pView->findChild<QToolButton*>("speed");
    ASSERT_NE(pSpeed, nullptr);
    for (QAction* pAction : pSpeed->menu()->actions())
        if (pAction->text() == "50 mm/s")
            pAction->trigger();
    EXPECT_EQ(pView->Sheet()->Scale().dMmPerSecond, 50.0);
    EXPECT_NEAR(pView->Sheet()->width() - 15 * pView->Sheet()->Scale().dPixelsPerMm,
                2 * (size25.width() - 15 * pView->Sheet()->Scale().dPixelsPerMm), 2.0);
    pView->SetGain(20.0);
    EXPECT_GT(pView->Sheet()->height(), size25.height());
    // The caliper across 1 s at 50 mm/s.
    const double ppmm = pView->Sheet()->Scale().dPixelsPerMm;
    pView->Sheet()->SetCaliper(QPoint(100, 200), QPoint(100 + int(std::lround(50 * ppmm)), 200));
    // Within the one pixel the end point was rounded to.
    const std::string caliper = pView->Sheet()->CaliperText();
    EXPECT_NEAR(std::stoi(caliper), 1000, 1000 / (50 * ppmm) + 1) << caliper;
    EXPECT_NE(caliper.find(" ms, 0.00 mV"), std::string::npos) << caliper;
}

// An encapsulated PDF opens on its pages inside the application, with page keys.
TEST(ObjectWindows, EncapsulatedPdfOpensOnItsPages)
{
    CObjectApp f;
    f.app.ViewSeries(f.Series(2), false, true);
    auto* pFrame = qobject_cast<CObjectFrame*>(f.app.MainFrame()->MdiArea()->activeSubWindow());
    ASSERT_NE(pFrame, nullptr);
    auto* pPdf = qobject_cast<CPdfView*>(pFrame->Content());
    ASSERT_NE(pPdf, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return pPdf->Document()->pageCount() == 2; }, 5000));
    EXPECT_EQ(pPdf->CurrentPage(), 0);
    QTest::keyClick(pPdf, Qt::Key_PageDown);
    EXPECT_EQ(pPdf->CurrentPage(), 1);
    QTest::keyClick(pPdf, Qt::Key_PageDown); // stays on the last page
    EXPECT_EQ(pPdf->CurrentPage(), 1);
    QTest::keyClick(pPdf, Qt::Key_Home);
    EXPECT_EQ(pPdf->CurrentPage(), 0);
}

// The report beside the media of a document series opens the same way, in the application's own window.
TEST(ObjectWindows, DocumentSeriesReportOpensInsideTheApplication)
{
    CAppFixture f;
    CSeriesEntry* pDoc = nullptr;
    for (const auto& pStudy : f.app.Media().m_patients[0]->m_studies)
        for (const auto& pSeries : pStudy->m_series)
            if (CDICOMDIRBrowser::IsDocumentSeries(*pSeries))
                pDoc = pSeries.get();
    ASSERT_NE(pDoc, nullptr);
    const std::string strPath = CDICOMDIRBrowser::PdfPathOf(f.app.Media(), *pDoc);
    ASSERT_FALSE(strPath.empty());
    std::ofstream(strPath, std::ios::binary) << MinimalPdf("report beside the media", 1);
    CDICOMDIRBrowser browser(f.app.Media(), f.app.MainFrame());
    browser.Tree()->setCurrentItem(FindItem(browser.Tree(), "DOC Series"));
    browser.OnView();
    auto* pFrame = qobject_cast<CObjectFrame*>(f.app.MainFrame()->MdiArea()->activeSubWindow());
    ASSERT_NE(pFrame, nullptr);
    auto* pPdf = qobject_cast<CPdfView*>(pFrame->Content());
    ASSERT_NE(pPdf, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return pPdf->Document()->pageCount() == 1; }, 5000));
    // A file that only carries the name is not shown.
    std::ofstream(strPath, std::ios::binary) << "#!/bin/sh\n";
    EXPECT_FALSE(f.app.OpenPdfFile(QString::fromStdString(strPath)));
}

// Headless pictures as the windows show them: report pages, PDF pages and the ECG sheet, whose 1 mV
// calibration pulse is 10 mm high in the picture's own scale.
TEST(ObjectWindows, HeadlessRenderingOfReportsPdfsAndEcgs)
{
    CObjectApp f;
    std::string error;
    const QImage report = RenderObjectPage(*f.Series(1)->m_images[0], 0, 600, 800, error);
    ASSERT_FALSE(report.isNull()) << error;
    EXPECT_EQ(report.size(), QSize(600, 800));
    // The banner's red is at the top of the first page.
    EXPECT_EQ(report.pixelColor(300, 10), QColor(0xb0, 0x00, 0x00));
    EXPECT_TRUE(RenderObjectPage(*f.Series(1)->m_images[0], 3, 600, 800, error).isNull());
    EXPECT_NE(error.find("no page 3"), std::string::npos) << error;

    const QImage page2 = RenderObjectPage(*f.Series(2)->m_images[0], 1, 400, 600, error);
    ASSERT_FALSE(page2.isNull()) << error;
    EXPECT_EQ(page2.size(), QSize(400, 600));
    EXPECT_TRUE(RenderObjectPage(*f.Series(2)->m_images[0], 2, 400, 600, error).isNull());

    // The structure set's page of attributes.
    EXPECT_FALSE(RenderObjectPage(*f.Series(3)->m_images[0], 0, 600, 800, error).isNull()) << error;

    CTempDir dir;
    CEcgSpec desc = StandardEcg();
    desc.identity = ObjectIdentity(kTwelveLeadEcgClass, "1.2.826.0.1.3680043.9.7777.1.9", 1, "ECG");
    ASSERT_TRUE(WriteTwelveLeadEcg((dir.path() / "ECG").string(), desc));
    CImageEntry ecg;
    ecg.m_strMediaDir = dir.path().string();
    ecg.m_fileIDComponents = {"ECG"};
    ecg.m_eKind = EObjectKind::ECG;
    for (int nWidth : {0, 1200, 2000}) {
        const QImage sheet = RenderObjectPage(ecg, 0, nWidth, 0, error);
        ASSERT_FALSE(sheet.isNull()) << error;
        // 10 mm margin + 250 mm of record + 5 mm: the picture's pixels per millimetre.
        const double ppmm = sheet.width() / 265.0;
        if (nWidth > 0)
            EXPECT_EQ(sheet.width(), nWidth);
        else
            EXPECT_NEAR(ppmm, 96 / 25.4, 0.01);
        // The pulse's rising edge: the longest dark vertical run in the column 2 mm in.
        const int x = static_cast<int>(std::lround(2 * ppmm));
        int nLongest = 0, nRun = 0;
        for (int y = 0; y < sheet.height(); ++y) {
            nRun = qGray(sheet.pixel(x, y)) < 80 ? nRun + 1 : 0;
            nLongest = std::max(nLongest, nRun);
        }
        EXPECT_NEAR(nLongest, 10 * ppmm, 1.5) << nWidth;
    }
    EXPECT_TRUE(RenderObjectPage(ecg, 1, 0, 0, error).isNull());
}

// Real files of other writers: each opens in the window of its kind and renders headless.
TEST(ObjectWindows, RealObjectsOfOtherWritersOpenAndRender)
{
    TAVOLIN_REQUIRE_TESTDATA();
    const struct {
        const char* file;
        EObjectKind kind;
        CObjectContent::EType type;
    } cases[] = {
        {"pydicom/test-SR.dcm", EObjectKind::SR, CObjectContent::Report},
        {"pydicom/reportsi.dcm", EObjectKind::SR, CObjectContent::Report},
        {"extra/structured-report/dcmjs-org.dcmjs__structured_report.dcm", EObjectKind::SR,
         CObjectContent::Report},
        {"extra/structured-report/dcm4che.dcm4che__report_dfl", EObjectKind::SR, CObjectContent::Report},
        {"extra/encapsulated-pdf/orthanc-mirrors.orthanc-tests__IM0", EObjectKind::SR,
         CObjectContent::Report},
        {"pydicom/waveform_ecg.dcm", EObjectKind::ECG, CObjectContent::Waveform},
        {"extra/waveform-ecg/CaboLabs.dicom-waveform__Example.dcm", EObjectKind::ECG,
         CObjectContent::Waveform},
        {"extra/presentation-state/orthanc-mirrors.orthanc-tests__Issue168.dcm", EObjectKind::PR,
         CObjectContent::Page},
        {"pydicom/rtstruct.dcm", EObjectKind::RTStruct, CObjectContent::Page},
        {"pydicom/rtplan.dcm", EObjectKind::Other, CObjectContent::Page},
    };
    for (const auto& c : cases) {
        const std::filesystem::path path = tavolin::test::TestDataDir() / c.file;
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << "missing " << c.file;
            continue;
        }
        CImageEntry entry;
        entry.m_strMediaDir = path.parent_path().string();
        entry.m_fileIDComponents = {path.filename().string()};
        entry.m_eKind = c.kind;
        CObjectContent content;
        LoadObjectContent(entry, content);
        EXPECT_FALSE(content.bFailed) << c.file << ": " << content.strHtml;
        EXPECT_EQ(content.eType, c.type) << c.file;
        QWidget owner;
        std::unique_ptr<QWidget> pView(CreateObjectView(entry, &owner));
        ASSERT_NE(pView, nullptr);
        EXPECT_EQ(qobject_cast<CWaveformView*>(pView.get()) != nullptr, c.type == CObjectContent::Waveform)
            << c.file;
        std::string error;
        const QImage page = RenderObjectPage(entry, 0, 800, 1000, error);
        EXPECT_FALSE(page.isNull()) << c.file << ": " << error;
    }
}
