#include "media/PixelConversion.h"

#include "codec/J2KDecoder.h"
#include "codec/J2KFragmentMap.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcrledec.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrds.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// As much as an image may take in memory elsewhere (ImageEntry.cpp): the values converted here are
// checked against it before anything is allocated.
constexpr double kMaxConvertedBytes = 1024.0 * 1024 * 1024;

struct CImageShape {
    Uint16 rows = 0, columns = 0, samples = 1, bitsAllocated = 0, bitsStored = 0;
    Sint32 frames = 1;
    double Count() const { return double(rows) * columns * samples * frames; }
};

CImageShape ReadShape(DcmItem& ds)
{
    CImageShape shape;
    ds.findAndGetUint16(DCM_Rows, shape.rows);
    ds.findAndGetUint16(DCM_Columns, shape.columns);
    if (ds.findAndGetUint16(DCM_SamplesPerPixel, shape.samples).bad() || shape.samples == 0)
        shape.samples = 1;
    ds.findAndGetUint16(DCM_BitsAllocated, shape.bitsAllocated);
    if (ds.findAndGetUint16(DCM_BitsStored, shape.bitsStored).bad())
        shape.bitsStored = shape.bitsAllocated;
    if (ds.findAndGetSint32(DCM_NumberOfFrames, shape.frames).bad() || shape.frames < 1)
        shape.frames = 1;
    return shape;
}

void PutDecimal(DcmItem& ds, const DcmTagKey& tag, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    ds.putAndInsertString(tag, text);
}

void PutSixteenBit(DcmItem& ds, const std::vector<Uint16>& values, bool sign)
{
    ds.putAndInsertUint16Array(DCM_PixelData, values.data(), static_cast<unsigned long>(values.size()));
    ds.putAndInsertUint16(DCM_BitsAllocated, 16);
    ds.putAndInsertUint16(DCM_BitsStored, 16);
    ds.putAndInsertUint16(DCM_HighBit, 15);
    ds.putAndInsertUint16(DCM_PixelRepresentation, sign ? 1 : 0);
}

// The Real World Value Mapping's linear function: of the dataset, or of the shared functional groups.
bool RealWorldMapping(DcmItem& ds, double& slope, double& intercept)
{
    DcmItem* holders[2] = {&ds, nullptr};
    ds.findAndGetSequenceItem(DCM_SharedFunctionalGroupsSequence, holders[1], 0);
    for (DcmItem* holder : holders) {
        DcmItem* mapping = nullptr;
        if (!holder || holder->findAndGetSequenceItem(DCM_RealWorldValueMappingSequence, mapping, 0).bad() ||
            !mapping)
            continue;
        Float64 s = 0.0, i = 0.0;
        if (mapping->findAndGetFloat64(DCM_RealWorldValueSlope, s).good() &&
            mapping->findAndGetFloat64(DCM_RealWorldValueIntercept, i).good() && std::isfinite(s) &&
            std::isfinite(i) && s != 0.0) {
            slope = s;
            intercept = i;
            return true;
        }
    }
    return false;
}

// The functional groups of a converted float image: the library takes a multi-frame image's rescale from
// them, so they must carry the new one; windows set for the float values hold for the real values only
// when the mapping between them is the identity.
void RewriteFunctionalGroups(DcmItem& ds, double slope, double intercept, bool keepWindows)
{
    DcmItem* shared = nullptr;
    if (ds.findAndGetSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0).good() && shared) {
        DcmItem* transformation = nullptr;
        shared->findAndDeleteElement(DCM_PixelValueTransformationSequence);
        if (shared->findOrCreateSequenceItem(DCM_PixelValueTransformationSequence, transformation, 0)
                .good() &&
            transformation) {
            PutDecimal(*transformation, DCM_RescaleSlope, slope);
            PutDecimal(*transformation, DCM_RescaleIntercept, intercept);
            transformation->putAndInsertString(DCM_RescaleType, "US");
        }
        if (!keepWindows)
            shared->findAndDeleteElement(DCM_FrameVOILUTSequence);
    }
    DcmSequenceOfItems* perFrame = nullptr;
    if (ds.findAndGetSequence(DCM_PerFrameFunctionalGroupsSequence, perFrame).good() && perFrame) {
        for (unsigned long i = 0; i < perFrame->card(); ++i) {
            if (DcmItem* item = perFrame->getItem(i)) {
                item->findAndDeleteElement(DCM_PixelValueTransformationSequence);
                if (!keepWindows)
                    item->findAndDeleteElement(DCM_FrameVOILUTSequence);
            }
        }
    }
}

