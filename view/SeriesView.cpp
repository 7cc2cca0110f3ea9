#include "view/SeriesView.h"

#include "media/CatalogueLabels.h"
#include "media/ImageEntry.h"
#include "media/PatientEntry.h"
#include "media/SeriesEntry.h"
#include "media/StudyEntry.h"
#include "res/Resource.h"
#include "view/CellPainter.h"
#include "view/ReferencePlanes.h"
#include "view/SeriesViewWindow.h"
#include "view/ViewData.h"
#include "view/ViewPreferences.h"

#include <algorithm>
#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

CSeriesView::CSeriesView(CSeriesViewWindow* pWindow)
    : m_pWindow(pWindow), m_nLayoutCommand(ID_GRID_2X2), m_inactiveFrameBrush(RGB(255, 0, 0)),
      m_activeFrameBrush(RGB(0, 255, 0)), m_nSavedLayoutCommand(ID_GRID_2X2), m_referenceFont("Arial", 120),
      m_backgroundBrush(RGB(0, 0, 0))
{
    ListenForDecodedImages(true);
}

CSeriesView::~CSeriesView()
{
    ListenForDecodedImages(false);
}

void CSeriesView::SetReferenceSwitches(int bOn)
{
    m_bShowFirstLastLines = bOn;
    m_bShowCurrentLine = bOn;
    m_bReferencePlaneOn = bOn;
}

int CSeriesView::ImageCount() const
{
    return m_pSeries == nullptr ? 0 : static_cast<int>(m_pSeries->m_images.size());
}

std::shared_ptr<CViewData> CSeriesView::ViewDataOfImage(int nIndex)
{
    if (m_pSeries == nullptr || nIndex < 0 || nIndex >= ImageCount())
        return nullptr;
    return GetViewData(*m_pSeries->m_images[static_cast<size_t>(nIndex)], this);
}

std::shared_ptr<CViewData> CSeriesView::ViewDataOfActiveCell()
{
    return ViewDataOfImage(m_nScrollPos + m_nActiveCell);
}

namespace {

const int kGrids[][3] = {{ID_GRID_1X1, 1, 1}, {ID_GRID_1X2, 1, 2}, {ID_GRID_2X1, 2, 1}, {ID_GRID_2X2, 2, 2},
                         {ID_GRID_2X3, 2, 3}, {ID_GRID_2X4, 2, 4}, {ID_GRID_3X2, 3, 2}, {ID_GRID_4X2, 4, 2},
                         {ID_GRID_4X4, 4, 4}, {ID_GRID_6X6, 6, 6}, {ID_GRID_8X8, 8, 8}};

} // namespace

bool CSeriesView::GridOfCommand(int nID, int& nRows, int& nColumns)
{
    for (const auto& grid : kGrids) {
        if (grid[0] == nID) {
            nRows = grid[1];
            nColumns = grid[2];
            return true;
        }
    }
    return false;
}

int CSeriesView::CommandOfGrid(int nRows, int nColumns)
{
    for (const auto& grid : kGrids)
        if (grid[1] == nRows && grid[2] == nColumns)
            return grid[0];
    return ID_GRID_NXN;
}

void CSeriesView::UsePreferences(CViewPreferences* pPreferences)
{
    m_pPreferences = pPreferences;
    if (m_pPreferences == nullptr)
        return;
    const int nTool =
        CViewPreferences::IsMouseTool(m_pPreferences->nMouseTool) ? m_pPreferences->nMouseTool : -1;
    m_bPanMode = nTool == ID_MOVE_PAN ? 1 : 0;
    m_bAdjustMode = nTool == ID_ADJUST ? 1 : 0;
    m_nMeasureTool = nTool >= ID_LINE && nTool <= ID_MOVE_OBJECTS ? nTool : -1;
    m_nZoomTool = nTool != -1 && !m_bPanMode && !m_bAdjustMode && m_nMeasureTool == -1 ? nTool : -1;
    m_bOverlayVisible = m_pPreferences->bOverlayVisible ? 1 : 0;
    m_bOverlayPlanes = m_pPreferences->bOverlayPlanes ? 1 : 0;
    m_bOverlayPlanesInverted = m_pPreferences->bOverlayPlanesInverted ? 1 : 0;
    m_bObjectsVisible = m_pPreferences->bObjectsVisible ? 1 : 0;
}

