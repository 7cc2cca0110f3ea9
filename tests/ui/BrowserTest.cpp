// The browser as the user meets it: thumbnails that arrive while the tree is already in use, View on a
// document series, and nameless patients in the tree and the window titles.
#include "media/Media.h"
#include "tests/ui/UiFixture.h"
#include "tools/fixture/ObjectFixtures.h"
#include "ui/ChildFrame.h"
#include "ui/DICOMDIRBrowser.h"
#include "ui/MainFrame.h"
#include "ui/SeriesViewWidget.h"
#include "view/ImageBuffer.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;

namespace {

// Collects every tree item that has at least three ancestors, in the iterator's pre-order; in the
// trees built here these are the series rows below the root, patient and study rows.
std::vector<QTreeWidgetItem*> SeriesItems(QTreeWidget* pTree)
{
    std::vector<QTreeWidgetItem*> items;
    // The iterator's default flags visit every item, collapsed or not, so series under unexpanded
    // parents are still counted.
    for (QTreeWidgetItemIterator it(pTree); *it != nullptr; ++it)
        if ((*it)->parent() != nullptr && (*it)->parent()->parent() != nullptr &&
            (*it)->parent()->parent()->parent() != nullptr)
            items.push_back(*it);
    return items;
}

} // namespace

TEST(Browser, ThumbnailsArriveFromAWorkerWhileTheTreeIsInUse)
{
    CMediaFolder folder;
    CMedia media;
    ASSERT_TRUE(media.Open(folder.Path()));
    // A renderer that holds every thumbnail back until the test lets it go.
    std::promise<void> release;
    // Shared so that several renderer calls, which may run on different threads at the same time,
    // can each wait on the same release.
    std::shared_future<void> released = release.get_future().share();
    const QThread* pUiThread = QThread::currentThread();
    std::atomic<bool> bRanOnUiThread{false};
    std::atomic<int> nMiddleOfFive{0};
    // Every thumbnail request comes through here. It notes whether the UI thread ran it, blocks
    // until the release, counts requests for F2, and returns a flat grey picture half as tall as
    // wide. It captures locals by reference, so it must be cleared before they go out of scope.
    CDICOMDIRBrowser::SetThumbnailRenderer([&](const CImageEntry& entry, int nSide, CImageBuffer& out) {
        // Sticky: once any call has run on the UI thread, the flag stays true.
        bRanOnUiThread = bRanOnUiThread || QThread::currentThread() == pUiThread;
        released.wait();
        // The five-image series shows its middle image (file F2).
        if (!entry.m_fileIDComponents.empty() && entry.m_fileIDComponents.back() == "F2")
            ++nMiddleOfFive;
        // With the 48-pixel side asked for on an unscaled screen this gives 48 by 24, the icon
        // size checked below.
        out.Allocate(nSide, nSide / 2, EPixelFormat::Gray8);
        std::fill(out.data.begin(), out.data.end(), 200);
        return true;
    });
    {
        // The browser lives only in this block, so it is destroyed before the thread flag and the
        // F2 count are checked.
        CDICOMDIRBrowser browser(media);
        const std::vector<QTreeWidgetItem*> series = SeriesItems(browser.Tree());
        // The media folder fixture holds four series.
        ASSERT_EQ(series.size(), 4u);
        // Usable at once: a selection works while no thumbnail is there yet.
        browser.Tree()->setCurrentItem(series[1]);
        // View is enabled by the selection alone, although no thumbnail has been made yet.
        EXPECT_TRUE(browser.ViewButton()->isEnabled());
        // Lets any queued deliveries run; the count must still be zero because every renderer call
        // is blocked on the release.
        QApplication::processEvents();
        EXPECT_EQ(browser.ThumbnailCount(), 0);
        for (QTreeWidgetItem* pItem : series)
            EXPECT_TRUE(pItem->icon(0).isNull());

        // Unblocks all pending and later renderer calls; qWaitFor keeps processing events for up
        // to ten seconds until all four icons are in.
        release.set_value();
        EXPECT_TRUE(QTest::qWaitFor([&browser]() { return browser.ThumbnailCount() == 4; }, 10000));
        for (QTreeWidgetItem* pItem : series) {
            ASSERT_FALSE(pItem->icon(0).isNull());
            // The icon keeps the renderer's shape, so its size shows the side asked for and the
            // half height.
            EXPECT_EQ(pItem->icon(0).availableSizes().front(), QSize(48, 24));
        }
    }
    // No thumbnail was rendered on the UI thread.
    EXPECT_FALSE(bRanOnUiThread);
    // Exactly one request named F2, so the five-image series was rendered once, from its middle
    // image.
    EXPECT_EQ(nMiddleOfFive, 1);
    CDICOMDIRBrowser::SetThumbnailRenderer(nullptr);
}

