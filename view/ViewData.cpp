#include "view/ViewData.h"

#include "media/ImageEntry.h"
#include "media/ImagePlaneData.h"
#include "media/StoredAnnotations.h"
#include "res/Resource.h"
#include "view/GraphicObject.h"
#include "view/ImageScaler.h"
#include "view/OverlayInfo.h"
#include "view/ReferencePlanes.h"
#include "view/Windowing.h"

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
    m_nCenterX = static_cast<int>(static_cast<unsigned>(GetColumns()) / 2);
    m_nCenterY = static_cast<int>(static_cast<unsigned>(GetRows()) / 2);
    m_imageBounds = CRect(0, 0, GetColumns(), GetRows());
    m_pPlane = std::make_shared<CImagePlaneData>(*m_pImage->GetDataset());
    m_pOverlay->Build();
    LoadStoredObjects();
    SetBrightness(m_pImage->m_nDefaultBrightness);
    SetContrast(m_pImage->m_nDefaultContrast);
    m_bInvert = m_pImage->m_bDefaultInvert ? 1 : 0;
    if (!m_pReferencePlanes)
        m_pReferencePlanes = std::make_unique<CReferencePlanes>(this);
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

const CImageBuffer* CViewData::GetReducedBitmap(const CRect& source, int width, int height)
{
    if (!m_pImage || !m_pImage->m_pImage || !IsMonochrome() || width <= 0 || height <= 0)
        return nullptr;
    if (!m_pPaletteTable)
        LoadPaletteTable();
    if (!m_bIdentityPalette)
        return nullptr;
    DicomImage& image = *m_pImage->m_pImage;
    const int frame = std::max(m_nFrame, 0);
    const void* from = image.getInterData();
    bool rewindow = m_bDirty != 0;
    if (m_bReducedStale || !m_pReduced || m_pReduced->nWidth != width || m_pReduced->nHeight != height ||
        m_reducedSource != source || m_nReducedFrame != frame || m_pReducedFrom != from) {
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
    DicomImage& image = *m_pImage->m_pImage;
    const int columns = GetColumns();
    const int rows = GetRows();
    if (columns <= 0 || rows <= 0)
        return false;
    const bool monochrome = IsMonochrome();
    // A grey image under the identity palette stays one plane: the scaler then has a third of the work
    // and the result is the same as three equal planes.
    const EPixelFormat format =
        monochrome && m_bIdentityPalette ? EPixelFormat::Gray8 : EPixelFormat::RGBPlanar;
    if (!m_pBitmap || m_pBitmap->nWidth != columns || m_pBitmap->nHeight != rows ||
        m_pBitmap->format != format) {
        m_pBitmap = std::make_unique<CImageBuffer>();
        m_pBitmap->Allocate(columns, rows, format, AlignedStride(columns));
        m_renderedRect = CRect();
    }
    CImageBuffer& bitmap = *m_pBitmap;
    const CPaletteTable& palette = *m_pPaletteTable;
    const int frame = std::max(m_nFrame, 0);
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
                             monochrome ? 0 : 1))
        return true; // nothing came back: the previous pixels (black at first) stay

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
    if (m_imageBounds.Width() * zoom >= 50.0)
        m_dZoom = zoom;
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
    const double u = (x - cell.left - (cell.right - cell.left) * 0.5) / m_dZoom;
    const double v = (y - cell.top - (cell.bottom - cell.top) * 0.5) / m_dZoom;
    CPoint p(RoundHalfAway(u) + m_nCenterX, RoundHalfAway(v) + m_nCenterY);
    if (clamp)
        ClampPointToRect(p, m_imageBounds);
    return p;
}

CPoint CViewData::ImageToScreen(int x, int y, const CRect& cell) const
{
    const CPoint centre((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    return CPoint(RoundHalfAway((x - m_nCenterX) * m_dZoom) + centre.x,
                  RoundHalfAway((y - m_nCenterY) * m_dZoom) + centre.y);
}

void CViewData::GetDrawRects(const CRect& inner, CRect& destination, CRect& source) const
{
    const double z = m_dZoom;
    CRect s(0, 0, GetColumns(), GetRows());
    CRect d(0, 0, static_cast<int>((s.right - s.left) * z), static_cast<int>((s.bottom - s.top) * z));
    d.OffsetRect((inner.right - inner.left) / 2 + inner.left - static_cast<int>((m_nCenterX - s.left) * z),
                 (inner.bottom - inner.top) / 2 + inner.top - static_cast<int>((m_nCenterY - s.top) * z));
    CRect dc;
    dc.IntersectRect(d, inner);
    if (dc.Width() < d.Width()) {
        const int oldLeft = s.left;
        s.left = static_cast<int>((dc.left - d.left) / z);
        s.right =
            s.right + s.left - static_cast<int>(((dc.left - d.left) + (d.right - dc.right)) / z) - oldLeft;
    }
    if (dc.Height() < d.Height()) {
        const int oldTop = s.top;
        s.top = static_cast<int>((dc.top - d.top) / z);
        s.bottom =
            s.bottom + s.top - static_cast<int>(((dc.top - d.top) + (d.bottom - dc.bottom)) / z) - oldTop;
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
    // Objects drawn earlier in this view leave with the vector; nothing may point at them afterwards.
    m_pNewObject = nullptr;
    m_pSelectedObject = nullptr;
    m_objects.clear();
    DcmItem* dataset = m_pImage ? m_pImage->GetDataset() : nullptr;
    if (!dataset)
        return;
    // Points from the file may lie anywhere; kept on the image's pixels they are neither drawn off the
    // image nor used to read pixels outside it. A detached label's corner is kept there too, so that its
    // screen position and size stay within integers.
    const int lastColumn = std::max(GetColumns() - 1, 0), lastRow = std::max(GetRows() - 1, 0);
    auto inside = [&](const CStoredPoint& p) {
        return CPoint(std::clamp(p.x, 0, lastColumn), std::clamp(p.y, 0, lastRow));
    };
    for (const CStoredAnnotation& stored : ReadStoredAnnotations(*dataset)) {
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
