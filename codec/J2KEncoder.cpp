/*
 * Checks the frame's settings, copies every sample into an OpenJPEG image of 32-bit signed
 * components, and chooses between reversible single-layer coding and irreversible coding with one
 * rate-controlled layer per ratio. It then writes a raw J2K code stream into the caller's vector
 * through a writing DcmJ2KMemoryStream. The unique_ptr deleters release the codec and the image on
 * every return path, including each early failure.
 */
#include "codec/J2KEncoder.h"

#include "codec/J2KMemoryStream.h"

#include <dcmtk/dcmdata/dcerror.h>

#include <openjpeg.h>

#include <algorithm>
#include <memory>

namespace {

struct CodecDeleter {
    void operator()(opj_codec_t* p) const { opj_destroy_codec(p); }
};
struct ImageDeleter {
    void operator()(opj_image_t* p) const { opj_image_destroy(p); }
};

// OpenJPEG refuses more decomposition levels than the smaller side can halve.
int Resolutions(Uint16 nRows, Uint16 nColumns)
{
    // The count is one plus the number of halvings the smaller side allows, capped at 6. For
    // example, 5 rows give 5 → 2 → 1, so the result is 3.
    int n = 1;
    for (int nSide = std::min(nRows, nColumns); nSide > 1 && n < 6; nSide /= 2)
        ++n;
    return n;
}

} // namespace

OFCondition DcmJ2KEncoder::encode(const Uint8* pFrame, std::vector<Uint8>& stream) const
{
    const Settings& s = m_settings;
    // Only 8 or 16 bits allocated and 1 or 3 samples can be read below; anything else is refused
    // before any allocation.
    if ((s.nBitsAllocated != 8 && s.nBitsAllocated != 16) || s.nBitsStored < 1 ||
        s.nBitsStored > s.nBitsAllocated || (s.nSamplesPerPixel != 1 && s.nSamplesPerPixel != 3) ||
        s.nRows == 0 || s.nColumns == 0)
        return EC_CannotChangeRepresentation;

    // The cast comes before the multiply: Uint16 operands promote to int, and 65535 x 65535 would
    // overflow it.
    const size_t nPixels = static_cast<size_t>(s.nRows) * s.nColumns;
    std::vector<opj_image_cmptparm_t> comps(s.nSamplesPerPixel);
    for (opj_image_cmptparm_t& c : comps) {
        // Value-initialising clears every field that is not set below, such as the component
        // origin and bpp.
        c = opj_image_cmptparm_t();
        c.dx = c.dy = 1;
        c.w = s.nColumns;
        c.h = s.nRows;
        c.prec = s.nBitsStored;
        c.sgnd = s.bSigned ? 1 : 0;
    }
    const OPJ_COLOR_SPACE space = s.nSamplesPerPixel == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    std::unique_ptr<opj_image_t, ImageDeleter> image(
        opj_image_create(s.nSamplesPerPixel, comps.data(), space));
    if (!image)
        return EC_MemoryExhausted;
    image->x0 = image->y0 = 0;
    image->x1 = s.nColumns;
    image->y1 = s.nRows;

    // Bits above Bits Stored (overlays, garbage) are dropped; signed samples are sign-extended from it.
    const Uint32 nMask = (1u << s.nBitsStored) - 1;
    const Uint32 nSignBit = 1u << (s.nBitsStored - 1);
    for (size_t c = 0; c < s.nSamplesPerPixel; ++c) {
        OPJ_INT32* pDst = image->comps[c].data;
        const size_t nFirst = s.bPlanar ? c * nPixels : c;
        const size_t nStride = s.bPlanar ? 1 : s.nSamplesPerPixel;
        for (size_t i = 0; i < nPixels; ++i) {
            const size_t k = nFirst + i * nStride;
            // k indexes samples, not bytes, so for 16 bits the frame is read as Uint16 in local
            // byte order.
            Uint32 v = s.nBitsAllocated == 8 ? pFrame[k] : reinterpret_cast<const Uint16*>(pFrame)[k];
            v &= nMask;
            pDst[i] = (s.bSigned && (v & nSignBit))
                          ? static_cast<OPJ_INT32>(v) - static_cast<OPJ_INT32>(nMask) - 1
                          : static_cast<OPJ_INT32>(v);
        }
    }

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.numresolution = Resolutions(s.nRows, s.nColumns);
    parameters.tcp_mct = (s.nSamplesPerPixel == 3 && s.bUseMCT) ? 1 : 0;
    // With distortion allocation on, tcp_rates are read as compression ratios. A single layer at
    // rate 0 asks for lossless coding.
    parameters.cp_disto_alloc = 1;
    if (s.afLayerRatios.empty()) {
        parameters.irreversible = 0;
        parameters.tcp_numlayers = 1;
        parameters.tcp_rates[0] = 0;
    } else {
        parameters.irreversible = 1;
        // 100 is the size of OpenJPEG's tcp_rates array, so any further ratios are ignored.
        parameters.tcp_numlayers = static_cast<int>(std::min<size_t>(s.afLayerRatios.size(), 100));
        for (int i = 0; i < parameters.tcp_numlayers; ++i)
            parameters.tcp_rates[i] = s.afLayerRatios[i];
    }

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(OPJ_CODEC_J2K));
    if (!codec)
        return EC_MemoryExhausted;
    DcmJ2KMemoryStream::SetMessageHandlers(codec.get(), s.bVerbose);
    if (!opj_setup_encoder(codec.get(), &parameters, image.get()))
        return EC_CannotChangeRepresentation;
    // The return value is ignored, so failing to set threads only means the encoder runs
    // single-threaded.
    opj_codec_set_threads(codec.get(), opj_get_num_cpus());

    // The sink clears stream first. After a failed encode, stream may still hold part of a code
    // stream.
    DcmJ2KMemoryStream sink(&stream);
    if (!sink.stream())
        return EC_MemoryExhausted;
    if (!opj_start_compress(codec.get(), image.get(), sink.stream()) ||
        !opj_encode(codec.get(), sink.stream()) || !opj_end_compress(codec.get(), sink.stream()))
        return EC_CannotChangeRepresentation;
    return EC_Normal;
}