void CSeriesView::KeepTools()
{
    if (m_pPreferences == nullptr)
        return;
    m_pPreferences->nMouseTool = m_bPanMode          ? ID_MOVE_PAN
                                 : m_bAdjustMode     ? ID_ADJUST
                                 : m_nZoomTool != -1 ? m_nZoomTool
                                                     : m_nMeasureTool;
    m_pPreferences->bOverlayVisible = m_bOverlayVisible;
    m_pPreferences->bOverlayPlanes = m_bOverlayPlanes;
    m_pPreferences->bOverlayPlanesInverted = m_bOverlayPlanesInverted;
    m_pPreferences->bObjectsVisible = m_bObjectsVisible;
}

std::vector<CRect> CSeriesView::LayoutCells(int nWidth, int nHeight, int nRows, int nColumns)
{
    std::vector<CRect> cells(static_cast<size_t>(std::max(nRows * nColumns, 0)));
    if (nRows <= 0 || nColumns <= 0)
        return cells;
    // Cells are 2 pixels apart and 2 pixels from the top-left corner; when the size divides evenly the
    // 2-pixel margin is taken off first so the last cell keeps a right or bottom margin too.
    const int a = nWidth % nColumns == 0 ? 2 : 0;
    const int b = nHeight % nRows == 0 ? 2 : 0;
    const int sx = (nWidth - a) / nColumns;
    const int sy = (nHeight - b) / nRows;
    const int cw = sx - 2;
    const int ch = sy - 2;
    for (int k = 0; k < nRows * nColumns; ++k) {
        const int i = k % nColumns;
        const int j = k / nColumns;
        const int left = 2 + i * sx;
        const int top = 2 + j * sy;
        cells[static_cast<size_t>(k)] = CRect(left, top, left + cw, top + ch);
    }
    return cells;
}

void CSeriesView::LayoutCellRects()
{
    const CSize size = m_pWindow->GetClientSize();
    m_cellRects = LayoutCells(size.cx, size.cy, m_nRows, m_nColumns);
    m_nCellCount = m_nRows * m_nColumns;
}

void CSeriesView::Layout()
{
    LayoutCellRects();
    const CSize size = m_pWindow->GetClientSize();
    m_pWindow->CreateBackBuffer(size.cx, size.cy);
    RedrawAll();
}

void CSeriesView::OnSize(int /*nWidth*/, int /*nHeight*/)
{
    Layout();
}

void CSeriesView::RedrawAll()
{
    m_bRedrawAll = 1;
    m_pWindow->RedrawWindow(nullptr);
}

void CSeriesView::RedrawCurrentCell(CViewData* pViewData)
{
    if (m_nActiveCell < 0 || m_nActiveCell >= static_cast<int>(m_cellRects.size()))
        return;
    CRect cell = m_cellRects[static_cast<size_t>(m_nActiveCell)];
    DrawCellIntoBuffer(pViewData, cell);
    cell.InflateRect(2, 2);
    m_pWindow->RedrawWindow(&cell);
}

