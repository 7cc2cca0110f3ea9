// Which fragments of an encapsulated pixel sequence hold which frame's code stream. One frame takes every
// fragment; one fragment per frame maps directly; otherwise the Basic Offset Table is used when it fits,
// and without one a fragment that starts a code stream (the SOC/SIZ markers, or a JP2 signature)
// starts the next frame.
#pragma once

#include <dcmtk/dcmdata/dctypes.h>
#include <dcmtk/ofstd/ofcond.h>

#include <cstddef>
#include <vector>

class DcmPixelSequence;

class DcmJ2KFragmentMap {
public:
    // Maps nFrames frames (at least 1) over the fragments of pSequence.
    OFCondition build(DcmPixelSequence* pSequence, Uint32 nFrames);

    // Number of frames whose fragments were found; frames past it are missing from the sequence.
    Uint32 frameCount() const { return static_cast<Uint32>(m_anStart.size()); }

    // The item index of the frame's first fragment (item 0 is the offset table) and its fragment count.
    OFCondition frame(Uint32 nFrame, Uint32& nFirst, Uint32& nCount) const;

    // The frame's code stream: the single fragment's bytes in place, or the fragments joined into
    // buffer. pData stays valid while the sequence and buffer do.
    OFCondition frameData(Uint32 nFrame, std::vector<Uint8>& buffer, const Uint8*& pData,
                          size_t& nLength) const;

private:
    bool mapByOffsetTable(const std::vector<Uint32>& anLengths, Uint32 nFrames);
    void mapByMarkers(Uint32 nFrames);

    DcmPixelSequence* m_pSequence = nullptr;
    Uint32 m_nItems = 0;
    std::vector<Uint32> m_anStart;
    OFCondition m_missing;
};
