#include "view/ViewData.h"

#include "media/FunctionalGroups.h"
#include "media/ImageEntry.h"
#include "media/ImagePlaneData.h"
#include "media/StoredAnnotations.h"
#include "res/Resource.h"
#include "view/GraphicObject.h"
#include "view/ImageScaler.h"
#include "view/OverlayInfo.h"
#include "view/PresentationDisplay.h"
#include "view/ReferencePlanes.h"
#include "view/Windowing.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace {

// Rows of the rendered bitmap start on 32-byte boundaries so the vectorised scaler reads them aligned.
constexpr int kRowAlignment = 32;

int AlignedStride(int width)
{
    return (width + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

constexpr int kIdentity[4] = {1, 0, 0, 1};

// Half away from zero, as the screen mapping rounds.
int RoundHalfAway(double v)
{
    return static_cast<int>(std::lround(v));
}

// Writes a tightly packed plane of width × height bytes into the buffer's padded rows of plane p.
void CopyIntoRows(const uint8_t* packed, CImageBuffer& buffer, int p)
{
    for (int y = 0; y < buffer.nHeight; ++y)
        std::memcpy(buffer.Row(y, p), packed + static_cast<size_t>(y) * buffer.nWidth, buffer.nWidth);
}

// The palette as one table per channel: red, green, blue.
void SplitPalette(const CPaletteTable& palette, uint8_t lut[3][256])
{
    for (int i = 0; i < 256; ++i) {
        lut[0][i] = PaletteRed(palette[i]);
        lut[1][i] = PaletteGreen(palette[i]);
        lut[2][i] = PaletteBlue(palette[i]);
    }
}

void MapRows(CImageBuffer& buffer, int p, const uint8_t* lut)
{
    for (int y = 0; y < buffer.nHeight; ++y) {
        uint8_t* row = buffer.Row(y, p);
        for (int x = 0; x < buffer.nWidth; ++x)
            row[x] = lut[row[x]];
    }
}

// Height over width of one stored pixel: from the spacing distances are measured with, else from Pixel
// Aspect Ratio; 1 when neither says. Ratios beyond 1:100 are taken for damaged values and ignored, so a
// stretched image stays within the sizes the screen mapping can hold.
double StoredPixelAspect(const CImagePlaneData* plane, DcmItem& dataset)
{
    double ratio = 1.0;
    const std::pair<double, double> spacing = plane ? plane->GetEffectiveSpacing() : std::make_pair(0.0, 0.0);
    if (spacing.first > 0.0 && spacing.second > 0.0) {
        ratio = spacing.first / spacing.second;
    } else {
        Sint32 vertical = 0, horizontal = 0;
        if (dataset.findAndGetSint32(DCM_PixelAspectRatio, vertical, 0).good() &&
            dataset.findAndGetSint32(DCM_PixelAspectRatio, horizontal, 1).good() && vertical > 0 &&
            horizontal > 0)
            ratio = double(vertical) / horizontal;
    }
    return std::isfinite(ratio) && ratio >= 0.01 && ratio <= 100.0 ? ratio : 1.0;
}

} // namespace

CViewData::CViewData(CImageEntry* image, CSeriesView* view)
    : m_pImage(image), m_pView(view), m_nPaletteId(kPaletteGrayScaleId)
{
    SetBrightness(0);
    SetContrast(0);
    m_pOverlay = std::make_unique<COverlayInfo>(this);
    if (m_pImage && m_pImage->m_pFileFormat && m_pImage->m_pImage)
        Initialise();
}

CViewData::~CViewData() = default;

void CViewData::Initialise()
{
    if (!m_pImage || !m_pImage->GetDataset())
        return;
    if (!m_bInitialised) {
        // The decoded pixels are shared by every view of the image: when another view has turned them
        // already, this state takes that orientation on.
        std::copy(std::begin(kIdentity), std::end(kIdentity), m_orientation);
        for (const auto& [view, other] : m_pImage->m_viewData) {
            if (other && other.get() != this && other->m_bInitialised) {
                std::copy(std::begin(other->m_orientation), std::end(other->m_orientation), m_orientation);
                break;
            }
        }
    }
    m_bInitialised = 1;
    m_nCenterX = static_cast<int>(static_cast<unsigned>(GetColumns()) / 2);
    m_nCenterY = static_cast<int>(static_cast<unsigned>(GetRows()) / 2);
    m_imageBounds = CRect(0, 0, GetColumns(), GetRows());
    m_pPlane = std::make_shared<CImagePlaneData>(*m_pImage->GetDataset(), m_pImage->FileFrame(m_nFrame));
    m_bPlanePerFrame = HasPerFrameGroups(*m_pImage->GetDataset());
    m_dStoredAspect = StoredPixelAspect(m_pPlane.get(), *m_pImage->GetDataset());
    UpdateAspect();
    m_pOverlay->Build();
    LoadStoredObjects();
    SetBrightness(m_pImage->m_nDefaultBrightness);
    SetContrast(m_pImage->m_nDefaultContrast);
    m_bInvert = m_pImage->m_bDefaultInvert ? 1 : 0;
    if (!m_pReferencePlanes)
        m_pReferencePlanes = std::make_unique<CReferencePlanes>(this);
    // An image loaded again (after the decode cache let it go) shows its presentation state again: the
    // decoded pixels came back as stored, with their own window.
    if (m_pPresentation) {
        const std::shared_ptr<CPresentationState> state = m_pPresentation->pState;
        ReleasePresentation();
        std::string error;
        ApplyPresentation(state, error);
    }
}

bool CViewData::LoadAndInitialise(std::string* message)
{
    if (!m_pImage)
        return false;
    if (!m_pImage->IsLoaded()) {
        std::string error;
        if (!m_pImage->Load(error)) {
            if (message)
                *message += error;
            return false;
        }
    }
    Initialise();
    return true;
}

bool CViewData::LoadIfNeeded()
{
    if (!m_pImage)
        return false;
    if (m_pImage->IsLoaded() && m_bInitialised)
        return true;
    return LoadAndInitialise();
}

bool CViewData::IsMonochrome() const
{
    if (!m_pImage || !m_pImage->m_pImage)
        return false;
    const EP_Interpretation pi = m_pImage->m_pImage->getPhotometricInterpretation();
    return pi == EPI_Monochrome1 || pi == EPI_Monochrome2;
}

int CViewData::GetColumns() const
{
    if (!m_pImage || !m_pImage->m_pImage || m_pImage->m_pImage->getStatus() != EIS_Normal)
        return 0;
    return static_cast<int>(m_pImage->m_pImage->getWidth());
}

int CViewData::GetRows() const
{
    if (!m_pImage || !m_pImage->m_pImage || m_pImage->m_pImage->getStatus() != EIS_Normal)
        return 0;
    return static_cast<int>(m_pImage->m_pImage->getHeight());
}

void CViewData::DeleteBitmap()
{
    m_pBitmap.reset();
    m_pReduced.reset();
    m_pReducedBitmap.reset();
    m_bDirty = 1;
    m_bReducedStale = true;
}

int CViewData::HeldFrame()
{
    const int frame = std::max(m_nFrame, 0);
    if (!m_pImage)
        return frame;
    m_pImage->HoldFrame(frame);
    return m_pImage->ImageFrame(frame);
}

const CImageBuffer* CViewData::GetReducedBitmap(const CRect& source, int width, int height)
{
    const int frame = HeldFrame();
    if (!m_pImage || !m_pImage->m_pImage || !IsMonochrome() || width <= 0 || height <= 0)
        return nullptr;
    if (!m_pPaletteTable)
        LoadPaletteTable();
    // Overlay planes are drawn at image resolution over the full-size rendering.
    if (!m_bIdentityPalette || HasShownOverlayPlanes())
        return nullptr;
    DicomImage& image = *m_pImage->m_pImage;
    const void* from = image.getInterData();
    bool rewindow = m_bDirty != 0;
    if (m_bReducedStale || !m_pReduced || m_pReduced->nWidth != width || m_pReduced->nHeight != height ||
        m_reducedSource != source || m_nReducedFrame != frame || m_pReducedFrom != from) {
        // A pan or a zoom changes the geometry on every frame, and reducing the whole shown part then
        // costs far more than rendering it: the reduction pays only while the geometry stays, as in a
        // window drag. So it is made when the same geometry is asked for a second time in a row.
        const CSize size(width, height);
        if (m_pendingReducedSource != source || !(m_pendingReducedSize == size) ||
            m_nPendingReducedFrame != frame) {
            m_pendingReducedSource = source;
            m_pendingReducedSize = size;
            m_nPendingReducedFrame = frame;
            return nullptr;
        }
        // The reducing scaler is shared by every view data of the user-interface thread.
        static CImageScaler scaler;
        auto reduced = std::make_unique<CReducedValues>();
        try {
            if (!ReduceMonochrome(image, m_pImage->GetDataset(), frame, source, width, height, scaler,
                                  *reduced))
                return nullptr;
        } catch (const std::exception&) {
            return nullptr;
        }
        m_pReduced = std::move(reduced);
        m_reducedSource = source;
        m_nReducedFrame = frame;
        m_pReducedFrom = from;
        m_bReducedStale = false;
        rewindow = true;
    }
    if (!m_pReducedBitmap || m_pReducedBitmap->nWidth != width || m_pReducedBitmap->nHeight != height) {
        m_pReducedBitmap = std::make_unique<CImageBuffer>();
        m_pReducedBitmap->Allocate(width, height, EPixelFormat::Gray8);
        rewindow = true;
    }
    if (rewindow) {
        if (!WindowReduced(image, *m_pReduced, m_pReducedBitmap->Plane(0), m_pReducedBitmap->nStride))
            return nullptr;
        // The full-size bitmap no longer follows the state: the next GetBitmap renders it again.
        m_renderedRect = CRect();
        m_bDirty = 0;
    }
    return m_pReducedBitmap.get();
}

void CViewData::LoadPaletteTable()
{
    m_pPaletteTable = std::make_unique<CPaletteTable>();
    LoadPalette(m_nPaletteId, *m_pPaletteTable);
    m_bIdentityPalette = *m_pPaletteTable == MakeIdentityPalette();
}

const CImageBuffer* CViewData::GetBitmap()
{
    return GetBitmap(CRect(0, 0, GetColumns(), GetRows()));
}

const CImageBuffer* CViewData::GetBitmap(const CRect& needed)
{
    if (!m_pImage || !m_pImage->m_pImage)
        return nullptr;
    CRect rect;
    if (!rect.IntersectRect(needed, CRect(0, 0, GetColumns(), GetRows())))
        rect = CRect(0, 0, GetColumns(), GetRows());
    const CRect& done = m_renderedRect;
    if (!m_bDirty && m_pBitmap && rect.left >= done.left && rect.top >= done.top &&
        rect.right <= done.right && rect.bottom <= done.bottom)
        return m_pBitmap.get();
    // Nothing changed but the part shown (a pan, a zoom): the whole image is rendered once, so that the
    // moves that follow only scale. A window change renders just the shown part again.
    if (!m_bDirty && m_pBitmap && !done.IsRectEmpty())
        rect = CRect(0, 0, GetColumns(), GetRows());
    if (!m_pPaletteTable)
        LoadPaletteTable();
    try {
        if (!Render(rect))
            return nullptr;
    } catch (const std::exception&) {
        // Out of memory for a huge image, or a library failure: the cell stays black, as for any image
        // that cannot be shown, and the next paint tries again.
        m_pBitmap.reset();
        return nullptr;
    }
    m_bDirty = 0;
    return m_pBitmap.get();
}

// Renders the rectangle of the current frame: monochrome images are windowed here when the linear
// function describes them, otherwise by the imaging library (window and polarity); then the result is
// mapped through the palette, and for colour images first through brightness and contrast.
bool CViewData::Render(const CRect& requested)
{
    bool fresh = true;
    if (!RenderPixels(requested, fresh))
        return false;
    // Drawn only over pixels rendered just now: inverting ones that already carry them would undo it.
    if (fresh && m_pBitmap && HasShownOverlayPlanes())
        DrawOverlayPlanes(*m_pBitmap, m_renderedRect);
    return true;
}

bool CViewData::RenderPixels(const CRect& requested, bool& fresh)
{
    const int frame = HeldFrame();
    if (!m_pImage->m_pImage)
        return false;
    DicomImage& image = *m_pImage->m_pImage;
    const int columns = GetColumns();
    const int rows = GetRows();
    if (columns <= 0 || rows <= 0)
        return false;
    const bool monochrome = IsMonochrome();
    // A grey image under the identity palette stays one plane: the scaler then has a third of the work
    // and the result is the same as three equal planes. Overlay planes in colour need the three.
    const bool colourOverlays = HasShownOverlayPlanes() && !AreOverlayPlanesInverted();
    const EPixelFormat format =
        monochrome && m_bIdentityPalette && !colourOverlays ? EPixelFormat::Gray8 : EPixelFormat::RGBPlanar;
    if (!m_pBitmap || m_pBitmap->nWidth != columns || m_pBitmap->nHeight != rows ||
        m_pBitmap->format != format) {
        m_pBitmap = std::make_unique<CImageBuffer>();
        m_pBitmap->Allocate(columns, rows, format, AlignedStride(columns));
        m_renderedRect = CRect();
    }
    CImageBuffer& bitmap = *m_pBitmap;
    const CPaletteTable& palette = *m_pPaletteTable;
    if (monochrome && WindowMonochrome(image, m_pImage->GetDataset(), frame, requested,
                                       bitmap.Row(requested.top) + requested.left, bitmap.nStride)) {
        m_renderedRect = requested;
        if (format == EPixelFormat::Gray8)
            return true;
        // The palette's planes are made from the grey levels in plane 0, which goes last.
        uint8_t lut[3][256];
        SplitPalette(palette, lut);
        for (int p : {1, 2, 0}) {
            for (int y = requested.top; y < requested.bottom; ++y) {
                const uint8_t* in = bitmap.Row(y, 0) + requested.left;
                uint8_t* out = bitmap.Row(y, p) + requested.left;
                for (int x = 0; x < requested.Width(); ++x)
                    out[x] = lut[p][in[x]];
            }
        }
        return true;
    }
    m_renderedRect = CRect(0, 0, columns, rows);
    const size_t planeBytes = static_cast<size_t>(columns) * rows;
    const int planes = monochrome ? 1 : 3;
    const bool direct = bitmap.nStride == columns && (monochrome ? format == EPixelFormat::Gray8 : true);
    // The library writes tightly packed rows; a padded bitmap takes them through a buffer that lives only
    // for this rendering.
    std::vector<uint8_t> scratch;
    uint8_t* target = nullptr;
    if (direct) {
        target = bitmap.Plane(0);
    } else {
        scratch.resize(planeBytes * planes);
        target = scratch.data();
    }
    if (!image.getOutputData(target, planeBytes * planes, 8, static_cast<unsigned long>(frame),
                             monochrome ? 0 : 1)) {
        fresh = false;
        return true; // nothing came back: the previous pixels (black at first) stay
    }

    if (monochrome) {
        if (format == EPixelFormat::Gray8) {
            if (!direct)
                CopyIntoRows(target, bitmap, 0);
            return true;
        }
        uint8_t lut[3][256];
        SplitPalette(palette, lut);
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < rows; ++y) {
                const uint8_t* in = target + static_cast<size_t>(y) * columns;
                uint8_t* out = bitmap.Row(y, p);
                for (int x = 0; x < columns; ++x)
                    out[x] = lut[p][in[x]];
            }
        }
        return true;
    }
    // Brightness, then contrast (or inverted contrast), then the palette's channel: composed once into
    // one table per channel so each byte costs a single lookup.
    const std::array<uint8_t, 256>& contrast = m_bInvert ? m_invertedContrastTable : m_contrastTable;
    uint8_t lut[3][256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t entry = palette[contrast[m_brightnessTable[i]]];
        lut[0][i] = PaletteRed(entry);
        lut[1][i] = PaletteGreen(entry);
        lut[2][i] = PaletteBlue(entry);
    }
    for (int p = 0; p < 3; ++p) {
        if (!direct)
            CopyIntoRows(target + planeBytes * p, bitmap, p);
        MapRows(bitmap, p, lut[p]);
    }
    return true;
}

