#include "ui/SeriesViewWidget.h"

#include "ui/DevicePixels.h"
#include "ui/QtResources.h"
#include "view/Canvas.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <cstring>

CSeriesViewWidget::CSeriesViewWidget(QWidget* pParent)
    : QAbstractScrollArea(pParent), m_pView(std::make_unique<CSeriesView>(this)), m_pTimer(new QTimer(this))
{
    m_pTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pTimer, &QTimer::timeout, this, [this]() { m_pView->OnTimer(m_nTimerID); });
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Series view"));
    setAccessibleDescription(
        "The images of the series in a grid of cells; the arrow keys, Page Up and Page Down "
        "move through them");
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    // The view opens its own context menu when the right button comes up.
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &CSeriesViewWidget::OnScrollAction);
    // The wheel over the scroll bar moves one image and keeps the active cell, as it does over the cells
    // (the scroll bar on its own would move several lines as a thumb drag).
    verticalScrollBar()->installEventFilter(this);
}

bool CSeriesViewWidget::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == verticalScrollBar() && pEvent->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(pEvent));
        return true;
    }
    return QAbstractScrollArea::eventFilter(pWatched, pEvent);
}

CSeriesViewWidget::~CSeriesViewWidget() = default;

// The view draws in device pixels (ui/DevicePixels.h): Qt's events and repaints speak layout pixels.
CPoint CSeriesViewWidget::DevicePoint(const QPointF& point) const
{
    return ::DevicePoint(point, m_dScale);
}

CSize CSeriesViewWidget::GetClientSize() const
{
    return DeviceSize(viewport()->size(), m_dScale);
}

void CSeriesViewWidget::CreateBackBuffer(int nWidth, int nHeight)
{
    m_pCanvas.reset();
    m_backBuffer = QImage(std::max(nWidth, 1), std::max(nHeight, 1), QImage::Format_RGB32);
    m_backBuffer.fill(Qt::black);
    m_pCanvas = MakeCanvas(m_backBuffer, m_dScale);
    // The layer follows the size when it is next needed.
    m_pLayerCanvas.reset();
    m_layer = QImage();
    m_bLayerUsed = false;
}

CCanvas* CSeriesViewWidget::GetWindowLayerCanvas()
{
    if (m_backBuffer.isNull())
        return nullptr;
    if (m_layer.isNull()) {
        m_layer = QImage(m_backBuffer.size(), QImage::Format_ARGB32_Premultiplied);
        m_layer.fill(Qt::transparent);
        m_pLayerCanvas = MakeCanvas(m_layer, m_dScale);
    }
    m_bLayerUsed = true;
    return m_pLayerCanvas.get();
}

void CSeriesViewWidget::ClearWindowLayer(const CRect* pRect)
{
    if (m_layer.isNull())
        return;
    const QRect all = m_layer.rect();
    const QRect rect =
        pRect == nullptr ? all : QRect(pRect->left, pRect->top, pRect->Width(), pRect->Height()) & all;
    // Written in place: the layer's canvas keeps its painter open on the same pixels (constScanLine
    // does not detach them).
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        std::memset(const_cast<uchar*>(m_layer.constScanLine(y)) + 4 * rect.left(), 0,
                    4 * size_t(rect.width()));
    if (pRect == nullptr)
        m_bLayerUsed = false;
}

const CPredefinedWindowsCollection* CSeriesViewWidget::GetPredefinedWindows()
{
    return m_pFrame != nullptr ? m_pFrame->PredefinedWindows() : nullptr;
}

QImage CSeriesViewWidget::ShownImage() const
{
    QImage shown = m_backBuffer.copy();
    if (m_bLayerUsed && !m_layer.isNull()) {
        QPainter painter(&shown);
        painter.drawImage(0, 0, m_layer);
    }
    return shown;
}

CCanvas* CSeriesViewWidget::GetBackBufferCanvas()
{
    return m_pCanvas.get();
}

void CSeriesViewWidget::RedrawWindow(const CRect* pRect)
{
    // While a key repeats, repaints are left to the event loop, which merges them: a paint slower than
    // the repeat then shows the latest position instead of queueing one paint per key, and scrolling
    // stops with the key.
    if (m_bDeferPaint) {
        if (pRect == nullptr)
            viewport()->update();
        else
            viewport()->update(LogicalRect(*pRect, m_dScale));
        return;
    }
    if (pRect == nullptr)
        viewport()->repaint();
    else
        viewport()->repaint(LogicalRect(*pRect, m_dScale));
}

// The view's scroll bar counts positions over the whole range with a page; Qt's counts only the
// positions a page can start at, so its maximum is the last full page.
void CSeriesViewWidget::SetScrollBar(int nMin, int nMax, int nPage, int nPos, bool bVisible)
{
    m_bUpdatingScrollBar = true;
    QScrollBar* pBar = verticalScrollBar();
    pBar->setRange(nMin, std::max(nMin, nMax - std::max(nPage - 1, 0)));
    pBar->setPageStep(std::max(nPage, 1));
    pBar->setSingleStep(1);
    pBar->setSliderPosition(nPos);
    pBar->setValue(nPos);
    pBar->setEnabled(bVisible);
    const Qt::ScrollBarPolicy policy = bVisible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy); // resizes the viewport, which lays the cells out again
    m_bUpdatingScrollBar = false;
}

