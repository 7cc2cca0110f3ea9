// The core of the MPR window: a volume shown in three panes (axial, coronal, sagittal) whose planes
// all pass through one crosshair centre, so moving the centre in one pane moves the other two planes,
// and scrolling a pane moves its plane (and the centre) along its normal. Dragging a crosshair line
// turns the two other planes about the pane's normal (oblique MPR); "Reset" returns to orthogonal
// planes. Window/level, zoom, pan, invert, palette and the slab are the view's, as in the series view.
//
// It receives its window's events as calls and paints through a CCanvas, like CSeriesView; the widget
// in ui/ owns the window and the back buffer. The volume is shared with whoever loaded it; the view
// holds it for as long as it shows it.
#pragma once

#include "view/Canvas.h"
#include "view/MprPainter.h"
#include "volume/Volume.h"

#include <array>
#include <memory>
#include <vector>

class CMprView {
public:
    enum ETool { ToolCrosshair, ToolAdjust, ToolPan, ToolZoom, ToolLine };

    // A distance measured on a pane's plane, held in patient coordinates; shown while the plane still
    // passes through both ends.
    struct CMeasurement {
        int nPane = -1;
        CVector3 from{}, to{};
        double Length() const;
    };
    const std::vector<CMeasurement>& Measurements() const { return m_measurements; }

    // Shows the volume with the given window, the planes orthogonal through its centre.
    void SetVolume(std::shared_ptr<const CVolume> pVolume, double dCentre, double dWidth);
    const CVolume* GetVolume() const { return m_pVolume.get(); }

    void OnSize(int nWidth, int nHeight);
    CRect PaneRect(int nPane) const;
    // The pane under a point, or -1.
    int PaneAt(const CPoint& point) const;
    void Paint(CCanvas& canvas);

    // Mouse and keys; each returns true when the view must be painted again.
    bool OnButtonDown(const CPoint& point, bool bRight, bool bMiddle);
    bool OnMouseMove(const CPoint& point);
    bool OnButtonUp(const CPoint& point);
    bool OnMouseWheel(const CPoint& point, int nDelta, bool bZoom);
    bool OnKeyDown(int nKey);

    // Moves a pane's plane (and the crosshair) by steps of the volume's spacing along its normal.
    void Scroll(int nPane, int nSteps);
    // Puts the crosshair centre at a patient point.
    void SetCentre(const CVector3& centre);
    CVector3 GetCentre() const { return m_centre; }
    // Orthogonal planes through the volume's centre, fitted, with the initial window.
    void Reset();
    void ToggleInvert() { m_display.bInvert = !m_display.bInvert; }
    void SetPalette(int nId) { m_display.nPaletteId = nId; }
    void SetSlab(double dThickness, ESlabMode mode);
    void Fit();
    void SetTool(ETool tool) { m_tool = tool; }
    ETool GetTool() const { return m_tool; }
    void ToggleOverlay() { m_display.bOverlay = !m_display.bOverlay; }

    int GetActivePane() const { return m_nActive; }
    const CMprPaneView& Pane(int n) const { return m_panes[size_t(n)]; }
    const CMprPainter& Painter(int n) const { return m_painters[size_t(n)]; }
    CMprDisplay& Display() { return m_display; }
    const CMprDisplay& Display() const { return m_display; }

    // Where a pane shows a patient point, in client pixels (for tests and the crosshair's hit test).
    void PanePixel(int nPane, const CVector3& p, double& x, double& y) const;
    // The patient point under a client pixel of a pane.
    CVector3 PanePoint(int nPane, const CPoint& point) const;

private:
    enum EDrag { DragNone, DragCentre, DragRotate, DragWindow, DragPan, DragZoom, DragLine };
    // Whether a patient point lies on a pane's plane (within half a voxel).
    bool OnPlane(int nPane, const CVector3& p) const;
    void PaintMeasurements(CCanvas& canvas);
    CMprImage PaneImage(int nPane) const;
    // The other pane whose crosshair line passes near the point in pane nPane, or -1.
    int LineAt(int nPane, const CPoint& point) const;
    void ApplyCentre();

    std::shared_ptr<const CVolume> m_pVolume;
    std::array<CMprPaneView, 3> m_panes;
    std::array<CMprPainter, 3> m_painters;
    CMprDisplay m_display;
    CVector3 m_centre{};
    double m_dInitialCentre = 40.0, m_dInitialWidth = 400.0;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nActive = 0;
    ETool m_tool = ToolCrosshair;
    EDrag m_drag = DragNone;
    CPoint m_last;
    double m_dLastAngle = 0.0;
    std::vector<CMeasurement> m_measurements;
};
