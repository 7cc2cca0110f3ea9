// The calibration of an ultrasound image, region by region of the screen: the Sequence of Ultrasound
// Regions read into plain structures, and the calibration that holds for a set of pixels. A measurement is
// calibrated only where all its points lie in one region with physical units; everything else measures
// in pixels and says it is uncalibrated.
#pragma once

#include <string>
#include <utility>
#include <vector>

class DcmItem;

struct CUltrasoundRegion {
    // Bounds in stored pixels, inclusive.
    long nMinX = 0, nMinY = 0, nMaxX = 0, nMaxY = 0;
    int nSpatialFormat = 0; // Region Spatial Format (0 none, 1 2D, 2 M-mode, 3 spectral, ...)
    int nDataType = 0;
    int nUnitsX = 0; // Physical Units X/Y Direction: 0 none, 3 cm, 4 seconds, 7 cm/sec...
    int nUnitsY = 0;
    double dDeltaX = 0.0; // physical units per pixel
    double dDeltaY = 0.0;

    bool Contains(long x, long y) const { return x >= nMinX && x <= nMaxX && y >= nMinY && y <= nMaxY; }
    bool HasUnits() const { return nUnitsX != 0 || nUnitsY != 0; }
};

// The regions of the dataset, in file order; empty when it has none. Items without their bounds are left
// out; values are taken as stored, checked when used.
std::vector<CUltrasoundRegion> ReadUltrasoundRegions(DcmItem& dataset);

// What measures a set of points of an image with regions.
struct CRegionCalibration {
    enum EKind {
        None,         // the image has no regions: its pixel spacing measures, as on any image
        Spatial,      // one region in centimetres along both axes: dRowSpacing/dColumnSpacing in mm
        OtherUnits,   // one region in other units: dDeltaX/dDeltaY in strUnitsX/strUnitsY per pixel
        Uncalibrated, // crossing regions, outside every region, or a region without usable deltas
    };
    EKind eKind = None;
    double dRowSpacing = 0.0, dColumnSpacing = 0.0;
    double dDeltaX = 0.0, dDeltaY = 0.0;
    std::string strUnitsX, strUnitsY;
};

// The calibration for points given in stored pixels. Only regions with physical units decide; several
// that contain every point decide only when they agree.
CRegionCalibration CalibrationFor(const std::vector<CUltrasoundRegion>& regions,
                                  const std::vector<std::pair<long, long>>& points);

// The text of a Physical Units code: "cm", "s", "cm/s", "%", "dB", "Hz"...; "" for none or unknown.
std::string UltrasoundUnitsText(int code);
