/*
 * Holds the "Grid Configurator" dialog, which edits a grid of 1 to 10 rows and columns through two
 * read-only spin boxes. exec() loads the spins from the public m_nRows and m_nColumns. accept()
 * reads both values back and writes them to those members only when both are valid, so Cancel or a
 * bad value leaves the caller's grid as it was.
 */
#include "ui/GridConfigDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A read-only, right-aligned value that only its arrows change.
class CReadOnlySpin : public QSpinBox {
public:
    // The text cannot be typed, so only the arrows and keys change the value, always within 1 to
    // 10.
    explicit CReadOnlySpin(QWidget* pParent) : QSpinBox(pParent)
    {
        setRange(1, 10);
        setAlignment(Qt::AlignRight);
        lineEdit()->setReadOnly(true);
    }
};

QSpinBox* MakeSpin(QWidget* pParent)
{
    return new CReadOnlySpin(pParent);
}

} // namespace

CGridConfigDlg::CGridConfigDlg(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(tr("Grid Configurator"));
    m_pRows = MakeSpin(this);
    m_pColumns = MakeSpin(this);
    QGridLayout* pGrid = new QGridLayout;
    auto* pRowsLabel = new QLabel(tr("&Rows:"), this);
    pRowsLabel->setBuddy(m_pRows);
    auto* pColumnsLabel = new QLabel(tr("&Columns:"), this);
    pColumnsLabel->setBuddy(m_pColumns);
    pGrid->addWidget(pRowsLabel, 0, 0);
    pGrid->addWidget(m_pRows, 0, 1);
    pGrid->addWidget(pColumnsLabel, 0, 2);
    pGrid->addWidget(m_pColumns, 0, 3);
    QDialogButtonBox* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &CGridConfigDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CGridConfigDlg::reject);
    QVBoxLayout* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addWidget(pButtons);
    setLayout(pLayout);
}

// setValue clamps to the range, so a caller's 12 shows as 10 and 0 as 1.
int CGridConfigDlg::exec()
{
    // The spins start from the caller's grid each time; values outside the range are pulled into it.
    m_pRows->setValue(m_nRows);
    m_pColumns->setValue(m_nColumns);
    return QDialog::exec();
}

// Parses the displayed text instead of value(), and shows one of two messages: "12" gives the
// range message, while text that is not a number gives the integer message.
bool CGridConfigDlg::ReadValue(QSpinBox* pSpin, int& nValue)
{
    bool bOk = false;
    const int n = pSpin->text().trimmed().toInt(&bOk);
    if (!bOk || n < 1 || n > 10) {
        QMessageBox::warning(this, windowTitle(),
                             bOk ? QString(tr("Enter an integer between %1 and %2.")).arg(1).arg(10)
                                 : QString(tr("Enter an integer.")));
        pSpin->setFocus();
        return false;
    }
    nValue = n;
    return true;
}

// Both values are read before either member changes, so a failed second field leaves the rows
// unchanged too.
void CGridConfigDlg::accept()
{
    int nRows = 0;
    int nColumns = 0;
    if (!ReadValue(m_pRows, nRows) || !ReadValue(m_pColumns, nColumns))
        return;
    m_nRows = nRows;
    m_nColumns = nColumns;
    QDialog::accept();
}
