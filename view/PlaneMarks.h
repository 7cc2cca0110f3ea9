// Where the planes of an MPR window cut the images of other windows: each plane is a point and a
// normal in a frame of reference, drawn over an image of the same frame as the segment where it meets
// the image's plane, in the plane's colour. The MPR window publishes its planes; series views draw them
// over every image they show, active or not.
#pragma once

#include "media/ImagePlaneData.h"
#include "view/Canvas.h"
#include "view/Geometry.h"

#include <string>
#include <vector>

class CCanvas;
class CViewData;

struct CPlaneMark {
    std::string strFrameOfReferenceUID;
    CVector3 point{};
    CVector3 normal{}; // unit
    COLORREF colour = 0;

    bool operator==(const CPlaneMark& other) const;
};

// The segment where the mark's plane cuts the image, in stored pixel edges (x from 0 at the left edge of
// the first column to nColumns at the right edge of the last). False when the image has no geometry,
// another frame of reference, lies parallel to the plane or is not reached by it.
bool PlaneCutsImage(const CImagePlaneData& image, const CPlaneMark& mark, double& x0, double& y0, double& x1,
                    double& y1);

// Draws the marks that cut the view data's image, within the displayed rectangle of the cell.
void DrawPlaneMarks(CCanvas& canvas, const CViewData& viewData, const CRect& cell, const CRect& displayed,
                    const std::vector<CPlaneMark>& marks);
