/*
 * Implements the frame-rate dialog. A read-only field shows the rate, and a narrow spin box beside
 * it contributes only its arrows. Every change, from the arrows or from Up and Down in the field,
 * goes through OnDeltaPos. OnDeltaPos clamps the spin value, stores it in m_dFrameRate as tenths
 * and rewrites the field. exec() fills the spin and the field from m_dFrameRate, so the caller
 * sets the rate before exec() and reads it after.
 */
#include "ui/CineFrameRateSetupDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The spin's arrows only: its own text stays hidden, the edit beside it shows the rate.
class CArrowSpin : public QSpinBox {
public:
    CArrowSpin(CCineFrameRateSetupDlg* pDlg, QWidget* pParent) : QSpinBox(pParent), m_pDlg(pDlg)
    {
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // The range bounds the values OnDeltaPos can produce: 1 to 1000 tenths.
        setRange(1, 1000);
        setFixedWidth(22);
        lineEdit()->setReadOnly(true);
    }
    // Steps are passed to the dialog instead of changing the spin itself, so the field and
    // m_dFrameRate change together.
    void stepBy(int nSteps) override { m_pDlg->OnDeltaPos(nSteps); }

private:
    CCineFrameRateSetupDlg* m_pDlg;
};

} // namespace

CCineFrameRateSetupDlg::CCineFrameRateSetupDlg(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(tr("Cine Frame Rate Setup"));
    m_pEdit = new QLineEdit(this);
    m_pEdit->setReadOnly(true);
    m_pEdit->setAlignment(Qt::AlignRight);
    m_pEdit->setFixedWidth(60);
    // The filter lets Up and Down in the read-only field step the rate.
    m_pEdit->installEventFilter(this);
    m_pSpin = new CArrowSpin(this, this);
    QHBoxLayout* pRow = new QHBoxLayout;
    auto* pLabel = new QLabel(tr("&Frame Rate       (frames per second ) :"), this);
    pLabel->setBuddy(m_pEdit); // the arrow keys step the rate there
    pRow->addWidget(pLabel);
    pRow->addWidget(m_pEdit);
    pRow->addWidget(m_pSpin);
    pRow->setSpacing(0);
    QDialogButtonBox* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &CCineFrameRateSetupDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CCineFrameRateSetupDlg::reject);
    QVBoxLayout* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pRow);
    pLayout->addWidget(pButtons);
}

int CCineFrameRateSetupDlg::exec()
{
    const QSignalBlocker blocker(m_pSpin);
    // The value is truncated to whole tenths. For example, 25 frames per second is 250 tenths and
    // shows as "25.0".
    m_pSpin->setValue(static_cast<int>(m_dFrameRate));
    m_strRate = QString::asprintf("%.1f", m_dFrameRate / 10.0);
    m_pEdit->setText(m_strRate);
    return QDialog::exec();
}

void CCineFrameRateSetupDlg::OnDeltaPos(int nStep)
{
    // Clamped: 1000 + 1 stays 1000, and 5 - 10 becomes 1.
    const int nPos = std::clamp(m_pSpin->value() + nStep, m_pSpin->minimum(), m_pSpin->maximum());
    m_dFrameRate = nPos;
    m_strRate = QString::asprintf("%.1f", nPos / 10.0);
    m_pEdit->setText(m_strRate);
    // The spin is updated last, with its signals blocked, so setting it fires nothing back.
    const QSignalBlocker blocker(m_pSpin);
    m_pSpin->setValue(nPos);
}

bool CCineFrameRateSetupDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pEdit && pEvent->type() == QEvent::KeyPress) {
        const int nKey = static_cast<QKeyEvent*>(pEvent)->key();
        if (nKey == Qt::Key_Up || nKey == Qt::Key_Down) {
            OnDeltaPos(nKey == Qt::Key_Up ? 1 : -1);
            // The key is consumed, so the field never handles Up or Down itself.
            return true;
        }
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

void CCineFrameRateSetupDlg::accept()
{
    // m_strRate is taken from the field on OK.
    m_strRate = m_pEdit->text();
    QDialog::accept();
}
