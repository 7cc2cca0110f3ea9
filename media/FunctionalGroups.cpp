#include "media/FunctionalGroups.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

DcmItem* FindFrameGroup(DcmItem& ds, int frame, const DcmTagKey& macro)
{
    DcmItem* group = nullptr;
    DcmItem* result = nullptr;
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

bool HasPerFrameGroups(DcmItem& ds)
{
    DcmSequenceOfItems* sequence = nullptr;
    return ds.findAndGetSequence(DCM_PerFrameFunctionalGroupsSequence, sequence).good() && sequence &&
           sequence->card() > 0;
}