void CSeriesViewWidget::OnScrollAction(int nAction)
{
    if (m_bUpdatingScrollBar)
        return;
    QScrollBar* pBar = verticalScrollBar();
    int nCode = SB_ENDSCROLL;
    switch (nAction) {
    case QAbstractSlider::SliderSingleStepSub:
        nCode = SB_LINEUP;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        nCode = SB_LINEDOWN;
        break;
    case QAbstractSlider::SliderPageStepSub:
        nCode = SB_PAGEUP;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        nCode = SB_PAGEDOWN;
        break;
    case QAbstractSlider::SliderToMinimum:
        nCode = SB_TOP;
        break;
    case QAbstractSlider::SliderToMaximum:
        nCode = SB_BOTTOM;
        break;
    case QAbstractSlider::SliderMove:
        nCode = SB_THUMBTRACK;
        break;
    default:
        return;
    }
    // The slider has already moved by its own rule; the view decides, and its answer is written back
    // into the slider before Qt applies the action.
    m_pView->OnVScroll(nCode, pBar->sliderPosition());
    m_bUpdatingScrollBar = true;
    pBar->setSliderPosition(m_pView->GetScrollPos());
    m_bUpdatingScrollBar = false;
}

void CSeriesViewWidget::SetFocus()
{
    setFocus(Qt::MouseFocusReason);
}

void CSeriesViewWidget::SetCapture()
{
    m_bCapture = true;
    viewport()->grabMouse();
}

void CSeriesViewWidget::ReleaseCapture()
{
    if (m_bCapture)
        viewport()->releaseMouse();
    m_bCapture = false;
}

bool CSeriesViewWidget::HasCapture() const
{
    return m_bCapture;
}

void CSeriesViewWidget::SetCursor(int nCursorID)
{
    if (nCursorID == 0)
        viewport()->unsetCursor();
    else
        viewport()->setCursor(CursorOfResource(nCursorID));
}

void CSeriesViewWidget::SetTimer(int nTimerID, int nElapseMs)
{
    // One timer per view (the cine timer): setting it again restarts it.
    m_nTimerID = nTimerID;
    m_pTimer->start(std::max(nElapseMs, 1));
}

void CSeriesViewWidget::KillTimer(int nTimerID)
{
    if (nTimerID == m_nTimerID)
        m_pTimer->stop();
}

int CSeriesViewWidget::MessageBox(const std::string& strText, const std::string& strCaption, int nType)
{
    const QMessageBox::Icon icon = (nType & MB_ICONERROR)         ? QMessageBox::Critical
                                   : (nType & MB_ICONINFORMATION) ? QMessageBox::Information
                                                                  : QMessageBox::NoIcon;
    QMessageBox box(icon, QString::fromStdString(strCaption), QString::fromStdString(strText),
                    QMessageBox::Ok, this);
    box.exec();
    return IDOK;
}

bool CSeriesViewWidget::DoGridConfigDialog(int& nRows, int& nColumns)
{
    return m_pFrame != nullptr && m_pFrame->DoGridConfigDialog(this, nRows, nColumns);
}

bool CSeriesViewWidget::DoFrameRateDialog(double& dRate)
{
    return m_pFrame != nullptr && m_pFrame->DoFrameRateDialog(this, dRate);
}

int CSeriesViewWidget::TrackPopupMenu(int nMenuID, const CPoint& point)
{
    if (m_pFrame == nullptr)
        return 0;
    return m_pFrame->TrackPopupMenu(nMenuID, viewport()->mapToGlobal(LogicalPoint(point, m_dScale)));
}

int CSeriesViewWidget::TrackPopupMenu(const std::vector<CMenuItemDef>& items, const CPoint& point)
{
    // Actions of its own rather than the frame's: the view runs the chosen command itself, on this pane
    // even when the frame's active pane is the other one.
    QMenu popup(this);
    for (const CMenuItemDef& item : items) {
        if (item.IsSeparator())
            popup.addSeparator();
        else if (!item.IsPopup())
            popup.addAction(TrMenu(item.strText))->setData(item.nID);
    }
    const QAction* pChosen = popup.exec(viewport()->mapToGlobal(LogicalPoint(point, m_dScale)));
    return pChosen != nullptr ? pChosen->data().toInt() : 0;
}

bool CSeriesViewWidget::DoAnnotationTextDialog(std::string& strText)
{
    QInputDialog dlg(this);
    dlg.setWindowTitle(tr("Annotation"));
    dlg.setLabelText(tr("Text:"));
    dlg.setTextValue(QString::fromStdString(strText));
    if (dlg.exec() != QDialog::Accepted)
        return false;
    strText = dlg.textValue().toStdString();
    return true;
}

