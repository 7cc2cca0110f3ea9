// Placeholder until the OpenJPEG codec lands: registration does nothing yet.
#include "codec/J2KCodec.h"

namespace {
bool g_decodersRegistered = false;
bool g_encodersRegistered = false;
} // namespace

void DcmJ2KDecoderRegistration::registerCodecs() { g_decodersRegistered = true; }
void DcmJ2KDecoderRegistration::cleanup() { g_decodersRegistered = false; }
bool DcmJ2KDecoderRegistration::isRegistered() { return g_decodersRegistered; }
void DcmJ2KEncoderRegistration::registerCodecs() { g_encodersRegistered = true; }
void DcmJ2KEncoderRegistration::cleanup() { g_encodersRegistered = false; }
bool DcmJ2KEncoderRegistration::isRegistered() { return g_encodersRegistered; }
