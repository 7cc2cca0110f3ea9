// Where an image lies in the patient: position, row and column directions, spacing and size, the four
// corners and the plane through them; and, for a copy projected onto another image's plane, where its
// corners and edges fall in that image's pixel grid. Held through shared ownership; made when an image's
// view data is initialised and never changed afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

class DcmItem;

using CVector3 = std::array<double, 3>;

struct CPixelPoint {
    int x = 0;
    int y = 0;
};

class CImagePlaneData {
public:
    CImagePlaneData() = default;
    // The plane of frame `frame`: the dataset's own attributes, and where it has none (enhanced
    // multi-frame images) those of the frame's functional groups.
    explicit CImagePlaneData(DcmItem& dataset, int frame = 0);

    // Orientation letters for a side of the cell: 0 top, 1 bottom, 2 left, 3 right.
    std::string GetOrientationLabel(int side) const;
    // Letters for a direction in patient coordinates (R/L, A/P, I/S), most significant first.
    static std::string DirectionLabel(CVector3 direction);

    // Fills the edge crossings and projected corners of this plane in own's pixel grid.
    void ProjectOnto(const CImagePlaneData& own);

    // The spacing distances in the image are measured with: (row spacing, column spacing) of Pixel
    // Spacing when both are non-zero, else those of Imager Pixel Spacing (zeros when that is absent too,
    // and then distances stay in pixels). Imager spacing measures at the detector, not in the patient.
    std::pair<double, double> GetEffectiveSpacing() const;
    // What the effective spacing measures: the patient (the classic case), the detector (Imager Pixel
    // Spacing alone, or a Pixel Spacing equal to it and not calibrated), or a spacing calibrated against
    // an object of known size (Pixel Spacing Calibration Type or Description).
    enum ESpacingKind { SPACING_PATIENT, SPACING_DETECTOR, SPACING_CALIBRATED };
    ESpacingKind GetSpacingKind() const;
    // The label after a length or area in that spacing: "", " (detector)" or " (calibrated)".
    std::string GetSpacingSuffix() const;

    // Reads what the dataset lacks at its top level from the functional groups of the frame.
    void ReadFrameGroups(DcmItem& dataset, int frame);
    // Recomputes the normal, extents, corners, bounding box and plane from the read attributes.
    void ComputeGeometry();

    int m_nInstanceNumber = -1;
    int m_nFrame = 0; // the frame the geometry was read for
    std::string m_strFrameOfReferenceUID;
    double m_dRowSpacing = 0.0;
    double m_dColumnSpacing = 0.0;
    double m_dImagerRowSpacing = 0.0;
    double m_dImagerColumnSpacing = 0.0;
    double m_dMagnificationFactor = 0.0; // Estimated Radiographic Magnification Factor, 0 when absent
    bool m_bSpacingCalibrated = false;   // Pixel Spacing Calibration Type or Description present
    double m_dHeight = 0.0;
    double m_dWidth = 0.0;
    CVector3 m_rowDirection{};
    CVector3 m_columnDirection{};
    CVector3 m_normal{};
    CVector3 m_position{};
    double m_dSliceThickness = 0.0;
    double m_dSliceLocation = 0.0;
    uint16_t m_nRows = 0;
    uint16_t m_nColumns = 0;
    std::array<CVector3, 4> m_corners{}; // top left, top right, bottom right, bottom left
    std::array<CVector3, 4> m_edgeCrossings{};
    std::array<CPixelPoint, 4> m_projectedCorners{};
    std::array<CPixelPoint, 4> m_edgeCrossingPixels{};
    std::array<CVector3, 2> m_boundingBox{};
    std::array<double, 4> m_plane{}; // n · p + offset = 0
};
