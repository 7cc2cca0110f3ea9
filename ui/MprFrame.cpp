/*
 * Shows a series as a volume in three panes and lets the user browse it. CMprWidget paints its
 * CMprView into a back buffer at the screen's device resolution, hands mouse, wheel and key input
 * to the view, and repaints and emits Changed whenever the view reports that something moved.
 * CMprFrame lays out that widget above the status, progress and slab controls, and polls its
 * volume loader each time a worker posts a call to the user-interface thread. When loading ends it
 * reserves the volume's bytes in the decode cache, hands the volume to the view and enables the
 * controls. Commands reach the frame through a table of id ranges. OpenMprWindow starts the
 * loader, picks the opening window and creates the frame.
 */
#include "ui/MprFrame.h"

#include "media/DecodeCache.h"
#include "media/PatientEntry.h"
#include "media/StudyEntry.h"
#include "res/Resource.h"
#include "ui/DevicePixels.h"
#include "ui/MainFrame.h"
#include "ui/QtCanvas.h"
#include "ui/QtResources.h"
#include "view/Palette.h"
#include "view/SeriesView.h"
#include "volume/VolumeLoader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Entry = CCmdEntry<CMprFrame>;

} // namespace

CMprWidget::CMprWidget(QWidget* pParent) : QWidget(pParent)
{
    setFocusPolicy(Qt::StrongFocus);
    // An angle's arms follow the pointer between its clicks.
    setMouseTracking(true);
    // The back buffer is copied over every rectangle the paint event asks for, so Qt need not
    // clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(300, 150);
}

// Only marks the buffer stale: the view is painted on the next paint event. Changed lets the frame
// refresh the command state and the plane marks shown in the series windows.
void CMprWidget::Redraw()
{
    m_bDirty = true;
    update();
    emit Changed();
}

// The panes are drawn in device pixels: on a scaled screen the back buffer has the screen's own
// resolution, the plane is scaled once to it, and text and lines are sharp. The view speaks device
// pixels; Qt's sizes, events and repaints layout pixels.
void CMprWidget::paintEvent(QPaintEvent* pEvent)
{
    // A window moved to a screen of another scale draws again at that screen's resolution.
    if (devicePixelRatioF() != m_view.GetDeviceScale())
        UpdateSize();
    // A changed size, or a new scale from UpdateSize, gives the buffer a new size and forces a
    // full repaint through the view.
    const CSize size = DeviceSize(this->size(), m_view.GetDeviceScale());
    if (m_backBuffer.width() != size.cx || m_backBuffer.height() != size.cy) {
        // At least 1 by 1, so a collapsed widget still has a valid image to draw into.
        m_backBuffer = QImage(std::max(1, size.cx), std::max(1, size.cy), QImage::Format_RGB32);
        m_bDirty = true;
    }
    // A plain expose, such as an uncovered window, only copies the buffer and does not make the
    // view paint again.
    if (m_bDirty) {
        QPainter painter(&m_backBuffer);
        CQtCanvas canvas(painter, m_view.GetDeviceScale());
        m_view.Paint(canvas);
        m_bDirty = false;
    }
    // The buffer's pixels go 1:1 onto the screen's.
    const double dScale = m_view.GetDeviceScale();
    const QRect rect = pEvent->rect();
    QPainter window(this);
    // The source rectangle is the damaged layout rectangle times the scale; for example, rectangle
    // (10, 20, 100, 50) at scale 1.5 reads buffer pixels (15, 30, 150, 75).
    window.drawImage(
        QRectF(rect), m_backBuffer,
        QRectF(rect.left() * dScale, rect.top() * dScale, rect.width() * dScale, rect.height() * dScale));
}

void CMprWidget::UpdateSize()
{
    // The scale is set first, because the device size below is computed from it.
    m_view.SetDeviceScale(devicePixelRatioF());
    const CSize size = DeviceSize(this->size(), m_view.GetDeviceScale());
    m_view.OnSize(size.cx, size.cy);
    m_bDirty = true;
}

void CMprWidget::resizeEvent(QResizeEvent* /*pEvent*/)
{
    UpdateSize();
}

CPoint CMprWidget::ViewPoint(const QPointF& point) const
{
    return DevicePoint(point, m_view.GetDeviceScale());
}

