// The drawing tools in the real series view window, driven by Qt mouse events: a line, an angle and an
// ellipse drawn, a handle dragged, an object moved, the context menu's Reset Label, Delete Object and
// Delete All Objects, the cursor over a stored object, and the stored line left as it was.
#include "tests/app/ObjectsFixture.h"
#include "ui/QtResources.h"
#include "ui/SeriesViewWidget.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace tavolin::test;

namespace {

class CObjectsWindow {
public:
    CObjectsWindow()
    {
        RegisterGraphicObjects();
        InitUiResources();
        MakeObjectsSeries(m_dir, m_series);
        m_widget.resize(500, 500);
        m_widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_widget));
        View().LoadSeries(&m_series, 0);
        View().OnCmdMsg(ID_GRID_1X1, nullptr);
        QApplication::processEvents();
    }
    CSeriesView& View() { return m_widget.View(); }
    CViewData& Current() { return *View().GetCurrentViewData(); }
    // The window point of image pixel (x, y) in the active cell.
    // In layout pixels, as Qt's events carry them (the view's are device pixels: twice as many on a 200 %
    // screen).
    QPointF At(int x, int y)
    {
        const CRect& cell = View().GetCellRects()[static_cast<size_t>(View().GetActiveCell())];
        const CPoint p = Current().ImageToScreen(x, y, cell);
        const double dScale = m_widget.viewport()->devicePixelRatioF();
        return QPointF(p.x / dScale, p.y / dScale);
    }
    void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, const QPointF& p)
    {
        QWidget* pViewport = m_widget.viewport();
        QMouseEvent event(type, QPointF(p), pViewport->mapToGlobal(QPointF(p)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(pViewport, &event);
    }
    void Move(const QPointF& p, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        Send(QEvent::MouseMove, Qt::NoButton, buttons, p);
    }
    void Drag(const QPointF& from, const QPointF& to)
    {
        Move(from, Qt::NoButton);
        Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        Move((from + to) / 2);
        Move(to);
        Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
    }
    void Click(const QPointF& p) { Drag(p, p); }
    // Right-clicks at p and picks the item strChoice from the menu that comes up ("" closes it); the
    // texts of the items offered.
    QStringList ContextMenu(const QPointF& p, const QString& strChoice = QString())
    {
        QStringList texts;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&]() {
            auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (pMenu == nullptr)
                return;
            poll.stop();
            QAction* pChosen = nullptr;
            for (QAction* pAction : pMenu->actions()) {
                const QString strText = QString(pAction->text()).remove('&'); // as read, without mnemonics
                texts << (pAction->isSeparator() ? QString() : strText);
                if (!strChoice.isEmpty() && strText == strChoice)
                    pChosen = pAction;
            }
            if (pChosen != nullptr) {
                pMenu->setActiveAction(pChosen);
                QTest::keyClick(pMenu, Qt::Key_Return);
            } else {
                pMenu->close();
            }
        });
        poll.start();
        Send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, p);
        Send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, p);
        return texts;
    }
    std::vector<CGraphicObject*> Drawn() { return DrawnObjects(Current()); }

    CTempDir m_dir;
    CSeriesEntry m_series;
    CSeriesViewWidget m_widget;
};

} // namespace