void CViewData::SetZoom(double zoom)
{
    if (m_pImage && !m_pImage->IsLoaded() && !LoadAndInitialise())
        return;
    if (m_imageBounds.Width() * zoom * m_dAspectX >= 50.0)
        m_dZoom = zoom;
}

double CViewData::FitZoom(const CRect& inner) const
{
    const int rows = GetRows(), columns = GetColumns();
    if (rows == 0 && columns == 0)
        return 1.0;
    return std::min(double(inner.bottom - inner.top) / (rows * m_dAspectY),
                    double(inner.right - inner.left) / (columns * m_dAspectX));
}

void CViewData::ResetZoom()
{
    m_dZoom = 1.0;
    m_bFit = 0;
    if (m_pImage && !m_pImage->IsLoaded() && !LoadAndInitialise())
        return;
    m_nCenterX = static_cast<int>(static_cast<unsigned>(GetColumns()) / 2);
    m_nCenterY = static_cast<int>(static_cast<unsigned>(GetRows()) / 2);
}

void CViewData::SetFit(int fit)
{
    m_bFit = fit;
    if (fit != 1)
        return;
    if (m_pImage && !m_pImage->IsLoaded() && !LoadAndInitialise())
        return;
    m_nCenterX = static_cast<int>(static_cast<unsigned>(GetColumns()) / 2);
    m_nCenterY = static_cast<int>(static_cast<unsigned>(GetRows()) / 2);
}