void CSeriesView::DrawCellIntoBuffer(CViewData* pViewData, const CRect& cell)
{
    if (pViewData == nullptr || pViewData->GetImageEntry() == nullptr)
        return;
    // Also when another view loaded the image after this state was made: it is bound to the pixels
    // before it is drawn, so it never shows uninitialised (no centre, overlay or plane).
    pViewData->LoadIfNeeded();
    // A frame of a long video outside its decoded window is asked of the decode pool rather than decoded
    // here: the cell waits, marked and without an overlay naming a frame it does not show, and is painted
    // when the window arrives (OnImageDecoded).
    if (!pViewData->GetImageEntry()->RequestFrame(std::max(pViewData->m_nFrame, 0))) {
        DrawPlaceholder(cell);
        return;
    }
    // A change the user made to the active image goes to the linked pane; an image of a following
    // pane takes what it follows.
    if (m_nDisplayLink != 0 && m_bActiveView && pViewData == m_pCurrentViewData.get())
        PushLinkedDisplay(*pViewData);
    if (m_followed.nFlags != 0)
        ApplyFollowed(*pViewData);
    // The current image may have been loaded by another path (a reference line, the other pane) since
    // it became current: its frames and rate are taken now, before its overlay is drawn.
    if (pViewData == m_pCurrentViewData.get())
        EnsureCineSetUp();
    // Grids larger than the projected range, and images loaded after the reference was set, take the
    // current reference when they are drawn.
    if (m_bReferencePlaneOn && m_pReferenceCurrent != nullptr && pViewData->GetReferencePlanes() != nullptr)
        pViewData->GetReferencePlanes()->SetCurrent(m_pReferenceCurrent);
    CCanvas* pCanvas = m_pWindow->GetBackBufferCanvas();
    if (pCanvas == nullptr)
        return;
    CCellPaintOptions options;
    options.bActiveView = m_bActiveView;
    options.bShowFirstLastLines = m_bShowFirstLastLines;
    options.bShowCurrentLine = m_bShowCurrentLine;
    options.bReferencePlaneOn = m_bReferencePlaneOn;
    options.bOverlayVisible = m_bOverlayVisible;
    options.bObjectsVisible = m_bObjectsVisible;
    options.pPlaneMarks = &m_planeMarks;
    DrawCell(*pCanvas, pViewData, cell, options);
    DrawActiveMarksIfActive(*pCanvas, cell);
}

void CSeriesView::DrawActiveMarksIfActive(CCanvas& canvas, const CRect& cell)
{
    // Where a grid has several cells, the active one is told by its shape as well as by its colour:
    // brackets in its corners, for users who do not tell the frames' green from their red.
    if (m_cellRects.size() < 2 || m_nActiveCell < 0 ||
        m_nActiveCell >= static_cast<int>(m_cellRects.size()) ||
        !(cell == m_cellRects[static_cast<size_t>(m_nActiveCell)]))
        return;
    const double dScale = canvas.DeviceScale();
    const int t = std::max(2, static_cast<int>(std::lround(2 * dScale)));  // thickness
    const int n = std::max(8, static_cast<int>(std::lround(14 * dScale))); // length of each arm
    CRect inner = cell;
    inner.DeflateRect(1, 1);
    if (inner.Width() < 3 * n || inner.Height() < 3 * n)
        return;
    const int l = inner.left, r = inner.right, tp = inner.top, b = inner.bottom;
    const CRect arms[] = {CRect(l, tp, l + n, tp + t), CRect(l, tp, l + t, tp + n), // top left
                          CRect(r - n, tp, r, tp + t), CRect(r - t, tp, r, tp + n), // top right
                          CRect(l, b - t, l + n, b),   CRect(l, b - n, l + t, b),   // bottom left
                          CRect(r - n, b - t, r, b),   CRect(r - t, b - n, r, b)};  // bottom right
    for (const CRect& arm : arms)
        canvas.FillRect(arm, m_activeFrameBrush);
}

void CSeriesView::RedrawCellContent(int nCell)
{
    const int i = m_nScrollPos + nCell;
    if (m_pSeries == nullptr || nCell < 0 || nCell >= static_cast<int>(m_cellRects.size()) ||
        i >= ImageCount())
        return;
    CImageEntry* pEntry = m_pSeries->m_images[static_cast<size_t>(i)].get();
    const CRect& cell = m_cellRects[static_cast<size_t>(nCell)];
    if (IsWaitingForImage(*pEntry)) {
        DrawPlaceholder(cell);
        return;
    }
    std::shared_ptr<CViewData> pViewData = GetViewData(*pEntry, this);
    if (pViewData)
        DrawCellIntoBuffer(pViewData.get(), cell);
}

