#include "ui/QtResources.h"

#include "res/Resource.h"
#include "ui/QtCanvas.h"
#include "view/Canvas.h"
#include "view/SeriesView.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLayoutItem>
#include <QMenu>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

namespace {

// A painter kept open on a back buffer for as long as its canvas lives; the base comes first so the
// painter exists before the canvas takes it.
struct CPainterHolder {
    explicit CPainterHolder(QImage& image) : painter(&image) {}
    QPainter painter;
};

class CBufferCanvas : private CPainterHolder, public CQtCanvas {
public:
    CBufferCanvas(QImage& image, double dScale) : CPainterHolder(image), CQtCanvas(painter, dScale) {}
};

// The columns of a pop-up whose items carry column breaks, as a grid of flat buttons on the actions.
// The keys of a pop-up laid out in columns: the arrows move between its buttons as they stand, Return
// and Enter press the one with the focus, and the pop-up opens with the focus on the checked button (the
// current choice), else the first.
class CColumnKeys : public QObject {
public:
    CColumnKeys(QMenu* pMenu, QWidgetAction* pPanelAction, QGridLayout* pGrid)
        : QObject(pMenu), m_pMenu(pMenu), m_pPanelAction(pPanelAction), m_pGrid(pGrid)
    {
        QObject::connect(pMenu, &QMenu::aboutToShow, this,
                         [this]() { QTimer::singleShot(0, this, [this]() { FocusFirst(); }); });
    }

    void Watch(QToolButton* pButton) { pButton->installEventFilter(this); }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        auto* pButton = qobject_cast<QToolButton*>(pWatched);
        if (pButton == nullptr || pEvent->type() != QEvent::KeyPress)
            return false;
        const int nKey = static_cast<QKeyEvent*>(pEvent)->key();
        if (nKey == Qt::Key_Return || nKey == Qt::Key_Enter) {
            pButton->click();
            return true;
        }
        int dRow = 0, dColumn = 0;
        if (nKey == Qt::Key_Up)
            dRow = -1;
        else if (nKey == Qt::Key_Down)
            dRow = 1;
        else if (nKey == Qt::Key_Left)
            dColumn = -1;
        else if (nKey == Qt::Key_Right)
            dColumn = 1;
        else
            return false;
        int nRow = 0, nColumn = 0, nRowSpan = 0, nColumnSpan = 0;
        m_pGrid->getItemPosition(m_pGrid->indexOf(pButton), &nRow, &nColumn, &nRowSpan, &nColumnSpan);
        if (QLayoutItem* pItem = m_pGrid->itemAtPosition(nRow + dRow, nColumn + dColumn))
            if (QWidget* pNext = pItem->widget())
                pNext->setFocus(Qt::OtherFocusReason);
        return true; // the edge of the panel keeps the focus rather than leaving the menu
    }

private:
    void FocusFirst()
    {
        if (!m_pMenu->isVisible())
            return;
        m_pMenu->setActiveAction(m_pPanelAction);
        QToolButton* pFirst = nullptr;
        for (int i = 0; i < m_pGrid->count(); ++i) {
            auto* pButton = qobject_cast<QToolButton*>(m_pGrid->itemAt(i)->widget());
            if (pButton == nullptr)
                continue;
            if (pFirst == nullptr || (pButton->defaultAction() && pButton->defaultAction()->isChecked()))
                pFirst = pButton;
            if (pButton->defaultAction() && pButton->defaultAction()->isChecked())
                break;
        }
        if (pFirst != nullptr)
            pFirst->setFocus(Qt::PopupFocusReason);
    }

    QMenu* m_pMenu;
    QWidgetAction* m_pPanelAction;
    QGridLayout* m_pGrid;
};

