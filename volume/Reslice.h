// Reslicing: the values of a volume on any plane, thin or as a slab (maximum, minimum or mean along the
// plane's normal), into a caller's buffer of stored values (the volume's offset still applies).
//
// The plane is given by the patient position of its first pixel's centre and the patient step from
// one pixel to the next along a row and down a column, so the caller chooses the resolution: the MPR
// panes sample at the screen's, the headless renderer at the volume's. A pixel whose centre lies on a
// voxel centre gets the stored voxel exactly; elsewhere values are trilinear (or, while dragging, the
// nearest voxel's). Pixels outside the volume are 0 (the volume's lowest value).
//
// Rows are shared between threads; each row walks the volume in fixed point, with the step along the
// row computed once. A slab holds the voxel planes within half its thickness of each pixel, along its
// normal. Along an axis of the volume (an orthogonal pane's slab) that is the projection of the voxel
// planes whose centres lie in it, sampled bilinearly. Any other slab is sampled where the normal through
// each pixel crosses the voxel planes of the volume axis it crosses most often (the largest component
// of the normal in voxel coordinates): one sample per plane, bilinear within it (which is trilinear at
// that point), or the nearest voxel of the plane while dragging.
#pragma once

#include "media/ImagePlaneData.h"

#include <cstdint>

class CVolume;

enum class ESlabMode { Mip, MinIp, Average };
enum class EInterpolation { Trilinear, Nearest };

struct CReslicePlane {
    CVector3 origin{};           // patient position of pixel (0, 0)
    CVector3 u{};                // patient step per column
    CVector3 v{};                // patient step per row
    CVector3 normal{};           // unit normal, the slab's direction
    double dSlabThickness = 0.0; // mm; 0 is a thin plane
    ESlabMode slabMode = ESlabMode::Mip;

    CVector3 ToPatient(double column, double row) const;
};

// Slabs are at most this thick.
constexpr double kMaxSlabThickness = 100.0;

struct CResliceOptions {
    EInterpolation interpolation = EInterpolation::Trilinear;
    int nThreads = 0; // 0: one per core
};

// Fills width × height values at out (rows outStride values apart).
void Reslice(const CVolume& volume, const CReslicePlane& plane, int width, int height, uint16_t* out,
             int outStride, const CResliceOptions& options = CResliceOptions());

// The mean modality value over an ellipse: its centre and its two semi-axes as patient vectors at right
// angles. The ellipse is sampled trilinearly at the volume's smallest spacing; samples outside the
// volume do not count. False when no sample lies inside (or the ellipse has no area).
bool EllipseMean(const CVolume& volume, const CVector3& centre, const CVector3& semiRow,
                 const CVector3& semiColumn, double& mean);
