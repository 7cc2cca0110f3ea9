// What a caller may ask of a JPEG 2000 encoding through DcmDataset::chooseRepresentation.
#pragma once

#include <dcmtk/dcmdata/dcpixel.h>

class DcmJ2KRepresentationParameter : public DcmRepresentationParameter {
public:
    // nRatio 0 takes the codec parameter's lossy ratio; it is ignored by the lossless encoder.
    explicit DcmJ2KRepresentationParameter(int nRatio = 0) : m_nRatio(nRatio) {}
    DcmRepresentationParameter* clone() const override { return new DcmJ2KRepresentationParameter(*this); }
    const char* className() const override { return "DcmJ2KRepresentationParameter"; }
    OFBool operator==(const DcmRepresentationParameter& arg) const override
    {
        const char* other = arg.className();
        return other && OFString(other) == className() &&
               static_cast<const DcmJ2KRepresentationParameter&>(arg).m_nRatio == m_nRatio;
    }
    int ratio() const { return m_nRatio; }

private:
    int m_nRatio;
};
