/*
 * Registers the two decoders, and separately the two encoders, with DcmCodecList, keeping their
 * objects in file-level state. Each group's codecs share one DcmJ2KCodecParameter. The encoders
 * also get default representation parameters: ratio 0 for lossless and the parameter's lossy
 * ratio. Repeated registerCodecs calls do nothing; cleanup deregisters, deletes, and resets the
 * state so registration can run again.
 */
#include "codec/J2KCodec.h"

#include "codec/J2KCodecDecoder.h"
#include "codec/J2KCodecEncoder.h"
#include "codec/J2KCodecParameter.h"
#include "codec/J2KRepresentationParameter.h"

#include <new>

namespace {

struct DecoderState {
    bool bRegistered = false;
    DcmJ2KCodecParameter* pParameter = nullptr;
    DcmJ2KLosslessDecoder* pLossless = nullptr;
    DcmJ2KLossyDecoder* pLossy = nullptr;
};

struct EncoderState {
    bool bRegistered = false;
    DcmJ2KCodecParameter* pParameter = nullptr;
    DcmJ2KRepresentationParameter* pLosslessDefault = nullptr;
    DcmJ2KRepresentationParameter* pLossyDefault = nullptr;
    DcmJ2KLosslessEncoder* pLossless = nullptr;
    DcmJ2KLossyEncoder* pLossy = nullptr;
};

DecoderState g_decoders;
EncoderState g_encoders;

// The codec is deregistered before deletion, so the list never holds a deleted codec.
template <typename T> void Unregister(T*& pCodec)
{
    DcmCodecList::deregisterCodec(pCodec);
    delete pCodec;
    pCodec = nullptr;
}

} // namespace

void DcmJ2KDecoderRegistration::registerCodecs()
{
    if (g_decoders.bRegistered)
        return;
    // If this allocation fails, nothing is registered and bRegistered stays false.
    g_decoders.pParameter = new (std::nothrow) DcmJ2KCodecParameter();
    if (!g_decoders.pParameter)
        return;
    g_decoders.pLossless = new DcmJ2KLosslessDecoder();
    // No default representation parameter is given; both decoders share the one codec parameter.
    DcmCodecList::registerCodec(g_decoders.pLossless, nullptr, g_decoders.pParameter);
    g_decoders.pLossy = new DcmJ2KLossyDecoder();
    DcmCodecList::registerCodec(g_decoders.pLossy, nullptr, g_decoders.pParameter);
    g_decoders.bRegistered = true;
}

void DcmJ2KDecoderRegistration::cleanup()
{
    if (!g_decoders.bRegistered)
        return;
    Unregister(g_decoders.pLossless);
    Unregister(g_decoders.pLossy);
    // The parameter is deleted only after both codecs that refer to it have left the list.
    delete g_decoders.pParameter;
    // Resetting makes isRegistered false and lets a later registerCodecs start afresh.
    g_decoders = DecoderState();
}

bool DcmJ2KDecoderRegistration::isRegistered()
{
    return g_decoders.bRegistered;
}

void DcmJ2KEncoderRegistration::registerCodecs()
{
    if (g_encoders.bRegistered)
        return;
    g_encoders.pParameter = new (std::nothrow) DcmJ2KCodecParameter();
    if (!g_encoders.pParameter)
        return;
    g_encoders.pLosslessDefault = new DcmJ2KRepresentationParameter(0);
    // The parameter is freshly constructed, so this is its default lossy ratio of 20.
    g_encoders.pLossyDefault = new DcmJ2KRepresentationParameter(g_encoders.pParameter->m_nLossyRatio);
    g_encoders.pLossless = new DcmJ2KLosslessEncoder();
    DcmCodecList::registerCodec(g_encoders.pLossless, g_encoders.pLosslessDefault, g_encoders.pParameter);
    g_encoders.pLossy = new DcmJ2KLossyEncoder();
    DcmCodecList::registerCodec(g_encoders.pLossy, g_encoders.pLossyDefault, g_encoders.pParameter);
    g_encoders.bRegistered = true;
}

void DcmJ2KEncoderRegistration::cleanup()
{
    if (!g_encoders.bRegistered)
        return;
    Unregister(g_encoders.pLossless);
    Unregister(g_encoders.pLossy);
    // The defaults are deleted after deregistration, since the registered codecs referred to them.
    delete g_encoders.pLosslessDefault;
    delete g_encoders.pLossyDefault;
    delete g_encoders.pParameter;
    g_encoders = EncoderState();
}

bool DcmJ2KEncoderRegistration::isRegistered()
{
    return g_encoders.bRegistered;
}
