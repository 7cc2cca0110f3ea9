/*
 * Supplies view/ with one maker that turns an object kind into a new concrete graphic object.
 * Ellipses and density meters have their own classes, and the four straight-segment kinds share
 * CLinearObject. Any other kind yields null.
 */
#include "graphics/GraphicObjects.h"

#include "graphics/DensityMeter.h"
#include "graphics/Ellipse.h"
#include "graphics/LinearObject.h"
#include "res/Resource.h"

namespace {

std::unique_ptr<CGraphicObject> MakeGraphicObject(CViewData* pViewData, int nKind, int x, int y)
{
    switch (nKind) {
    case ID_ELLIPSE:
        return std::make_unique<CEllipse>(pViewData, nKind, x, y);
    case ID_DENSITY_METER:
        return std::make_unique<CDensityMeter>(pViewData, nKind, x, y);
    case ID_LINE:
    case ID_ANGLE:
    case ID_ARROW:
    case ID_ANNOTATION:
        return std::make_unique<CLinearObject>(pViewData, nKind, x, y);
    default:
        return nullptr;
    }
}

} // namespace

void RegisterGraphicObjects()
{
    SetGraphicObjectMaker(&MakeGraphicObject);
}
