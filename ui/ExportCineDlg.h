// "Export Cine": the frames of the active multi-frame image, or every image of the series, written as an
// MP4 (H.264) or an animated GIF as the active cell shows them, with or without the overlay text, at the
// image's own rate or a chosen one, behind a progress dialog whose Cancel leaves no file.
#pragma once

#include <QDialog>
#include <QString>

class CSeriesViewWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

struct CCineExportChoice {
    bool bSeries = false; // every image of the series, not the frames of the active image
    double dRate = 25.0;
    bool bOverlay = true;
    QString strPath; // ends in .mp4 or .gif
};

class CExportCineDlg : public QDialog {
    Q_OBJECT
public:
    CExportCineDlg(QWidget* pParent, bool bMultiFrame, double dRate, const QString& strPath);

    CCineExportChoice Choice() const;

    QComboBox* What() const { return m_pWhat; }
    QDoubleSpinBox* Rate() const { return m_pRate; }
    QCheckBox* Overlay() const { return m_pOverlay; }
    QLineEdit* Path() const { return m_pPath; }

private:
    QComboBox* m_pWhat;
    QDoubleSpinBox* m_pRate;
    QCheckBox* m_pOverlay;
    QLineEdit* m_pPath;
};

// Writes the choice; false with the reason (cancelled: an empty reason).
bool WriteCine(QWidget* pParent, CSeriesViewWidget& pane, const CCineExportChoice& choice, int& nFrames,
               QString& error);
// The command.
void RunExportCine(QWidget* pParent, CSeriesViewWidget& pane);
// The image's own rate: from its frame time, else the view's cine rate.
double ImageCineRate(CSeriesViewWidget& pane);
