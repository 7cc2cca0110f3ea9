// The JPEG 2000 codec plugged into DCMTK's codec list: decoders and encoders for the transfer syntaxes
// 1.2.840.10008.1.2.4.90 (lossless only) and 1.2.840.10008.1.2.4.91 (lossless or lossy), on OpenJPEG.
// Registration is process-wide and idempotent; cleanup undoes it.
#pragma once

struct DcmJ2KDecoderRegistration {
    static void registerCodecs();
    static void cleanup();
    static bool isRegistered();
};

struct DcmJ2KEncoderRegistration {
    static void registerCodecs();
    static void cleanup();
    static bool isRegistered();
};