void CViewData::SetFrame(int frame)
{
    if (frame == m_nFrame)
        return;
    if (m_pImage && m_pImage->IsLoaded() && m_pImage->m_bFrameWindows && IsMonochrome()) {
        const auto before = m_pImage->GetStoredWindows(m_nFrame);
        const auto after = m_pImage->GetStoredWindows(frame);
        double centre = 0.0, width = 0.0;
        GetWindow(centre, width);
        if (!before.empty() && !after.empty() && before.front() == std::make_pair(centre, width))
            SetWindow(after.front().first, after.front().second);
    }
    m_nFrame = frame;
    SetDirty();
}

std::vector<std::pair<double, double>> CViewData::GetStoredWindows() const
{
    return m_pImage ? m_pImage->GetStoredWindows(m_nFrame) : std::vector<std::pair<double, double>>();
}

void CViewData::SetWindow(double centre, double width)
{
    if (width < 1.0)
        width = 1.0;
    if (IsMonochrome())
        m_pImage->m_pImage->setWindow(centre, width);
    m_bDirty = 1;
}

void CViewData::GetWindow(double& centre, double& width) const
{
    if (IsMonochrome())
        m_pImage->m_pImage->getWindow(centre, width);
}

void CViewData::SetBrightness(int value)
{
    m_nBrightness = std::clamp(value, -255, 255);
    for (int j = 0; j < 256; ++j)
        m_brightnessTable[j] = static_cast<uint8_t>(std::clamp(j + m_nBrightness, 0, 255));
    m_bDirty = 1;
}