void CSeriesView::OnPaint(const CRect& /*paintRect*/)
{
    if (!m_bRedrawAll)
        return; // the window copies the back buffer as it is
    CCanvas* pCanvas = m_pWindow->GetBackBufferCanvas();
    if (pCanvas == nullptr)
        return;
    // The whole buffer is rebuilt, not just the exposed part, so a later partial paint never copies
    // stale pixels from outside it.
    const CSize size = m_pWindow->GetClientSize();
    pCanvas->FillRect(CRect(0, 0, size.cx, size.cy), m_backgroundBrush);
    for (int k = 0; k < static_cast<int>(m_cellRects.size()); ++k)
        pCanvas->FrameRect(m_cellRects[static_cast<size_t>(k)],
                           k == m_nActiveCell ? m_activeFrameBrush : m_inactiveFrameBrush);
    PaintCells(*pCanvas);
    m_bRedrawAll = 0;
}

void CSeriesView::PaintCells(CCanvas& /*canvas*/)
{
    const int n = ImageCount();
    if (n == 0)
        return;
    const int p = m_nScrollPos;
    const int v = std::min({m_nCellCount, n - p, static_cast<int>(m_cellRects.size())});
    for (int i = 0; i < n; ++i) {
        CImageEntry* pEntry = m_pSeries->m_images[static_cast<size_t>(i)].get();
        if (i >= p && i < p + v) {
            // With background decoding a cell whose image has not arrived waits, marked, for it.
            if (IsWaitingForImage(*pEntry)) {
                DrawPlaceholder(m_cellRects[static_cast<size_t>(i - p)]);
                continue;
            }
            // The active cell shows the current image, which cine may have moved off the cell's own.
            std::shared_ptr<CViewData> pViewData = i - p == m_nActiveCell && m_pCurrentViewData
                                                       ? m_pCurrentViewData
                                                       : GetViewData(*pEntry, this);
            DrawCellIntoBuffer(pViewData.get(), m_cellRects[static_cast<size_t>(i - p)]);
        } else if ((i < p || i > p + v) &&
                   (!m_pCurrentViewData || m_pCurrentViewData->GetImageEntry() != pEntry)) {
            // Decoded images outside the shown range are dropped, so memory follows the grid size
            // rather than the series length; the one just after the page is kept for the next line.
            UnloadImage(*pEntry, this);
            GetViewData(*pEntry, this)->SetDirty();
        }
    }
    PrefetchAround();
}

std::shared_ptr<CViewData> CSeriesView::CellAtPoint(const CPoint& point, CRect* pCell)
{
    for (int k = 0; k < static_cast<int>(m_cellRects.size()); ++k) {
        const CRect& cell = m_cellRects[static_cast<size_t>(k)];
        if (cell.PtInRect(point)) {
            if (pCell != nullptr)
                *pCell = cell;
            return ViewDataOfImage(m_nScrollPos + k);
        }
    }
    return nullptr;
}

void CSeriesView::SetActiveCell(int nIndex)
{
    if (m_pSeries == nullptr)
        return;
    if (m_nCineState != CINE_STOPPED && nIndex != m_nActiveCell)
        StopCine();
    const int nOld = m_nActiveCell;
    m_nActiveCell = nIndex;
    m_pCurrentViewData = ViewDataOfActiveCell();
    if (m_pCurrentViewData) {
        MoveActiveFrame(nOld, m_nActiveCell);
    } else {
        // An empty cell never becomes active: the previous one stays.
        m_nActiveCell = nOld;
        m_pCurrentViewData = ViewDataOfActiveCell();
    }
    // With background decoding an image still on its way is not waited for: its arrival sets it up.
    if (m_pCurrentViewData && m_pCurrentViewData->GetImageEntry() != nullptr &&
        !IsWaitingForImage(*m_pCurrentViewData->GetImageEntry()))
        m_pCurrentViewData->LoadIfNeeded();
    SetUpCurrentImage();
}

void CSeriesView::SetUpCurrentImage()
{
    CineSetUp();
    for (CSeriesView* pPane : m_pWindow->GetFramePanes())
        if (pPane != nullptr)
            pPane->SetCurrentReference(m_pCurrentViewData.get());
}