void AddColumns(QMenu* pMenu, const std::vector<CMenuItemDef>& items,
                const std::function<QAction*(int)>& actionOf)
{
    QWidget* pPanel = new QWidget(pMenu);
    // The button with the keyboard's focus is framed, as a menu highlights its current item.
    pPanel->setStyleSheet("QToolButton:focus { border: 1px solid palette(highlight); border-radius: 2px; }");
    QGridLayout* pGrid = new QGridLayout(pPanel);
    pGrid->setContentsMargins(2, 2, 2, 2);
    pGrid->setSpacing(0);
    int nColumn = 0;
    int nRow = 0;
    QWidgetAction* pPanelAction = new QWidgetAction(pMenu);
    auto* pKeys = new CColumnKeys(pMenu, pPanelAction, pGrid);
    for (const CMenuItemDef& item : items) {
        if (item.bColumnBreak && nRow > 0) {
            ++nColumn;
            nRow = 0;
        }
        QAction* pAction = actionOf(item.nID);
        if (pAction == nullptr)
            continue;
        QToolButton* pButton = new QToolButton(pPanel);
        pButton->setDefaultAction(pAction);
        pButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        pButton->setAutoRaise(true);
        pButton->setMinimumWidth(56);
        pButton->setFocusPolicy(Qt::StrongFocus);
        pKeys->Watch(pButton);
        QObject::connect(pButton, &QToolButton::triggered, pMenu, [pMenu](QAction*) {
            for (QWidget* p = pMenu; p != nullptr; p = qobject_cast<QMenu*>(p->parentWidget()))
                p->close();
        });
        pGrid->addWidget(pButton, nRow++, nColumn);
    }
    pPanelAction->setDefaultWidget(pPanel);
    pMenu->addAction(pPanelAction);
}

} // namespace

QString TrMenu(const std::string& strText)
{
    // The shortcut after the tab is not translated: it is the key the accelerator table binds.
    const std::size_t nTab = strText.find('\t');
    QString text = QCoreApplication::translate("Menu", strText.substr(0, nTab).c_str());
    if (nTab != std::string::npos)
        text += QString::fromStdString(strText.substr(nTab));
    return text;
}

QString MenuText(const std::string& strText)
{
    QString text = QString::fromStdString(strText);
    text.replace("&&", "&");
    return text;
}

void FillMenu(QMenu* pMenu, const std::vector<CMenuItemDef>& items,
              const std::function<QAction*(int)>& actionOf)
{
    const bool bColumns =
        std::any_of(items.begin(), items.end(), [](const CMenuItemDef& i) { return i.bColumnBreak; });
    if (bColumns) {
        AddColumns(pMenu, items, actionOf);
        return;
    }
    for (const CMenuItemDef& item : items) {
        if (item.IsSeparator()) {
            pMenu->addSeparator();
        } else if (item.IsPopup()) {
            QMenu* pSub = pMenu->addMenu(TrMenu(item.strText));
            FillMenu(pSub, item.children, actionOf);
        } else if (QAction* pAction = actionOf(item.nID)) {
            pMenu->addAction(pAction);
        }
    }
}

// Q_INIT_RESOURCE must stand outside any namespace.
static void InitTavolinResource()
{
    Q_INIT_RESOURCE(tavolin);
}

void InitUiResources()
{
    static const bool s_bDone = (InitTavolinResource(), true);
    (void)s_bDone;
}

namespace {

// A tool bar icon drawn for the palette it is shown on. The icons' outlines are one dark ink (#37474f),
// which all but vanishes on dark windows; there it is drawn light. Dark parts that stand for something
// dark (a screen, a window's dark half) use another ink and keep it. The palette is read at each paint, so
// the icons follow a change of theme without being set again.
class CThemedIconEngine : public QIconEngine {
public:
    explicit CThemedIconEngine(QString strPath) : m_strPath(std::move(strPath)) {}

