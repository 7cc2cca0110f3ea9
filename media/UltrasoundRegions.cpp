/*
 * Reads the Sequence of Ultrasound Regions into plain values and finds, for a set of points, the
 * one region whose units and deltas measure them. CalibrationFor works on what
 * ReadUltrasoundRegions returns. A centimetre region on both axes becomes millimetre spacings.
 * Other known units pass through with their text from UltrasoundUnitsText, and every other case
 * ends uncalibrated.
 */
#include "media/UltrasoundRegions.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <cmath>

namespace {

constexpr int kUnitsCentimetre = 3;
// Ultrasound files are small; a sequence claiming more regions than this is not a screen layout.
constexpr unsigned long kMaxRegions = 64;

// A bound may be stored in 32 or 16 bits, so the 32-bit read is tried first and the 16-bit one
// after it.
bool GetLong(DcmItem& item, const DcmTagKey& tag, long& value)
{
    Uint32 u = 0;
    if (item.findAndGetUint32(tag, u).good()) {
        value = static_cast<long>(u);
        return true;
    }
    Uint16 s = 0;
    if (item.findAndGetUint16(tag, s).good()) {
        value = s;
        return true;
    }
    return false;
}

int GetCode(DcmItem& item, const DcmTagKey& tag)
{
    Uint16 v = 0;
    // A missing code gives 0, which the region methods read as no units.
    return item.findAndGetUint16(tag, v).good() ? v : 0;
}

double GetDelta(DcmItem& item, const DcmTagKey& tag)
{
    Float64 v = 0.0;
    return item.findAndGetFloat64(tag, v).good() ? v : 0.0;
}

bool UsableDelta(double d)
{
    // A delta must be finite, non-zero and under a million in size; its sign is dropped later.
    return std::isfinite(d) && d != 0.0 && std::fabs(d) < 1e6;
}

bool SameRegionCalibration(const CUltrasoundRegion& a, const CUltrasoundRegion& b)
{
    // The comparison is exact: regions agree only when their units and deltas are identical.
    return a.nUnitsX == b.nUnitsX && a.nUnitsY == b.nUnitsY && a.dDeltaX == b.dDeltaX &&
           a.dDeltaY == b.dDeltaY;
}

} // namespace

std::vector<CUltrasoundRegion> ReadUltrasoundRegions(DcmItem& dataset)
{
    std::vector<CUltrasoundRegion> regions;
    DcmSequenceOfItems* sequence = nullptr;
    if (dataset.findAndGetSequence(DCM_SequenceOfUltrasoundRegions, sequence).bad() || !sequence)
        return regions;
    for (unsigned long i = 0; i < sequence->card() && i < kMaxRegions; ++i) {
        DcmItem* item = sequence->getItem(i);
        if (!item)
            continue;
        CUltrasoundRegion region;
        // An item missing any one of its four bounds is skipped whole.
        if (!GetLong(*item, DCM_RegionLocationMinX0, region.nMinX) ||
            !GetLong(*item, DCM_RegionLocationMinY0, region.nMinY) ||
            !GetLong(*item, DCM_RegionLocationMaxX1, region.nMaxX) ||
            !GetLong(*item, DCM_RegionLocationMaxY1, region.nMaxY))
            continue;
        region.nSpatialFormat = GetCode(*item, DCM_RegionSpatialFormat);
        region.nDataType = GetCode(*item, DCM_RegionDataType);
        region.nUnitsX = GetCode(*item, DCM_PhysicalUnitsXDirection);
        region.nUnitsY = GetCode(*item, DCM_PhysicalUnitsYDirection);
        region.dDeltaX = GetDelta(*item, DCM_PhysicalDeltaX);
        region.dDeltaY = GetDelta(*item, DCM_PhysicalDeltaY);
        regions.push_back(region);
    }
    return regions;
}

std::string UltrasoundUnitsText(int code)
{
    // Codes outside 1 to 12, 0 included, give empty text, which CalibrationFor treats as unusable.
    switch (code) {
    case 1:
        return "%";
    case 2:
        return "dB";
    case 3:
        return "cm";
    case 4:
        return "s";
    case 5:
        return "Hz";
    case 6:
        return "dB/s";
    case 7:
        return "cm/s";
    case 8:
        return "cm\xC2\xB2";
    case 9:
        return "cm\xC2\xB2/s";
    case 10:
        return "cm\xC2\xB3";
    case 11:
        return "cm\xC2\xB3/s";
    case 12:
        return "\xC2\xB0";
    default:
        return std::string();
    }
}

CRegionCalibration CalibrationFor(const std::vector<CUltrasoundRegion>& regions,
                                  const std::vector<std::pair<long, long>>& points)
{
    CRegionCalibration result;
    // With no regions the result stays None; from here on, every return is at least Uncalibrated.
    if (regions.empty())
        return result;
    result.eKind = CRegionCalibration::Uncalibrated;
    const CUltrasoundRegion* chosen = nullptr;
    for (const CUltrasoundRegion& region : regions) {
        // A region without physical units (the whole image, say) calibrates nothing; one with units
        // inside it decides for the points it holds.
        if (!region.HasUnits())
            continue;
        // With no points, all starts false, so no region is chosen and the result is Uncalibrated.
        bool all = !points.empty();
        for (const auto& [x, y] : points)
            all = all && region.Contains(x, y);
        if (!all)
            continue;
        // A second containing region that matches the first is accepted, and the later one is
        // kept.
        if (chosen && !SameRegionCalibration(*chosen, region))
            return result; // overlapping regions that disagree: no calibration can be trusted
        chosen = &region;
    }
    if (!chosen || !UsableDelta(chosen->dDeltaX) || !UsableDelta(chosen->dDeltaY))
        return result;
    const double dx = std::fabs(chosen->dDeltaX), dy = std::fabs(chosen->dDeltaY);
    if (chosen->nUnitsX == kUnitsCentimetre && chosen->nUnitsY == kUnitsCentimetre) {
        result.eKind = CRegionCalibration::Spatial;
        // Centimetres per pixel become millimetres: a dDeltaX of 0.02 gives a column spacing of
        // 0.2 mm.
        result.dColumnSpacing = dx * 10.0;
        result.dRowSpacing = dy * 10.0;
        return result;
    }
    const std::string unitsX = UltrasoundUnitsText(chosen->nUnitsX),
                      unitsY = UltrasoundUnitsText(chosen->nUnitsY);
    // A region with cm on X and code 0 on Y is not spatial, and its empty Y text makes it
    // Uncalibrated. Codes 4 and 7 give OtherUnits in "s" and "cm/s".
    if (unitsX.empty() || unitsY.empty())
        return result;
    result.eKind = CRegionCalibration::OtherUnits;
    result.dDeltaX = dx;
    result.dDeltaY = dy;
    result.strUnitsX = unitsX;
    result.strUnitsY = unitsY;
    return result;
}
