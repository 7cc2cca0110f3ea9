#include "view/CellPainter.h"

#include "media/ImageEntry.h"
#include "res/Translate.h"
#include "view/Canvas.h"
#include "view/GraphicObject.h"
#include "view/OverlayInfo.h"
#include "view/PresentationDisplay.h"
#include "view/ReferencePlanes.h"
#include "view/ViewData.h"

#include <algorithm>
#include <cmath>

void DrawCell(CCanvas& canvas, CViewData* viewData, const CRect& cell, const CCellPaintOptions& options)
{
    if (!viewData || !viewData->GetImageEntry() || !viewData->GetImageEntry()->m_pImage)
        return;
    CCanvasStateSaver saver(canvas);
    CRect inner = cell;
    inner.DeflateRect(1, 1);
    canvas.SetClipRect(inner);
    canvas.FillRect(inner, CBrush(RGB(0, 0, 0)));
    // The rectangles come first so that only the part of the image the cell shows is rendered.
    const double zoom = viewData->GetZoom();
    if (viewData->GetFit() && !viewData->FitPresentationArea(inner))
        viewData->SetZoom(viewData->FitZoom(inner));
    CRect destination, source;
    viewData->GetDrawRects(inner, destination, source);
    // A minified image is reduced before it is windowed, and the reduction is kept while only the
    // window changes: a window drag then costs a window over the screen pixels.
    const bool minified = destination.Width() > 0 && destination.Height() > 0 &&
                          destination.Width() < source.Width() && destination.Height() < source.Height();
    const CImageBuffer* reduced =
        minified ? viewData->GetReducedBitmap(source, destination.Width(), destination.Height()) : nullptr;
    const CImageBuffer* bitmap = reduced ? reduced : viewData->GetBitmap(source);
    if (!bitmap) {
        viewData->SetZoom(zoom); // an image that cannot be shown keeps its zoom
        if (const std::string& reason = viewData->GetImageEntry()->m_strUndecodable; !reason.empty()) {
            canvas.SetTextColor(RGB(255, 255, 255));
            canvas.SetBkMode(TRANSPARENT);
            CRect place = inner;
            canvas.DrawText(Tr("Media", reason), place, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        canvas.ResetClip();
        return;
    }
    viewData->m_displayedRect = destination;
    if (reduced)
        canvas.DrawImage(*reduced, CRect(0, 0, reduced->nWidth, reduced->nHeight), destination);
    else if (!destination.IsRectEmpty() && !source.IsRectEmpty())
        canvas.DrawImage(*bitmap, source, destination);

    // A presentation state's shutters cover the pixels before anything is drawn over them.
    const CPresentationDisplay* presentation = viewData->GetPresentation();
    if (presentation)
        DrawPresentationShutters(canvas, *viewData, *presentation, cell);

    CReferencePlanes* planes = viewData->GetReferencePlanes();
    if (!options.bActiveView && planes) {
        const bool planeOn = options.bReferencePlaneOn != 0;
        if (options.bShowFirstLastLines) {
            const CReferenceLineStyle style = CReferenceLineStyle::FirstLast();
            planes->DrawSlot(CReferencePlanes::FIRST, canvas, style, *viewData, cell, destination, planeOn);
            planes->DrawSlot(CReferencePlanes::LAST, canvas, style, *viewData, cell, destination, planeOn);
        }
        if (options.bShowCurrentLine)
            planes->DrawSlot(CReferencePlanes::CURRENT, canvas, CReferenceLineStyle::Current(), *viewData,
                             cell, destination, planeOn);
    }
    if (options.pPlaneMarks)
        DrawPlaneMarks(canvas, *viewData, cell, destination, *options.pPlaneMarks);
    canvas.SetClipRect(inner);
    if (COverlayInfo* overlay = viewData->GetOverlay()) {
        // A lossy image keeps its mark with the rest of the overlay hidden.
        if (options.bOverlayVisible)
            overlay->Paint(canvas, cell);
        else
            overlay->PaintLossyMark(canvas, cell);
    }
    if (presentation && options.bObjectsVisible) {
        DrawPresentationObjects(canvas, *viewData, *presentation, cell);
    }
    if (options.bObjectsVisible) {
        for (const auto& object : viewData->m_objects)
            object->Draw(canvas, cell);
    }
    if (viewData->GetImageEntry()->m_bKeyImage) {
        const std::vector<CPoint> star = KeyImageStar(cell);
        canvas.SelectPen(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
        canvas.SelectBrush(CBrush(kKeyImageStarColor));
        canvas.Polygon(star.data(), static_cast<int>(star.size()));
    }
    canvas.ResetClip();
}

std::vector<CPoint> KeyImageStar(const CRect& cell)
{
    // Small cells get a smaller star, never under 4 pixels across its points.
    const double outer = std::clamp(std::min(cell.Width(), cell.Height()) / 24.0, 4.0, 10.0);
    const double inner = outer * 0.4;
    const double margin = 4.0;
    const double cx = cell.right - 1 - margin - outer, cy = cell.top + 1 + margin + outer;
    std::vector<CPoint> points;
    for (int k = 0; k < 10; ++k) {
        const double angle = k * 3.14159265358979323846 / 5.0;
        const double r = k % 2 == 0 ? outer : inner;
        points.emplace_back(static_cast<int>(std::lround(cx + r * std::sin(angle))),
                            static_cast<int>(std::lround(cy - r * std::cos(angle))));
    }
    return points;
}
