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
#include "view/PlaneMarks.h"
#include "volume/Volume.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CMprView {
public:
    enum ETool { ToolCrosshair, ToolAdjust, ToolPan, ToolZoom, ToolLine, ToolAngle, ToolEllipse };

    // A measurement on a pane's plane, held in patient coordinates; shown while the plane still passes
    // through its points. A line runs from `from` to `to`; an angle has its vertex at `from` and its
    // arms end at `to` and `third`; an ellipse fills the box with corners `from` and `to` whose sides
    // run along the pane's row and column as they were when it was drawn.
    struct CMeasurement {
        enum EKind { Line, Angle, Ellipse };
        EKind kind = Line;
        int nPane = -1;
        CVector3 from{}, to{}, third{};
        CVector3 row{}, column{}; // an ellipse's box directions (unit)
        bool bMean = false;       // an ellipse's mean is known
        double dMean = 0.0;       // modality value
        double Length() const;
        // Degrees between the arms.
        double Degrees() const;
        // An ellipse's centre and semi-axes (patient vectors along row and column).
        void Axes(CVector3& centre, CVector3& semiRow, CVector3& semiColumn) const;
        // Square millimetres.
        double Area() const;
        // What the label says: "12.34 mm", "45.67°", "Area: 0.79 sq. cm" with "Mean: 40.00 HU" below.
        std::string Text(const std::string& units) const;
    };
    const std::vector<CMeasurement>& Measurements() const { return m_measurements; }

    // Shows the volume with the given window, the planes orthogonal through its centre.
    void SetVolume(std::shared_ptr<const CVolume> pVolume, double dCentre, double dWidth);
    const CVolume* GetVolume() const { return m_pVolume.get(); }

    // The view's coordinates are the window's device pixels; dScale is how many there are to a layout
    // pixel of its screen (2 on a 200 % screen). Gaps, the reach of the crosshair and the mouse's rate
    // for window and zoom keep their size on the screen.
    void SetDeviceScale(double dScale) { m_dScale = dScale > 0.0 ? dScale : 1.0; }
    double GetDeviceScale() const { return m_dScale; }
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
    // A different tool drops an angle still being placed.
    void SetTool(ETool tool);
    ETool GetTool() const { return m_tool; }
    void ToggleOverlay() { m_display.bOverlay = !m_display.bOverlay; }

    int GetActivePane() const { return m_nActive; }
    const CMprPaneView& Pane(int n) const { return m_panes[size_t(n)]; }
    const CMprPainter& Painter(int n) const { return m_painters[size_t(n)]; }
    CMprDisplay& Display() { return m_display; }
    const CMprDisplay& Display() const { return m_display; }

    // The three planes as marks for the series windows of the volume's frame of reference (none
    // without a volume).
    std::vector<CPlaneMark> PlaneMarks() const;

    // Where a pane shows a patient point, in client pixels (for tests and the crosshair's hit test).
    void PanePixel(int nPane, const CVector3& p, double& x, double& y) const;
    // The patient point under a client pixel of a pane.
    CVector3 PanePoint(int nPane, const CPoint& point) const;

private:
    enum EDrag { DragNone, DragCentre, DragRotate, DragWindow, DragPan, DragZoom, DragLine, DragEllipse };
    // Whether a patient point lies on a pane's plane (within half a voxel).
    bool OnPlane(int nPane, const CVector3& p) const;
    void PaintMeasurements(CCanvas& canvas);
    // Draws the segment between two patient points of a pane.
    void PaintSegment(CCanvas& canvas, int nPane, const CVector3& a, const CVector3& b) const;
    void MeasureEllipse(CMeasurement& m) const;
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
    double m_dScale = 1.0;
    int m_nActive = 0;
    ETool m_tool = ToolCrosshair;
    EDrag m_drag = DragNone;
    CPoint m_last;
    double m_dLastAngle = 0.0;
    std::vector<CMeasurement> m_measurements;
    // An angle is placed with three clicks; between them the pointer moves its next point (1: the first
    // arm's end, 2: the second's), 0 when no angle is being placed.
    int m_nAnglePhase = 0;
};
