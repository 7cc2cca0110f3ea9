// The image tools as a user drives them: the real actions (menu, tool bar and keys) and mouse events on
// a series window, checked on the view data and on the pixels the window shows.
#include "res/Resource.h"
#include "tests/ui/UiFixture.h"
#include "ui/ChildFrame.h"
#include "ui/MainFrame.h"
#include "ui/SeriesViewWidget.h"
#include "view/SeriesView.h"
#include "view/ViewData.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Runs the event loop five times so that events posted while earlier ones were handled, such as
// repaints after a command, are done before a test checks anything.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The application with the five-image CT series open in one pane, shown on a large frame.
struct CToolsWindow {
    // Order matters: the frame is shown before the series opens, the pane is taken from the child
    // that opening made active, and the child is maximised last so the cells are laid out at full
    // size before any test reads them.
    CToolsWindow()
    {
        pFrame = f.app.MainFrame();
        pFrame->resize(1200, 900);
        pFrame->show();
        // Study 0, series 0 of the fixture's media is the five-image CT series.
        f.app.ViewSeries(f.Series(0, 0), false, false);
        Settle();
        pPane = pFrame->ActiveChild()->GetPane(0);
        pFrame->ActiveChild()->showMaximized();
        Settle();
    }
    CSeriesView& View() { return pPane->View(); }
    CViewData& Current() { return *View().GetCurrentViewData(); }
    QWidget* Viewport() { return pPane->viewport(); }
    // Indexes the view's cell rectangles without a bounds check, so k must name a cell the current
    // layout shows.
    CRect Cell(int k) { return View().GetCellRects()[static_cast<size_t>(k)]; }
    QPoint CellCentre(int k)
    {
        const CPoint c = Cell(k).CenterPoint();
        return QPoint(c.x, c.y);
    }
    void Trigger(int nID)
    {
        pFrame->Action(nID)->trigger();
        Settle();
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        // A move names no button as its cause, while a press or release names the left button;
        // buttons carries what is held after the event, so a release passes NoButton.
        QMouseEvent event(type, at, Viewport()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &event);
    }
    // A left-button drag through the points, the first pressed and the last released.
    void Drag(const std::vector<QPoint>& points)
    {
        Send(QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
        for (size_t i = 1; i < points.size(); ++i)
            Send(QEvent::MouseMove, points[i], Qt::LeftButton);
        // The release is sent at the last point, so a one-point list gives a click with no move.
        Send(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
        Settle();
    }
    QImage Shown() { return pPane->ShownImage(); }
    QImage CellPixels(int k)
    {
        const CRect c = Cell(k);
        // Drops a one-pixel margin on every side so only the inside of the cell is compared.
        return Shown().copy(c.left + 1, c.top + 1, c.Width() - 2, c.Height() - 2);
    }

    CAppFixture f;
    CMainFrame* pFrame = nullptr;
    CSeriesViewWidget* pPane = nullptr;
};

TEST(ImageTools, AdjustDragChangesTheWindowByExactlyTheMovement)
{
    CToolsWindow w;
    w.Trigger(ID_ADJUST);
    EXPECT_TRUE(w.pFrame->Action(ID_ADJUST)->isChecked());
    double c0 = 0.0, w0 = 0.0;
    w.Current().GetWindow(c0, w0);
    const QImage before = w.CellPixels(0);
    const QPoint a = w.CellCentre(0);
    // The total movement is 100 to the right and 50 down.
    w.Drag({a, a + QPoint(40, 20), a + QPoint(100, 50)});
    double c = 0.0, width = 0.0;
    w.Current().GetWindow(c, width);
    // The test expects the centre to fall by the vertical movement, 50, and the width by the
    // horizontal one, 100, never below 1: a width of 80 would end at 1, not -20.
    EXPECT_EQ(c, c0 - 50);
    EXPECT_EQ(width, std::max(w0 - 100, 1.0));
    EXPECT_NE(w.CellPixels(0), before); // the cell was drawn again with the new window
    EXPECT_EQ(w.Viewport()->cursor().shape(), Qt::BitmapCursor);
}

TEST(ImageTools, ApplyToAllCopiesTheWindowToEveryImage)
{
    CToolsWindow w;
    // Apply to all is turned on before the adjust tool, so the drag's window is meant for every
    // image.
    w.Trigger(ID_APPLY_TO_ALL);
    w.Trigger(ID_ADJUST);
    const QPoint a = w.CellCentre(1);
    w.Drag({a, a + QPoint(-30, -70)});
    double c0 = 0.0, w0 = 0.0;
    w.Current().GetWindow(c0, w0);
    EXPECT_EQ(w.View().GetActiveCell(), 1); // the press made the cell active
    // Images not on screen may have no loaded view data, so each is loaded before its window is
    // compared with the active image's.
    for (const auto& pImage : w.f.Series(0, 0)->m_images) {
        std::shared_ptr<CViewData> pViewData = GetViewData(*pImage, &w.View());
        ASSERT_TRUE(pViewData->LoadIfNeeded());
        double c = 0.0, width = 0.0;
        pViewData->GetWindow(c, width);
        EXPECT_EQ(c, c0);
        EXPECT_EQ(width, w0);
    }
}

TEST(ImageTools, RotatingFourTimesAndFlippingTwiceGiveTheOriginalPixels)
{
    CToolsWindow w;
    const QImage original = w.CellPixels(0);
    for (int nID : {ID_ROTATE_RIGHT, ID_ROTATE_LEFT, ID_FLIP_HORIZONTAL, ID_FLIP_VERTICAL}) {
        // Four quarter turns, or two flips, bring the image back.
        const int nTimes = nID == ID_ROTATE_RIGHT || nID == ID_ROTATE_LEFT ? 4 : 2;
        w.Trigger(nID);
        // A single step must change the pixels, so a command that does nothing fails here and not
        // only at the end.
        EXPECT_NE(w.CellPixels(0), original) << nID;
        for (int i = 1; i < nTimes; ++i)
            w.Trigger(nID);
        EXPECT_EQ(w.CellPixels(0), original) << nID;
    }
    // Right then left, and the keys: R turns right, Shift+R left.
    w.Trigger(ID_ROTATE_RIGHT);
    // A right turn undone by a left turn.
    w.Trigger(ID_ROTATE_LEFT);
    EXPECT_EQ(w.CellPixels(0), original);
}

TEST(ImageTools, WindowZoomFitsTheDraggedRectangle)
{
    CToolsWindow w;
    const CRect cell = w.Cell(0);
    const double zoom = w.Current().GetZoom();
    w.Trigger(ID_WINDOW_ZOOM);
    const QPoint a = w.CellCentre(0) - QPoint(60, 40);
    const QPoint b = a + QPoint(80, 40);
    w.Drag({a, a + QPoint(30, 30), b});
    // For a 400 by 300 cell the ratios are 5 and 7.5, so the zoom is expected to grow fivefold;
    // the smaller ratio keeps the whole 80 by 40 rectangle inside the cell.
    const double ratio = std::min(double(cell.Width()) / 80, double(cell.Height()) / 40);
    EXPECT_NEAR(w.Current().GetZoom(), zoom * ratio, 1e-9);
    // After an explicit zoom, fitting is expected to be off.
    EXPECT_EQ(w.Current().GetFit(), 0);
    // The rubber band is gone from the window.
    EXPECT_EQ(w.Shown(), w.pPane->BackBuffer());
}

TEST(ImageTools, SpyGlassShowsOverTheCellOnlyWhileTheButtonIsDown)
{
    CToolsWindow w;
    w.Trigger(ID_SPY_GLASS);
    const QPoint a = w.CellCentre(0);
    w.Send(QEvent::MouseButtonPress, a, Qt::LeftButton);
    w.Send(QEvent::MouseMove, a + QPoint(10, 5), Qt::LeftButton);
    Settle();
    // Read while the button is still down; the test expects the glass's frame 100 pixels left of
    // the cursor, on the cursor's row.
    const QImage shown = w.Shown();
    EXPECT_NE(shown, w.pPane->BackBuffer()); // the glass is on the window only
    EXPECT_EQ(shown.pixelColor(a.x() + 10 - 100, a.y() + 5), QColor(255, 0, 0)); // its red frame
    // The cursor is hidden while the glass shows, and the tool's bitmap cursor is expected back
    // after the release.
    EXPECT_EQ(w.Viewport()->cursor().shape(), Qt::BlankCursor);
    w.Send(QEvent::MouseButtonRelease, a + QPoint(10, 5), Qt::NoButton);
    Settle();
    EXPECT_EQ(w.Shown(), w.pPane->BackBuffer());
    EXPECT_EQ(w.Viewport()->cursor().shape(), Qt::BitmapCursor);
}

TEST(ImageTools, KeysSelectToolsAndEscTurnsThemOff)
{
    CToolsWindow w;
    // Key clicks go to the focused widget, so the frame is activated and the pane focused first.
    w.pFrame->activateWindow();
    w.pPane->setFocus();
    Settle();
    struct Case {
        int nKey;
        Qt::KeyboardModifiers modifiers;
        int nChecked; // the command checked afterwards, 0 for none
    };
    // Each case leaves at most one of the four tool actions checked, and Escape clears whichever
    // was on.
    const Case cases[] = {{Qt::Key_W, Qt::NoModifier, ID_ADJUST},    {Qt::Key_Escape, Qt::NoModifier, 0},
                          {Qt::Key_Z, Qt::NoModifier, ID_FREE_ZOOM}, {Qt::Key_P, Qt::NoModifier, ID_MOVE_PAN},
                          {Qt::Key_S, Qt::NoModifier, ID_SPY_GLASS}, {Qt::Key_Escape, Qt::NoModifier, 0}};
    for (const Case& c : cases) {
        QTest::keyClick(w.pPane, static_cast<Qt::Key>(c.nKey), c.modifiers);
        Settle();
        for (int nID : {ID_ADJUST, ID_FREE_ZOOM, ID_MOVE_PAN, ID_SPY_GLASS})
            EXPECT_EQ(w.pFrame->Action(nID)->isChecked(), nID == c.nChecked) << c.nKey << " " << nID;
    }
    // I inverts, O hides the overlay, 1 shows pixel to pixel, F fits, R and Shift+R turn; the arrow
    // keys still move through the images.
    QTest::keyClick(w.pPane, Qt::Key_I);
    EXPECT_EQ(w.Current().IsInverted(), 1);
    QTest::keyClick(w.pPane, Qt::Key_O);
    EXPECT_EQ(w.View().IsOverlayVisible(), 0);
    QTest::keyClick(w.pPane, Qt::Key_1);
    EXPECT_EQ(w.Current().GetZoom(), 1.0);
    QTest::keyClick(w.pPane, Qt::Key_F);
    EXPECT_EQ(w.Current().GetFit(), 1);
    // R, H, V, then Shift+R are a quarter turn right, a half turn from the two flips and a quarter
    // turn left, a half turn in all, which leaves the fitted image's bounds unchanged.
    const CRect bounds = w.Current().m_imageBounds;
    QTest::keyClick(w.pPane, Qt::Key_R);
    QTest::keyClick(w.pPane, Qt::Key_H);
    QTest::keyClick(w.pPane, Qt::Key_V);
    QTest::keyClick(w.pPane, Qt::Key_R, Qt::ShiftModifier);
    EXPECT_EQ(w.Current().m_imageBounds, bounds);
    QTest::keyClick(w.pPane, Qt::Key_Down);
    // Down moves from the first image, at position 0, to the next one.
    EXPECT_EQ(w.View().GetScrollPos(), 1);
    // The menus and tool tips tell the keys.
    EXPECT_EQ(w.pFrame->Action(ID_ADJUST)->shortcut(), QKeySequence("W"));
    EXPECT_TRUE(w.pFrame->Action(ID_ADJUST)->toolTip().endsWith("(W)"));
    EXPECT_EQ(w.pFrame->Action(ID_ROTATE_LEFT)->shortcut(), QKeySequence("Shift+R"));
}

TEST(ImageTools, StoredAndPredefinedValuesSubMenusAreBuiltWhenTheyOpen)
{
    CToolsWindow w;
    QMenu* pImageTools = nullptr;
    for (QAction* pAction : w.pFrame->menuBar()->actions())
        if (pAction->text() == "&Image Tools")
            pImageTools = pAction->menu();
    ASSERT_NE(pImageTools, nullptr);
    QMenu* pPredefined = nullptr;
    // findChildren searches all descendants, so the sub-menu is found however deep it sits under
    // Image Tools.
    for (QMenu* pMenu : pImageTools->findChildren<QMenu*>())
        if (pMenu->title() == "&Predefined Values")
            pPredefined = pMenu;
    ASSERT_NE(pPredefined, nullptr);
    // Emitting aboutToShow directly builds the sub-menu's items without showing the menu.
    QMetaObject::invokeMethod(pPredefined, "aboutToShow");
    const QList<QAction*> items = pPredefined->actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[2]->text(), "Lung W: 1500; L: -600");
    items[2]->trigger();
    Settle();
    double c = 0.0, width = 0.0;
    w.Current().GetWindow(c, width);
    EXPECT_EQ(c, -600.0);
    EXPECT_EQ(width, 1500.0);
    QMetaObject::invokeMethod(pPredefined, "aboutToShow");
    // Rebuilding the sub-menu checks the item whose values are now the window's.
    EXPECT_TRUE(pPredefined->actions()[2]->isChecked());
}

} // namespace
