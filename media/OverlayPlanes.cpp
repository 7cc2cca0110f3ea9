/*
 * Reads the overlay planes of a dataset, one per even group from 0x6000 to 0x601E, into arrays
 * holding one bit per overlay pixel. ReadPlane reads a group's size, origin and texts. It then
 * takes the bits from the group's Overlay Data or, when that is absent, from an unused bit of the
 * native pixel data. A group without Overlay Rows is skipped silently; other refusals leave a line
 * in problems when the caller passes one. FrameFor then maps an image frame to a frame of a plane.
 */
#include "media/OverlayPlanes.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <cstdio>

namespace {

DcmTagKey InGroup(const DcmTagKey& key, int group)
{
    // The element number is kept and the group replaced, so one tag constant serves every overlay
    // group.
    return DcmTagKey(static_cast<Uint16>(group), key.getElement());
}

std::string Text(DcmItem& dataset, const DcmTagKey& key)
{
    OFString value;
    // Every value of a multi-valued element comes back joined; a missing element gives an empty
    // string.
    if (dataset.findAndGetOFStringArray(key, value, OFFalse).bad())
        return std::string();
    return value.c_str();
}

void Note(std::string* problems, int group, const char* reason)
{
    // A null problems pointer means the caller wants no report.
    if (!problems)
        return;
    char line[160];
    // Example: group 0x6002 with "no frames" appends "overlay 6002: no frames". snprintf cuts a
    // longer line to the buffer's size.
    std::snprintf(line, sizeof line, "overlay %04X: %s\n", group, reason);
    *problems += line;
}

// Copies frames of packed Overlay Data into the plane's bits: bit i of the stream is bit i % 16 of word
// i / 16 for OW (so the file's byte order does not matter once the library has read the words), and
// bit i % 8 of byte i / 8 for OB.
bool TakeOverlayData(DcmElement& element, COverlayPlane& plane, unsigned long long needed)
{
    // Example: 3 rows by 5 columns in one frame need 15 bits. That is 2 bytes, and for OW at least
    // one 16-bit word.
    const size_t bytes = static_cast<size_t>((needed + 7) / 8);
    if (element.ident() == EVR_OB) {
        Uint8* data = nullptr;
        // getLength is in bytes, so OB must hold at least the whole bytes needed; any data past
        // them is ignored.
        if (element.getUint8Array(data).bad() || !data || element.getLength() < bytes)
            return false;
        plane.bits.assign(data, data + bytes);
        return true;
    }
    Uint16* words = nullptr;
    if (element.getUint16Array(words).bad() || !words || element.getLength() / 2 < (needed + 15) / 16)
        return false;
    plane.bits.assign(bytes, 0);
    // Byte i is the low half of word i / 2 when i is even and the high half when i is odd. Word
    // 0x1234 gives byte 0x34, then 0x12, so bit i lands at bit i % 8 of byte i / 8, as for OB.
    for (size_t i = 0; i < bytes; ++i)
        plane.bits[i] = static_cast<uint8_t>(words[i / 2] >> ((i & 1) * 8));
    return true;
}

// Gathers the plane from bit `position` of every pixel of the native pixel data.
bool TakeEmbedded(DcmItem& dataset, COverlayPlane& plane, int bitsAllocated, int position,
                  unsigned long long firstPixel, unsigned long long needed)
{
    DcmElement* pixels = nullptr;
    // Encapsulated pixel data has undefined length and cannot be read bit by bit, so it is
    // refused.
    if (dataset.findAndGetElement(DCM_PixelData, pixels).bad() || !pixels ||
        pixels->getLength() == DCM_UndefinedLength)
        return false;
    // available counts pixels, not bytes: 1000 bytes of 16-bit pixels are 500 pixels.
    const unsigned long long available = pixels->getLength() / static_cast<unsigned>(bitsAllocated / 8);
    // The whole range from firstPixel on must lie inside the data before any pixel is read.
    if (firstPixel + needed > available)
        return false;
    plane.bits.assign(static_cast<size_t>((needed + 7) / 8), 0);
    auto put = [&](unsigned long long i, unsigned value) {
        // Example: with position 12, a pixel value of 0x1000 sets the plane's bit for that pixel.
        if ((value >> position) & 1u)
            plane.bits[static_cast<size_t>(i >> 3)] |= static_cast<uint8_t>(1u << (i & 7));
    };
    if (bitsAllocated == 16) {
        Uint16* words = nullptr;
        if (pixels->getUint16Array(words).bad() || !words)
            return false;
        for (unsigned long long i = 0; i < needed; ++i)
            put(i, words[firstPixel + i]);
    } else {
        Uint8* data = nullptr;
        if (pixels->getUint8Array(data).bad() || !data)
            return false;
        for (unsigned long long i = 0; i < needed; ++i)
            put(i, data[firstPixel + i]);
    }
    return true;
}

bool ReadPlane(DcmItem& dataset, int group, COverlayPlane& plane, std::string* problems)
{
    Uint16 rows = 0, columns = 0;
    if (dataset.findAndGetUint16(InGroup(DCM_OverlayRows, group), rows).bad())
        return false; // no plane in this group
    dataset.findAndGetUint16(InGroup(DCM_OverlayColumns, group), columns);
    if (rows == 0 || columns == 0) {
        Note(problems, group, "no rows or columns");
        return false;
    }
    plane.nGroup = group;
    plane.nRows = rows;
    plane.nColumns = columns;
    Sint16 origin = 0;
    // Overlay Origin holds two values, row then column. Each one is stored only when present;
    // otherwise the field keeps its initial value.
    if (dataset.findAndGetSint16(InGroup(DCM_OverlayOrigin, group), origin, 0).good())
        plane.nOriginRow = origin;
    if (dataset.findAndGetSint16(InGroup(DCM_OverlayOrigin, group), origin, 1).good())
        plane.nOriginColumn = origin;
    plane.strType = Text(dataset, InGroup(DCM_OverlayType, group));
    plane.strDescription = Text(dataset, InGroup(DCM_OverlayDescription, group));
    plane.strLabel = Text(dataset, InGroup(DCM_OverlayLabel, group));

    // The library zeroes what it cannot find: absent values get their defaults afterwards.
    Sint32 frames = 0;
    // Presence is kept apart from the value, because bEveryFrame below needs both the frame count
    // and the origin to be absent.
    const bool framesGiven =
        dataset.findAndGetSint32(InGroup(DCM_NumberOfFramesInOverlay, group), frames).good();
    if (!framesGiven)
        frames = 1;
    Uint16 firstFrame = 0;
    const bool originGiven =
        dataset.findAndGetUint16(InGroup(DCM_ImageFrameOrigin, group), firstFrame).good();
    if (!originGiven)
        firstFrame = 1;
    Sint32 imageFrames = 0;
    // Number of Frames that is absent, unreadable or below 1 counts as a single-frame image.
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, imageFrames).bad() || imageFrames < 1)
        imageFrames = 1;
    // Only given values can fail here, since absent ones were set to 1 above.
    if (frames < 1 || firstFrame < 1) {
        Note(problems, group, "no frames");
        return false;
    }
    plane.nFirstFrame = firstFrame;

    DcmElement* data = nullptr;
    if (dataset.findAndGetElement(InGroup(DCM_OverlayData, group), data).good() && data &&
        data->getLength() > 0) {
        plane.nFrames = frames;
        // A plane with neither count nor origin in a multi-frame image is one frame laid over
        // every frame; FrameFor returns 0 for it.
        plane.bEveryFrame = !framesGiven && !originGiven && imageFrames > 1;
        const unsigned long long needed = static_cast<unsigned long long>(frames) * rows * columns;
        if (!TakeOverlayData(*data, plane, needed)) {
            Note(problems, group, "overlay data shorter than its rows, columns and frames");
            return false;
        }
        return true;
    }

    // No Overlay Data: the plane lives in bits of the pixel data its pixels do not use.
    Uint16 bitsAllocated = 0, position = 0, pixelBits = 0, stored = 0, high = 0, samples = 1, imageRows = 0,
           imageColumns = 0;
    dataset.findAndGetUint16(InGroup(DCM_OverlayBitsAllocated, group), bitsAllocated);
    dataset.findAndGetUint16(InGroup(DCM_OverlayBitPosition, group), position);
    dataset.findAndGetUint16(DCM_BitsAllocated, pixelBits);
    dataset.findAndGetUint16(DCM_BitsStored, stored);
    dataset.findAndGetUint16(DCM_HighBit, high);
    dataset.findAndGetUint16(DCM_SamplesPerPixel, samples);
    dataset.findAndGetUint16(DCM_Rows, imageRows);
    dataset.findAndGetUint16(DCM_Columns, imageColumns);
    // The image's stored bits run from lowestStored to high. With Bits Stored 12 and High Bit 11,
    // bits 0 to 11 are used, so positions 12 to 15 of a 16-bit pixel are free.
    const int lowestStored = static_cast<int>(high) - static_cast<int>(stored) + 1;
    // An embedded plane must match the pixels' allocation of 8 or 16 bits and come from one sample
    // per pixel. It must also sit in a bit that the stored values do not use.
    if (bitsAllocated <= 1 || bitsAllocated != pixelBits || (pixelBits != 8 && pixelBits != 16) ||
        samples > 1 || position >= pixelBits || (position >= lowestStored && position <= high)) {
        Note(problems, group, "neither overlay data nor a free bit of the pixel data");
        return false;
    }
    if (rows != imageRows || columns != imageColumns) {
        Note(problems, group, "a plane in the pixel data with a size of its own");
        return false;
    }
    plane.bEmbedded = true;
    // An embedded plane covers the image exactly, so its origin is the first row and column,
    // whatever the file says.
    plane.nOriginRow = plane.nOriginColumn = 1;
    plane.nFrames = framesGiven ? frames : imageFrames;
    // Example: a 10-frame image with Image Frame Origin 8 and 4 overlay frames would reach frame
    // 11, so it is refused.
    if (static_cast<long long>(firstFrame) - 1 + plane.nFrames > imageFrames) {
        Note(problems, group, "more frames than the image");
        return false;
    }
    const unsigned long long frameSize = static_cast<unsigned long long>(rows) * columns;
    // The first pixel skips the whole frames before firstFrame: with 256 by 256 frames and
    // firstFrame 3, reading starts at pixel 131072.
    if (!TakeEmbedded(dataset, plane, pixelBits, position, (firstFrame - 1ull) * frameSize,
                      frameSize * static_cast<unsigned long long>(plane.nFrames))) {
        Note(problems, group, "pixel data shorter than the plane, or not native");
        return false;
    }
    return true;
}

} // namespace

int COverlayPlane::FrameFor(int frame) const
{
    if (bEveryFrame)
        return 0;
    // frame counts from 0 and nFirstFrame from 1. With nFirstFrame 3 and 2 frames, frame 2 gives
    // 0, frame 3 gives 1 and frame 4 gives -1.
    const long long k = static_cast<long long>(frame) + 1 - nFirstFrame;
    return k >= 0 && k < nFrames ? static_cast<int>(k) : -1;
}

std::vector<COverlayPlane> ReadOverlayPlanes(DcmItem& dataset, std::string* problems)
{
    std::vector<COverlayPlane> planes;
    // Steps through the sixteen even groups; each group is read on its own.
    for (int group = 0x6000; group <= 0x601E; group += 2) {
        COverlayPlane plane;
        try {
            if (ReadPlane(dataset, group, plane, problems))
                planes.push_back(std::move(plane));
        } catch (const std::bad_alloc&) {
            Note(problems, group, "out of memory");
        }
    }
    return planes;
}