bool HasFrameWindows(DcmItem& ds)
{
    DcmItem* groups = nullptr;
    for (const DcmTagKey& tag : {DCM_SharedFunctionalGroupsSequence, DCM_PerFrameFunctionalGroupsSequence})
        if (ds.findAndGetSequenceItem(tag, groups, 0).good() && groups &&
            groups->tagExists(DCM_FrameVOILUTSequence))
            return true;
    return false;
}

template <typename T> bool ConvertFloat(DcmItem& ds, const T* data, unsigned long count, std::string& reason)
{
    const CImageShape shape = ReadShape(ds);
    const double needed = double(shape.rows) * shape.columns * shape.frames;
    if (shape.samples != 1 || needed < 1.0) {
        reason = "Float pixel data of an unsupported layout";
        return false;
    }
    if (needed * (sizeof(T) + 2 + 4) > kMaxConvertedBytes) {
        reason = "Image too large for memory";
        return false;
    }
    if (double(count) < needed) {
        reason = "Pixel data shorter than the image size";
        return false;
    }
    double slope = 1.0, intercept = 0.0;
    const bool mapped = RealWorldMapping(ds, slope, intercept) && (slope != 1.0 || intercept != 0.0);
    const size_t n = static_cast<size_t>(needed);
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (size_t i = 0; i < n; ++i) {
        const double v = double(data[i]) * slope + intercept;
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    if (!(low <= high))
        low = high = 0.0; // nothing finite: a black image
    // The real values spread over every 16-bit level; the rescale gives them back to a level's width.
    const double step = high > low ? (high - low) / 65535.0 : 1.0;
    std::vector<Uint16> levels(n);
    for (size_t i = 0; i < n; ++i) {
        const double v = double(data[i]) * slope + intercept;
        levels[i] = std::isfinite(v)
                        ? static_cast<Uint16>(std::lround(std::clamp((v - low) / step, 0.0, 65535.0)))
                        : 0;
    }
    ds.findAndDeleteElement(DCM_FloatPixelData);
    ds.findAndDeleteElement(DCM_DoubleFloatPixelData);
    PutSixteenBit(ds, levels, false);
    PutDecimal(ds, DCM_RescaleSlope, step);
    PutDecimal(ds, DCM_RescaleIntercept, low);
    RewriteFunctionalGroups(ds, step, low, !mapped);
    // Without a window of its own the map is shown over its whole range of real values; the library's
    // own full-range window would see them truncated to whole numbers.
    if (!ds.tagExists(DCM_WindowCenter) && !HasFrameWindows(ds)) {
        PutDecimal(ds, DCM_WindowCenter, (low + high) / 2.0);
        PutDecimal(ds, DCM_WindowWidth, std::max(high - low, 1e-6));
    }
    // The stored window (in the functional groups) and the LUTs were for the float values; the modality
    // values are now the real ones, which the image's own range windows.
    ds.findAndDeleteElement(DCM_ModalityLUTSequence);
    return true;
}

// Colour (and grey) samples of 32 bits kept to their top 16 bits.
bool NarrowThirtyTwoBit(DcmItem& ds, bool bigEndianFile, std::string& reason)
{
    const CImageShape shape = ReadShape(ds);
    DcmElement* element = nullptr;
    if (ds.findAndGetElement(DCM_PixelData, element).bad() || !element)
        return true;
    const double needed = shape.Count();
    if (needed * 6 > kMaxConvertedBytes) {
        reason = "Image too large for memory";
        return false;
    }
    if (double(element->getLength()) < needed * 4) {
        reason = "Pixel data shorter than the image size";
        return false;
    }
    const size_t n = static_cast<size_t>(needed);
    std::vector<Uint32> values(n);
    if (element->getVR() == EVR_OW) {
        Uint16* words = nullptr; // already in the host's order, word by word
        if (element->getUint16Array(words).bad() || !words)
            return true;
        for (size_t i = 0; i < n; ++i)
            values[i] = bigEndianFile ? Uint32(words[2 * i]) << 16 | words[2 * i + 1]
                                      : Uint32(words[2 * i + 1]) << 16 | words[2 * i];
    } else {
        Uint8* bytes = nullptr; // as stored in the file
        if (element->getUint8Array(bytes).bad() || !bytes)
            return true;
        for (size_t i = 0; i < n; ++i) {
            const Uint8* b = bytes + 4 * i;
            values[i] = bigEndianFile ? Uint32(b[0]) << 24 | Uint32(b[1]) << 16 | Uint32(b[2]) << 8 | b[3]
                                      : Uint32(b[3]) << 24 | Uint32(b[2]) << 16 | Uint32(b[1]) << 8 | b[0];
        }
    }
    Uint16 representation = 0;
    ds.findAndGetUint16(DCM_PixelRepresentation, representation);
    const int bits = std::clamp<int>(shape.bitsStored, 1, 32);
    const int shift = bits > 16 ? bits - 16 : 0;
    std::vector<Uint16> narrowed(n);
    for (size_t i = 0; i < n; ++i) {
        Uint32 v = bits < 32 ? values[i] & ((Uint32(1) << bits) - 1) : values[i];
        narrowed[i] = static_cast<Uint16>(v >> shift);
    }
    ds.findAndDeleteElement(DCM_PixelData);
    PutSixteenBit(ds, narrowed, false);
    ds.putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(std::min(bits, 16)));
    ds.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(std::min(bits, 16) - 1));
    ds.putAndInsertUint16(DCM_PixelRepresentation, representation);
    if (shift > 0) {
        // Grey values keep their meaning through the rescale; the window was set for them.
        Float64 slope = 1.0;
        if (ds.findAndGetFloat64(DCM_RescaleSlope, slope).bad())
            slope = 1.0;
        if (shape.samples == 1)
            PutDecimal(ds, DCM_RescaleSlope, slope * double(Uint32(1) << shift));
    }
    return true;
}

