#include "codec/J2KDecoder.h"

#include "codec/J2KMemoryStream.h"
#include "codec/J2KThreads.h"

#include <dcmtk/dcmdata/dcerror.h>

#include <openjpeg.h>

#include <cstring>
#include <memory>
#include <vector>

makeOFConditionConst(EC_J2KStreamMismatch, OFM_dcmdata, 0x4a2, OF_error,
                     "JPEG 2000 code stream does not match the image attributes");

namespace {

struct CodecDeleter {
    void operator()(opj_codec_t* p) const { opj_destroy_codec(p); }
};
struct ImageDeleter {
    void operator()(opj_image_t* p) const { opj_image_destroy(p); }
};

// Writes one component's samples. An unsigned code stream's samples are taken bit for bit, so a stream
// that disagrees with Pixel Representation keeps its values' bit patterns. A signed stream's negative
// samples keep their two's complement with the bit at High Bit set; non-negative ones have it cleared.
template <typename T>
void StoreComponent(const OPJ_INT32* pSrc, int nPixels, bool bSignedOut, bool bStreamSigned, T mask, T* pDst,
                    size_t nStride)
{
    if (!bSignedOut || !bStreamSigned) {
        for (int i = 0; i < nPixels; ++i, pDst += nStride)
            *pDst = static_cast<T>(pSrc[i]);
        return;
    }
    const T notMask = static_cast<T>(~mask);
    for (int i = 0; i < nPixels; ++i, pDst += nStride) {
        const OPJ_INT32 v = pSrc[i];
        const T bits = static_cast<T>(static_cast<T>(v) & notMask);
        *pDst = v < 0 ? static_cast<T>(bits | mask) : bits;
    }
}

} // namespace

DcmJ2KDecoder::DcmJ2KDecoder(bool bVerbose, bool bPlanar, bool bSigned, int nPixels, Uint16 nHighBit,
                             Uint16 nBytesPerSample, Uint16 nSamplesPerPixel, Uint16 nRows, Uint16 nColumns)
    : m_bVerbose(bVerbose), m_bPlanar(bPlanar), m_bSigned(bSigned), m_nPixels(nPixels), m_nHighBit(nHighBit),
      m_nBytesPerSample(nBytesPerSample), m_nSamplesPerPixel(nSamplesPerPixel), m_nRows(nRows),
      m_nColumns(nColumns)
{
}

bool DcmJ2KDecoder::IsJP2(const Uint8* pData, size_t nLength)
{
    static const Uint8 signature[8] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
    return nLength >= sizeof(signature) && std::memcmp(pData, signature, sizeof(signature)) == 0;
}

