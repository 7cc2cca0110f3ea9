// "Cine Frame Rate Setup": the playback rate in tenths of a frame per second, 1 to 1000 (0.1 to 100
// frames per second), changed by a spin and shown with one decimal.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QSpinBox;

class CCineFrameRateSetupDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCineFrameRateSetupDlg(QWidget* pParent = nullptr);

    // In frames per second.
    double GetFrameRate() const { return m_dFrameRate / 10.0; }
    void SetFrameRate(double dRate) { m_dFrameRate = dRate * 10.0; }

    int exec() override;
    void accept() override;
    // One spin step (positive up, negative down), limited to the range; the accelerated steps of the
    // spin arrive here too.
    void OnDeltaPos(int nStep);

    QSpinBox* Spin() const { return m_pSpin; }
    // Up and Down in the rate field step the spin, as its arrows do.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    QLineEdit* Edit() const { return m_pEdit; }

    double m_dFrameRate = 0.0; // tenths of a frame per second
    QString m_strRate;

private:
    QSpinBox* m_pSpin;
    QLineEdit* m_pEdit;
};