// Expands the segments of a segmented palette table (discrete, linear and indirect) into entries.
bool ExpandSegments(const Uint16* data, size_t count, size_t first, size_t last, int depth,
                    std::vector<Uint16>& out, size_t limit)
{
    if (depth > 4)
        return false;
    size_t k = first;
    while (k + 1 < last + 1 && k < count) {
        const Uint16 opcode = data[k];
        const size_t length = k + 1 < count ? data[k + 1] : 0;
        if (opcode == 0) { // discrete: length values follow
            if (k + 2 + length > count || out.size() + length > limit)
                return false;
            out.insert(out.end(), data + k + 2, data + k + 2 + length);
            k += 2 + length;
        } else if (opcode == 1) { // linear: from the last value to the next one in length steps
            if (out.empty() || k + 2 >= count || out.size() + length > limit)
                return false;
            const double y0 = out.back(), y1 = data[k + 2];
            for (size_t j = 1; j <= length; ++j)
                out.push_back(static_cast<Uint16>(std::lround(y0 + (y1 - y0) * double(j) / double(length))));
            k += 3;
        } else if (opcode == 2) { // indirect: length segments again, from a 32-bit byte offset
            if (k + 3 >= count)
                return false;
            const size_t offset = (size_t(data[k + 2]) | size_t(data[k + 3]) << 16) / 2;
            size_t at = offset;
            for (size_t s = 0; s < length; ++s) {
                if (at + 1 >= count)
                    return false;
                const size_t next = data[at] == 0 ? at + 2 + data[at + 1] : data[at] == 1 ? at + 3 : at + 4;
                if (!ExpandSegments(data, count, at, std::min(next, count) - 1, depth + 1, out, limit))
                    return false;
                at = next;
            }
            k += 4;
        } else {
            return false;
        }
    }
    return true;
}