void CViewData::SetContrast(int value)
{
    m_nContrast = std::clamp(value, -100, 100);
    const double f = (m_nContrast + 100) / 100.0;
    const double k = f * f;
    for (int i = 0; i < 256; ++i) {
        const double v = std::clamp(i * k - (k - 1.0) * 127.5, 0.0, 255.0);
        m_contrastTable[i] = static_cast<uint8_t>(v);
        m_invertedContrastTable[i] = static_cast<uint8_t>(255 - m_contrastTable[i]);
    }
    m_bDirty = 1;
}

void CViewData::ToggleInvert()
{
    if (IsMonochrome()) {
        DicomImage& image = *m_pImage->m_pImage;
        image.setPolarity(image.getPolarity() == EPP_Reverse ? EPP_Normal : EPP_Reverse);
    } else {
        m_bInvert = m_bInvert ? 0 : 1;
    }
    m_bDirty = 1;
}

int CViewData::IsInverted() const
{
    if (IsMonochrome())
        return m_pImage->m_pImage->getPolarity() == EPP_Reverse ? 1 : 0;
    return m_bInvert;
}

void CViewData::SetPalette(int id)
{
    if (id == m_nPaletteId)
        return;
    m_nPaletteId = id;
    LoadPaletteTable();
    m_bDirty = 1;
}

