// The window of a series view: forwards Qt events to its CSeriesView, implements the view's window
// interface, and owns the back buffer that painting copies from and the vertical scroll bar.
#pragma once

#include "ui/SeriesViewHost.h"
#include "view/SeriesView.h"
#include "view/SeriesViewWindow.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>

// A scroll area: its viewport is the view's client area, its frame the sunken client edge.
class CSeriesViewWidget : public QAbstractScrollArea, public CSeriesViewWindow {
    Q_OBJECT
public:
    explicit CSeriesViewWidget(QWidget* pParent = nullptr);
    ~CSeriesViewWidget() override;

    CSeriesView& View() { return *m_pView; }
    const QImage& BackBuffer() const { return m_backBuffer; }
    // What the window shows: the back buffer with the window layer (spy glass, rubber band) over it.
    QImage ShownImage() const;
    // The frame this view lives in, for titles, panes, activation and dialogs; may be null (tests).
    void SetFrame(CSeriesViewHost* pFrame) { m_pFrame = pFrame; }

    // CSeriesViewWindow
    CSize GetClientSize() const override;
    void CreateBackBuffer(int nWidth, int nHeight) override;
    CCanvas* GetBackBufferCanvas() override;
    void RedrawWindow(const CRect* pRect) override;
    CCanvas* GetWindowLayerCanvas() override;
    void ClearWindowLayer(const CRect* pRect) override;
    const CPredefinedWindowsCollection* GetPredefinedWindows() override;
    void SetScrollBar(int nMin, int nMax, int nPage, int nPos, bool bVisible) override;
    void SetFocus() override;
    void SetCapture() override;
    void ReleaseCapture() override;
    bool HasCapture() const override;
    void SetCursor(int nCursorID) override;
    void SetTimer(int nTimerID, int nElapseMs) override;
    void KillTimer(int nTimerID) override;
    int MessageBox(const std::string& strText, const std::string& strCaption, int nType) override;
    bool DoGridConfigDialog(int& nRows, int& nColumns) override;
    bool DoFrameRateDialog(double& dRate) override;
    int TrackPopupMenu(int nMenuID, const CPoint& point) override;
    int TrackPopupMenu(const std::vector<CMenuItemDef>& items, const CPoint& point) override;
    bool DoAnnotationTextDialog(std::string& strText) override;
    void SetFrameTitle(const std::string& strTitle) override;
    void UpdateFrameTitles() override;
    std::vector<CSeriesView*> GetFramePanes() override;
    void ActivateView() override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;

private:
    void OnScrollAction(int nAction);

    std::unique_ptr<CSeriesView> m_pView;
    CPoint DevicePoint(const QPointF& point) const;

    double m_dScale = 1.0; // device pixels per layout pixel of the viewport's screen
    QImage m_backBuffer;
    std::unique_ptr<CCanvas> m_pCanvas;
    // Drawn over the back buffer at each paint while it holds something; transparent elsewhere.
    QImage m_layer;
    std::unique_ptr<CCanvas> m_pLayerCanvas;
    bool m_bLayerUsed = false;
    CSeriesViewHost* m_pFrame = nullptr;
    bool m_bCapture = false;
    bool m_bUpdatingScrollBar = false;
    // The cine timer; precise, so its ticks come close to when the next frame is due.
    QTimer* m_pTimer;
    int m_nTimerID = 0;
    bool m_bDeferPaint = false; // repaints wait for the event loop (a repeating key)
};
