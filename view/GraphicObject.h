// A measurement or annotation drawn over an image, held in image pixels and owned by its CViewData.
#pragma once

#include "view/Geometry.h"

class CCanvas;
class CViewData;

class CGraphicObject {
public:
    virtual ~CGraphicObject() = default;
    // Draws the object into the cell, mapping its points through the view data.
    virtual void Draw(CCanvas& canvas, const CViewData& viewData, const CRect& cell) = 0;
};