void CMprWidget::mousePressEvent(QMouseEvent* pEvent)
{
    // Taking the focus on a click sends the following keys to the panes and not to another window.
    setFocus();
    if (m_view.OnButtonDown(ViewPoint(pEvent->position()), pEvent->button() == Qt::RightButton,
                            pEvent->button() == Qt::MiddleButton))
        Redraw();
}

void CMprWidget::mouseMoveEvent(QMouseEvent* pEvent)
{
    if (m_view.OnMouseMove(ViewPoint(pEvent->position())))
        Redraw();
}

void CMprWidget::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (m_view.OnButtonUp(ViewPoint(pEvent->position())))
        Redraw();
}

void CMprWidget::wheelEvent(QWheelEvent* pEvent)
{
    // A wheel turned only sideways gives 0 here and is ignored; the event is accepted either way,
    // so it does not reach the enclosing widgets.
    const int nDelta = pEvent->angleDelta().y();
    if (nDelta != 0 && m_view.OnMouseWheel(ViewPoint(pEvent->position()), nDelta,
                                           pEvent->modifiers().testFlag(Qt::ControlModifier)))
        Redraw();
    pEvent->accept();
}

void CMprWidget::keyPressEvent(QKeyEvent* pEvent)
{
    // Home and End move nothing in a pane: they go on to the window like any other key.
    const int nKey = NavigationKeyOf(pEvent->key());
    // 0 means the key is not one the view navigates with; it goes to QWidget's handler unchanged.
    if (nKey == 0 || nKey == VK_HOME || nKey == VK_END) {
        QWidget::keyPressEvent(pEvent);
        return;
    }
    if (m_view.OnKeyDown(nKey))
        Redraw();
}

CMprFrame::CMprFrame(CMainFrame* pMainFrame, CSeriesEntry* pSeries, std::unique_ptr<CVolumeLoader> pLoader,
                     double dCentre, double dWidth, bool bWindow)
    : m_pMainFrame(pMainFrame), m_pLoader(std::move(pLoader)), m_pCache(CDecodeCache::Current()),
      m_dCentre(dCentre), m_dWidth(dWidth), m_bWindow(bWindow)
{
    // Closing deletes the window, and the destructor then releases the volume a second time, which
    // is harmless because ReleaseVolume zeroes the reservation.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(":/icons/tavolin.svg"));
    QString title = "MPR";
    if (pSeries && pSeries->m_pStudy && pSeries->m_pStudy->m_pPatient)
        title += " - " + QString::fromStdString(pSeries->m_pStudy->m_pPatient->m_strPatientName);
    if (pSeries && !pSeries->m_strSeriesDescription.empty())
        title += ", " + QString::fromStdString(pSeries->m_strSeriesDescription);
    setWindowTitle(title);

    QWidget* pBody = new QWidget(this);
    QVBoxLayout* pLayout = new QVBoxLayout(pBody);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(2);
    m_pWidget = new CMprWidget(pBody);
    pLayout->addWidget(m_pWidget, 1);
    QHBoxLayout* pBar = new QHBoxLayout();
    pBar->setContentsMargins(4, 0, 4, 2);
    m_pStatus = new QLabel(pBody);
    m_pProgress = new QProgressBar(pBody);
    // Without a loader the range is 0 to 1, so the bar still has a valid range.
    m_pProgress->setRange(0, m_pLoader ? m_pLoader->Total() : 1);
    m_pCancel = new QPushButton(tr("&Cancel"), pBody);
    QLabel* pSlabLabel = new QLabel(tr("S&lab:"), pBody);
    m_pSlab = new QDoubleSpinBox(pBody);
    m_pSlab->setRange(0.0, kMaxSlabThickness);
    m_pSlab->setDecimals(1);
    m_pSlab->setSingleStep(1.0);
    m_pSlab->setSuffix(tr(" mm"));
    m_pSlabMode = new QComboBox(pBody);
    m_pSlabMode->addItems({tr("MIP"), tr("MinIP"), tr("Average")});
    m_pReset = new QPushButton(tr("&Reset"), pBody);
    pSlabLabel->setBuddy(m_pSlab);
    // The keys stay with the panes: the buttons take no focus, and are pressed from the keyboard by their
    // mnemonics.
    m_pCancel->setFocusPolicy(Qt::NoFocus);
    m_pReset->setFocusPolicy(Qt::NoFocus);
    pBar->addWidget(m_pStatus, 1);
    pBar->addWidget(m_pProgress);
    pBar->addWidget(m_pCancel);
    pBar->addWidget(pSlabLabel);
    pBar->addWidget(m_pSlab);
    pBar->addWidget(m_pSlabMode);
    pBar->addWidget(m_pReset);
    pLayout->addLayout(pBar);
    setWidget(pBody);
    // The slab controls and Reset stay disabled until PollLoader has a volume, then it enables
    // every child of the body.
    for (QWidget* w : std::initializer_list<QWidget*>{pSlabLabel, m_pSlab, m_pSlabMode, m_pReset})
        w->setEnabled(false);
    m_pStatus->setText(tr("Loading the volume..."));

    connect(m_pCancel, &QPushButton::clicked, this, [this] { CancelLoad(); });
    connect(m_pReset, &QPushButton::clicked, this, [this] { OnReset(0); });
    connect(m_pSlab, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { OnSlabChanged(); });
    connect(m_pSlabMode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnSlabChanged(); });
    connect(m_pWidget, &CMprWidget::Changed, this, [this] {
        m_pMainFrame->RequestUpdate();
        // Each change sends the view's current planes, so the series windows follow the panes as
        // they move.
        m_pMainFrame->SetPlaneMarks(this, m_pWidget->View().PlaneMarks());
    });
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this] { m_pMainFrame->RequestTitleUpdate(); });
    // Polled once straight away, because the loader may already be done before any worker posts a
    // call to this window.
    PollLoader();
}