TEST(Browser, ViewOnADocumentOpensItsReportAndNoWindow)
{
    CAppFixture f;
    std::vector<QString> opened;
    // Records each path instead of launching a viewer, and reports success.
    CDICOMDIRBrowser::SetPdfOpener([&opened](const QString& strPath) {
        opened.push_back(strPath);
        return true;
    });
    CDICOMDIRBrowser browser(f.app.Media(), f.app.MainFrame());
    QTreeWidgetItem* pDoc = FindItem(browser.Tree(), "DOC Series");
    ASSERT_NE(pDoc, nullptr);
    browser.Tree()->setCurrentItem(pDoc);
    QTest::mouseClick(browser.ViewButton(), Qt::LeftButton);
    // Both routes, the View button and a double click, should reach the opener once each, giving
    // two recorded paths.
    emit browser.Tree()->itemDoubleClicked(pDoc, 0);
    EXPECT_EQ(opened.size(), 2u);
    // Zero is the dialog's initial result, so neither route accepted it.
    EXPECT_EQ(browser.result(), 0); // the browser stays open
    EXPECT_EQ(f.app.MainFrame()->ActiveChild(), nullptr);
    // Any other series still ends the dialog.
    browser.Tree()->setCurrentItem(FindItem(browser.Tree(), "CT Series"));
    QTest::mouseClick(browser.ViewButton(), Qt::LeftButton);
    // A CT series, unlike the document series, accepts the dialog on View.
    EXPECT_EQ(browser.result(), QDialog::Accepted);
    // Clears the static opener so later tests get the default one.
    CDICOMDIRBrowser::SetPdfOpener(nullptr);
}

TEST(Browser, NamelessPatientsShowTheirIDOrNoName)
{
    CTempDir dir;
    std::vector<CRecordSpec> patients;
    int nFile = 0;
    // One patient has ID 12345 and the other an empty ID; both have an empty name.
    for (const char* pszID : {"12345", ""}) {
        CImageSpec desc;
        desc.patientID = pszID;
        desc.patientName = "";
        // The last digit keeps the two studies apart: the patient with an ID gets suffix 51, the
        // one without gets 52.
        desc.studyInstanceUID = std::string("1.2.826.0.1.3680043.9.7777.5") + (pszID[0] ? "1" : "2");
        desc.seriesInstanceUID = desc.studyInstanceUID + ".1";
        // The image files are named F0 and F1, in loop order.
        const std::string strFile = "F" + std::to_string(nFile++);
        ASSERT_TRUE(SaveImage((dir.path() / strFile).string(), desc));
        CRecordSpec image = ImageRecord(desc, strFile);
        CRecordSpec series{
            ERT_Series, {{DCM_SeriesInstanceUID, desc.seriesInstanceUID}, {DCM_Modality, "OT"}}, {image}};
        CRecordSpec study{
            ERT_Study, {{DCM_StudyInstanceUID, desc.studyInstanceUID}, {DCM_StudyID, "S"}}, {series}};
        patients.push_back(
            CRecordSpec{ERT_Patient, {{DCM_PatientID, pszID}, {DCM_PatientName, ""}}, {study}});
    }
    WriteDicomDir((dir.path() / "DICOMDIR").string(), patients);
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(dir.path().string(), false));
    CDICOMDIRBrowser browser(app.Media());
    // The patients hang under a single top-level row.
    QTreeWidgetItem* pRoot = browser.Tree()->topLevelItem(0);
    ASSERT_EQ(pRoot->childCount(), 2);
    // With no name, the label falls back to the ID in brackets; with neither name nor ID it reads
    // "(no name)".
    EXPECT_EQ(pRoot->child(0)->text(0), "[12345]");
    EXPECT_EQ(pRoot->child(1)->text(0), "(no name)");
    // Two patients: nothing is selected for the user.
    EXPECT_FALSE(browser.m_pSelection);
    app.ViewSeries(app.Media().m_patients[0]->m_studies[0]->m_series[0].get(), false, false);
    // The window title begins with the same patient label, followed by " \".
    EXPECT_TRUE(app.MainFrame()->ActiveChild()->windowTitle().startsWith("[12345] \\"));
}