bool ExpandSegmentedPalette(DcmItem& ds, std::string& reason)
{
    const DcmTagKey segmented[3] = {DCM_SegmentedRedPaletteColorLookupTableData,
                                    DCM_SegmentedGreenPaletteColorLookupTableData,
                                    DCM_SegmentedBluePaletteColorLookupTableData};
    const DcmTagKey plain[3] = {DCM_RedPaletteColorLookupTableData, DCM_GreenPaletteColorLookupTableData,
                                DCM_BluePaletteColorLookupTableData};
    const DcmTagKey descriptors[3] = {DCM_RedPaletteColorLookupTableDescriptor,
                                      DCM_GreenPaletteColorLookupTableDescriptor,
                                      DCM_BluePaletteColorLookupTableDescriptor};
    for (int c = 0; c < 3; ++c) {
        if (ds.tagExists(plain[c]) || !ds.tagExists(segmented[c]))
            continue;
        Uint16 entries = 0;
        ds.findAndGetUint16(descriptors[c], entries, 0);
        const size_t wanted = entries == 0 ? 65536 : entries;
        const Uint16* data = nullptr;
        unsigned long count = 0;
        if (ds.findAndGetUint16Array(segmented[c], data, &count).bad() || !data || count == 0) {
            reason = "Invalid segmented palette";
            return false;
        }
        std::vector<Uint16> table;
        if (!ExpandSegments(data, count, 0, count - 1, 0, table, wanted) || table.empty()) {
            reason = "Invalid segmented palette";
            return false;
        }
        table.resize(wanted, table.back());
        ds.putAndInsertUint16Array(plain[c], table.data(), static_cast<unsigned long>(table.size()));
        ds.findAndDeleteElement(segmented[c]);
    }
    return true;
}

} // namespace