CMprFrame::~CMprFrame()
{
    ReleaseVolume();
}

void CMprFrame::ReleaseVolume()
{
    // The order matters: the loader goes first, then the view drops its shared pointer, then this
    // one, so the volume is freed before its bytes are returned.
    m_pLoader.reset();
    m_pWidget->View().SetVolume(nullptr, m_dCentre, m_dWidth);
    m_pVolume.reset();
    // The volume's memory goes back to the decode cache's budget.
    if (m_pCache && m_nReserved && CDecodeCache::Current() == m_pCache)
        m_pCache->Unreserve(m_nReserved);
    m_nReserved = 0;
}

void CMprFrame::closeEvent(QCloseEvent* pEvent)
{
    ReleaseVolume();
    // An empty list withdraws this window's planes from every series window.
    m_pMainFrame->SetPlaneMarks(this, {});
    QMdiSubWindow::closeEvent(pEvent);
}

void CMprFrame::PollLoader()
{
    if (!m_pLoader)
        return;
    // Progress shows the loader's Done count against the Total set as the bar's range in the
    // constructor.
    const bool bDone = m_pLoader->Poll();
    m_pProgress->setValue(m_pLoader->Done());
    if (!bDone)
        return;
    std::unique_ptr<CVolume> pVolume = m_pLoader->TakeVolume();
    const std::string reason = m_pLoader->Reason();
    // Resetting here makes IsLoading false and makes any calls still queued from the workers
    // return at once.
    m_pLoader.reset();
    // Hiding a widget that holds the focus hands it on along the main window's focus chain, which may
    // lead into another window: the panes take it first.
    m_pWidget->setFocus();
    m_pProgress->hide();
    m_pCancel->hide();
    // With no volume the loader's reason stays in the status text and the controls stay disabled.
    if (!pVolume) {
        m_pStatus->setText(QString::fromStdString(reason));
        return;
    }
    if (m_pCache) {
        m_nReserved = pVolume->Bytes();
        // The whole volume counts against the decode cache's budget until ReleaseVolume gives it
        // back.
        m_pCache->Reserve(m_nReserved);
    }
    m_pStatus->setText(QString::fromStdString(pVolume->m_strNotice));
    if (!m_bWindow)
        DefaultVolumeWindow(*pVolume, m_dCentre, m_dWidth);
    m_pVolume = std::move(pVolume);
    m_pWidget->View().SetVolume(m_pVolume, m_dCentre, m_dWidth);
    for (QWidget* w : m_pWidget->parentWidget()->findChildren<QWidget*>())
        w->setEnabled(true);
    m_pWidget->Redraw();
    m_pWidget->setFocus();
}

void CMprFrame::CancelLoad()
{
    if (!m_pLoader)
        return;
    m_pLoader->Cancel();
    // Polling right after the cancel picks up the end of the load at once, if the loader already
    // reports it.
    PollLoader();
}

