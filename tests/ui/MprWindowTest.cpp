// The MPR window opened from a series window: the volume loads through the pool, the window becomes the
// active one and shows three panes; a series that is no volume says why in the status bar.
#include "media/Codecs.h"
#include "media/DecodeCache.h"
#include "media/Media.h"
#include "media/PatientEntry.h"
#include "res/Resource.h"
#include "tests/ui/UiFixture.h"
#include "tools/fixture/DemoMedia.h"
#include "ui/ChildFrame.h"
#include "ui/MainFrame.h"
#include "ui/MprFrame.h"
#include "ui/QtCanvas.h"
#include "view/SeriesView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMdiArea>
#include <QStatusBar>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace {

CMprFrame* ActiveMpr(CMainFrame* pFrame)
{
    return qobject_cast<CMprFrame*>(pFrame->MdiArea()->activeSubWindow());
}

void WriteSmallDemo(const tavolin::test::CTempDir& dir)
{
    tavolin::fixture::CDemoOptions options = tavolin::fixture::CDemoOptions::Small();
    std::string error;
    tavolin::CCodecScope codecs; // the demo writes JPEG 2000
    ASSERT_TRUE(tavolin::fixture::WriteDemoMedia(dir.path().string(), options, error)) << error;
}

// Opens the MPR window on the demo's CT and waits for its volume.
CMprFrame* OpenLoadedMpr(CTavolinApp& app)
{
    CSeriesEntry* pCt = app.Media().m_patients[0]->m_studies[0]->m_series[0].get();
    app.ViewSeries(pCt, false, false);
    CMainFrame* pFrame = app.MainFrame();
    QApplication::processEvents();
    pFrame->RouteCommand(ID_MPR);
    QApplication::processEvents();
    CMprFrame* pMpr = ActiveMpr(pFrame);
    if (pMpr == nullptr)
        return nullptr;
    for (int i = 0; i < 500 && pMpr->IsLoading(); ++i)
        QTest::qWait(10);
    return pMpr->IsLoading() ? nullptr : pMpr;
}

} // namespace