    void paint(QPainter* pPainter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dScale = pPainter->device() ? pPainter->device()->devicePixelRatioF() : 1.0;
        pPainter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, dScale));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal dScale) override
    {
        const bool bDark = IsDarkPalette(QApplication::palette());
        const QSize device = (QSizeF(size) * dScale).toSize();
        const QString strKey = QString("tavolin-icon:%1:%2:%3x%4:%5")
                                   .arg(m_strPath)
                                   .arg(bDark)
                                   .arg(device.width())
                                   .arg(device.height())
                                   .arg(int(mode));
        QPixmap pixmap;
        if (!QPixmapCache::find(strKey, &pixmap)) {
            QImage image(device, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QSvgRenderer renderer(Svg(bDark));
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            pixmap = QPixmap::fromImage(image);
            if (mode == QIcon::Disabled) {
                QStyleOption option;
                option.palette = QApplication::palette();
                pixmap = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
            }
            QPixmapCache::insert(strKey, pixmap);
        }
        pixmap.setDevicePixelRatio(dScale);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new CThemedIconEngine(m_strPath); }
    QString key() const override { return QStringLiteral("tavolin-themed"); }

private:
    QByteArray Svg(bool bDark) const
    {
        QFile file(m_strPath);
        QByteArray svg = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (bDark)
            svg.replace("#37474f", "#cfd8dc");
        return svg;
    }

    QString m_strPath;
};

} // namespace

bool IsDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QIcon IconOf(int nID)
{
    const std::string strName = IconName(nID);
    if (strName.empty())
        return QIcon();
    return QIcon(new CThemedIconEngine(QString(":/icons/%1.svg").arg(QString::fromStdString(strName))));
}

QCursor CursorOfResource(int nCursorID)
{
    // The magnifiers point with the middle of their lens, the window/level symbol with its centre, the
    // drawing tools with the arrow's tip or the pipette's point.
    struct CCursorPicture {
        int nID;
        const char* pszName;
        int nHotX, nHotY;
    };
    static const CCursorPicture pictures[] = {
        {IDC_FREE_ZOOM, "free-zoom", 12, 12},
        {IDC_ZOOM_IN, "zoom-in", 12, 12},
        {IDC_ZOOM_OUT, "zoom-out", 12, 12},
        {IDC_WINDOW_ZOOM, "window-zoom", 12, 12},
        {IDC_SPY_GLASS, "spy-glass", 12, 12},
        {IDC_ADJUST, "adjust", 16, 16},
        {IDC_ANGLE, "angle", 1, 1},
        {IDC_LINE, "line", 1, 1},
        {IDC_ANNOTATION, "annotation", 1, 1},
        {IDC_ARROW_TOOL, "arrow-tool", 1, 1},
        {IDC_DENSITY_METER, "density-meter", 2, 30},
        {IDC_ELLIPSE, "ellipse", 1, 1},
    };
    switch (nCursorID) {
    case IDC_NONE:
        return QCursor(Qt::BlankCursor);
    case IDC_CROSS:
        return QCursor(Qt::CrossCursor);
    case IDC_SIZEALL:
        return QCursor(Qt::SizeAllCursor);
    case IDC_NO:
        return QCursor(Qt::ForbiddenCursor);
    case IDC_HAND:
        return QCursor(Qt::PointingHandCursor);
    default:
        break;
    }
    for (const CCursorPicture& picture : pictures) {
        if (picture.nID != nCursorID)
            continue;
        const QPixmap pixmap = QIcon(QString(":/cursors/%1.svg").arg(picture.pszName)).pixmap(32, 32);
        if (!pixmap.isNull())
            return QCursor(pixmap, picture.nHotX, picture.nHotY);
    }
    return QCursor(Qt::ArrowCursor);
}

std::unique_ptr<CCanvas> MakeCanvas(QImage& image, double dScale)
{
    if (image.isNull())
        return nullptr;
    return std::make_unique<CBufferCanvas>(image, dScale);
}

int NavigationKeyOf(int nQtKey)
{
    switch (nQtKey) {
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Right:
        return VK_RIGHT;
    default:
        return 0;
    }
}
