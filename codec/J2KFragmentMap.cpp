/*
 * The build step records, in m_anStart, the item index where each frame starts. A frame's
 * fragments run from its start up to the next frame's start, or up to the last item. frameData
 * then fetches those bytes in place or joined. build must run before frame or frameData. The
 * sequence is not owned and must outlive the map.
 */
#include "codec/J2KFragmentMap.h"

#include "codec/J2KDecoder.h"

#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <cstring>

namespace {

// Matches SOC followed by the SIZ marker, or a JP2 signature. A null pointer never matches.
bool StartsCodeStream(const Uint8* p, Uint32 n)
{
    static const Uint8 soc[4] = {0xFF, 0x4F, 0xFF, 0x51};
    return p && ((n >= 4 && std::memcmp(p, soc, 4) == 0) || DcmJ2KDecoder::IsJP2(p, n));
}

} // namespace

OFCondition DcmJ2KFragmentMap::build(DcmPixelSequence* pSequence, Uint32 nFrames)
{
    m_pSequence = pSequence;
    m_anStart.clear();
    // The count includes item 0, the offset table.
    m_nItems = static_cast<Uint32>(pSequence->card());
    if (nFrames < 1)
        nFrames = 1;

    // Asking for the item past the end yields the sequence's own condition for a missing fragment.
    DcmPixelItem* pItem = nullptr;
    // If this lookup ever succeeds, EC_IllegalCall takes its place, so a missing frame never
    // reports success.
    m_missing = pSequence->getItem(pItem, m_nItems);
    if (m_missing.good())
        m_missing = EC_IllegalCall;
    // A sequence holding only the offset table fails here.
    OFCondition result = pSequence->getItem(pItem, 1);
    if (result.bad())
        return result;

    const Uint32 nFragments = m_nItems - 1;
    // A single frame starts at item 1 and, through frame(), spans every fragment.
    if (nFrames == 1) {
        m_anStart.push_back(1);
        return EC_Normal;
    }
    // With fewer fragments than frames, only that many frames are mapped. For example, 3 frames
    // over 2 fragments give starts {1, 2}, and frame 2 reports m_missing.
    if (nFragments <= nFrames) {
        for (Uint32 i = 1; i <= nFragments; ++i)
            m_anStart.push_back(i);
        return EC_Normal;
    }

    // anLengths is indexed by item number; entry 0 is the table's own length.
    std::vector<Uint32> anLengths(m_nItems, 0);
    for (Uint32 i = 0; i < m_nItems; ++i) {
        result = pSequence->getItem(pItem, i);
        if (result.bad())
            return result;
        anLengths[i] = pItem->getLength();
    }
    if (!mapByOffsetTable(anLengths, nFrames))
        mapByMarkers(nFrames);
    return EC_Normal;
}

bool DcmJ2KFragmentMap::mapByOffsetTable(const std::vector<Uint32>& anLengths, Uint32 nFrames)
{
    DcmPixelItem* pTable = nullptr;
    Uint8* pRaw = nullptr;
    // The table must hold exactly 4 bytes per frame. An empty table fails this test and leads to
    // marker scanning.
    if (m_pSequence->getItem(pTable, 0).bad() || anLengths[0] != 4 * nFrames ||
        pTable->getUint8Array(pRaw).bad() || !pRaw)
        return false;

    // Offsets are little endian, counted from the first fragment's item tag; each item adds 8 bytes.
    std::vector<Uint32> anStart;
    Uint64 nPosition = 0;
    Uint32 nItem = 1;
    for (Uint32 f = 0; f < nFrames; ++f) {
        const Uint8* b = pRaw + 4 * f;
        // b[3] is widened first so the shift into bit 31 cannot overflow an int.
        const Uint64 nOffset = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<Uint64>(b[3]) << 24);
        // For example, with fragments of 100, 50 and 200 bytes and offsets {0, 166}: frame 0
        // starts at item 1, and position becomes 108. Frame 1 then skips item 2 (108 + 58 = 166)
        // and starts at item 3.
        while (nItem < m_nItems && nPosition < nOffset)
            nPosition += static_cast<Uint64>(anLengths[nItem++]) + 8;
        // An offset that falls inside a fragment, past the end, or repeats or goes back rejects
        // the whole table. m_anStart is left empty for the marker scan.
        if (nItem >= m_nItems || nPosition != nOffset)
            return false;
        anStart.push_back(nItem);
        // The next frame must begin after this one's first fragment.
        nPosition += static_cast<Uint64>(anLengths[nItem++]) + 8;
    }
    m_anStart = std::move(anStart);
    return true;
}

void DcmJ2KFragmentMap::mapByMarkers(Uint32 nFrames)
{
    // Item 1 always starts frame 0. A later fragment without markers, or one that cannot be read,
    // joins the frame before it. The scan stops once nFrames starts have been found.
    m_anStart.push_back(1);
    for (Uint32 i = 2; i < m_nItems && m_anStart.size() < nFrames; ++i) {
        DcmPixelItem* pItem = nullptr;
        Uint8* pData = nullptr;
        if (m_pSequence->getItem(pItem, i).good() && pItem->getUint8Array(pData).good() &&
            StartsCodeStream(pData, pItem->getLength()))
            m_anStart.push_back(i);
    }
}

OFCondition DcmJ2KFragmentMap::frame(Uint32 nFrame, Uint32& nFirst, Uint32& nCount) const
{
    // nFirst and nCount are left untouched for a frame that was not found.
    if (nFrame >= m_anStart.size())
        return m_missing;
    nFirst = m_anStart[nFrame];
    // The last mapped frame runs to the final item.
    const Uint32 nEnd = nFrame + 1 < m_anStart.size() ? m_anStart[nFrame + 1] : m_nItems;
    nCount = nEnd - nFirst;
    return EC_Normal;
}

OFCondition DcmJ2KFragmentMap::frameData(Uint32 nFrame, std::vector<Uint8>& buffer, const Uint8*& pData,
                                         size_t& nLength) const
{
    Uint32 nFirst = 0;
    Uint32 nCount = 0;
    OFCondition result = frame(nFrame, nFirst, nCount);
    pData = nullptr;
    nLength = 0;
    buffer.clear();
    for (Uint32 i = nFirst; result.good() && i < nFirst + nCount; ++i) {
        DcmPixelItem* pItem = nullptr;
        Uint8* pBytes = nullptr;
        result = m_pSequence->getItem(pItem, i);
        if (result.good())
            result = pItem->getUint8Array(pBytes);
        if (result.bad())
            break;
        const Uint32 n = pItem->getLength();
        // A single fragment is handed back in place with no copy; a null array gives length 0.
        if (nCount == 1) {
            pData = pBytes;
            nLength = pBytes ? n : 0;
        } else if (pBytes && n > 0) {
            buffer.insert(buffer.end(), pBytes, pBytes + n);
        }
    }
    // On any failure pData stays null and nLength 0, although buffer may already hold earlier
    // fragments.
    if (result.good() && nCount > 1) {
        pData = buffer.data();
        nLength = buffer.size();
    }
    return result;
}
