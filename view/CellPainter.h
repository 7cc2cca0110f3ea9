// Draws one grid cell of a series view from a CViewData: the image scaled into the cell, then the
// reference lines, the overlay text and the graphic objects.
#pragma once

#include "view/Canvas.h"
#include "view/Geometry.h"
#include "view/PlaneMarks.h"

#include <vector>

#include <vector>

class CCanvas;
class CViewData;

// The view's switches the cell painter needs.
struct CCellPaintOptions {
    int bActiveView = 0;         // reference lines are drawn only in views that are not active
    int bShowFirstLastLines = 0; // first-image and last-image reference lines
    int bShowCurrentLine = 0;    // current-image reference line
    int bReferencePlaneOn = 0;   // projected outline and the black under-line
    int bOverlayVisible = 1;
    int bObjectsVisible = 1;
    const std::vector<CPlaneMark>* pPlaneMarks = nullptr; // planes of MPR windows, drawn in every view
};

void DrawCell(CCanvas& canvas, CViewData* viewData, const CRect& cell, const CCellPaintOptions& options);

// The mark of a key image: a five-pointed star in the cell's top-right corner, its points from the top
// clockwise, alternately outer and inner; drawn gold, outlined in black so it reads on any image.
constexpr COLORREF kKeyImageStarColor = RGB(255, 200, 0);
std::vector<CPoint> KeyImageStar(const CRect& cell);
