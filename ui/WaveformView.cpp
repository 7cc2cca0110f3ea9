/*
 * Shows one waveform group on a scrollable calibrated sheet and lets the user measure it with a
 * caliper. CWaveformView owns the speed, gain, zoom and current group, and ApplyScale joins them
 * into one CWaveformScale handed to the sheet widget. CWaveformSheetWidget draws through a Qt
 * canvas and holds the caliper's two ends in widget pixels. Choosing another group builds a new
 * sheet widget, and Ctrl plus the wheel on the sheet reaches SetZoom through m_onZoomStep.
 */
#include "ui/WaveformView.h"

#include "ui/QtCanvas.h"

#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

CWaveformSheetWidget::CWaveformSheetWidget(const CWaveformGroup& group, QWidget* pParent)
    : QWidget(pParent), m_sheet(group)
{
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::ClickFocus);
}

void CWaveformSheetWidget::SetScale(const CWaveformScale& scale)
{
    m_scale = scale;
    const CSize size = m_sheet.SizeInPixels(scale);
    // A fixed size at the new scale makes the scroll area show scroll bars instead of shrinking
    // the sheet.
    setFixedSize(size.cx, size.cy);
    // The caliper is cleared because its pixel ends would read as other times and voltages at the
    // new scale.
    m_caliperA = m_caliperB = QPoint();
    update();
}

void CWaveformSheetWidget::SetCaliper(QPoint a, QPoint b)
{
    m_caliperA = a;
    m_caliperB = b;
    update();
}

std::string CWaveformSheetWidget::CaliperText() const
{
    // Equal ends, including a click with no drag, mean there is no caliper and give empty text.
    if (m_caliperA == m_caliperB)
        return std::string();
    return CWaveformSheet::CaliperText(CPoint(m_caliperA.x(), m_caliperA.y()),
                                       CPoint(m_caliperB.x(), m_caliperB.y()), m_scale);
}

void CWaveformSheetWidget::paintEvent(QPaintEvent* /*pEvent*/)
{
    QPainter painter(this);
    CQtCanvas canvas(painter);
    m_sheet.Draw(canvas, m_scale, CPoint(0, 0));
    if (m_caliperA != m_caliperB)
        CWaveformSheet::DrawCaliper(canvas, CPoint(m_caliperA.x(), m_caliperA.y()),
                                    CPoint(m_caliperB.x(), m_caliperB.y()), m_scale);
}

void CWaveformSheetWidget::mousePressEvent(QMouseEvent* pEvent)
{
    // A press puts both ends on the click, a caliper of zero length; dragging then moves only the
    // second end.
    if (pEvent->button() == Qt::LeftButton)
        SetCaliper(pEvent->position().toPoint(), pEvent->position().toPoint());
}

void CWaveformSheetWidget::mouseMoveEvent(QMouseEvent* pEvent)
{
    if (pEvent->buttons() & Qt::LeftButton) {
        QPoint b = pEvent->position().toPoint();
        // With Shift the caliper stays horizontal (a pure time interval).
        if (pEvent->modifiers() & Qt::ShiftModifier)
            b.setY(m_caliperA.y());
        SetCaliper(m_caliperA, b);
        // The tooltip follows the drag, showing the measurement after each move.
        setToolTip(QString::fromStdString(CaliperText()));
    }
}

void CWaveformSheetWidget::wheelEvent(QWheelEvent* pEvent)
{
    if ((pEvent->modifiers() & Qt::ControlModifier) && m_onZoomStep && pEvent->angleDelta().y() != 0) {
        // Only the sign of the wheel delta counts, so each event is one step; a delta of +120
        // gives +1, which multiplies the zoom by 1.25.
        m_onZoomStep(pEvent->angleDelta().y() > 0 ? 1 : -1);
        pEvent->accept();
        return;
    }
    QWidget::wheelEvent(pEvent); // the scroll area pans
}

namespace {

// A tool button with a menu of exclusive choices; the chosen one's text shows on the button.
QToolButton* ChoiceButton(QWidget* pParent, const QString& strTitle, const std::vector<double>& values,
                          const char* pszUnits, double dCurrent, std::function<void(double)> choose)
{
    QToolButton* pButton = new QToolButton(pParent);
    // InstantPopup opens the menu on any click on the button. The menu belongs to the button and
    // the action group to the menu, so Qt deletes them with it.
    pButton->setPopupMode(QToolButton::InstantPopup);
    QMenu* pMenu = new QMenu(strTitle, pButton);
    QActionGroup* pGroup = new QActionGroup(pMenu);
    for (double value : values) {
        QAction* pAction = pMenu->addAction(QString("%1 %2").arg(value).arg(pszUnits));
        pAction->setCheckable(true);
        // Exact equality works because dCurrent is compared with the same literal values, so 25
        // checks the 25 mm/s entry.
        pAction->setChecked(value == dCurrent);
        pGroup->addAction(pAction);
        QObject::connect(pAction, &QAction::triggered, pButton, [pButton, pAction, value, choose]() {
            pButton->setText(pAction->text());
            choose(value);
        });
    }
    pButton->setMenu(pMenu);
    pButton->setText(QString("%1 %2").arg(dCurrent).arg(pszUnits));
    pButton->setToolTip(strTitle);
    return pButton;
}

} // namespace