namespace {

// One RLE-compressed frame of packed bits (one segment, bytes bytes long) unpacked to one byte a pixel.
bool DecodeRleBits(const Uint8* data, size_t length, size_t pixels, Uint8* out)
{
    if (length < 64)
        return false;
    auto word = [data](size_t i) {
        return Uint32(data[i]) | Uint32(data[i + 1]) << 8 | Uint32(data[i + 2]) << 16 |
               Uint32(data[i + 3]) << 24;
    };
    const Uint32 segments = word(0), offset = word(4);
    if (segments != 1 || offset < 64 || offset >= length)
        return false;
    const size_t bytes = (pixels + 7) / 8;
    // Room for one run more than the frame needs: the byte that pads a segment to an even length, or a
    // no-operation run (-128, which the decoder takes as a run of 129), decodes past the frame's end.
    DcmRLEDecoder decoder(bytes + 260);
    // The decoder reads its input without changing it; its interface is older than const.
    decoder.decompress(const_cast<Uint8*>(data + offset), length - offset);
    if (decoder.size() < bytes)
        return false;
    const auto* packed = static_cast<const Uint8*>(decoder.getOutputBuffer());
    for (size_t i = 0; i < pixels; ++i)
        out[i] = static_cast<Uint8>((packed[i / 8] >> (i % 8)) & 1); // the first pixel in the lowest bit
    return true;
}

// Segmentations of one bit a pixel compressed with RLE or JPEG 2000, which the library's decoders
// refuse (they count whole bytes a sample): each frame is decoded here through the library's RLE
// decoder or the JPEG 2000 decoder into one byte a pixel (0 or 1), and the pixel data becomes native
// 8-bit data with one bit stored.
bool UnpackCompressedBits(DcmItem& ds, const CImageShape& shape, std::string& reason)
{
    DcmElement* element = nullptr;
    auto* pixelData =
        ds.findAndGetElement(DCM_PixelData, element).good() ? dynamic_cast<DcmPixelData*>(element) : nullptr;
    E_TransferSyntax xfer = EXS_Unknown;
    const DcmRepresentationParameter* parameter = nullptr;
    if (!pixelData)
        return true;
    pixelData->getOriginalRepresentationKey(xfer, parameter);
    const DcmXfer syntax(xfer);
    if (!syntax.isEncapsulated())
        return true; // native bits: the library unpacks them itself
    const bool rle = xfer == EXS_RLELossless;
    const bool j2k = xfer == EXS_JPEG2000LosslessOnly || xfer == EXS_JPEG2000;
    if (!rle && !j2k)
        return true;
    DcmPixelSequence* sequence = nullptr;
    if (shape.samples != 1 || shape.rows == 0 || shape.columns == 0 ||
        pixelData->getEncapsulatedRepresentation(xfer, parameter, sequence).bad() || !sequence) {
        reason = "Compressed one-bit pixel data of an unexpected form";
        return false;
    }
    const size_t pixels = size_t(shape.rows) * shape.columns;
    if (double(pixels) * shape.frames > kMaxConvertedBytes) {
        reason = "Image too large for memory";
        return false;
    }
    DcmJ2KFragmentMap map;
    if (map.build(sequence, static_cast<Uint32>(shape.frames)).bad() ||
        map.frameCount() < static_cast<Uint32>(shape.frames)) {
        reason = "Pixel data holds fewer fragments than frames";
        return false;
    }
    std::vector<Uint8> values(pixels * static_cast<size_t>(shape.frames));
    const DcmJ2KDecoder j2kDecoder(false, false, false, static_cast<int>(pixels), 0, 1, 1, shape.rows,
                                   shape.columns);
    std::vector<Uint8> joined;
    for (Sint32 frame = 0; frame < shape.frames; ++frame) {
        const Uint8* data = nullptr;
        size_t length = 0;
        Uint8* out = values.data() + pixels * static_cast<size_t>(frame);
        if (map.frameData(static_cast<Uint32>(frame), joined, data, length).bad() || !data ||
            (rle ? !DecodeRleBits(data, length, pixels, out) : j2kDecoder.decode(data, length, out).bad())) {
            reason = "Compressed one-bit frame " + std::to_string(frame + 1) + " cannot be decoded";
            return false;
        }
    }
    for (Uint8& value : values)
        value = value ? 1 : 0;
    if (ds.putAndInsertUint8Array(DCM_PixelData, values.data(), static_cast<unsigned long>(values.size()))
            .bad()) {
        reason = "Out of memory";
        return false;
    }
    ds.putAndInsertUint16(DCM_BitsAllocated, 8);
    ds.putAndInsertUint16(DCM_BitsStored, 1);
    ds.putAndInsertUint16(DCM_HighBit, 0);
    ds.putAndInsertUint16(DCM_PixelRepresentation, 0);
    return true;
}

} // namespace

bool ConvertForImaging(DcmItem& ds, bool bigEndianFile, std::string& reason)
{
    if (!ds.tagExists(DCM_PixelData)) {
        const Float32* floats = nullptr;
        const Float64* doubles = nullptr;
        unsigned long count = 0;
        if (ds.findAndGetFloat32Array(DCM_FloatPixelData, floats, &count).good() && floats)
            return ConvertFloat(ds, floats, count, reason);
        if (ds.findAndGetFloat64Array(DCM_DoubleFloatPixelData, doubles, &count).good() && doubles)
            return ConvertFloat(ds, doubles, count, reason);
        return true;
    }
    const CImageShape shape = ReadShape(ds);
    if (shape.bitsAllocated == 1)
        return UnpackCompressedBits(ds, shape, reason);
    if (shape.bitsAllocated == 32 && shape.samples > 1 && !ds.tagExists(DCM_ExtendedOffsetTable)) {
        DcmElement* element = nullptr;
        // Only native pixel data: an encapsulated element has no value of its own here.
        if (ds.findAndGetElement(DCM_PixelData, element).good() && element && element->getLength() > 0 &&
            element->getLength() != DCM_UndefinedLength && !NarrowThirtyTwoBit(ds, bigEndianFile, reason))
            return false;
    }
    OFString photometric;
    ds.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    if (photometric == "PALETTE COLOR")
        return ExpandSegmentedPalette(ds, reason);
    return true;
}