void CMprFrame::OnSlabChanged()
{
    // The combo's index is cast to the mode, so items 0, 1 and 2 (MIP, MinIP, Average) must stay
    // in the enum's order.
    m_pWidget->View().SetSlab(m_pSlab->value(), ESlabMode(m_pSlabMode->currentIndex()));
    m_pWidget->Redraw();
}

bool CMprFrame::OnCmdMsg(int nID, CCmdUI* pUI)
{
    // Each entry covers a range of ids with one handler and its update handler; the palette row
    // covers every id from the brain palette to the tissue one.
    static const Entry table[] = {
        {ID_FILE_CLOSE, ID_FILE_CLOSE, &CMprFrame::OnFileClose, nullptr},
        {ID_INVERT, ID_INVERT, &CMprFrame::OnInvert, &CMprFrame::OnUpdateInvert},
        {ID_PALETTE_BRAIN, ID_PALETTE_TISSUE, &CMprFrame::OnPalette, &CMprFrame::OnUpdatePalette},
        {ID_ADJUST, ID_ADJUST, &CMprFrame::OnTool, &CMprFrame::OnUpdateTool},
        {ID_MOVE_PAN, ID_MOVE_PAN, &CMprFrame::OnTool, &CMprFrame::OnUpdateTool},
        {ID_FREE_ZOOM, ID_FREE_ZOOM, &CMprFrame::OnTool, &CMprFrame::OnUpdateTool},
        {ID_LINE, ID_ELLIPSE, &CMprFrame::OnTool, &CMprFrame::OnUpdateTool},
        {ID_TOOLS_OFF, ID_TOOLS_OFF, &CMprFrame::OnTool, nullptr},
        {ID_FIT, ID_FIT, &CMprFrame::OnFit, &CMprFrame::OnUpdateLoaded},
        {ID_OVERLAY, ID_OVERLAY, &CMprFrame::OnOverlay, &CMprFrame::OnUpdateOverlay},
        {ID_RESET_WINDOW, ID_RESET_WINDOW, &CMprFrame::OnResetWindow, &CMprFrame::OnUpdateLoaded},
    };
    return DispatchCmdMsg(*this, table, nID, pUI);
}

void CMprFrame::OnUpdateLoaded(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pVolume != nullptr);
}

void CMprFrame::OnInvert(int /*nID*/)
{
    m_pWidget->View().ToggleInvert();
    m_pWidget->Redraw();
}

void CMprFrame::OnUpdateInvert(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pVolume != nullptr);
    pCmdUI->SetCheck(m_pWidget->View().Display().bInvert ? 1 : 0);
}

void CMprFrame::OnPalette(int nID)
{
    // Subtracting the offset turns a command id into a palette id; OnUpdatePalette adds it back to
    // tick the matching item.
    m_pWidget->View().SetPalette(nID - kPaletteCommandOffset);
    m_pWidget->Redraw();
}

void CMprFrame::OnUpdatePalette(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pVolume != nullptr);
    pCmdUI->SetCheck(m_pWidget->View().Display().nPaletteId + kPaletteCommandOffset == pCmdUI->m_nID ? 1 : 0);
}

void CMprFrame::OnTool(int nID)
{
    CMprView& view = m_pWidget->View();
    // Any id not named, such as Tools Off, picks the crosshair.
    const CMprView::ETool tool = nID == ID_ADJUST      ? CMprView::ToolAdjust
                                 : nID == ID_MOVE_PAN  ? CMprView::ToolPan
                                 : nID == ID_FREE_ZOOM ? CMprView::ToolZoom
                                 : nID == ID_LINE      ? CMprView::ToolLine
                                 : nID == ID_ANGLE     ? CMprView::ToolAngle
                                 : nID == ID_ELLIPSE   ? CMprView::ToolEllipse
                                                       : CMprView::ToolCrosshair;
    // Choosing the tool that is already active returns to the crosshair; for example, ID_MOVE_PAN
    // while panning gives ToolCrosshair.
    view.SetTool(view.GetTool() == tool ? CMprView::ToolCrosshair : tool);
}

