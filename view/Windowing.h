// Windowing of monochrome images: the VOI functions of DICOM (linear, exact linear, sigmoid) from
// modality values to the grey levels 0 to 255, rounded to the nearest level. The imaging library
// truncates both its modality values and its output, which darkens every image by about half a level and
// more under a fractional rescale slope, and it knows no exact linear function; the monochrome images it
// can describe with a rescale and a window are windowed here instead, through a table over the input
// values, single images and every frame of multi-frame ones alike. Everything else (VOI LUTs, optical
// density presentation, colour) stays with the library: WindowMonochrome returns false for it.
//
// Plain functions on the caller's buffers; nothing is kept between calls. The DicomImage and dataset
// belong to the caller's thread for the duration of a call.
#pragma once

#include "view/Geometry.h"

#include <cstdint>
#include <vector>

class DicomImage;
class DcmItem;

// The VOI LUT Function of an image: LINEAR (also when absent), LINEAR_EXACT or SIGMOID.
enum class EVoiFunction { Linear, LinearExact, Sigmoid };

// The window as the function sees it; bInvert turns the output over (MONOCHROME1, reversed polarity).
struct CWindowFunction {
    double dCentre = 0.0;
    double dWidth = 1.0;
    bool bInvert = false;
    EVoiFunction eFunction = EVoiFunction::Linear;

    // The exact output of the function for modality value x, 0.0 to 255.0.
    double Exact(double x) const;
    // The same rounded to the nearest grey level.
    uint8_t Level(double x) const;
};

// One grey level per integer input from first to last, where input v stands for the modality value
// v × slope + intercept.
class CWindowTable {
public:
    void Build(long nFirst, long nLast, double dSlope, double dIntercept, const CWindowFunction& function);
    long First() const { return m_nFirst; }
    long Last() const { return m_nFirst + static_cast<long>(m_table.size()) - 1; }
    uint8_t operator[](long v) const { return m_table[static_cast<size_t>(v - m_nFirst)]; }
    const uint8_t* Data() const { return m_table.data(); }

private:
    long m_nFirst = 0;
    std::vector<uint8_t> m_table;
};

// Windows the rectangle of frame `frame` of a monochrome image with the image's current window and
// polarity into out (the rectangle's top-left pixel lands at out; rows outStride bytes apart). False,
// writing nothing, when the image is not one this function describes exactly; the caller then asks
// the library.
bool WindowMonochrome(DicomImage& image, DcmItem* dataset, int frame, const CRect& rect, uint8_t* out,
                      int outStride);

class CImageScaler;

// The input values of a rectangle of a monochrome image, reduced to a screen size before windowing: a
// minified image then costs a window over the pixels shown, not over the whole image. Values are kept
// as offsets from nFirst so bicubic scaling works on unsigned 16-bit samples.
struct CReducedValues {
    std::vector<uint16_t> values; // width × height
    int nWidth = 0;
    int nHeight = 0;
    long nFirst = 0, nLast = 0;
    double dSlope = 1.0, dIntercept = 0.0;
    EVoiFunction eFunction = EVoiFunction::Linear; // the image's, read with the values
};

// Fills reduced from the rectangle of frame `frame`, scaled to width × height. False when the image is
// not one WindowMonochrome describes, or its values span more than 16 bits.
bool ReduceMonochrome(DicomImage& image, DcmItem* dataset, int frame, const CRect& rect, int width,
                      int height, CImageScaler& scaler, CReducedValues& reduced);
// Windows reduced values with the image's current window and polarity into width × height grey bytes.
bool WindowReduced(DicomImage& image, const CReducedValues& reduced, uint8_t* out, int outStride);
