#include "media/Codecs.h"

#include "codec/J2KCodec.h"
#include "codec/VideoCodec.h"

#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcvr.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/dcmjpls/djencode.h>

namespace tavolin {

void SetReadingOptions()
{
    // Some writers store known elements as UN (in DICOMDIR records, overlay text, stored objects): the
    // dictionary's VR is used instead, so their values read as text and numbers rather than raw bytes.
    dcmEnableUnknownVRConversion.set(OFTrue);
}

void RegisterCodecs()
{
    SetReadingOptions();
    DcmRLEDecoderRegistration::registerCodecs();
    // Colour conversion by photometric interpretation; the offset table is honoured.
    DJDecoderRegistration::registerCodecs(EDC_photometricInterpretation);
    DJLSDecoderRegistration::registerCodecs();
    DcmJ2KDecoderRegistration::registerCodecs();
    DcmVideoDecoderRegistration::registerCodecs();
    DcmRLEEncoderRegistration::registerCodecs();
    DJEncoderRegistration::registerCodecs();
    DJLSEncoderRegistration::registerCodecs();
    DcmJ2KEncoderRegistration::registerCodecs();
}

void UnregisterCodecs()
{
    DcmRLEDecoderRegistration::cleanup();
    DJDecoderRegistration::cleanup();
    DJLSDecoderRegistration::cleanup();
    DcmJ2KDecoderRegistration::cleanup();
    DcmVideoDecoderRegistration::cleanup();
    DcmRLEEncoderRegistration::cleanup();
    DJEncoderRegistration::cleanup();
    DJLSEncoderRegistration::cleanup();
    DcmJ2KEncoderRegistration::cleanup();
}

} // namespace tavolin
