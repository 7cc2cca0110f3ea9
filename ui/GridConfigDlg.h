// "Grid Configurator": a custom grid of 1 to 10 rows and 1 to 10 columns for the "N x N" command.
// The caller sets m_nRows and m_nColumns before exec() and reads them back after OK.
#pragma once

#include <QDialog>

class QLineEdit;
class QSpinBox;

class CGridConfigDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGridConfigDlg(QWidget* pParent = nullptr);

    int exec() override;
    void accept() override;

    QSpinBox* RowsSpin() const { return m_pRows; }
    QSpinBox* ColumnsSpin() const { return m_pColumns; }

    int m_nRows = 1;
    int m_nColumns = 1;

private:
    // Reads one value back; false (with the message shown and the focus on the field) when it is not
    // an integer from 1 to 10.
    bool ReadValue(QSpinBox* pSpin, int& nValue);

    QSpinBox* m_pRows;
    QSpinBox* m_pColumns;
};