TEST(MprWindowTest, OpensOnTheSeriesVolumeAndBecomesTheActiveWindow)
{
    tavolin::test::CTempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteSmallDemo(dir));
    // The volume is counted in the decode cache's budget while the window is open.
    CDecodeCache cache(size_t(1) << 30, 1, [](std::function<void()> task) {
        QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
    });
    CDecodeCache::SetCurrent(&cache);
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(dir.path().string(), false));
    CSeriesEntry* pCt = app.Media().m_patients[0]->m_studies[0]->m_series[0].get();
    ASSERT_EQ(pCt->m_strModality, "CT");
    app.ViewSeries(pCt, false, false);
    CMainFrame* pFrame = app.MainFrame();
    QApplication::processEvents();

    CCmdUI ui(ID_MPR);
    ASSERT_TRUE(pFrame->RouteUpdate(ID_MPR, &ui));
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_TRUE(pFrame->RouteCommand(ID_MPR));
    QApplication::processEvents();
    CMprFrame* pMpr = ActiveMpr(pFrame);
    ASSERT_NE(pMpr, nullptr);
    for (int i = 0; i < 500 && pMpr->IsLoading(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(pMpr->IsLoading());
    const CVolume* pVolume = pMpr->Widget()->View().GetVolume();
    ASSERT_NE(pVolume, nullptr);
    EXPECT_EQ(pVolume->m_nDepth, int(pCt->m_images.size()));
    EXPECT_EQ(cache.ReservedBytes(), pVolume->Bytes());
    EXPECT_GT(pVolume->Bytes(), size_t(0));
    // The window's commands reach it while it is active: invert turns the panes over.
    CCmdUI invert(ID_INVERT);
    ASSERT_TRUE(pFrame->RouteUpdate(ID_INVERT, &invert));
    EXPECT_TRUE(invert.m_bEnabled);
    EXPECT_EQ(invert.m_nCheck, 0);
    pFrame->RouteCommand(ID_INVERT);
    EXPECT_TRUE(pMpr->Widget()->View().Display().bInvert);
    // The angle and the ellipse are the window's tools too.
    for (int nID : {ID_ANGLE, ID_ELLIPSE}) {
        CCmdUI tool(nID);
        ASSERT_TRUE(pFrame->RouteUpdate(nID, &tool));
        EXPECT_TRUE(tool.m_bEnabled);
        pFrame->RouteCommand(nID);
    }
    EXPECT_EQ(pMpr->Widget()->View().GetTool(), CMprView::ToolEllipse);
    // The series window of the same frame of reference shows where the three planes cut its images,
    // and follows them as they move.
    pMpr->Widget()->Redraw();
    QApplication::processEvents();
    CChildFrame* pSeries = nullptr;
    for (QMdiSubWindow* pWindow : pFrame->SeriesWindows())
        if (CChildFrame* pChild = qobject_cast<CChildFrame*>(pWindow))
            pSeries = pChild;
    ASSERT_NE(pSeries, nullptr);
    CSeriesView* pView = pSeries->GetPaneViews().front();
    ASSERT_EQ(pView->GetPlaneMarks().size(), 3u);
    EXPECT_EQ(pView->GetPlaneMarks()[1].strFrameOfReferenceUID, pVolume->m_strFrameOfReferenceUID);
    const CVector3 before = pView->GetPlaneMarks()[1].point;
    pMpr->Widget()->View().Scroll(1, 2);
    pMpr->Widget()->Redraw();
    QApplication::processEvents();
    EXPECT_NE(pView->GetPlaneMarks()[1].point, before);
    pMpr->close();
    QApplication::processEvents();
    EXPECT_EQ(cache.ReservedBytes(), size_t(0));
    EXPECT_TRUE(pView->GetPlaneMarks().empty());
    CDecodeCache::SetCurrent(nullptr);
}

TEST(MprWindowTest, ASeriesThatIsNoVolumeSaysWhyInTheStatusBar)
{
    CAppFixture f; // its CT images carry no position or orientation
    f.app.ViewSeries(f.Series(0, 0), false, false);
    CMainFrame* pFrame = f.app.MainFrame();
    QApplication::processEvents();
    const int before = pFrame->MdiArea()->subWindowList().size();
    pFrame->RouteCommand(ID_MPR);
    QApplication::processEvents();
    EXPECT_EQ(pFrame->MdiArea()->subWindowList().size(), before);
    EXPECT_EQ(pFrame->statusBar()->currentMessage(), "MPR: The images have no position and orientation.");
}

// On a scaled screen (200 %) the MPR panes are drawn at the screen's resolution and hear the mouse there:
// the back buffer has the device pixels, each pane's plane is resliced for them (not for the layout
// pixels and stretched), its text grows with the scale, and the crosshair and a measurement land on the
// plane's points under the pointer. ctest runs this under QT_SCALE_FACTOR=2 (ui.HighDpi).
TEST(HighDpi, MprPanesDrawAndHearInDevicePixels)
{
    if (qApp->devicePixelRatio() < 1.5)
        GTEST_SKIP() << "needs a scaled screen: ctest runs it as ui.HighDpi with QT_SCALE_FACTOR=2";
    tavolin::test::CTempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteSmallDemo(dir));
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(dir.path().string(), false));
    CMprFrame* pMpr = OpenLoadedMpr(app);
    ASSERT_NE(pMpr, nullptr);
    CMprWidget* pWidget = pMpr->Widget();
    CMprView& view = pWidget->View();
    ASSERT_NE(view.GetVolume(), nullptr);
    pWidget->repaint();
    const double s = pWidget->devicePixelRatioF();
    ASSERT_GE(s, 1.5);
    EXPECT_EQ(pWidget->BackBuffer().size(), QSize(static_cast<int>(std::lround(pWidget->width() * s)),
                                                  static_cast<int>(std::lround(pWidget->height() * s))));
    // Three panes across the device pixels, with gaps of two layout pixels between them.
    const int nGap = static_cast<int>(std::lround(2 * s));
    const int nPaneWidth = (pWidget->BackBuffer().width() - 2 * nGap) / 3;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view.PaneRect(i).left, i * (nPaneWidth + nGap));
        EXPECT_GE(view.PaneRect(i).Width(), nPaneWidth);
        EXPECT_EQ(view.Painter(i).Image().nWidth, view.PaneRect(i).Width());
    }

    // The axial pane's title ("Axial", in the plane's colour) stands as tall as a 9-point font on this
    // screen: more device pixels than the font has at 100 %.
    const CRect axial = view.PaneRect(0);
    const QRgb red = qRgb(230, 60, 60);
    int nTop = -1, nBottom = -1;
    const QImage& buffer = pWidget->BackBuffer();
    const int nInset = static_cast<int>(3 * s);
    for (int y = axial.top + nInset; y < axial.top + static_cast<int>(30 * s); ++y)
        for (int x = axial.left + nInset; x < axial.left + static_cast<int>(60 * s); ++x)
            if (buffer.pixel(x, y) == red) {
                nTop = nTop < 0 ? y : nTop;
                nBottom = y;
            }
    ASSERT_GE(nTop, 0) << "no title in the axial pane";
    EXPECT_GE(nBottom - nTop + 1, static_cast<int>(0.6 * PointSizeToPixels(90) * s));

    // A press with the crosshair puts its centre under the pointer, in the device pixels of the pane.
    const int nPane = 1;
    const CRect pane = view.PaneRect(nPane);
    const QPoint press(static_cast<int>((pane.left + pane.Width() / 3) / s),
                       static_cast<int>((pane.top + pane.Height() / 3) / s));
    QTest::mouseClick(pWidget, Qt::LeftButton, Qt::NoModifier, press);
    double x = 0.0, y = 0.0;
    view.PanePixel(nPane, view.GetCentre(), x, y);
    EXPECT_NEAR(x, press.x() * s, 1.0);
    EXPECT_NEAR(y, press.y() * s, 1.0);

    // A line drawn with the mouse runs between the plane's points under the press and the release.
    app.MainFrame()->RouteCommand(ID_LINE);
    ASSERT_EQ(view.GetTool(), CMprView::ToolLine);
    const QPoint from = press + QPoint(10, 20), to = press + QPoint(60, 20);
    QTest::mousePress(pWidget, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(pWidget, to);
    QTest::mouseRelease(pWidget, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_EQ(view.Measurements().size(), 1u);
    const CMprView::CMeasurement& line = view.Measurements().front();
    const CVector3 expectedFrom = view.PanePoint(nPane, CPoint(static_cast<int>(std::lround(from.x() * s)),
                                                               static_cast<int>(std::lround(from.y() * s))));
    const CVector3 expectedTo = view.PanePoint(
        nPane, CPoint(static_cast<int>(std::lround(to.x() * s)), static_cast<int>(std::lround(to.y() * s))));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(line.from[i], expectedFrom[i], 1e-6);
        EXPECT_NEAR(line.to[i], expectedTo[i], 1e-6);
    }

    // An ellipse's label, its area and below it its mean, stands whole beside it at the screen's scale.
    app.MainFrame()->RouteCommand(ID_ELLIPSE);
    // Inside the volume, left of the pane's middle, its label clear of the pane's right edge.
    const QPoint start(static_cast<int>(pane.CenterPoint().x / s) - 60,
                       static_cast<int>(pane.CenterPoint().y / s));
    const QPoint corner = start + QPoint(30, 30);
    QTest::mousePress(pWidget, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(pWidget, corner);
    QTest::mouseRelease(pWidget, Qt::LeftButton, Qt::NoModifier, corner);
    ASSERT_EQ(view.Measurements().size(), 2u);
    ASSERT_TRUE(view.Measurements().back().bMean);
    pWidget->repaint();
    // The label's rows: yellow right of the ellipse's box (the ellipse stays inside it), by its corner.
    const QImage& labelled = pWidget->BackBuffer();
    const QRgb yellow = qRgb(255, 255, 0);
    const int nLeft = static_cast<int>(std::lround(corner.x() * s)) + 2;
    int nLabelTop = -1, nLabelBottom = -1;
    const int nCornerY = static_cast<int>(std::lround(corner.y() * s));
    for (int y = nCornerY - static_cast<int>(10 * s);
         y < std::min(pane.bottom, nCornerY + static_cast<int>(80 * s)); ++y)
        for (int x = nLeft; x < std::min(pane.right, nLeft + static_cast<int>(200 * s)); ++x)
            if (labelled.pixel(x, y) == yellow) {
                nLabelTop = nLabelTop < 0 ? y : nLabelTop;
                nLabelBottom = y;
            }
    ASSERT_GE(nLabelTop, 0) << "no label beside the ellipse";
    // Two lines of the default font at this scale: taller than one line's height.
    const int nLine = QFontMetrics(CQtCanvas::ToQFont(CFont(), s)).height();
    EXPECT_GT(nLabelBottom - nLabelTop + 1, nLine);
    pMpr->close();
    QApplication::processEvents();
}