TEST(Browser, KeyImagesOfAStudyOpenAsOneSeriesWithTheMissingListed)
{
    CTempDir dir;
    CImageSpec ct;
    ct.modality = "CT";
    ct.sopClassUID = UID_CTImageStorage;
    ct.studyInstanceUID = "1.2.826.0.1.3680043.9.7777.6";
    ct.seriesInstanceUID = "1.2.826.0.1.3680043.9.7777.6.1";
    ct.seriesNumber = "3";
    std::vector<CRecordSpec> images;
    // Six CT images with instance numbers 1 to 6 and SOP UIDs ending in .1 to .6.
    for (int i = 1; i <= 6; ++i) {
        ct.instanceNumber = i;
        ct.sopInstanceUID = ct.seriesInstanceUID + "." + std::to_string(i);
        ASSERT_TRUE(SaveImage((dir.path() / ("CT" + std::to_string(i))).string(), ct));
        images.push_back(ImageRecord(ct, "CT" + std::to_string(i)));
        // Each image's directory record also carries its SOP instance UID.
        images.back().elements.emplace_back(DCM_ReferencedSOPInstanceUIDInFile, ct.sopInstanceUID);
    }
    CKeyObjectSpec key;
    key.text = "Check";
    key.identity =
        ObjectIdentity(UID_KeyObjectSelectionDocumentStorage, "1.2.826.0.1.3680043.9.7777.6.2", 1, "KO");
    key.identity.studyInstanceUID = ct.studyInstanceUID;
    const std::string missing = "1.2.826.0.1.3680043.9.7777.6.9";
    // Three references in this order: image 5, a UID no image has, then image 2.
    key.references = {{UID_CTImageStorage, ct.seriesInstanceUID + ".5"},
                      {UID_CTImageStorage, missing},
                      {UID_CTImageStorage, ct.seriesInstanceUID + ".2"}};
    ASSERT_TRUE(WriteKeyObjectSelection((dir.path() / "KO1").string(), key));
    CRecordSpec ctSeries{
        ERT_Series,
        {{DCM_SeriesInstanceUID, ct.seriesInstanceUID}, {DCM_Modality, "CT"}, {DCM_SeriesNumber, "3"}},
        images};
    CRecordSpec koSeries{ERT_Series,
                         {{DCM_SeriesInstanceUID, key.identity.seriesInstanceUID}, {DCM_Modality, "KO"}},
                         {ObjectRecord(key.identity, ERT_KeyObjectDoc, "KO1")}};
    CRecordSpec study{
        ERT_Study, {{DCM_StudyInstanceUID, ct.studyInstanceUID}, {DCM_StudyID, "S6"}}, {ctSeries, koSeries}};
    WriteDicomDir(
        (dir.path() / "DICOMDIR").string(),
        {CRecordSpec{ERT_Patient, {{DCM_PatientID, "P6"}, {DCM_PatientName, "Key^Images"}}, {study}}});
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(dir.path().string(), false));
    CDICOMDIRBrowser browser(app.Media());
    QTreeWidgetItem* pCt = FindItem(browser.Tree(), "CT Series");
    ASSERT_NE(pCt, nullptr);
    // Six images, two of which the key object finds; the unmatched reference adds nothing here.
    EXPECT_TRUE(pCt->text(0).endsWith("[6], 2 key images")) << pCt->text(0).toStdString();
    QTreeWidgetItem* pKeys = FindItem(browser.Tree(), "Key Images");
    ASSERT_NE(pKeys, nullptr);
    // The label holds the key object's text, the number of images found in brackets, and how many
    // references found no image.
    EXPECT_EQ(pKeys->text(0), "Key Images: Of Interest, Check [2], 1 missing");
    ASSERT_EQ(pKeys->childCount(), 1);
    // Each unmatched reference gets a child row naming its UID.
    EXPECT_EQ(pKeys->child(0)->text(0), QString::fromStdString("Missing: " + missing));
    // Chosen, it opens alone (no split with a neighbour), and View ends the dialog.
    browser.Tree()->setCurrentItem(pKeys);
    ASSERT_TRUE(browser.m_pSelection && browser.m_pSelection->Series());
    // A key-image series can't be split with a neighbouring series.
    EXPECT_FALSE(browser.SplitCheck()->isEnabled());
    CSeriesEntry* pSeries = browser.m_pSelection->Series();
    app.ViewSeries(pSeries, false, false);
    CChildFrame* pChild = app.MainFrame()->ActiveChild();
    ASSERT_NE(pChild, nullptr);
    EXPECT_TRUE(pChild->windowTitle().contains("Key Images: Of Interest, Check [2], 1 missing"))
        << pChild->windowTitle().toStdString();
    const CSeriesEntry* pShown = pChild->GetPane(0)->View().GetSeries();
    // The pane shows the very series object that was selected, not a copy.
    ASSERT_EQ(pShown, pSeries);
    ASSERT_EQ(pShown->m_images.size(), 2u);
    // The images follow the key object's reference order (5, then 2), not instance-number order,
    // and the missing reference leaves no gap.
    EXPECT_EQ(pShown->m_images[0]->m_strSOPInstanceUID, ct.seriesInstanceUID + ".5");
    EXPECT_EQ(pShown->m_images[1]->m_strSOPInstanceUID, ct.seriesInstanceUID + ".2");
}