CPoint CViewData::ScreenToImage(int x, int y, const CRect& cell, bool clamp) const
{
    const double u = (x - cell.left - (cell.right - cell.left) * 0.5) / GetZoomX();
    const double v = (y - cell.top - (cell.bottom - cell.top) * 0.5) / GetZoomY();
    CPoint p(RoundHalfAway(u) + m_nCenterX, RoundHalfAway(v) + m_nCenterY);
    if (clamp)
        ClampPointToRect(p, m_imageBounds);
    return p;
}

CPoint CViewData::ImageToScreen(int x, int y, const CRect& cell) const
{
    const CPoint centre((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    return CPoint(RoundHalfAway((x - m_nCenterX) * GetZoomX()) + centre.x,
                  RoundHalfAway((y - m_nCenterY) * GetZoomY()) + centre.y);
}

CPoint CViewData::StoredToImage(int x, int y) const
{
    // About the middles, in half pixels so odd sizes stay exact: every result is a whole pixel edge.
    const int columns = m_imageBounds.Width(), rows = m_imageBounds.Height();
    const int storedColumns = IsTurned() ? rows : columns, storedRows = IsTurned() ? columns : rows;
    const int u = 2 * x - storedColumns, v = 2 * y - storedRows;
    const int* m = m_orientation;
    return CPoint((m[0] * u + m[1] * v + columns) / 2, (m[2] * u + m[3] * v + rows) / 2);
}

CPoint CViewData::StoredToScreen(int x, int y, const CRect& cell) const
{
    const CPoint p = StoredToImage(x, y);
    return ImageToScreen(p.x, p.y, cell);
}

const std::shared_ptr<CImagePlaneData>& CViewData::GetPlane() const
{
    if (m_bPlanePerFrame && m_pPlane && m_pImage && m_pImage->GetDataset() &&
        m_pPlane->m_nFrame != m_pImage->FileFrame(m_nFrame))
        *m_pPlane = CImagePlaneData(*m_pImage->GetDataset(), m_pImage->FileFrame(m_nFrame));
    return m_pPlane;
}

CPoint CViewData::ImageToStored(int x, int y) const
{
    // The matrix only turns and mirrors: its transpose undoes it.
    const int columns = m_imageBounds.Width(), rows = m_imageBounds.Height();
    const int storedColumns = IsTurned() ? rows : columns, storedRows = IsTurned() ? columns : rows;
    const int u = 2 * x - columns, v = 2 * y - rows;
    const int* m = m_orientation;
    return CPoint((m[0] * u + m[2] * v + storedColumns) / 2, (m[1] * u + m[3] * v + storedRows) / 2);
}

CRegionCalibration CViewData::RegionCalibration(const std::vector<CPoint>& points) const
{
    if (!m_pImage || m_pImage->m_ultrasoundRegions.empty())
        return CRegionCalibration();
    std::vector<std::pair<long, long>> stored;
    for (const CPoint& p : points) {
        const CPoint s = ImageToStored(p.x, p.y);
        stored.emplace_back(s.x, s.y);
    }
    CRegionCalibration calibration = CalibrationFor(m_pImage->m_ultrasoundRegions, stored);
    std::tie(calibration.dRowSpacing, calibration.dColumnSpacing) =
        ShownSpacing({calibration.dRowSpacing, calibration.dColumnSpacing});
    return calibration;
}

std::pair<double, double> CViewData::ShownSpacing(std::pair<double, double> rowColumn) const
{
    if (IsTurned())
        std::swap(rowColumn.first, rowColumn.second);
    return rowColumn;
}

int CViewData::StoredSide(int side) const
{
    static const CPoint kDirections[4] = {CPoint(0, -1), CPoint(0, 1), CPoint(-1, 0), CPoint(1, 0)};
    if (side < 0 || side > 3)
        return side;
    // The matrix only turns and mirrors, so its transpose takes shown directions back to stored ones.
    const CPoint v = kDirections[side];
    const int* m = m_orientation;
    const CPoint stored(m[0] * v.x + m[2] * v.y, m[1] * v.x + m[3] * v.y);
    for (int s = 0; s < 4; ++s)
        if (kDirections[s] == stored)
            return s;
    return side;
}

void CViewData::UpdateAspect()
{
    const double ratio = IsTurned() ? 1.0 / m_dStoredAspect : m_dStoredAspect;
    // The finer axis keeps the zoom, so Pixel to Pixel shows it one to one and nothing is thinned out.
    m_dAspectX = ratio >= 1.0 ? 1.0 : 1.0 / ratio;
    m_dAspectY = ratio >= 1.0 ? ratio : 1.0;
}

void CViewData::ChangeOrientation(EOrientationChange change)
{
    if (!m_pImage || !m_pImage->m_pImage || !m_bInitialised)
        return;
    DicomImage& image = *m_pImage->m_pImage;
    const int columns = GetColumns(), rows = GetRows();
    const bool done = change == ROTATE_RIGHT  ? image.rotateImage(90) != 0
                      : change == ROTATE_LEFT ? image.rotateImage(-90) != 0
                                              : image.flipImage(change == FLIP_HORIZONTAL ? 1 : 0,
                                                                change == FLIP_VERTICAL ? 1 : 0) != 0;
    if (!done)
        return;
    m_pImage->m_bReoriented = true;
    FollowOrientation(change, columns, rows);
    for (const auto& [view, other] : m_pImage->m_viewData)
        if (other && other.get() != this && other->m_bInitialised)
            other->FollowOrientation(change, columns, rows);
}

void CViewData::FollowOrientation(EOrientationChange change, int columns, int rows)
{
    // Points are pixel edges: pixel i spans [i, i + 1), so mirroring maps x to columns - x and a right
    // turn maps (x, y) to (rows - y, x), exactly as the library moves the pixels.
    static const int kChanges[4][4] = {{0, -1, 1, 0}, {0, 1, -1, 0}, {-1, 0, 0, 1}, {1, 0, 0, -1}};
    const int* c = kChanges[change];
    const int* m = m_orientation;
    const int product[4] = {c[0] * m[0] + c[1] * m[2], c[0] * m[1] + c[1] * m[3], c[2] * m[0] + c[3] * m[2],
                            c[2] * m[1] + c[3] * m[3]};
    std::copy(std::begin(product), std::end(product), m_orientation);
    const bool turn = change == ROTATE_RIGHT || change == ROTATE_LEFT;
    m_imageBounds = turn ? CRect(0, 0, rows, columns) : CRect(0, 0, columns, rows);
    UpdateAspect();
    auto move = [&](const CPoint& p) {
        switch (change) {
        case ROTATE_RIGHT:
            return CPoint(rows - p.y, p.x);
        case ROTATE_LEFT:
            return CPoint(p.y, columns - p.x);
        case FLIP_HORIZONTAL:
            return CPoint(columns - p.x, p.y);
        default:
            return CPoint(p.x, rows - p.y);
        }
    };
    // The image point at the cell's centre stays there, so a panned image turns in place.
    const CPoint centre = move(CPoint(m_nCenterX, m_nCenterY));
    m_nCenterX = centre.x;
    m_nCenterY = centre.y;
    for (const auto& object : m_objects) {
        const CPoint p1 = move(object->GetPoint1()), p2 = move(object->GetPoint2()),
                     p3 = move(object->GetPoint3());
        object->SetPoint1(p1.x, p1.y);
        object->SetPoint2(p2.x, p2.y);
        object->SetPoint3(p3.x, p3.y);
    }
    DeleteBitmap();
}

void CViewData::GetDrawRects(const CRect& inner, CRect& destination, CRect& source) const
{
    const double zx = GetZoomX(), zy = GetZoomY();
    CRect s(0, 0, GetColumns(), GetRows());
    CRect d(0, 0, static_cast<int>((s.right - s.left) * zx), static_cast<int>((s.bottom - s.top) * zy));
    d.OffsetRect((inner.right - inner.left) / 2 + inner.left - static_cast<int>((m_nCenterX - s.left) * zx),
                 (inner.bottom - inner.top) / 2 + inner.top - static_cast<int>((m_nCenterY - s.top) * zy));
    CRect dc;
    dc.IntersectRect(d, inner);
    if (dc.Width() < d.Width()) {
        const int oldLeft = s.left;
        s.left = static_cast<int>((dc.left - d.left) / zx);
        s.right =
            s.right + s.left - static_cast<int>(((dc.left - d.left) + (d.right - dc.right)) / zx) - oldLeft;
    }
    if (dc.Height() < d.Height()) {
        const int oldTop = s.top;
        s.top = static_cast<int>((dc.top - d.top) / zy);
        s.bottom =
            s.bottom + s.top - static_cast<int>(((dc.top - d.top) + (d.bottom - dc.bottom)) / zy) - oldTop;
    }
    if (dc.right < dc.left)
        std::swap(dc.left, dc.right);
    if (dc.bottom < dc.top)
        std::swap(dc.top, dc.bottom);
    destination = dc;
    source = s;
}

void CViewData::LoadStoredObjects()
{
    // The image is read again after every unload (scrolling far away and back): the objects the user
    // drew stay, after the stored ones, while the stored ones are made afresh from the file. Nothing may
    // point at the old stored ones afterwards.
    std::vector<std::unique_ptr<CGraphicObject>> drawn;
    for (std::unique_ptr<CGraphicObject>& object : m_objects) {
        if (object->m_bStored) {
            if (m_pNewObject == object.get())
                m_pNewObject = nullptr;
            if (m_pSelectedObject == object.get())
                m_pSelectedObject = nullptr;
        } else {
            drawn.push_back(std::move(object));
        }
    }
    m_objects.clear();
    if (DcmItem* dataset = m_pImage ? m_pImage->GetDataset() : nullptr)
        AppendStoredObjects(*dataset);
    for (std::unique_ptr<CGraphicObject>& object : drawn)
        m_objects.push_back(std::move(object));
}

void CViewData::AppendStoredObjects(DcmItem& dataset)
{
    // Points from the file may lie anywhere; kept on the image's pixels they are neither drawn off the
    // image nor used to read pixels outside it. A detached label's corner is kept there too, so that its
    // screen position and size stay within integers.
    const int lastColumn = std::max(GetColumns() - 1, 0), lastRow = std::max(GetRows() - 1, 0);
    // Stored points are in the stored image; when the pixels are already turned, so are they.
    const int storedLastColumn = IsTurned() ? lastRow : lastColumn;
    const int storedLastRow = IsTurned() ? lastColumn : lastRow;
    auto inside = [&](const CStoredPoint& p) {
        return StoredToImage(std::clamp(p.x, 0, storedLastColumn), std::clamp(p.y, 0, storedLastRow));
    };
    for (const CStoredAnnotation& stored : ReadStoredAnnotations(dataset)) {
        const int kind = KindFromName(stored.strType);
        if (kind < ID_LINE || kind > ID_ANNOTATION)
            continue; // a density meter is never stored for showing, and other names are not ours
        const CPoint first = inside(stored.first);
        std::unique_ptr<CGraphicObject> object = CreateGraphicObject(this, kind, first.x, first.y);
        if (!object)
            continue;
        object->SetLabelState(LabelStateFromName(stored.strLabelState));
        if (stored.labelPosition) {
            const CPoint p = inside(*stored.labelPosition);
            object->SetLabelPosition(p.x, p.y);
        }
        object->SetText(stored.strText);
        if (stored.second) {
            const CPoint p = inside(*stored.second);
            object->SetPoint2(p.x, p.y);
        }
        if (kind == ID_ANGLE && stored.third) {
            const CPoint p = inside(*stored.third);
            object->SetPoint3(p.x, p.y);
        }
        object->m_bStored = 1;
        m_objects.push_back(std::move(object));
    }
}

void CViewData::RemoveObject(CGraphicObject* object)
{
    auto it = std::find_if(m_objects.begin(), m_objects.end(),
                           [object](const std::unique_ptr<CGraphicObject>& o) { return o.get() == object; });
    if (it != m_objects.end()) {
        it->release(); // the caller destroys it
        m_objects.erase(it);
    }
}

std::shared_ptr<CViewData> GetViewData(CImageEntry& image, CSeriesView* view)
{
    std::shared_ptr<CViewData>& slot = image.m_viewData[view];
    if (!slot)
        slot = std::make_shared<CViewData>(&image, view);
    return slot;
}

void UnloadImage(CImageEntry& image, CSeriesView* view)
{
    auto it = image.m_viewData.find(view);
    if (it != image.m_viewData.end() && it->second)
        it->second->DeleteBitmap();
    // Every view's state was bound to the pixels that go now; each binds again to the next load.
    for (auto& entry : image.m_viewData)
        if (entry.second)
            entry.second->m_bInitialised = 0;
    image.Unload();
}

int CViewData::ClampPointToRect(CPoint& p, const CRect& rect)
{
    if (rect.PtInRect(p))
        return 0;
    p.x = std::clamp(p.x, rect.left, std::max(rect.left, rect.right));
    p.y = std::clamp(p.y, rect.top, std::max(rect.top, rect.bottom));
    return 1;
}
