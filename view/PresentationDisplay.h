// A presentation state applied to one image in one view: the state (shared with the browser's and the
// menu's other users), what it asks for the frame shown, and the shuttered runs of stored pixels ready to
// draw. The view data owns one while a state is applied; DrawPresentation paints the shutters and the
// state's graphic and text objects over the cell, read-only, through the canvas.
#pragma once

#include "media/PresentationState.h"
#include "view/Geometry.h"

#include <memory>
#include <utility>
#include <vector>

class CCanvas;
class CViewData;

struct CPresentationDisplay {
    std::shared_ptr<CPresentationState> pState;
    CPresentationView view;
    int nFrame = 0;
    // Shuttered stored pixels as rectangles of pixel edges (0-based, right and bottom exclusive).
    std::vector<CRect> shutterRuns;
};

// The stored pixels of a columns × rows image that the view's shutters cover, as runs along rows.
std::vector<CRect> ShutterRuns(const CPresentationView& view, int columns, int rows);

// A point of the state (image pixels of the stored image, or fractions of the displayed area) on the
// screen of the cell, exactly (not rounded).
std::pair<double, double> PresentationToScreen(const CViewData& viewData, const CPresentationView& view,
                                               const CPresentationPoint& point, bool displayUnits,
                                               const CRect& cell);

// Fills the shuttered pixels with the shutter grey.
void DrawPresentationShutters(CCanvas& canvas, const CViewData& viewData, const CPresentationDisplay& display,
                              const CRect& cell);
// Draws the state's graphic and text objects, layer by layer.
void DrawPresentationObjects(CCanvas& canvas, const CViewData& viewData, const CPresentationDisplay& display,
                             const CRect& cell);
