// What the user chooses in one series window and expects of the next, and of the next run: the grid, the
// mouse tool, the overlay and object switches and the cine rate. Owned by the application (which keeps it
// in its settings) and shared by its series views: each view starts from it and writes back what the user
// changes. A view without one keeps the built-in defaults.
#pragma once

#include "res/Resource.h"

#include <algorithm>
#include <cmath>
#include <iterator>

struct CViewPreferences {
    // The grid of series with several images; 0 for the built-in default (2 x 2).
    int nGridRows = 0;
    int nGridColumns = 0;
    // The mouse tool that is on (a zoom tool, pan, adjust or a drawing tool), or -1 for none.
    int nMouseTool = -1;
    int bOverlayVisible = 1;
    int bOverlayPlanes = 1;
    int bOverlayPlanesInverted = 0;
    int bObjectsVisible = 1;
    // Frames per second for images that give no rate of their own; 0 for the built-in default.
    double dCineRate = 0.0;

    // The largest grid the grid dialog offers, and the range of the rate dialog.
    static constexpr int kMaxGrid = 10;
    static constexpr double kMinCineRate = 0.1;
    static constexpr double kMaxCineRate = 100.0;

    static bool IsGrid(int nRows, int nColumns)
    {
        return nRows >= 1 && nRows <= kMaxGrid && nColumns >= 1 && nColumns <= kMaxGrid;
    }
    // The mouse tools: the zoom tools, pan, adjust and the drawing tools, in the order of their commands.
    static constexpr int kMouseTools[] = {ID_FREE_ZOOM,     ID_ZOOM_IN,     ID_ZOOM_OUT, ID_WINDOW_ZOOM,
                                          ID_SPY_GLASS,     ID_MOVE_PAN,    ID_ADJUST,   ID_LINE,
                                          ID_ANGLE,         ID_ELLIPSE,     ID_ARROW,    ID_ANNOTATION,
                                          ID_DENSITY_METER, ID_MOVE_OBJECTS};

    static bool IsMouseTool(int nID)
    {
        return std::find(std::begin(kMouseTools), std::end(kMouseTools), nID) != std::end(kMouseTools);
    }
    static bool IsCineRate(double dRate)
    {
        return std::isfinite(dRate) && dRate >= kMinCineRate && dRate <= kMaxCineRate;
    }
};
