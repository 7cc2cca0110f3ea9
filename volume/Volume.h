// A volume built from the images of a series: a regular grid of 16-bit modality values (stored as
// offsets from m_nOffset so every 16-bit range fits) and where the grid lies in the patient.
//
// The grid is column x, row y, slice z. Voxel (x, y, z) lies at m_origin + x·X + y·Y + z·Z, where X and Y
// are the images' row and column directions times their spacing and Z the step from one slice to the
// next. Z need not be normal to the slices: the images of a tilted gantry are sheared along it, which the
// affine mapping corrects without resampling, so the acquired pixels stay as they were.
//
// BuildVolume takes the acquired images with their planes and checks that they form a volume; images
// spaced unevenly along the normal are resampled to the smallest step, with a notice saying so. The
// volume owns its voxels; nothing else holds pointers into them.
#pragma once

#include "media/ImagePlaneData.h"
#include "volume/VoxelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CVolume {
public:
    int m_nWidth = 0;   // columns
    int m_nHeight = 0;  // rows
    int m_nDepth = 0;   // slices
    long m_nOffset = 0; // modality value = stored voxel + m_nOffset
    CVector3 m_origin{};
    CVector3 m_axisX{}; // patient mm per column step
    CVector3 m_axisY{}; // per row step
    CVector3 m_axisZ{}; // per slice step (sheared when the gantry was tilted)
    double m_dColumnSpacing = 0.0;
    double m_dRowSpacing = 0.0;
    double m_dSliceSpacing = 0.0; // the step along the slices' normal
    std::string m_strFrameOfReferenceUID;
    std::string m_strUnits;
    std::string m_strNotice; // what was done to make a volume of the images ("" when nothing)
    CVoxelBuffer m_voxels;

    size_t VoxelCount() const { return size_t(m_nWidth) * size_t(m_nHeight) * size_t(m_nDepth); }
    size_t Bytes() const { return m_voxels.size() * sizeof(uint16_t); }
    uint16_t Stored(int x, int y, int z) const
    {
        return m_voxels[(size_t(z) * size_t(m_nHeight) + size_t(y)) * size_t(m_nWidth) + size_t(x)];
    }
    long Value(int x, int y, int z) const { return long(Stored(x, y, z)) + m_nOffset; }

    // The unit row and column directions of the images and the normal (row × column).
    CVector3 RowDirection() const;
    CVector3 ColumnDirection() const;
    CVector3 Normal() const;

    // Patient position of voxel coordinates (fractional allowed), and back.
    CVector3 ToPatient(double x, double y, double z) const;
    CVector3 ToVoxel(const CVector3& patient) const;
    // The volume in voxel coordinates of a patient-space vector (no origin).
    CVector3 VectorToVoxel(const CVector3& v) const;
    // The patient position of the volume's centre.
    CVector3 Centre() const;

    // Recomputes the inverse of the axes after they change.
    void UpdateInverse();

private:
    double m_inverse[3][3] = {{0}};
};

// One acquired image for BuildVolume: its plane and its modality values, row by row.
struct CVolumeSlice {
    CImagePlaneData plane;
    const int32_t* pValues = nullptr; // m_nRows × m_nColumns
};

// Slices closer than this fraction of the smallest step to an even grid count as evenly spaced.
constexpr double kEvenSpacingTolerance = 0.05;
// A gap wider than this many of the smallest steps is not bridged.
constexpr double kMaxGapSteps = 4.0;

// What BuildVolume found about a set of image planes: their order along the normal, and the grid.
struct CVolumeLayout {
    std::vector<size_t> order;    // indices of the input planes, first slice first
    std::vector<double> distance; // each ordered slice's distance along the normal from the first
    CVector3 shear{};             // in-plane shift per mm along the normal (gantry tilt)
    double dStep = 0.0;           // the grid's slice step
    int nDepth = 0;               // slices in the grid
    bool bUneven = false;
};

// Checks that the planes form a volume and lays it out; false with the reason (a sentence for the
// status bar) when they do not.
bool PlanVolume(const std::vector<CImagePlaneData>& planes, CVolumeLayout& layout, std::string& reason);

// The grid of a planned volume (everything but the voxels): size, axes, spacing.
void SetVolumeGeometry(const CImagePlaneData& first, const CVolumeLayout& layout, CVolume& volume);

// Fills the grid from the acquired slices in layout order (stored values already offset), resampling
// uneven spacing linearly along the slice axis. acquired holds layout.order.size() slices of
// width × height each.
void ResampleSlices(const CVolumeLayout& layout, CVoxelBuffer&& acquired, CVolume& volume);

// Builds a volume from slices given in any order. nMaxBytes bounds the voxels.
bool BuildVolume(const std::vector<CVolumeSlice>& slices, CVolume& volume, std::string& reason,
                 size_t nMaxBytes = size_t(1) << 31);
