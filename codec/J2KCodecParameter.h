// The codec parameter handed to DCMTK with each JPEG 2000 codec; the codec list keeps a clone of it.
// The decoders read only the verbosity flag; the other fields steer the encoders.
#pragma once

#include <dcmtk/dcmdata/dccodec.h>

#include <array>

class DcmJ2KCodecParameter : public DcmCodecParameter {
public:
    DcmJ2KCodecParameter() = default;
    DcmCodecParameter* clone() const override { return new DcmJ2KCodecParameter(*this); }
    const char* className() const override { return "DcmJ2KCodecParameter"; }

    // Quality layers of a lossless code stream.
    int m_nLosslessLayers = 1;
    // Target compression ratio of the lossy encoder: the last quality layer it writes.
    int m_nLossyRatio = 20;
    // Candidate layer ratios, coarsest first; the lossy encoder writes those not below m_nLossyRatio.
    std::array<int, 9> m_anRatios{1280, 640, 320, 160, 80, 40, 20, 10, 5};
    // OpenJPEG's messages are passed to DCMTK's logger (debug level) only when set.
    bool m_bVerbose = false;
    // Lossless streams use the reversible 5/3 wavelet.
    bool m_bReversible = true;
    // Three-component images are encoded with the component transform (RCT lossless, ICT lossy).
    bool m_bUseMCT = true;
    // A new SOP Instance UID for lossless output too (lossy output always gets one).
    bool m_bNewUIDForLossless = false;
    // Lossy output becomes a Secondary Capture object.
    bool m_bConvertToSC = false;
};
