#include "view/CellPainter.h"

#include "media/ImageEntry.h"
#include "view/Canvas.h"
#include "view/GraphicObject.h"
#include "view/OverlayInfo.h"
#include "view/PresentationDisplay.h"
#include "view/ReferencePlanes.h"
#include "view/ViewData.h"

#include <algorithm>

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
    canvas.ResetClip();
}