namespace {

// The decoder set up over a stream in memory, with the stream's header read.
struct CHeaderRead {
    std::unique_ptr<opj_codec_t, CodecDeleter> codec;
    std::unique_ptr<DcmJ2KMemoryStream> source;
    std::unique_ptr<opj_image_t, ImageDeleter> image;
};

OFCondition ReadHeader(const Uint8* pData, size_t nLength, bool bVerbose, CHeaderRead& read)
{
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    read.codec.reset(
        opj_create_decompress(DcmJ2KDecoder::IsJP2(pData, nLength) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!read.codec)
        return EC_IllegalCall;
    DcmJ2KMemoryStream::SetMessageHandlers(read.codec.get(), bVerbose);
    if (!opj_setup_decoder(read.codec.get(), &parameters))
        return EC_IllegalCall;
    read.source = std::make_unique<DcmJ2KMemoryStream>(pData, nLength);
    if (!read.source->stream())
        return EC_MemoryExhausted;
    opj_image_t* pRaw = nullptr;
    const bool bHeader = opj_read_header(read.source->stream(), read.codec.get(), &pRaw);
    read.image.reset(pRaw);
    return bHeader && read.image ? EC_Normal : EC_IllegalCall;
}

// A raw code stream whose SIZ marker calls its components signed, for an image whose samples are
// unsigned: some encoders write that when given unsigned samples. Decoded as the marker says, every
// sample above the signed range is clamped to its top (255 comes out as 127). The copy in buffer says
// one bit more of precision for those components, which leaves the decoding itself alone (the bit
// planes come from the quantisation markers) and only moves the final clamp out of the samples' way:
// samples that are really negative come out the same. Returns the stream to decode: pData when nothing
// needs widening.
const Uint8* WidenSignedComponents(const Uint8* pData, size_t nLength, std::vector<Uint8>& buffer)
{
    constexpr size_t kComponents = 40; // Csiz, after SOC, the SIZ marker and its fixed fields
    if (nLength < kComponents + 2 || pData[0] != 0xFF || pData[1] != 0x4F || pData[2] != 0xFF ||
        pData[3] != 0x51)
        return pData;
    const size_t nComps = (size_t(pData[kComponents]) << 8) | pData[kComponents + 1];
    const size_t nSizLength = (size_t(pData[4]) << 8) | pData[5];
    if (nComps == 0 || nSizLength != 38 + 3 * nComps || nLength < kComponents + 2 + 3 * nComps)
        return pData;
    bool bWiden = false;
    for (size_t c = 0; c < nComps; ++c) {
        const Uint8 ssiz = pData[kComponents + 2 + 3 * c];
        bWiden = bWiden || ((ssiz & 0x80) != 0 && (ssiz & 0x7F) + 1 < 31);
    }
    if (!bWiden)
        return pData;
    buffer.assign(pData, pData + nLength);
    for (size_t c = 0; c < nComps; ++c) {
        Uint8& ssiz = buffer[kComponents + 2 + 3 * c];
        if ((ssiz & 0x80) != 0 && (ssiz & 0x7F) + 1 < 31)
            ++ssiz;
    }
    return buffer.data();
}

} // namespace

bool DcmJ2KDecoder::fits(const opj_image_t& decoded, bool bWithData, bool bWidened) const
{
    if (decoded.numcomps != m_nSamplesPerPixel || !decoded.comps)
        return false;
    for (OPJ_UINT32 c = 0; c < decoded.numcomps; ++c) {
        const opj_image_comp_t& comp = decoded.comps[c];
        if ((bWithData && !comp.data) || comp.dx != 1 || comp.dy != 1 || comp.w != m_nColumns ||
            comp.h < m_nRows || static_cast<size_t>(comp.w) * comp.h < static_cast<size_t>(m_nPixels) ||
            comp.prec > 8u * m_nBytesPerSample + (bWidened && comp.sgnd ? 1u : 0u))
            return false;
    }
    return true;
}

OFCondition DcmJ2KDecoder::checkHeader(const Uint8* pData, size_t nLength) const
{
    if (nLength == 0)
        return EC_Normal;
    CHeaderRead read;
    const OFCondition result = ReadHeader(pData, nLength, m_bVerbose, read);
    if (result.bad())
        return result;
    return fits(*read.image, false) ? EC_Normal : EC_J2KStreamMismatch;
}

OFCondition DcmJ2KDecoder::decode(const Uint8* pData, size_t nLength, Uint8* pOutput) const
{
    if (nLength == 0)
        return EC_Normal;
    if (m_nBytesPerSample != 1 && m_nBytesPerSample != 2)
        return EC_IllegalCall;

    // An unsigned image whose stream says signed is decoded one bit wider, so no sample is clamped.
    std::vector<Uint8> widened;
    const Uint8* pStream = m_bSigned ? pData : WidenSignedComponents(pData, nLength, widened);
    CHeaderRead read;
    OFCondition result = ReadHeader(pStream, nLength, m_bVerbose, read);
    if (result.bad())
        return result;
    // Large frames decode noticeably faster with one thread per core, unless the pool already keeps
    // every core busy with other images; failure just means no threads.
    opj_codec_set_threads(read.codec.get(), J2KThreadsPerDecode());
    auto& codec = read.codec;
    auto& image = read.image;
    DcmJ2KMemoryStream& source = *read.source;
    // Every check comes before the first write, so a stream that does not fit leaves the frame untouched.
    // The header already tells the components' layout: a stream that does not fit is refused before it
    // is decoded (a small fragment can claim a huge image).
    const bool bWidened = pStream != pData;
    if (!fits(*image, false, bWidened))
        return EC_J2KStreamMismatch;
    if (!opj_decode(codec.get(), source.stream(), image.get()) ||
        !opj_end_decompress(codec.get(), source.stream()))
        return EC_IllegalCall;
    if (!fits(*image, true, bWidened))
        return EC_J2KStreamMismatch;

    const size_t nComps = image->numcomps;
    for (size_t c = 0; c < nComps; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        const size_t nFirst = m_bPlanar ? c * m_nPixels : c;
        const size_t nStride = m_bPlanar ? 1 : nComps;
        if (m_nBytesPerSample == 1) {
            const Uint8 mask = static_cast<Uint8>(1u << (m_nHighBit & 7));
            StoreComponent<Uint8>(comp.data, m_nPixels, m_bSigned, comp.sgnd != 0, mask, pOutput + nFirst,
                                  nStride);
        } else {
            const Uint16 mask = static_cast<Uint16>(1u << (m_nHighBit & 15));
            StoreComponent<Uint16>(comp.data, m_nPixels, m_bSigned, comp.sgnd != 0, mask,
                                   reinterpret_cast<Uint16*>(pOutput) + nFirst, nStride);
        }
    }
    return EC_Normal;
}