TEST(ObjectsWindow, DrawReshapeMoveAndDeleteWithTheMouseAndTheContextMenu)
{
    CObjectsWindow w;
    w.View().OnCmdMsg(ID_LINE, nullptr);
    w.Drag(w.At(10, 10), w.At(50, 10));
    ASSERT_EQ(w.Drawn().size(), 1u);
    CGraphicObject* pLine = w.Drawn()[0];
    EXPECT_EQ(pLine->GetPoint1(), CPoint(10, 10));
    EXPECT_EQ(pLine->GetPoint2(), CPoint(50, 10));
    EXPECT_EQ(pLine->GetLabelText(), "20.00 mm");

    // The angle's clicks come with moves between them and no button held.
    w.View().OnCmdMsg(ID_ANGLE, nullptr);
    w.Click(w.At(20, 40));
    w.Move(w.At(40, 40), Qt::NoButton);
    w.Click(w.At(40, 40));
    w.Move(w.At(40, 60), Qt::NoButton);
    w.Click(w.At(40, 60));
    ASSERT_EQ(w.Drawn().size(), 2u);
    EXPECT_EQ(w.Drawn()[1]->GetLabelText(), "45.00\xC2\xB0");

    w.View().OnCmdMsg(ID_ELLIPSE, nullptr);
    w.Drag(w.At(60, 10), w.At(80, 30));
    ASSERT_EQ(w.Drawn().size(), 3u);
    CGraphicObject* pEllipse = w.Drawn()[2];
    EXPECT_EQ(pEllipse->GetPoint2(), CPoint(80, 30));

    // Reshape: the line's end; move: the ellipse as a whole.
    w.View().OnCmdMsg(ID_MOVE_OBJECTS, nullptr);
    w.Drag(w.At(50, 10), w.At(50, 20));
    EXPECT_EQ(pLine->GetPoint2(), CPoint(50, 20));
    w.Drag(w.At(70, 10), w.At(70, 15)); // the top of the outline
    EXPECT_EQ(pEllipse->GetPoint1(), CPoint(60, 15));
    EXPECT_EQ(pEllipse->GetPoint2(), CPoint(80, 35));

    // The label dragged away, then reset from the context menu.
    const CPoint label = LabelPoint(*pLine);
    w.Drag(w.At(label.x, label.y), w.At(label.x + 30, label.y));
    EXPECT_EQ(pLine->GetLabelState(), LABEL_DETACHED);
    const CPoint moved = LabelPoint(*pLine);
    const QPointF onMovedLabel = w.At(moved.x, moved.y);
    EXPECT_EQ(w.ContextMenu(onMovedLabel, "Reset Label"),
              (QStringList{"Reset Label", "Delete All Objects", "", "Switch to Multi View"}));
    EXPECT_EQ(pLine->GetLabelState(), LABEL_ATTACHED);

    // Delete Object on the angle's arm, then Delete All; the stored line stays and resists.
    EXPECT_EQ(w.ContextMenu(w.At(30, 40), "Delete Object"),
              (QStringList{"Delete Object", "Delete All Objects", "", "Switch to Multi View"}));
    EXPECT_EQ(w.Drawn(), (std::vector<CGraphicObject*>{pLine, pEllipse}));
    w.ContextMenu(w.At(30, 90), "Delete All Objects");
    EXPECT_TRUE(w.Drawn().empty());
    ASSERT_EQ(w.Current().m_objects.size(), 1u);
    CGraphicObject* pStored = w.Current().m_objects[0].get();
    w.Drag(w.At(75, 80), w.At(75, 90));
    EXPECT_EQ(pStored->GetPoint1(), CPoint(60, 80));
    EXPECT_EQ(w.ContextMenu(w.At(75, 80)), (QStringList{"Switch to Multi View"}));
    w.Move(w.At(60, 80), Qt::NoButton);
    EXPECT_EQ(w.m_widget.viewport()->cursor().shape(), Qt::ForbiddenCursor);
    w.Move(w.At(30, 30), Qt::NoButton);
    EXPECT_EQ(w.m_widget.viewport()->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_FALSE(w.m_widget.HasCapture());
}

TEST(ObjectsWindow, DensityMeterLabelIsInTheWindowOnlyWhileTheButtonIsHeld)
{
    CObjectsWindow w;
    w.View().OnCmdMsg(ID_DENSITY_METER, nullptr);
    const QPointF p = w.At(37, 12);
    w.Move(p, Qt::NoButton);
    w.Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, p);
    ASSERT_EQ(w.Drawn().size(), 1u);
    EXPECT_EQ(w.Drawn()[0]->GetLabelText(), std::to_string(StoredValue0(37, 12) - 1024) + " HU");
    // The label box, in the label colour, lies below left of the pointer in the window.
    const QImage held = w.m_widget.BackBuffer().copy();
    w.Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, p);
    EXPECT_TRUE(w.Drawn().empty());
    const QImage released = w.m_widget.BackBuffer().copy();
    const QRect beside(p.toPoint() + QPoint(-30, 8), QSize(20, 8));
    EXPECT_NE(held.copy(beside), released.copy(beside));
}

// On a scaled screen (200 %) the series view draws at the screen's resolution and hears the mouse there:
// its back buffer has the device pixels, the image is scaled straight to them, and a line drawn with the
// mouse lands on the image pixels under the pointer. ctest runs this under QT_SCALE_FACTOR=2
// (ui.HighDpi); in the plain run it skips.
TEST(HighDpi, SeriesViewDrawsAndHearsInDevicePixels)
{
    if (qApp->devicePixelRatio() < 1.5)
        GTEST_SKIP() << "needs a scaled screen: ctest runs it as ui.HighDpi with QT_SCALE_FACTOR=2";
    CObjectsWindow w;
    const double s = w.m_widget.viewport()->devicePixelRatioF();
    ASSERT_GE(s, 1.5);
    const QSize logical = w.m_widget.viewport()->size();
    EXPECT_EQ(w.m_widget.BackBuffer().size(), QSize(static_cast<int>(std::lround(logical.width() * s)),
                                                    static_cast<int>(std::lround(logical.height() * s))));
    // The cell and the image fill the device pixels: the image is fitted to the 600-pixel buffer, not to
    // the 300 layout pixels and stretched.
    const CRect shown = w.Current().m_displayedRect;
    EXPECT_GT(shown.Width(), logical.width() * 1.5);

    // Drawn with the mouse at layout points, the line lands on the image pixels under them.
    w.View().OnCmdMsg(ID_LINE, nullptr);
    w.Drag(w.At(10, 10), w.At(50, 10));
    const std::vector<CGraphicObject*> drawn = w.Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->GetPoint1(), CPoint(10, 10));
    EXPECT_EQ(drawn[0]->GetPoint2(), CPoint(50, 10));
    EXPECT_EQ(drawn[0]->GetLabelText(), "20.00 mm");
}
