/*
 * Paints one multiplanar reformat pane. Paint maps the pane's plane to a pixel image and reslices
 * the volume onto a sampling grid only when the volume, the image geometry, the slab, the
 * interpolation or the drag state changed since the last sampling. Window then turns the cached
 * values into grey or palette colours, and the canvas scales that grid onto the pane. The painter
 * keeps the sampled values, the window table and the palette between calls, rebuilding each only
 * when its own inputs change, and ValueAt reads the same cached values back for a pane pixel. Over
 * the image it draws the other planes' crossing lines and a frame in the plane's colour. When the
 * overlay is on, it also draws orientation labels, title, position, window, slab and centimetre
 * rulers.
 */
#include "view/MprPainter.h"

#include "res/Translate.h"
#include "view/OverlayInfo.h"
#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Size and plane placement only; spacing, slab and mode are compared separately by Paint's cache
// test.
bool SameImage(const CMprImage& a, const CMprImage& b)
{
    return a.nWidth == b.nWidth && a.nHeight == b.nHeight && a.plane.origin == b.plane.origin &&
           a.plane.u == b.plane.u && a.plane.v == b.plane.v;
}

// Text longer than the 96-byte buffer is cut short by snprintf rather than overrun.
std::string Format(const char* format, double a, double b = 0.0)
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

// Axial red, coronal green, sagittal blue, the same colours for a plane's frame, title and its
// crossing lines in other panes; white for any other value.
COLORREF MprPlaneColour(EMprOrientation orientation)
{
    switch (orientation) {
    case EMprOrientation::Axial:
        return RGB(230, 60, 60);
    case EMprOrientation::Coronal:
        return RGB(60, 200, 80);
    case EMprOrientation::Sagittal:
        return RGB(70, 140, 255);
    }
    return RGB(255, 255, 255);
}

// Returns the untranslated name, only marked for translation; callers pass it through Tr. Gives ""
// for an unknown mode.
const char* SlabModeName(ESlabMode mode)
{
    switch (mode) {
    case ESlabMode::Mip:
        return TR_NOOP("Volume", "MIP");
    case ESlabMode::MinIp:
        return TR_NOOP("Volume", "MinIP");
    case ESlabMode::Average:
        return TR_NOOP("Volume", "Average");
    }
    return "";
}

// The window spans the sampled stored range, shifted by the volume's offset. For example, low 0,
// high 999 and offset -1024 give width 1000 and centre 0 - 1024 + 500 = -524. With 10,000,000
// voxels the step is 50, so about 200,000 voxels are read.
void DefaultVolumeWindow(const CVolume& volume, double& centre, double& width)
{
    uint16_t low = 0xFFFF, high = 0;
    // A sparse sample is enough for a range.
    const size_t step = std::max<size_t>(1, volume.m_voxels.size() / 200000);
    for (size_t i = 0; i < volume.m_voxels.size(); i += step) {
        low = std::min(low, volume.m_voxels[i]);
        high = std::max(high, volume.m_voxels[i]);
    }
    // Still inverted only when no voxel was read, an empty volume; the window then becomes width
    // 1.
    if (low > high)
        low = high = 0;
    width = std::max(1.0, double(high) - double(low) + 1.0);
    centre = double(low) + double(volume.m_nOffset) + width / 2.0;
}

// Reads the raw stored value (offset not added) from the cached grid, so it is false until a Paint
// has sampled.
bool CMprPainter::ValueAt(int x, int y, uint16_t& value) const
{
    if (!m_bSampled || x < 0 || y < 0 || x >= m_image.nWidth || y >= m_image.nHeight)
        return false;
    // Pane pixels map proportionally onto grid cells, clamped to the last one. For example, x 511
    // of a 512-wide pane over a 256-wide grid gives 255.5, which truncates to 255.
    const int gx = std::min(m_grid.nWidth - 1, int(x * double(m_grid.nWidth) / m_image.nWidth));
    const int gy = std::min(m_grid.nHeight - 1, int(y * double(m_grid.nHeight) / m_image.nHeight));
    value = m_values[size_t(gy) * size_t(m_grid.nWidth) + size_t(gx)];
    return true;
}