void CMprFrame::OnUpdateTool(CCmdUI* pCmdUI)
{
    const CMprView::ETool tool = pCmdUI->m_nID == ID_ADJUST      ? CMprView::ToolAdjust
                                 : pCmdUI->m_nID == ID_MOVE_PAN  ? CMprView::ToolPan
                                 : pCmdUI->m_nID == ID_FREE_ZOOM ? CMprView::ToolZoom
                                 : pCmdUI->m_nID == ID_ANGLE     ? CMprView::ToolAngle
                                 : pCmdUI->m_nID == ID_ELLIPSE   ? CMprView::ToolEllipse
                                                                 : CMprView::ToolLine;
    pCmdUI->Enable(m_pVolume != nullptr);
    pCmdUI->SetCheck(m_pWidget->View().GetTool() == tool ? 1 : 0);
}

void CMprFrame::OnFit(int /*nID*/)
{
    m_pWidget->View().Fit();
    m_pWidget->Redraw();
}

void CMprFrame::OnOverlay(int /*nID*/)
{
    m_pWidget->View().ToggleOverlay();
    m_pWidget->Redraw();
}

void CMprFrame::OnUpdateOverlay(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pVolume != nullptr);
    pCmdUI->SetCheck(m_pWidget->View().Display().bOverlay ? 1 : 0);
}

void CMprFrame::OnResetWindow(int /*nID*/)
{
    // Returns to the window the frame was opened with, or the one computed from the volume when
    // there was none.
    m_pWidget->View().Display().dCentre = m_dCentre;
    m_pWidget->View().Display().dWidth = m_dWidth;
    m_pWidget->Redraw();
}

void CMprFrame::OnReset(int /*nID*/)
{
    m_pWidget->View().Reset();
    {
        // The blockers keep the two control resets from calling OnSlabChanged after the view has
        // been reset.
        const QSignalBlocker blockSlab(m_pSlab), blockMode(m_pSlabMode);
        m_pSlab->setValue(0.0);
        m_pSlabMode->setCurrentIndex(0);
    }
    m_pWidget->Redraw();
}

void CMprFrame::OnFileClose(int /*nID*/)
{
    close();
}

CMprFrame* OpenMprWindow(CMainFrame* pMainFrame, CSeriesEntry* pSeries)
{
    if (!pSeries)
        return nullptr;
    std::vector<const CImageEntry*> images;
    for (const auto& image : pSeries->m_images)
        images.push_back(image.get());
    CDecodeCache* pCache = CDecodeCache::Current();
    // Without a current cache the loader is still limited by the default budget.
    const size_t nMaxBytes = pCache ? pCache->Budget() : CDecodeCache::DefaultBudget();
    auto pLoader = std::make_unique<CVolumeLoader>();
    std::string reason;
    // The loader's workers call this; the window polls on the user-interface thread.
    auto pTarget = std::make_shared<QPointer<CMprFrame>>();
    if (!pLoader->Start(images, nMaxBytes, reason, [pTarget] {
            QMetaObject::invokeMethod(
                qApp,
                [pTarget] {
                    if (*pTarget)
                        (*pTarget)->PollLoader();
                },
                Qt::QueuedConnection);
        })) {
        // The reason stays in the status bar for 10 000 ms.
        pMainFrame->statusBar()->showMessage(QString::fromStdString("MPR: " + reason), 10000);
        return nullptr;
    }
    // The first image's window, as the series view opens with it.
    double dCentre = 40.0, dWidth = 400.0;
    bool bWindow = false;
    if (CImageEntry* pFirst = pSeries->m_images.front().get()) {
        if (!pFirst->m_pStoredWindows.empty()) {
            dCentre = pFirst->m_pStoredWindows.front().first;
            dWidth = pFirst->m_pStoredWindows.front().second;
            bWindow = true;
        } else if (pFirst->m_dWindowWidth > 0.0) {
            dCentre = pFirst->m_dWindowCenter;
            dWidth = pFirst->m_dWindowWidth;
            bWindow = true;
        }
    }
    CMprFrame* pFrame = new CMprFrame(pMainFrame, pSeries, std::move(pLoader), dCentre, dWidth, bWindow);
    *pTarget = pFrame;
    QMdiArea* pArea = pMainFrame->MdiArea();
    pArea->addSubWindow(pFrame);
    pFrame->showMaximized();
    // The series window takes the focus back when its command returns; the new window is made the
    // active one after that.
    QTimer::singleShot(0, pFrame, [pArea, pFrame] {
        pArea->setActiveSubWindow(pFrame);
        pFrame->Widget()->setFocus();
    });
    return pFrame;
}
