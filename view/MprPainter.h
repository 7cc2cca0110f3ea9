// Paints one pane of the MPR window (and of the headless renderer): the plane resliced at the pane's
// resolution, windowed through the view's own window table and palette, with the crosshair lines of
// the other planes in their colours, the orientation letters and a short overlay.
//
// A painter belongs to one pane and keeps what the next frame can reuse: the resliced values (only
// sampled again when the plane, the pane or the slab changed) and the window table (only built again
// when the window, polarity or offset changed). A pane finer than the volume is sampled at the
// volume's own resolution and scaled up bicubically by the canvas, as the series view's images are:
// sampling finer would cost four times the work and show nothing the voxels hold.
#pragma once

#include "view/Canvas.h"
#include "view/ImageBuffer.h"
#include "view/Palette.h"
#include "view/Windowing.h"
#include "volume/MprPlane.h"

#include <string>
#include <vector>

class CVolume;

// The display state the three panes share.
struct CMprDisplay {
    double dCentre = 40.0;
    double dWidth = 400.0;
    bool bInvert = false;
    int nPaletteId = kPaletteGrayScaleId;
    double dSlabThickness = 0.0;
    ESlabMode slabMode = ESlabMode::Mip;
    EInterpolation interpolation = EInterpolation::Trilinear;
    // While the user drags: the nearest voxel, and a slab on a grid of half the resolution; the frame
    // after the release is sampled in full again.
    bool bDragging = false;
    bool bOverlay = true;
};

// One pane's own view of its plane.
struct CMprPaneView {
    CMprPlane plane;
    double dZoom = 1.0;
    double dPanRow = 0.0, dPanColumn = 0.0; // mm
};

// The colour each plane's lines and frame are drawn in.
COLORREF MprPlaneColour(EMprOrientation orientation);

// A window that shows the whole range of the volume's values, for volumes without a stored window.
void DefaultVolumeWindow(const CVolume& volume, double& centre, double& width);

// "MIP", "MinIP", "Average".
const char* SlabModeName(ESlabMode mode);

class CMprPainter {
public:
    // Paints the pane into rect. others are the other panes' planes, drawn as lines through the
    // crosshair centre (this pane's plane's centre).
    void Paint(CCanvas& canvas, const CRect& rect, const CVolume& volume, const CMprPaneView& pane,
               const CMprDisplay& display, const std::vector<const CMprPlane*>& others);

    // The image the last paint showed (its pixel grid is the pane's).
    const CMprImage& Image() const { return m_image; }
    // The windowed pixels of the last paint.
    const CImageBuffer& Buffer() const { return m_buffer; }
    // The grid the last paint sampled (the pane's, or a coarser one over the same rectangle).
    const CMprImage& Grid() const { return m_grid; }
    // The stored value under a pane pixel of the last paint (the volume's offset applies).
    bool ValueAt(int x, int y, uint16_t& value) const;

private:
    void Window(const CVolume& volume, const CMprDisplay& display);

    CMprImage m_image; // the pane
    CMprImage m_grid;  // what was sampled
    bool m_bSampled = false;
    double m_dSampledSlab = -1.0;
    ESlabMode m_sampledMode = ESlabMode::Mip;
    EInterpolation m_sampledInterpolation = EInterpolation::Trilinear;
    bool m_bSampledDragging = false;
    const CVolume* m_pSampledVolume = nullptr;
    std::vector<uint16_t> m_values;
    CWindowTable m_table;
    CWindowFunction m_tableFunction;
    long m_nTableOffset = 0;
    bool m_bTable = false;
    int m_nPaletteId = -1;
    CPaletteTable m_palette{};
    bool m_bIdentityPalette = true;
    CImageBuffer m_buffer; // the windowed grid
};
