/*
 * Describes where one frame of an image lies in patient space and relates it to other images. The
 * constructor reads the frame's geometry from the top-level attributes first; ReadFrameGroups then
 * fills only what is absent there from the enhanced functional groups, and ComputeGeometry derives
 * corners, bounding box and plane equation from the final values, so that order must be kept. The
 * spacing and orientation methods only read the stored values. ProjectOnto needs the plane of
 * `own` and this object's corners, both set by construction.
 */
#include "media/ImagePlaneData.h"

#include "media/FunctionalGroups.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <algorithm>
#include <cmath>

namespace {

CVector3 Add(const CVector3& a, const CVector3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
CVector3 Sub(const CVector3& a, const CVector3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
CVector3 Scale(const CVector3& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
double Dot(const CVector3& a, const CVector3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
CVector3 Cross(const CVector3& a, const CVector3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Returns 0.0 both when the tag is absent and when the value index is missing, so 0.0 means "not
// given" in every spacing check below.
double GetDouble(DcmItem& ds, const DcmTagKey& tag, unsigned long pos = 0)
{
    Float64 v = 0.0;
    return ds.findAndGetFloat64(tag, v, pos).good() ? v : 0.0;
}

// Far enough to be off any screen, small enough that screen mapping and distances cannot overflow.
constexpr int kFarAway = 1 << 24;

// A pixel coordinate from a distance; far-away or undefined crossings saturate rather than overflow.
int ToPixel(double distance, double spacing)
{
    // Adding 0.5 rounds positive values to the nearest pixel: 12.3 mm at 0.5 mm spacing gives 24.6
    // + 0.5 = 25.1, so pixel 25; a NaN fails `v < 0` and goes to +kFarAway.
    const double v = distance / spacing + 0.5;
    if (!std::isfinite(v))
        return v < 0 ? -kFarAway : kFarAway;
    return static_cast<int>(std::clamp(v, double(-kFarAway), double(kFarAway)));
}

} // namespace

CImagePlaneData::CImagePlaneData(DcmItem& ds, int frame) : m_nFrame(frame)
{
    // When the file has no Instance Number, the member keeps the value it was initialised with.
    Sint32 instance = -1;
    if (ds.findAndGetSint32(DCM_InstanceNumber, instance).good())
        m_nInstanceNumber = instance;
    OFString uid;
    if (ds.findAndGetOFString(DCM_FrameOfReferenceUID, uid).good())
        m_strFrameOfReferenceUID = uid.c_str();
    m_dRowSpacing = GetDouble(ds, DCM_PixelSpacing, 0);
    m_dColumnSpacing = GetDouble(ds, DCM_PixelSpacing, 1);
    m_dImagerRowSpacing = GetDouble(ds, DCM_ImagerPixelSpacing, 0);
    m_dImagerColumnSpacing = GetDouble(ds, DCM_ImagerPixelSpacing, 1);
    m_dMagnificationFactor = GetDouble(ds, DCM_EstimatedRadiographicMagnificationFactor);
    // A non-finite or non-positive factor counts as absent and is stored as 0.0.
    if (!std::isfinite(m_dMagnificationFactor) || m_dMagnificationFactor <= 0.0)
        m_dMagnificationFactor = 0.0;
    OFString calibration;
    // Spacing counts as calibrated when either attribute is present with a non-empty value.
    m_bSpacingCalibrated =
        (ds.findAndGetOFString(DCM_PixelSpacingCalibrationType, calibration).good() &&
         !calibration.empty()) ||
        (ds.findAndGetOFString(DCM_PixelSpacingCalibrationDescription, calibration).good() &&
         !calibration.empty());
    // Image Orientation (Patient) holds the row direction in values 0 to 2 and the column
    // direction in values 3 to 5.
    for (int i = 0; i < 3; ++i) {
        m_rowDirection[i] = GetDouble(ds, DCM_ImageOrientationPatient, i);
        m_columnDirection[i] = GetDouble(ds, DCM_ImageOrientationPatient, i + 3);
        m_position[i] = GetDouble(ds, DCM_ImagePositionPatient, i);
    }
    m_dSliceThickness = GetDouble(ds, DCM_SliceThickness);
    m_dSliceLocation = GetDouble(ds, DCM_SliceLocation);
    ds.findAndGetUint16(DCM_Rows, m_nRows);
    ds.findAndGetUint16(DCM_Columns, m_nColumns);
    ReadFrameGroups(ds, frame);
    ComputeGeometry();
}

// Each functional-group value is used only when the same tag is missing at the top level, so a
// shared top-level value overrides every frame's own.
void CImagePlaneData::ReadFrameGroups(DcmItem& ds, int frame)
{
    // Enhanced images keep these in their functional groups only; a value at the top level wins.
    if (DcmItem* measures = FindFrameGroup(ds, frame, DCM_PixelMeasuresSequence)) {
        if (!ds.tagExists(DCM_PixelSpacing)) {
            m_dRowSpacing = GetDouble(*measures, DCM_PixelSpacing, 0);
            m_dColumnSpacing = GetDouble(*measures, DCM_PixelSpacing, 1);
        }
        if (!ds.tagExists(DCM_SliceThickness))
            m_dSliceThickness = GetDouble(*measures, DCM_SliceThickness);
    }
    if (!ds.tagExists(DCM_ImagePositionPatient))
        if (DcmItem* position = FindFrameGroup(ds, frame, DCM_PlanePositionSequence))
            for (int i = 0; i < 3; ++i)
                m_position[i] = GetDouble(*position, DCM_ImagePositionPatient, i);
    if (!ds.tagExists(DCM_ImageOrientationPatient))
        if (DcmItem* orientation = FindFrameGroup(ds, frame, DCM_PlaneOrientationSequence))
            for (int i = 0; i < 3; ++i) {
                m_rowDirection[i] = GetDouble(*orientation, DCM_ImageOrientationPatient, i);
                m_columnDirection[i] = GetDouble(*orientation, DCM_ImageOrientationPatient, i + 3);
            }
    // Non-finite values from a damaged file would poison every projection; they count as absent.
    for (double* v : {&m_dRowSpacing, &m_dColumnSpacing, &m_dSliceThickness})
        if (!std::isfinite(*v))
            *v = 0.0;
}

// Corners go around the image, 0 to 1 along the row direction, then down the column and back, so
// consecutive corners form the four edges ProjectOnto walks; 512 columns at 0.5 mm give a 256 mm
// width.
void CImagePlaneData::ComputeGeometry()
{
    m_normal = Cross(m_rowDirection, m_columnDirection);
    m_dHeight = m_nRows * m_dRowSpacing;
    m_dWidth = m_nColumns * m_dColumnSpacing;
    m_corners[0] = m_position;
    m_corners[1] = Add(m_corners[0], Scale(m_rowDirection, m_dWidth));
    m_corners[2] = Add(m_corners[1], Scale(m_columnDirection, m_dHeight));
    m_corners[3] = Add(m_corners[0], Scale(m_columnDirection, m_dHeight));
    m_boundingBox[0] = m_boundingBox[1] = m_corners[0];
    for (const CVector3& c : m_corners) {
        for (int i = 0; i < 3; ++i) {
            m_boundingBox[0][i] = std::min(m_boundingBox[0][i], c[i]);
            m_boundingBox[1][i] = std::max(m_boundingBox[1][i], c[i]);
        }
    }
    // The normal is the cross product of two edges and is not normalised (its length is width
    // times height); the plane is n·p + d = 0, with d chosen so corner 0 lies on it.
    const CVector3 n = Cross(Sub(m_corners[1], m_corners[0]), Sub(m_corners[2], m_corners[0]));
    m_plane = {n[0], n[1], n[2], -Dot(n, m_corners[0])};
}

// Repeatedly takes the component strictly larger in magnitude than the other two and above 0.0001,
// appends its letter, zeroes it and goes on; (0.8, -0.5, 0.1) gives "L", "A", "S", i.e. "LAS". A
// tie such as (0.7, 0.7, 0) ends the loop at once and yields an empty label.
std::string CImagePlaneData::DirectionLabel(CVector3 d)
{
    static const char* const kLetters[3][2] = {{"R", "L"}, {"A", "P"}, {"I", "S"}};
    std::string label;
    for (int n = 0; n < 3; ++n) {
        int picked = -1;
        for (int i = 0; i < 3; ++i) {
            const double a = std::fabs(d[i]);
            if (a > 0.0001 && a > std::fabs(d[(i + 1) % 3]) && a > std::fabs(d[(i + 2) % 3]))
                picked = i;
        }
        if (picked < 0)
            break;
        label += kLetters[picked][d[picked] < 0 ? 0 : 1];
        d[picked] = 0.0;
    }
    return label;
}

// Sides 0 and 1 label the two ends of the column direction (0 pointing against it), sides 2 and 3
// those of the row direction; any other side gives an empty label.
std::string CImagePlaneData::GetOrientationLabel(int side) const
{
    switch (side) {
    case 0:
        return DirectionLabel(Scale(m_columnDirection, -1.0));
    case 1:
        return DirectionLabel(m_columnDirection);
    case 2:
        return DirectionLabel(Scale(m_rowDirection, -1.0));
    case 3:
        return DirectionLabel(m_rowDirection);
    default:
        return std::string();
    }
}

// Pixel Spacing is used only when both its values are non-zero; otherwise the imager spacing is
// returned, which may itself be zero.
std::pair<double, double> CImagePlaneData::GetEffectiveSpacing() const
{
    if (m_dRowSpacing != 0.0 && m_dColumnSpacing != 0.0)
        return {m_dRowSpacing, m_dColumnSpacing};
    return {m_dImagerRowSpacing, m_dImagerColumnSpacing};
}

// Checks run in order: calibrated Pixel Spacing first, then no Pixel Spacing at all (detector if
// imager spacing exists, else patient). Pixel 0.2/0.2 equal to imager 0.2/0.2 without calibration
// gives SPACING_DETECTOR.
CImagePlaneData::ESpacingKind CImagePlaneData::GetSpacingKind() const
{
    const bool pixelSpacing = m_dRowSpacing != 0.0 && m_dColumnSpacing != 0.0;
    const bool imagerSpacing = m_dImagerRowSpacing != 0.0 && m_dImagerColumnSpacing != 0.0;
    if (pixelSpacing && m_bSpacingCalibrated)
        return SPACING_CALIBRATED;
    if (!pixelSpacing)
        return imagerSpacing ? SPACING_DETECTOR : SPACING_PATIENT;
    // A projection image whose Pixel Spacing merely repeats the detector's was never corrected for the
    // magnification of the beam.
    if (imagerSpacing && std::fabs(m_dRowSpacing - m_dImagerRowSpacing) < 1e-9 &&
        std::fabs(m_dColumnSpacing - m_dImagerColumnSpacing) < 1e-9)
        return SPACING_DETECTOR;
    return SPACING_PATIENT;
}

std::string CImagePlaneData::GetSpacingSuffix() const
{
    switch (GetSpacingKind()) {
    case SPACING_DETECTOR:
        return " (detector)";
    case SPACING_CALIBRATED:
        return " (calibrated)";
    default:
        return std::string();
    }
}

// For each edge of this image, t is where its line meets own's plane, with t from 0 to 1 inside
// the edge. For plane z = 0, k0 at z = 10 and k1 at z = -10, t = 10/20 = 0.5, the midpoint.
// Crossings and this image's corners become own's pixels: x from the row direction over the column
// spacing, y from the column direction over the row spacing.
void CImagePlaneData::ProjectOnto(const CImagePlaneData& own)
{
    const CVector3 n = {own.m_plane[0], own.m_plane[1], own.m_plane[2]};
    const double offset = own.m_plane[3];
    const std::pair<double, double> spacing = own.GetEffectiveSpacing();
    const double sy = spacing.first, sx = spacing.second;
    auto toPixels = [&](const CVector3& p) {
        const CVector3 r = Sub(p, own.m_position);
        return CPixelPoint{ToPixel(Dot(r, own.m_rowDirection), sx),
                           ToPixel(Dot(r, own.m_columnDirection), sy)};
    };
    for (int i = 0; i < 4; ++i) {
        const CVector3& k0 = m_corners[i];
        const CVector3& k1 = m_corners[(i + 1) % 4];
        // An edge parallel to the plane divides by zero: its crossing lies at infinity, which later
        // makes its pair the longer one.
        const double t = (Dot(n, k0) + offset) / Dot(n, Sub(k0, k1));
        m_edgeCrossings[i] = Add(k0, Scale(Sub(k1, k0), t));
        m_edgeCrossingPixels[i] = toPixels(m_edgeCrossings[i]);
        m_projectedCorners[i] = toPixels(k0);
    }
}