CWaveformView::CWaveformView(CWaveform waveform, double dPixelsPerMm, QWidget* pParent)
    : QWidget(pParent), m_waveform(std::move(waveform)), m_dPixelsPerMm(dPixelsPerMm)
{
    QToolBar* pBar = new QToolBar(this);
    pBar->addWidget(new QLabel(tr(" Speed "), pBar));
    // m_dSpeed already holds its default of 25 here, so the button starts as "25 mm/s".
    m_pSpeed = ChoiceButton(pBar, tr("Paper speed"), {12.5, 25, 50}, "mm/s", m_dSpeed,
                            [this](double v) { SetSpeed(v); });
    m_pSpeed->setObjectName("speed");
    pBar->addWidget(m_pSpeed);
    pBar->addWidget(new QLabel(tr("  Gain "), pBar));
    m_pGain = ChoiceButton(pBar, tr("Gain"), {5, 10, 20}, "mm/mV", m_dGain, [this](double v) { SetGain(v); });
    m_pGain->setObjectName("gain");
    pBar->addWidget(m_pGain);
    pBar->addSeparator();
    // Each step multiplies or divides by 1.25, and SetZoom clamps the result; from 1 two steps
    // give 1.5625.
    pBar->addAction(tr("Zoom In"), this, [this]() { SetZoom(m_dZoom * 1.25); })
        ->setShortcut(QKeySequence::ZoomIn);
    pBar->addAction(tr("Zoom Out"), this, [this]() { SetZoom(m_dZoom / 1.25); })
        ->setShortcut(QKeySequence::ZoomOut);
    pBar->addAction(tr("Actual Size"), this, [this]() { SetZoom(1.0); });
    // The group selector exists only with two or more groups; otherwise m_pGroups stays null,
    // which ShowGroup checks.
    if (m_waveform.groups.size() > 1) {
        pBar->addSeparator();
        m_pGroups = new QComboBox(pBar);
        for (size_t g = 0; g < m_waveform.groups.size(); ++g) {
            const CWaveformGroup& group = m_waveform.groups[g];
            m_pGroups->addItem(
                QString(tr("Group %1%2 (%3 channels, %4 Hz)"))
                    .arg(g + 1)
                    .arg(group.strLabel.empty() ? QString() : " " + QString::fromStdString(group.strLabel))
                    .arg(group.channels.size())
                    .arg(group.dSamplingFrequency));
        }
        connect(m_pGroups, qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this](int n) { ShowGroup(n); });
        pBar->addWidget(m_pGroups);
    }
    pBar->addSeparator();
    pBar->addWidget(new QLabel(tr(" Drag on the sheet to measure (Shift: time only)"), pBar));

    m_pScroll = new QScrollArea(this);
    m_pScroll->setBackgroundRole(QPalette::Dark);
    m_pAnnotations = new QListWidget(this);
    for (const std::string& text : m_waveform.annotations)
        m_pAnnotations->addItem(QString::fromStdString(text));
    QSplitter* pSplitter = new QSplitter(this);
    pSplitter->addWidget(m_pScroll);
    pSplitter->addWidget(m_pAnnotations);
    pSplitter->setStretchFactor(0, 1);
    // The annotation list is hidden when the waveform has none.
    m_pAnnotations->setVisible(!m_waveform.annotations.empty());
    QVBoxLayout* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    pLayout->addWidget(pBar);
    pLayout->addWidget(pSplitter, 1);
    // m_nGroup starts at -1, so group 0 is not taken as already shown and the first sheet is
    // built. With no groups this returns at once and no sheet exists.
    ShowGroup(0);
}

void CWaveformView::ShowGroup(int nGroup)
{
    // Out-of-range indices and the group already shown are ignored.
    if (nGroup < 0 || nGroup >= static_cast<int>(m_waveform.groups.size()) || nGroup == m_nGroup)
        return;
    m_nGroup = nGroup;
    m_pSheet = new CWaveformSheetWidget(m_waveform.groups[static_cast<size_t>(nGroup)], m_pScroll);
    m_pSheet->m_onZoomStep = [this](int nStep) { SetZoom(nStep > 0 ? m_dZoom * 1.25 : m_dZoom / 1.25); };
    m_pScroll->setWidget(m_pSheet); // deletes the previous sheet
    if (m_pGroups != nullptr) {
        // Blocking the signal keeps this sync of the selector from calling ShowGroup again.
        const QSignalBlocker blocker(m_pGroups);
        m_pGroups->setCurrentIndex(nGroup);
    }
    // The new sheet gets the current speed, gain and zoom.
    ApplyScale();
}

void CWaveformView::SetSpeed(double dMmPerSecond)
{
    m_dSpeed = dMmPerSecond;
    m_pSpeed->setText(QString("%1 mm/s").arg(dMmPerSecond));
    ApplyScale();
}

void CWaveformView::SetGain(double dMmPerMillivolt)
{
    m_dGain = dMmPerMillivolt;
    m_pGain->setText(QString("%1 mm/mV").arg(dMmPerMillivolt));
    ApplyScale();
}

void CWaveformView::SetZoom(double dZoom)
{
    // The zoom stays between 0.25 and 8; eight times 1.25 is 10, which is clamped to 8.
    m_dZoom = std::clamp(dZoom, 0.25, 8.0);
    ApplyScale();
}

void CWaveformView::ApplyScale()
{
    // There is no sheet when the waveform has no groups.
    if (m_pSheet == nullptr)
        return;
    CWaveformScale scale;
    scale.dMmPerSecond = m_dSpeed;
    scale.dMmPerMillivolt = m_dGain;
    // Zoom scales only pixels per millimetre, so speed and gain stay true in millimetres; 4 px/mm
    // at zoom 1.25 gives 5 px/mm.
    scale.dPixelsPerMm = m_dPixelsPerMm * m_dZoom;
    m_pSheet->SetScale(scale);
}
