#include "media/LossyMark.h"

#include "codec/VideoStream.h"

#include "media/ElementToString.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Trimmed(const OFString& value)
{
    return CleanText(std::string(value.c_str(), value.length()));
}

// The first fragment after the offset table of encapsulated pixel data in the given syntax.
bool FirstFragment(DcmItem& dataset, E_TransferSyntax transferSyntax, const uint8_t*& data, size_t& length)
{
    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, element).bad() || element == nullptr)
        return false;
    auto* pixelData = dynamic_cast<DcmPixelData*>(element);
    DcmPixelSequence* sequence = nullptr;
    if (pixelData == nullptr ||
        pixelData->getEncapsulatedRepresentation(transferSyntax, nullptr, sequence).bad() ||
        sequence == nullptr)
        return false;
    DcmPixelItem* fragment = nullptr;
    Uint8* bytes = nullptr;
    if (sequence->card() < 2 || sequence->getItem(fragment, 1).bad() || fragment == nullptr ||
        fragment->getUint8Array(bytes).bad() || bytes == nullptr)
        return false;
    data = bytes;
    length = fragment->getLength();
    return true;
}

bool IsLossyJpegSyntax(E_TransferSyntax ts)
{
    switch (ts) {
    case EXS_JPEGProcess1:
    case EXS_JPEGProcess2_4:
    case EXS_JPEGProcess3_5:
    case EXS_JPEGProcess6_8:
    case EXS_JPEGProcess7_9:
    case EXS_JPEGProcess10_12:
    case EXS_JPEGProcess11_13:
    case EXS_JPEGProcess16_18:
    case EXS_JPEGProcess17_19:
    case EXS_JPEGProcess20_22:
    case EXS_JPEGProcess21_23:
    case EXS_JPEGProcess24_26:
    case EXS_JPEGProcess25_27:
    case EXS_JPEGLSLossy:
        return true;
    default:
        return false;
    }
}

} // namespace

int IsIrreversibleJ2K(const uint8_t* data, size_t length)
{
    if (data == nullptr)
        return -1;
    // A JP2 file carries the code stream in its 'jp2c' box: look for the start of the stream.
    size_t pos = 0;
    if (length >= 12 && std::memcmp(data + 4, "jP  ", 4) == 0) {
        pos = length;
        for (size_t i = 0; i + 8 <= length; ++i)
            if (std::memcmp(data + i + 4, "jp2c", 4) == 0) {
                pos = i + 8;
                break;
            }
    }
    if (pos + 2 > length || data[pos] != 0xFF || data[pos + 1] != 0x4F)
        return -1;
    pos += 2;
    // Main header markers up to the first tile: each has a two-byte length after its code.
    while (pos + 4 <= length) {
        if (data[pos] != 0xFF)
            return -1;
        const uint8_t marker = data[pos + 1];
        const size_t segment = (size_t(data[pos + 2]) << 8) | data[pos + 3];
        if (marker == 0x90 || marker == 0x93 || segment < 2)
            return -1; // start of a tile: no coding style in the main header
        if (marker == 0x52) {
            // COD: Lcod, Scod, progression, layers (2), colour transform, levels, block width and height,
            // block style, then the wavelet: 0 is the irreversible 9-7 filter, 1 the reversible 5-3.
            const size_t transform = pos + 2 + 2 + 1 + 4 + 4;
            if (segment < 12 || transform >= length)
                return -1;
            return data[transform] == 0 ? 1 : 0;
        }
        pos += 2 + segment;
    }
    return -1;
}

namespace {

// A stored ratio as a reader wants it: "338" for 338.687338501292, "12.5", "10"; nothing for a value
// that is not a positive number.
std::string RatioText(const std::string& stored)
{
    char* end = nullptr;
    const double ratio = std::strtod(stored.c_str(), &end);
    if (stored.empty() || end == nullptr || *end != '\0' || !(ratio > 0.0) || ratio > 1e9)
        return std::string();
    char text[32];
    if (ratio >= 100.0)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(ratio));
    else
        std::snprintf(text, sizeof text, "%.1f", ratio);
    std::string result = text;
    if (result.size() > 2 && result.compare(result.size() - 2, 2, ".0") == 0)
        result.resize(result.size() - 2);
    return result;
}

} // namespace

std::string LossyMarkText(DcmItem& dataset, E_TransferSyntax transferSyntax)
{
    OFString value;
    bool lossy =
        dataset.findAndGetOFString(DCM_LossyImageCompression, value).good() && Trimmed(value) == "01";
    // MPEG-2, H.264 and HEVC as DICOM carries them are lossy by definition.
    if (!lossy && (IsLossyJpegSyntax(transferSyntax) || IsVideoTransferSyntax(transferSyntax)))
        lossy = true;
    if (!lossy && (transferSyntax == EXS_JPEG2000 || transferSyntax == EXS_JPEG2000Multicomponent)) {
        // These syntaxes may hold either wavelet (the lossless-only ones never the irreversible one);
        // the code stream tells which.
        const uint8_t* data = nullptr;
        size_t length = 0;
        lossy = !FirstFragment(dataset, transferSyntax, data, length) || IsIrreversibleJ2K(data, length) != 0;
    }
    if (!lossy)
        return std::string();
    std::string ratio;
    if (dataset.findAndGetOFString(DCM_LossyImageCompressionRatio, value, 0).good())
        ratio = RatioText(Trimmed(value));
    return ratio.empty() ? std::string("LOSSY") : "LOSSY " + ratio + ":1";
}
