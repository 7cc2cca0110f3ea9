// One plane of the MPR window: where it lies (a point on it and its row and column directions, which
// are the screen's right and down) and the image it makes of a volume: the plane sampled on a grid
// that covers the volume, with pixel centres on voxel centres wherever the plane allows it, so a plane
// through acquired slices shows their stored pixels.
//
// The three panes start orthogonal, named from the patient axes they look along: axial looks from the
// feet (row to the patient's left, column to the back), coronal from the front (left, down), sagittal
// from the patient's left (back, down). Each takes the volume's own axis nearest to those, so an
// acquired series shows its slices unchanged in the pane they belong to.
#pragma once

#include "media/ImagePlaneData.h"
#include "volume/Reslice.h"

class CVolume;

enum class EMprOrientation { Axial = 0, Coronal = 1, Sagittal = 2 };

// The image a plane makes: how it is sampled and how big it is.
struct CMprImage {
    CReslicePlane plane;
    int nWidth = 0;
    int nHeight = 0;
    double dColumnSpacing = 0.0; // mm between columns (along the row)
    double dRowSpacing = 0.0;    // mm between rows

    // The plane as an image's geometry: position, orientation, spacing and size, for measurements,
    // orientation letters and reference lines.
    CImagePlaneData PlaneData(const std::string& frameOfReferenceUID) const;
    // The distance in mm between two points given in pixels of this image.
    double Distance(double x0, double y0, double x1, double y1) const;
};

class CMprPlane {
public:
    CMprPlane() = default;
    // The orthogonal plane of the given orientation through the volume's centre.
    static CMprPlane Orthogonal(const CVolume& volume, EMprOrientation orientation);

    EMprOrientation m_orientation = EMprOrientation::Axial;
    CVector3 m_centre{}; // a point on the plane (the crosshair's centre)
    CVector3 m_row{};    // unit, screen right
    CVector3 m_column{}; // unit, screen down

    // The unit normal, pointing to the patient's left, back or head (the positive patient axis it is
    // nearest to), so positions read like slice locations.
    CVector3 Normal() const;
    // The plane's distance from the patient origin along its normal, in mm.
    double Position() const;
    void SetPosition(double mm);
    // The volume's spacing along the normal: one step of scrolling.
    double StepAlongNormal(const CVolume& volume) const;

    // The image of this plane over the whole volume, at the volume's own resolution.
    CMprImage Image(const CVolume& volume) const;
    // The same at a given pixel spacing (mm, the same along rows and columns).
    CMprImage Image(const CVolume& volume, double columnSpacing, double rowSpacing) const;

    // The image a pane of width × height pixels shows: the whole volume fitted at zoom 1, centred on the
    // volume's middle, moved by pan (mm along the row and the column).
    CMprImage Pane(const CVolume& volume, int width, int height, double zoom = 1.0, double panRow = 0.0,
                   double panColumn = 0.0) const;
    // Where a patient point falls in such a pane image, in pixels (fractional).
    static void ToPixel(const CMprImage& image, const CVector3& p, double& x, double& y);

    // Turns the plane about the given unit axis through its centre.
    void Rotate(const CVector3& axis, double radians);
};

// "Axial", "Coronal", "Sagittal".
const char* MprOrientationName(EMprOrientation orientation);
