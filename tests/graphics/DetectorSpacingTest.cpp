// Lengths and areas on projection images say what their spacing measures: the detector (Imager Pixel
// Spacing alone, or a Pixel Spacing that only repeats it), with the value corrected by the Estimated
// Radiographic Magnification Factor beside it, or a calibrated spacing; images of cross-sections keep
// their plain labels.
#include "graphics/Ellipse.h"
#include "graphics/LinearObject.h"
#include "res/Resource.h"
#include "tests/graphics/GraphicsFixture.h"

#include <cmath>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct CSpacingCase {
    const char* szName;
    const char* szPixelSpacing;
    const char* szImagerSpacing;
    const char* szMagnification; // (0018,1114), "" for none
    const char* szCalibrationType;
    const char* szCalibrationDescription;
    const char* szLine;    // the label of a line 30 columns and 40 rows long (50 pixels)
    const char* szEllipse; // the label of an ellipse of semi-axes 20 and 10 pixels
};

// Lengths worked out by hand: 50 pixels times the spacing, divided by the factor where it is offered;
// areas 200 pi square pixels times the spacing squared, divided by the factor squared.
const CSpacingCase kCases[] = {
    {"CrossSection", "0.5\\0.5", "", "", "", "", "25.00 mm", "Area: 1.57 sq. cm"},
    {"DetectorOnly", "", "0.2\\0.2", "", "", "", "10.00 mm (detector)", "Area: 0.25 sq. cm (detector)"},
    {"PixelSpacingRepeatsTheDetector", "0.15\\0.15", "0.15\\0.15", "", "", "", "7.50 mm (detector)",
     "Area: 0.14 sq. cm (detector)"},
    {"MagnificationOffered", "", "0.2\\0.2", "1.25", "", "", "10.00 mm (detector)\n8.00 mm (corrected)",
     "Area: 0.25 sq. cm (detector)\n0.16 sq. cm (corrected)"},
    {"MagnificationOfOneCorrectsNothing", "", "0.2\\0.2", "1", "", "", "10.00 mm (detector)",
     "Area: 0.25 sq. cm (detector)"},
    {"NonPositiveMagnificationIgnored", "", "0.2\\0.2", "-2", "", "", "10.00 mm (detector)",
     "Area: 0.25 sq. cm (detector)"},
    {"CalibratedByType", "0.1\\0.1", "0.2\\0.2", "1.25", "GEOMETRY", "", "5.00 mm (calibrated)",
     "Area: 0.06 sq. cm (calibrated)"},
    {"CalibratedByDescription", "0.1\\0.1", "", "", "", "ruler in the image", "5.00 mm (calibrated)",
     "Area: 0.06 sq. cm (calibrated)"},
    // The modality corrected the spacing itself: the patient is measured, as on any image.
    {"PixelSpacingCorrectedByTheModality", "0.1\\0.1", "0.12\\0.12", "1.2", "", "", "5.00 mm",
     "Area: 0.06 sq. cm"},
};

class DetectorSpacing : public CGraphicsTest, public ::testing::WithParamInterface<CSpacingCase> {};

TEST_P(DetectorSpacing, LabelsSayWhatTheSpacingMeasures)
{
    const CSpacingCase& c = GetParam();
    CImageSpec desc = GraySpec(64, 64, std::vector<uint8_t>(64 * 64, 0));
    desc.modality = "DX";
    desc.pixelSpacing = c.szPixelSpacing;
    if (*c.szImagerSpacing)
        desc.extra.emplace_back(DCM_ImagerPixelSpacing, c.szImagerSpacing);
    if (*c.szMagnification)
        desc.extra.emplace_back(DCM_EstimatedRadiographicMagnificationFactor, c.szMagnification);
    if (*c.szCalibrationType)
        desc.extra.emplace_back(DCM_PixelSpacingCalibrationType, c.szCalibrationType);
    if (*c.szCalibrationDescription)
        desc.extra.emplace_back(DCM_PixelSpacingCalibrationDescription, c.szCalibrationDescription);
    CViewData& vd = Load(desc);
    auto line = Make<CLinearObject>(vd, ID_LINE, 2, 3);
    line->SetPoint2(32, 43);
    EXPECT_EQ(line->GetLabelText(), c.szLine);
    auto ellipse = Make<CEllipse>(vd, ID_ELLIPSE, 10, 10);
    ellipse->SetPoint2(50, 30);
    EXPECT_EQ(ellipse->GetLabelText(), c.szEllipse);
    EXPECT_NEAR(ellipse->GetAreaPixels(), 200.0 * kPi, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectorSpacing, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.szName); });

} // namespace