namespace {

// The grid to sample a pane on: the pane itself, or, where its pixels are finer than the volume's,
// fewer pixels over the same rectangle (edges on the pane's edges, so scaling maps one onto the other).
CMprImage SamplingGrid(const CMprImage& pane, double nativeSpacing)
{
    // Only the column spacing is tested. The negated comparison also returns the pane unchanged
    // when a spacing is NaN.
    if (!(pane.dColumnSpacing < nativeSpacing * 0.99))
        return pane;
    CMprImage grid = pane;
    const double extentU = pane.nWidth * pane.dColumnSpacing, extentV = pane.nHeight * pane.dRowSpacing;
    // The small epsilon keeps an extent that is an exact multiple, give or take rounding, from
    // gaining an extra column; at least 2 cells per axis.
    grid.nWidth = std::max(2, int(std::ceil(extentU / nativeSpacing - 1e-6)));
    grid.nHeight = std::max(2, int(std::ceil(extentV / nativeSpacing - 1e-6)));
    grid.dColumnSpacing = extentU / grid.nWidth;
    grid.dRowSpacing = extentV / grid.nHeight;
    const CVector3 row = pane.plane.u, column = pane.plane.v;
    // The origin is the centre of the first pixel, so it moves by half the difference of the two
    // pixel sizes, counted in pane-pixel steps of u and v. For example, 400 pane pixels at 0.25 mm
    // over 1 mm voxels give 100 grid cells and ku 1.5, moving the first centre from 0.125 mm to
    // 0.5 mm, half a grid cell in.
    const double ku = (grid.dColumnSpacing - pane.dColumnSpacing) / 2.0 / pane.dColumnSpacing;
    const double kv = (grid.dRowSpacing - pane.dRowSpacing) / 2.0 / pane.dRowSpacing;
    for (int i = 0; i < 3; ++i) {
        grid.plane.origin[size_t(i)] += row[size_t(i)] * ku + column[size_t(i)] * kv;
        grid.plane.u[size_t(i)] = row[size_t(i)] * grid.dColumnSpacing / pane.dColumnSpacing;
        grid.plane.v[size_t(i)] = column[size_t(i)] * grid.dRowSpacing / pane.dRowSpacing;
    }
    return grid;
}

} // namespace

void CMprPainter::Window(const CVolume& volume, const CMprDisplay& display)
{
    CWindowFunction function;
    function.dCentre = display.dCentre;
    function.dWidth = std::max(1.0, display.dWidth);
    function.bInvert = display.bInvert;
    // The 64K-entry table covers every stored value and is rebuilt only when the offset or the
    // window function differs from the one it was built for.
    if (!m_bTable || m_nTableOffset != volume.m_nOffset || m_tableFunction.dCentre != function.dCentre ||
        m_tableFunction.dWidth != function.dWidth || m_tableFunction.bInvert != function.bInvert) {
        m_table.Build(0, 65535, 1.0, double(volume.m_nOffset), function);
        m_tableFunction = function;
        m_nTableOffset = volume.m_nOffset;
        m_bTable = true;
    }
    if (m_nPaletteId != display.nPaletteId) {
        m_nPaletteId = display.nPaletteId;
        if (!LoadPalette(m_nPaletteId, m_palette))
            m_palette = MakeIdentityPalette();
        // Palette results are cached by id; an id that fails to load falls back to identity.
        // Identity output stays single-plane grey.
        m_bIdentityPalette = m_palette == MakeIdentityPalette();
    }
    const int width = m_grid.nWidth, height = m_grid.nHeight;
    // Allocate re-zeroes the buffer on every call, even when the size is unchanged.
    m_buffer.Allocate(width, height, m_bIdentityPalette ? EPixelFormat::Gray8 : EPixelFormat::RGBPlanar);
    const uint8_t* lut = m_table.Data();
    for (int y = 0; y < height; ++y) {
        const uint16_t* in = m_values.data() + size_t(y) * size_t(width);
        uint8_t* grey = m_buffer.Row(y);
        for (int x = 0; x < width; ++x)
            grey[x] = lut[in[x]];
        if (!m_bIdentityPalette) {
            uint8_t* green = m_buffer.Row(y, 1);
            uint8_t* blue = m_buffer.Row(y, 2);
            for (int x = 0; x < width; ++x) {
                // The entry is read before the grey byte is overwritten with red, so the first
                // plane ends as the red plane.
                const uint32_t entry = m_palette[grey[x]];
                grey[x] = PaletteRed(entry);
                green[x] = PaletteGreen(entry);
                blue[x] = PaletteBlue(entry);
            }
        }
    }
}

