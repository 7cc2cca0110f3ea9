// Cine attributes of a loaded image file: frame count, timing and the frame increment pointer.
// Lookups search into sequences; a missing element leaves 0 (or an empty array).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class DcmItem;

struct CCineInfo {
    int m_nNumberOfFrames = 0;
    std::vector<uint32_t> m_pFrameIncrementPointer; // tag keys (group << 16 | element); slots start as -1
    int m_nFrameIncrementPointers = 0;
    uint16_t m_nPreferredPlaybackSequencing = 0;
    double m_dFrameTime = 0.0; // milliseconds
    std::vector<double> m_pFrameTimeVector;
    unsigned long m_nFrameTimeVectorCount = 0;
    int m_nStartTrim = 0;
    int m_nStopTrim = 0;
    int m_nRecommendedDisplayFrameRate = 0;
    int m_nCineRate = 0;
    double m_dFrameDelay = 0.0;
    double m_dImageTriggerDelay = 0.0;
    double m_dEffectiveDuration = 0.0;
    int m_nActualFrameDuration = 0;
};

std::unique_ptr<CCineInfo> ReadCineInfo(DcmItem& dataset);

// Narrows the attributes of a whole file to the frames first to first + count - 1 that one position of
// a stack shows: their count and their part of the Frame Time Vector, no trims; frames that differ in
// time take the interval between their Frame Content times (acquisition, else reference) as their
// Frame Time when the file gives none.
void RestrictCineToFrames(CCineInfo& cine, DcmItem& dataset, int first, int count);