void CSeriesViewWidget::SetFrameTitle(const std::string& strTitle)
{
    if (m_pFrame != nullptr)
        m_pFrame->SetTitle(QString::fromStdString(strTitle));
}

void CSeriesViewWidget::UpdateFrameTitles()
{
    if (m_pFrame != nullptr)
        m_pFrame->UpdateTitles();
}

std::vector<CSeriesView*> CSeriesViewWidget::GetFramePanes()
{
    if (m_pFrame == nullptr)
        return {m_pView.get()};
    return m_pFrame->GetPaneViews();
}

void CSeriesViewWidget::ActivateView()
{
    if (m_pFrame != nullptr)
        m_pFrame->SetActiveView(this);
}

void CSeriesViewWidget::paintEvent(QPaintEvent* pEvent)
{
    // A window moved to a screen of another scale draws again at that screen's resolution.
    if (viewport()->devicePixelRatioF() != m_dScale) {
        m_dScale = viewport()->devicePixelRatioF();
        const CSize size = GetClientSize();
        m_pView->OnSize(size.cx, size.cy);
    }
    const QRect rect = pEvent->rect();
    m_pView->OnPaint(DeviceRect(rect, m_dScale));
    QPainter painter(viewport());
    // The buffer's pixels go 1:1 onto the screen's: the source is the paint rectangle in device pixels.
    const QRectF source(rect.left() * m_dScale, rect.top() * m_dScale, rect.width() * m_dScale,
                        rect.height() * m_dScale);
    if (m_backBuffer.isNull())
        painter.fillRect(rect, Qt::black);
    else
        painter.drawImage(QRectF(rect), m_backBuffer, source);
    if (m_bLayerUsed && !m_layer.isNull())
        painter.drawImage(QRectF(rect), m_layer, source);
}

void CSeriesViewWidget::resizeEvent(QResizeEvent* pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    m_dScale = viewport()->devicePixelRatioF();
    const CSize size = GetClientSize();
    m_pView->OnSize(size.cx, size.cy);
    // The view repaints at once, but while the frame around it is still being laid out (tile, cascade,
    // restore) that paint, and any update marked now, is clipped to the old visible area. A full update
    // queued behind the layout copies the rebuilt buffer once the geometry has settled.
    QMetaObject::invokeMethod(viewport(), qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CSeriesViewWidget::wheelEvent(QWheelEvent* pEvent)
{
    const int nDelta = pEvent->angleDelta().y();
    if (nDelta != 0)
        m_pView->OnMouseWheel(nDelta);
    pEvent->accept();
}

void CSeriesViewWidget::keyPressEvent(QKeyEvent* pEvent)
{
    int nKey = NavigationKeyOf(pEvent->key());
    // Letters and digits have the same codes in both worlds; other Qt codes (punctuation among them)
    // would land on the navigation keys' numbers, so they go as "no key of the table".
    if (nKey == 0 && ((pEvent->key() >= Qt::Key_0 && pEvent->key() <= Qt::Key_9) ||
                      (pEvent->key() >= Qt::Key_A && pEvent->key() <= Qt::Key_Z)))
        nKey = pEvent->key();
    m_bDeferPaint = pEvent->isAutoRepeat();
    m_pView->OnKeyDown(nKey);
    m_bDeferPaint = false;
    pEvent->accept();
}

void CSeriesViewWidget::mousePressEvent(QMouseEvent* pEvent)
{
    const CPoint p = DevicePoint(pEvent->position());
    if (pEvent->button() == Qt::LeftButton)
        m_pView->OnLButtonDown(p);
    else if (pEvent->button() == Qt::RightButton)
        m_pView->OnRButtonDown(p);
}

void CSeriesViewWidget::mouseReleaseEvent(QMouseEvent* pEvent)
{
    const CPoint p = DevicePoint(pEvent->position());
    if (pEvent->button() == Qt::LeftButton)
        m_pView->OnLButtonUp(p);
    else if (pEvent->button() == Qt::RightButton)
        m_pView->OnRButtonUp(p);
}

void CSeriesViewWidget::mouseMoveEvent(QMouseEvent* pEvent)
{
    const CPoint p = DevicePoint(pEvent->position());
    m_pView->OnMouseMove(p);
    m_pView->OnSetCursor(p);
}

void CSeriesViewWidget::focusInEvent(QFocusEvent* pEvent)
{
    QAbstractScrollArea::focusInEvent(pEvent);
    if (m_pFrame == nullptr || m_pView->IsActiveView())
        return;
    // A click makes this pane the active view. Focus that arrives otherwise (the frame restored or
    // activated again, which hands it to the first pane) goes on to the pane the user made active.
    if (pEvent->reason() == Qt::MouseFocusReason)
        m_pFrame->SetActiveView(this);
    else
        m_pFrame->FocusActivePane();
}