void CMprPainter::Paint(CCanvas& canvas, const CRect& rect, const CVolume& volume, const CMprPaneView& pane,
                        const CMprDisplay& display, const std::vector<const CMprPlane*>& others)
{
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    CMprImage image =
        pane.plane.Pane(volume, rect.Width(), rect.Height(), pane.dZoom, pane.dPanRow, pane.dPanColumn);
    image.plane.dSlabThickness = display.dSlabThickness;
    image.plane.slabMode = display.slabMode;
    // The resampling is the costly step; while the key stays the same, only the window and palette
    // are applied again.
    if (!m_bSampled || m_pSampledVolume != &volume || !SameImage(image, m_image) ||
        m_dSampledSlab != display.dSlabThickness || m_sampledMode != display.slabMode ||
        m_sampledInterpolation != display.interpolation || m_bSampledDragging != display.bDragging) {
        m_image = image;
        const CMprImage native = pane.plane.Image(volume);
        // While a slab is dragged, the grid is twice as coarse as the finest native spacing, and
        // nearest-neighbour sampling is used.
        const double coarse = display.bDragging && display.dSlabThickness > 0.0 ? 2.0 : 1.0;
        m_grid = SamplingGrid(image, coarse * std::min(native.dColumnSpacing, native.dRowSpacing));
        m_values.resize(size_t(m_grid.nWidth) * size_t(m_grid.nHeight));
        CResliceOptions options;
        options.interpolation = display.bDragging ? EInterpolation::Nearest : display.interpolation;
        Reslice(volume, m_grid.plane, m_grid.nWidth, m_grid.nHeight, m_values.data(), m_grid.nWidth, options);
        m_bSampled = true;
        m_pSampledVolume = &volume;
        m_dSampledSlab = display.dSlabThickness;
        m_sampledMode = display.slabMode;
        // The requested interpolation is stored, not the nearest used while dragging, so ending
        // the drag still changes bDragging and forces a full resample.
        m_sampledInterpolation = display.interpolation;
        m_bSampledDragging = display.bDragging;
    }
    Window(volume, display);
    canvas.SetClipRect(rect);
    // The canvas scales the grid onto the pane (bicubic), as it does the series view's images.
    canvas.DrawImage(m_buffer, CRect(0, 0, m_grid.nWidth, m_grid.nHeight), rect);

    // Sizes meant for the eye (gaps, margins, line spacing) keep their size on a scaled screen.
    const double dScale = canvas.DeviceScale();
    const auto scaled = [dScale](int n) { return static_cast<int>(std::lround(n * dScale)); };
    // The other planes cross this one along lines through the crosshair's centre.
    double cx = 0.0, cy = 0.0;
    CMprPlane::ToPixel(m_image, pane.plane.m_centre, cx, cy);
    const CVector3 n = pane.plane.Normal();
    for (const CMprPlane* other : others) {
        const CVector3 m = other->Normal();
        // The cross product of the two normals runs along the planes' intersection. Projected onto
        // this pane's row and column, it gives the line's screen direction; parallel planes give a
        // zero length and draw no line.
        const CVector3 d = {n[1] * m[2] - n[2] * m[1], n[2] * m[0] - n[0] * m[2], n[0] * m[1] - n[1] * m[0]};
        double dx = d[0] * pane.plane.m_row[0] + d[1] * pane.plane.m_row[1] + d[2] * pane.plane.m_row[2];
        double dy =
            d[0] * pane.plane.m_column[0] + d[1] * pane.plane.m_column[1] + d[2] * pane.plane.m_column[2];
        const double length = std::hypot(dx, dy);
        if (length < 1e-6)
            continue;
        dx /= length;
        dy /= length;
        // Width plus height exceeds the pane's diagonal, so each half-line leaves the pane from
        // any centre inside it; the clip cuts it at the edge.
        const double reach = rect.Width() + rect.Height();
        // The centre is left open so the crosshair does not hide what it points at.
        const double gap = 12.0 * dScale;
        const CPen old = canvas.SelectPen(CPen(PS_SOLID, 1, MprPlaneColour(other->m_orientation)));
        for (int side : {-1, 1}) {
            canvas.MoveTo(rect.left + int(std::lround(cx + side * gap * dx)),
                          rect.top + int(std::lround(cy + side * gap * dy)));
            canvas.LineTo(rect.left + int(std::lround(cx + side * reach * dx)),
                          rect.top + int(std::lround(cy + side * reach * dy)));
        }
        canvas.SelectPen(old);
    }
    // The frame in the plane's own colour.
    canvas.FrameRect(rect, CBrush(MprPlaneColour(pane.plane.m_orientation)));

    if (display.bOverlay) {
        const CFont oldFont = canvas.SelectFont(CFont("Arial", 90));
        const COLORREF oldColour = canvas.SetTextColor(RGB(255, 255, 255));
        const int oldMode = canvas.SetBkMode(TRANSPARENT);
        const CImagePlaneData data = m_image.PlaneData(volume.m_strFrameOfReferenceUID);
        const int margin = scaled(4);
        const CRect inner(rect.left + margin, rect.top + margin, rect.right - margin, rect.bottom - margin);
        canvas.DrawOutlinedText(data.GetOrientationLabel(0), inner, DT_CENTER | DT_TOP | DT_SINGLELINE, 0);
        canvas.DrawOutlinedText(data.GetOrientationLabel(1), inner, DT_CENTER | DT_BOTTOM | DT_SINGLELINE, 0);
        canvas.DrawOutlinedText(data.GetOrientationLabel(2), inner, DT_LEFT | DT_VCENTER | DT_SINGLELINE, 0);
        canvas.DrawOutlinedText(data.GetOrientationLabel(3), inner, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, 0);
        std::string title = Tr("Volume", MprOrientationName(pane.plane.m_orientation));
        // The absolute components of a unit normal sum to 1 only when it lies along an axis. For
        // example, (0.707, 0.707, 0) sums to about 1.414, which is oblique.
        if (std::fabs(std::fabs(pane.plane.Normal()[0]) + std::fabs(pane.plane.Normal()[1]) +
                      std::fabs(pane.plane.Normal()[2]) - 1.0) > 1e-3)
            title += Tr("Volume", " (oblique)");
        const int line = scaled(PointSizeToPixels(90) + 4);
        canvas.SetTextColor(MprPlaneColour(pane.plane.m_orientation));
        canvas.DrawOutlinedText(title, inner, DT_LEFT | DT_TOP | DT_SINGLELINE, 0);
        canvas.SetTextColor(RGB(255, 255, 255));
        CRect second = inner;
        second.top += line;
        canvas.DrawOutlinedText(Format(Tr("Volume", "Pos: %.1f mm").c_str(), pane.plane.Position()), second,
                                DT_LEFT | DT_TOP | DT_SINGLELINE, 0);
        CRect bottom = inner;
        canvas.DrawOutlinedText(Format("W: %.0f L: %.0f", display.dWidth, display.dCentre), bottom,
                                DT_LEFT | DT_BOTTOM | DT_SINGLELINE, 0);
        // The slab line sits one line above the window line at the bottom.
        if (display.dSlabThickness > 0.0) {
            bottom.bottom -= line;
            canvas.DrawOutlinedText(Tr("Volume", SlabModeName(display.slabMode)) +
                                        Format(" %.1f mm", display.dSlabThickness),
                                    bottom, DT_LEFT | DT_BOTTOM | DT_SINGLELINE, 0);
        }
        {
            // Centimetres on the plane, as the pane shows them.
            CCanvasStateSaver saver(canvas);
            // The arguments are pixels per centimetre: 0.5 mm spacing gives 20 pixels. The saver
            // restores whatever state the rulers change before the overlay's own font, colour and
            // mode are restored.
            DrawCentimetreRulers(canvas, rect, 10.0 / m_image.dColumnSpacing, 10.0 / m_image.dRowSpacing);
        }
        canvas.SetBkMode(oldMode);
        canvas.SetTextColor(oldColour);
        canvas.SelectFont(oldFont);
    }
    canvas.ResetClip();
}