// On a scaled screen (200 %) a thumbnail is made in the screen's device pixels and shown as made: a
// one-pixel checkerboard from the renderer reaches the tree's pixels still a checkerboard, not scaled up
// from 48 pixels nor down from some other size. ctest runs this under QT_SCALE_FACTOR=2 (ui.HighDpi).
TEST(HighDpi, BrowserThumbnailsAreMadeInDevicePixels)
{
    // At scale 1 the device and logical sizes coincide, so the test could not tell them apart.
    if (qApp->devicePixelRatio() < 1.5)
        GTEST_SKIP() << "needs a scaled screen: ctest runs it as ui.HighDpi with QT_SCALE_FACTOR=2";
    CMediaFolder folder;
    CMedia media;
    ASSERT_TRUE(media.Open(folder.Path()));
    std::atomic<int> nAskedSide{0};
    // Fills the requested square with a one-pixel checkerboard; any scaling while painting would
    // blur it or repeat pixels, breaking the alternation.
    CDICOMDIRBrowser::SetThumbnailRenderer([&](const CImageEntry&, int nSide, CImageBuffer& out) {
        nAskedSide = nSide;
        out.Allocate(nSide, nSide, EPixelFormat::Gray8);
        for (int y = 0; y < nSide; ++y)
            for (int x = 0; x < nSide; ++x)
                out.Row(y)[x] = (x + y) % 2 == 0 ? 255 : 0;
        return true;
    });
    {
        CDICOMDIRBrowser browser(media);
        browser.show();
        ASSERT_TRUE(QTest::qWaitFor([&browser]() { return browser.ThumbnailCount() == 4; }, 10000));
        const double s = browser.devicePixelRatioF();
        // At a ratio of 2 this is 96, the side the renderer must be asked for.
        const int nDevice = static_cast<int>(std::lround(48 * s));
        EXPECT_EQ(nAskedSide, nDevice);
        for (QTreeWidgetItem* pItem : SeriesItems(browser.Tree()))
            pItem->parent()->setExpanded(true);
        QApplication::processEvents();
        // The longest run of alternating black and white on a row of the tree as painted, and the number
        // of rows holding such a run as long as the thumbnail.
        const QImage shown =
            browser.Tree()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The grab is in device pixels, so its width is the logical width times the ratio.
        EXPECT_EQ(shown.width(), static_cast<int>(std::lround(browser.Tree()->viewport()->width() * s)));
        int nLongest = 0, nRows = 0;
        for (int y = 0; y < shown.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            int nRun = 0, nRowLongest = 0;
            for (int x = 0; x < shown.width(); ++x) {
                const int g = qGray(row[x]);
                // Near-black and near-white count as checkerboard pixels, leaving a little room
                // for rounding in painting.
                const bool bExtreme = g < 8 || g > 247;
                // A run grows while each extreme pixel flips brightness against the one before it,
                // restarts at 1 on an extreme pixel that doesn't flip, and drops to 0 on a mid
                // grey. For example, 255, 0, 255, 255 gives runs 1, 2, 3, 1.
                nRun = bExtreme && x > 0 && nRun > 0 && (qGray(row[x - 1]) > 127) != (g > 127) ? nRun + 1
                       : bExtreme                                                              ? 1
                                                                                               : 0;
                nRowLongest = std::max(nRowLongest, nRun);
            }
            nLongest = std::max(nLongest, nRowLongest);
            // Counts the rows crossed by a full-width checkerboard run.
            if (nRowLongest >= nDevice)
                ++nRows;
        }
        // (A pixel of the background may continue a run at its end.)
        EXPECT_GE(nLongest, nDevice);
        // The two extra pixels allow for background pixels at either end that happen to continue
        // the alternation.
        EXPECT_LE(nLongest, nDevice + 2);
        // Four thumbnails of nDevice rows each (those scrolled out of sight aside).
        EXPECT_GE(nRows, nDevice);
    }
    // Clears the static renderer so later tests use the default one.
    CDICOMDIRBrowser::SetThumbnailRenderer(nullptr);
}
