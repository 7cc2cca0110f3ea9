/*
 * Looks up the attributes of one frame of a multi-frame dataset in its functional group sequences.
 * FindFrameGroup is the common lookup: the frame's own Per-Frame item first, then the Shared item.
 * GetFrameWindows builds its window list on that lookup. GetPerFrameRescale reads the Per-Frame
 * item directly, and only when neither the dataset nor the shared groups give a rescale.
 */
#include "media/FunctionalGroups.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <cmath>

DcmItem* FindFrameGroup(DcmItem& ds, int frame, const DcmTagKey& macro)
{
    DcmItem* group = nullptr;
    DcmItem* result = nullptr;
    // A negative frame skips the per-frame lookup and takes the shared item only.
    if (frame >= 0 &&
        ds.findAndGetSequenceItem(DCM_PerFrameFunctionalGroupsSequence, group,
                                  static_cast<signed long>(frame))
            .good() &&
        group && group->findAndGetSequenceItem(macro, result, 0).good() && result)
        return result;
    group = nullptr;
    if (ds.findAndGetSequenceItem(DCM_SharedFunctionalGroupsSequence, group, 0).good() && group &&
        group->findAndGetSequenceItem(macro, result, 0).good() && result)
        return result;
    return nullptr;
}

std::vector<std::pair<double, double>> GetFrameWindows(DcmItem& ds, int frame)
{
    std::vector<std::pair<double, double>> windows;
    DcmItem* voi = FindFrameGroup(ds, frame, DCM_FrameVOILUTSequence);
    if (!voi)
        return windows;
    // At most 16 pairs are read. Reading stops at the first index where either value is missing,
    // so 3 centres with 2 widths give at most 2 windows.
    for (unsigned long i = 0; i < 16; ++i) {
        Float64 centre = 0.0, width = 0.0;
        if (voi->findAndGetFloat64(DCM_WindowCenter, centre, i).bad() ||
            voi->findAndGetFloat64(DCM_WindowWidth, width, i).bad())
            break;
        // An unusable pair is dropped, but the pairs after it are still read.
        if (std::isfinite(centre) && std::isfinite(width) && width > 0.0)
            windows.emplace_back(centre, width);
    }
    return windows;
}

bool HasPerFrameGroups(DcmItem& ds)
{
    DcmSequenceOfItems* sequence = nullptr;
    return ds.findAndGetSequence(DCM_PerFrameFunctionalGroupsSequence, sequence).good() && sequence &&
           sequence->card() > 0;
}

bool GetPerFrameRescale(DcmItem& ds, int frame, double& slope, double& intercept)
{
    if (frame < 0 || ds.tagExists(DCM_RescaleSlope) || ds.tagExists(DCM_RescaleIntercept) ||
        ds.tagExists(DCM_ModalityLUTSequence))
        return false;
    DcmItem* group = nullptr;
    DcmItem* transformation = nullptr;
    // A shared transformation is applied by the imaging library itself, so none is reported here.
    if (ds.findAndGetSequenceItem(DCM_SharedFunctionalGroupsSequence, group, 0).good() && group &&
        group->findAndGetSequenceItem(DCM_PixelValueTransformationSequence, transformation, 0).good())
        return false;
    group = nullptr;
    transformation = nullptr;
    if (ds.findAndGetSequenceItem(DCM_PerFrameFunctionalGroupsSequence, group,
                                  static_cast<signed long>(frame))
            .bad() ||
        !group ||
        group->findAndGetSequenceItem(DCM_PixelValueTransformationSequence, transformation, 0).bad() ||
        !transformation)
        return false;
    Float64 s = 1.0, i = 0.0;
    // A missing slope counts as 1 and a missing intercept as 0.
    if (transformation->findAndGetFloat64(DCM_RescaleSlope, s).bad())
        s = 1.0;
    transformation->findAndGetFloat64(DCM_RescaleIntercept, i);
    // A slope of 0 would map every stored value to the intercept.
    if (s == 0.0 || !std::isfinite(s) || !std::isfinite(i))
        return false;
    slope = s;
    intercept = i;
    return true;
}
