/*
 * Reads a file's cine attributes into a CCineInfo and narrows them to the frames of one stack
 * position. ReadCineInfo searches nested sequences too and leaves 0 or an empty array for anything
 * missing. RestrictCineToFrames takes that result and the same dataset. It cuts the Frame Time
 * Vector to the chosen frames and clears the trims. When the file gives no Frame Time, it derives
 * one from the Frame Content date-times of the first and last chosen frames.
 */
#include "media/CineInfo.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcvrdt.h>

#include "media/FunctionalGroups.h"

#include <cmath>

namespace {

// Passed as the search-into-sub flag, so elements nested inside sequences such as functional
// groups are found as well as top-level ones.
constexpr OFBool kSearchIntoSub = OFTrue;

int ReadSint32(DcmItem& ds, const DcmTagKey& tag)
{
    Sint32 value = 0;
    // A missing or unreadable element yields 0 rather than an error.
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
            // Reading stops at the first value that fails, so the vector may hold fewer entries
            // than the element's VM.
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
        // A slot whose tag fails to read keeps 0xFFFFFFFF.
        cine->m_pFrameIncrementPointer.assign(count, 0xFFFFFFFFu);
        for (unsigned long i = 0; i < count; ++i) {
            DcmTagKey tag;
            if (pointer->getTagVal(tag, i).good())
                cine->m_pFrameIncrementPointer[i] = (Uint32(tag.getGroup()) << 16) | tag.getElement();
        }
    }
    return cine;
}

namespace {

// Days since 1 March of year 0 of the proleptic Gregorian calendar (the same for every date a file holds).
double DayNumber(const OFDate& date)
{
    const long month = static_cast<long>(date.getMonth());
    // January and February count as months 10 and 11 of the previous year, so a leap day falls at
    // the end of the shifted year. For February, shifted is 11 and (153*11+2)/5 floors to 337, the
    // days from 1 March to 1 February.
    const long year = static_cast<long>(date.getYear()) - (month <= 2 ? 1 : 0);
    const long shifted = (month + 9) % 12; // March is 0
    return 365.0 * year + std::floor(year / 4.0) - std::floor(year / 100.0) + std::floor(year / 400.0) +
           std::floor((153.0 * shifted + 2) / 5) + static_cast<double>(date.getDay()) - 1;
}

// The Frame Content time of a frame: its day and the seconds into it; false without one.
bool FrameSeconds(DcmItem& ds, int frame, double& day, double& seconds)
{
    DcmItem* content = FindFrameGroup(ds, frame, DCM_FrameContentSequence);
    if (!content)
        return false;
    // Acquisition date-time is tried before reference date-time; the first one that parses to a
    // valid value wins.
    for (const DcmTagKey& tag : {DCM_FrameAcquisitionDateTime, DCM_FrameReferenceDateTime}) {
        OFString text;
        OFDateTime time;
        if (content->findAndGetOFString(tag, text).good() && !text.empty() &&
            DcmDateTime::getOFDateTimeFromString(text, time).good() && time.isValid()) {
            day = DayNumber(time.getDate());
            seconds = time.getTime().getTimeInSeconds(OFFalse);
            return std::isfinite(seconds);
        }
    }
    return false;
}

} // namespace

void RestrictCineToFrames(CCineInfo& cine, DcmItem& ds, int first, int count)
{
    cine.m_nNumberOfFrames = count;
    cine.m_nStartTrim = 0;
    cine.m_nStopTrim = 0;
    // The vector is sliced only when it covers every requested frame; otherwise it is cleared, so
    // per-frame times never belong to other frames.
    if (first >= 0 && count > 0 && cine.m_pFrameTimeVector.size() >= static_cast<size_t>(first + count)) {
        cine.m_pFrameTimeVector = std::vector<double>(cine.m_pFrameTimeVector.begin() + first,
                                                      cine.m_pFrameTimeVector.begin() + first + count);
    } else {
        cine.m_pFrameTimeVector.clear();
    }
    cine.m_nFrameTimeVectorCount = cine.m_pFrameTimeVector.size();
    // The file already gives usable timing when its first increment pointer names Frame Time and
    // that Frame Time is positive; such timing is kept.
    const bool hasFrameTime = cine.m_nFrameIncrementPointers > 0 && !cine.m_pFrameIncrementPointer.empty() &&
                              cine.m_pFrameIncrementPointer.front() == 0x00181063u && cine.m_dFrameTime > 0.0;
    double startDay = 0.0, start = 0.0, endDay = 0.0, end = 0.0;
    // An interval needs at least two frames and a content time on both end frames; otherwise Frame
    // Time stays as read.
    if (count < 2 || hasFrameTime || !FrameSeconds(ds, first, startDay, start) ||
        !FrameSeconds(ds, first + count - 1, endDay, end))
        return;
    // For example, 10 frames with the first at 10:00:00.000 and the last at 10:00:00.900 on the
    // same day give 0.9 * 1000 / 9 = 100 ms. The day difference covers runs that cross midnight.
    const double interval = ((endDay - startDay) * 86400.0 + end - start) * 1000.0 / (count - 1);
    // A zero, negative or non-finite interval (equal or reversed times) leaves Frame Time
    // unchanged.
    if (!(interval > 0.0) || !std::isfinite(interval))
        return;
    cine.m_dFrameTime = interval;
    cine.m_pFrameIncrementPointer.assign(1, 0x00181063u); // Frame Time
    cine.m_nFrameIncrementPointers = 1;
}
