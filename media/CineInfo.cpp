#include "media/CineInfo.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>

namespace {

constexpr OFBool kSearchIntoSub = OFTrue;

int ReadSint32(DcmItem& ds, const DcmTagKey& tag)
{
    Sint32 value = 0;
    return ds.findAndGetSint32(tag, value, 0, kSearchIntoSub).good() ? value : 0;
}

double ReadFloat64(DcmItem& ds, const DcmTagKey& tag)
{
    Float64 value = 0.0;
    return ds.findAndGetFloat64(tag, value, 0, kSearchIntoSub).good() ? value : 0.0;
}

} // namespace

std::unique_ptr<CCineInfo> ReadCineInfo(DcmItem& ds)
{
    auto cine = std::make_unique<CCineInfo>();
    cine->m_nNumberOfFrames = ReadSint32(ds, DCM_NumberOfFrames);
    Uint16 sequencing = 0;
    if (ds.findAndGetUint16(DCM_PreferredPlaybackSequencing, sequencing, 0, kSearchIntoSub).good())
        cine->m_nPreferredPlaybackSequencing = sequencing;
    cine->m_dFrameTime = ReadFloat64(ds, DCM_FrameTime);

    DcmElement* vector = nullptr;
    if (ds.findAndGetElement(DCM_FrameTimeVector, vector, kSearchIntoSub).good() && vector) {
        const unsigned long count = vector->getVM();
        for (unsigned long i = 0; i < count; ++i) {
            Float64 value = 0.0;
            if (vector->getFloat64(value, i).bad())
                break;
            cine->m_pFrameTimeVector.push_back(value);
        }
        cine->m_nFrameTimeVectorCount = cine->m_pFrameTimeVector.size();
    }
    cine->m_nStartTrim = ReadSint32(ds, DCM_StartTrim);
    cine->m_nStopTrim = ReadSint32(ds, DCM_StopTrim);
    cine->m_nRecommendedDisplayFrameRate = ReadSint32(ds, DCM_RecommendedDisplayFrameRate);
    cine->m_nCineRate = ReadSint32(ds, DCM_CineRate);
    cine->m_dFrameDelay = ReadFloat64(ds, DCM_FrameDelay);
    cine->m_dImageTriggerDelay = ReadFloat64(ds, DCM_ImageTriggerDelay);
    cine->m_dEffectiveDuration = ReadFloat64(ds, DCM_EffectiveDuration);
    cine->m_nActualFrameDuration = ReadSint32(ds, DCM_ActualFrameDuration);

    DcmElement* pointer = nullptr;
    if (ds.findAndGetElement(DCM_FrameIncrementPointer, pointer, kSearchIntoSub).good() && pointer) {
        const unsigned long count = pointer->getVM();
        cine->m_nFrameIncrementPointers = static_cast<int>(count);
        cine->m_pFrameIncrementPointer.assign(count, 0xFFFFFFFFu);
        for (unsigned long i = 0; i < count; ++i) {
            DcmTagKey tag;
            if (pointer->getTagVal(tag, i).good())
                cine->m_pFrameIncrementPointer[i] = (Uint32(tag.getGroup()) << 16) | tag.getElement();
        }
    }
    return cine;
}
