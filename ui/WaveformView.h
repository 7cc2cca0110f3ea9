// The window content of a waveform: the calibrated sheet (view/WaveformSheet) in a scroll area, a tool
// bar with the paper speed and gain menus, zoom and the multiplex group, and the annotations stored with
// the waveform listed beside it. Dragging on the sheet measures with a caliper in ms and mV.
//
// The sheet is drawn at the screen's physical resolution, so at zoom 1 a millimetre of the sheet is a
// millimetre on a correctly configured screen.
#pragma once

#include "media/Waveform.h"
#include "view/WaveformSheet.h"

#include <QWidget>

#include <functional>
#include <memory>

class QListWidget;
class QScrollArea;
class QToolButton;
class QComboBox;

class CWaveformSheetWidget : public QWidget {
    Q_OBJECT
public:
    CWaveformSheetWidget(const CWaveformGroup& group, QWidget* pParent);
    void SetScale(const CWaveformScale& scale);
    const CWaveformScale& Scale() const { return m_scale; }
    // The caliper's end points in widget pixels; equal when there is none.
    void SetCaliper(QPoint a, QPoint b);
    std::string CaliperText() const;
    // Called with +1 or -1 for Ctrl + mouse wheel, which zooms as in a series window.
    std::function<void(int)> m_onZoomStep;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;

private:
    CWaveformSheet m_sheet;
    CWaveformScale m_scale;
    QPoint m_caliperA, m_caliperB;
};

class CWaveformView : public QWidget {
    Q_OBJECT
public:
    // Takes the waveform over; pixelsPerMm is the screen's resolution at zoom 1.
    CWaveformView(CWaveform waveform, double dPixelsPerMm, QWidget* pParent);

    const CWaveform& Waveform() const { return m_waveform; }
    CWaveformSheetWidget* Sheet() const { return m_pSheet; }
    int Group() const { return m_nGroup; }
    void ShowGroup(int nGroup);
    void SetSpeed(double dMmPerSecond);
    void SetGain(double dMmPerMillivolt);
    void SetZoom(double dZoom);
    double Zoom() const { return m_dZoom; }

private:
    void ApplyScale();

    CWaveform m_waveform;
    double m_dPixelsPerMm;
    double m_dZoom = 1.0;
    double m_dSpeed = 25.0;
    double m_dGain = 10.0;
    int m_nGroup = -1;
    QScrollArea* m_pScroll;
    CWaveformSheetWidget* m_pSheet = nullptr;
    QToolButton* m_pSpeed;
    QToolButton* m_pGain;
    QComboBox* m_pGroups = nullptr;
    QListWidget* m_pAnnotations;
};