void CSeriesView::MoveActiveFrame(int nOld, int nNew)
{
    if (nOld == nNew)
        return;
    const int nCells = static_cast<int>(m_cellRects.size());
    CCanvas* pCanvas = m_pWindow->GetBackBufferCanvas();
    for (int k : {nOld, nNew}) {
        if (k < 0 || k >= nCells)
            continue;
        CRect cell = m_cellRects[static_cast<size_t>(k)];
        if (pCanvas != nullptr) {
            pCanvas->FrameRect(cell, k == nNew ? m_activeFrameBrush : m_inactiveFrameBrush);
            // The cell left loses its corner marks (drawn again without them); the new one gains them.
            if (k == nOld)
                RedrawCellContent(k);
            else
                DrawActiveMarksIfActive(*pCanvas, cell);
        }
        cell.InflateRect(2, 2);
        m_pWindow->RedrawWindow(&cell);
    }
}

void CSeriesView::ReleaseSeries()
{
    if (m_pSeries == nullptr)
        return;
    for (auto& pEntry : m_pSeries->m_images)
        UnloadImage(*pEntry, this);
#if defined(__GLIBC__)
    // The decoded images were many blocks of a few hundred kilobytes that the allocator keeps for
    // reuse; handing them back lets the process shrink after a long series.
    malloc_trim(0);
#endif
}

void CSeriesView::LoadSeries(CSeriesEntry* pSeries, int /*nPaneIndex*/)
{
    // Playback belongs to the series it started in.
    if (m_nCineState != CINE_STOPPED)
        EndCine();
    ReleaseSeries();
    m_pCurrentViewData.reset();
    m_pSeries = pSeries;
    if (m_pSeries == nullptr)
        return;
    if (ImageCount() == 1) {
        m_nRows = m_nColumns = 1;
        m_nLayoutCommand = m_nSavedLayoutCommand = ID_GRID_1X1;
        ConfigureScrollBar(1, 0);
    } else {
        // The grid the user last chose, else 2 x 2; a single image is always shown alone.
        const bool bKept = m_pPreferences != nullptr &&
                           CViewPreferences::IsGrid(m_pPreferences->nGridRows, m_pPreferences->nGridColumns);
        m_nRows = bKept ? m_pPreferences->nGridRows : 2;
        m_nColumns = bKept ? m_pPreferences->nGridColumns : 2;
        m_nLayoutCommand = m_nSavedLayoutCommand = CommandOfGrid(m_nRows, m_nColumns);
        ConfigureScrollBar(m_nRows * m_nColumns, 0);
    }
    Layout();

    const CStudyEntry* pStudy = m_pSeries->m_pStudy;
    const CPatientEntry* pPatient = pStudy != nullptr ? pStudy->m_pPatient : nullptr;
    std::string strStudy;
    if (pStudy != nullptr)
        strStudy = pStudy->m_strStudyID.empty() ? pStudy->m_strStudyInstanceUID : pStudy->m_strStudyID;
    // A key selection is named by its document ("Key Images: Of Interest, ..."), not by a series UID.
    const std::string& strSeries =
        m_pSeries->m_strKeyTitle.empty() ? m_pSeries->m_strSeriesInstanceUID : m_pSeries->m_strKeyTitle;
    m_pWindow->SetFrameTitle((pPatient != nullptr ? PatientLabel(*pPatient) : std::string()) + " \\ " +
                             strStudy + " \\ " + strSeries);
    ConfigureScrollBar(m_nCellCount, 0);
    SetActiveCell(0);
    for (auto& pEntry : m_pSeries->m_images)
        GetViewData(*pEntry, this)->SetDirty();
    RedrawAll();
}

void CSeriesView::ActivateThisView()
{
    m_pWindow->SetFocus();
    if (m_bActiveView)
        return;
    CSeriesView* pPrevious = nullptr;
    for (CSeriesView* pPane : m_pWindow->GetFramePanes())
        if (pPane != this && pPane != nullptr && pPane->IsActiveView())
            pPrevious = pPane;
    m_pWindow->ActivateView();
    if (m_pSeries != nullptr)
        RedrawAll();
    if (pPrevious != nullptr)
        pPrevious->RedrawAll();
    m_pWindow->UpdateFrameTitles();
}
