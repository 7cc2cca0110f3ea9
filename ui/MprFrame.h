// The MPR window: a series' volume in three panes (CMprView, drawn by CMprWidget), with the slab
// controls and "Reset" below them. While the volume loads through the decoder pool a progress bar and
// "Cancel" stand there instead. The window owns the loader and, once loaded, the volume, whose bytes
// it reserves in the decode cache's budget until it closes.
#pragma once

#include "res/CmdTarget.h"
#include "view/MprView.h"

#include <QImage>
#include <QMdiSubWindow>
#include <QWidget>

#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class CMainFrame;
class CVolumeLoader;
class CDecodeCache;
struct CSeriesEntry;

class CMprWidget : public QWidget {
    Q_OBJECT
public:
    explicit CMprWidget(QWidget* pParent);
    CMprView& View() { return m_view; }
    // Paints the back buffer again and shows it.
    void Redraw();
    // The panes as last painted, in the screen's device pixels.
    const QImage& BackBuffer() const { return m_backBuffer; }

signals:
    void Changed();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    // The view's size and scale from the widget's and its screen's.
    void UpdateSize();
    // The device pixel under a point of the widget.
    CPoint ViewPoint(const QPointF& point) const;

    CMprView m_view;
    QImage m_backBuffer;
    bool m_bDirty = true;
};

class CMprFrame : public QMdiSubWindow, public CCmdTarget {
    Q_OBJECT
public:
    // Takes over a loader whose decodes have started for the series.
    // Without a stored window (bWindow false) the volume's range is shown.
    CMprFrame(CMainFrame* pMainFrame, CSeriesEntry* pSeries, std::unique_ptr<CVolumeLoader> pLoader,
              double dCentre, double dWidth, bool bWindow);
    ~CMprFrame() override;

    bool OnCmdMsg(int nID, CCmdUI* pUI) override;
    CMprWidget* Widget() const { return m_pWidget; }
    bool IsLoading() const { return m_pLoader != nullptr; }
    // Cancels the load (the "Cancel" button).
    void CancelLoad();
    // Takes what the loader has decoded so far; called when the loader says it has more.
    void PollLoader();

    void OnInvert(int nID);
    void OnUpdateInvert(CCmdUI* pCmdUI);
    void OnPalette(int nID);
    void OnUpdatePalette(CCmdUI* pCmdUI);
    void OnTool(int nID);
    void OnUpdateTool(CCmdUI* pCmdUI);
    void OnFit(int nID);
    void OnOverlay(int nID);
    void OnUpdateOverlay(CCmdUI* pCmdUI);
    void OnResetWindow(int nID);
    void OnReset(int nID);
    void OnFileClose(int nID);
    void OnUpdateLoaded(CCmdUI* pCmdUI);

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void OnSlabChanged();
    // Stops loading, drops the volume and gives its bytes back to the decode cache's budget.
    void ReleaseVolume();

    CMainFrame* m_pMainFrame;
    std::unique_ptr<CVolumeLoader> m_pLoader;
    std::shared_ptr<const CVolume> m_pVolume;
    CDecodeCache* m_pCache = nullptr;
    size_t m_nReserved = 0;
    double m_dCentre, m_dWidth;
    bool m_bWindow;
    CMprWidget* m_pWidget;
    QLabel* m_pStatus;
    QProgressBar* m_pProgress;
    QPushButton* m_pCancel;
    QDoubleSpinBox* m_pSlab;
    QComboBox* m_pSlabMode;
    QPushButton* m_pReset;
};

// Opens the MPR window for a series, or says in the main frame's status bar why its images do not
// form a volume. Returns the window, or null.
CMprFrame* OpenMprWindow(CMainFrame* pMainFrame, CSeriesEntry* pSeries);
