/*
 * Reads private element values through the library's typed getters when the VR is known, or
 * straight from the file's bytes when it is not. ReadPrivateIntegers chooses its path by VR;
 * ReadPrivateText returns a string VR's text or decodes raw bytes with the dataset's character
 * set. Both share RawBytes for the unknown-VR path.
 */
#include "media/PrivateElements.h"

#include "media/ElementToString.h"

#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>

namespace {

// OB and OW count as unknown, so their bytes are reinterpreted just like UN.
bool IsUnknownVR(DcmEVR vr)
{
    return vr == EVR_UN || vr == EVR_OB || vr == EVR_OW || vr == EVR_UNKNOWN || vr == EVR_UNKNOWN2B;
}

// The raw bytes of an element of unknown VR, as they stood in the file.
bool RawBytes(DcmElement& element, const Uint8*& bytes, unsigned long& length)
{
    Uint8* raw = nullptr;
    length = element.getLength();
    // A zero length or an unreadable array gives false, and callers then return empty.
    if (length == 0 || element.getUint8Array(raw).bad() || !raw)
        return false;
    bytes = raw;
    return true;
}

// Stops at the first value that fails. The caller then drops every value read so far.
template <typename T, typename Get> bool ReadValues(DcmElement& element, std::vector<long>& values, Get get)
{
    for (unsigned long i = 0; i < element.getVM(); ++i) {
        T value = 0;
        if ((element.*get)(value, i).bad())
            return false;
        values.push_back(value);
    }
    return true;
}

} // namespace

std::vector<long> ReadPrivateIntegers(DcmElement& element, int bytes)
{
    std::vector<long> values;
    bool ok = true;
    switch (element.ident()) {
    case EVR_SL:
    case EVR_IS:
        ok = ReadValues<Sint32>(element, values, &DcmElement::getSint32);
        break;
    case EVR_SS:
        ok = ReadValues<Sint16>(element, values, &DcmElement::getSint16);
        break;
    case EVR_UL:
        ok = ReadValues<Uint32>(element, values, &DcmElement::getUint32);
        // Taken as signed 32-bit, so 4294967295 becomes -1.
        for (long& v : values)
            v = static_cast<Sint32>(static_cast<Uint32>(v));
        break;
    case EVR_US:
        ok = ReadValues<Uint16>(element, values, &DcmElement::getUint16);
        for (long& v : values)
            v = static_cast<Sint16>(static_cast<Uint16>(v));
        break;
    default: {
        const Uint8* raw = nullptr;
        unsigned long length = 0;
        if (!IsUnknownVR(element.ident()) || (bytes != 2 && bytes != 4) || !RawBytes(element, raw, length))
            return {};
        // Trailing bytes too few for a whole value are skipped: 7 bytes at width 2 give three
        // values.
        for (unsigned long i = 0; i + bytes <= length; i += bytes) {
            if (bytes == 2)
                values.push_back(static_cast<Sint16>(raw[i] | (raw[i + 1] << 8)));
            else
                values.push_back(static_cast<Sint32>(Uint32(raw[i]) | (Uint32(raw[i + 1]) << 8) |
                                                     (Uint32(raw[i + 2]) << 16) |
                                                     (Uint32(raw[i + 3]) << 24)));
        }
        break;
    }
    }
    // A failed read of any value empties the result rather than returning a partial list.
    return ok ? values : std::vector<long>();
}

std::string ReadPrivateText(DcmItem& dataset, DcmElement& element)
{
    if (element.isaString())
        return ElementToString(&element);
    const Uint8* raw = nullptr;
    unsigned long length = 0;
    if (!IsUnknownVR(element.ident()) || !RawBytes(element, raw, length))
        return {};
    // Text values are padded to an even length with a space (or a NUL by some writers).
    const std::string text = CleanText(std::string(reinterpret_cast<const char*>(raw), length));
    return CleanText(ConvertStringToUtf8(dataset, text));
}
