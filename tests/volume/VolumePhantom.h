// A generated CT-like phantom for the volume tests: a smooth body with known spheres and rods, sampled
// on slices whose positions the test chooses (even, uneven, or sheared by a tilted gantry).
#pragma once

#include "media/ImagePlaneData.h"
#include "volume/Volume.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace tavolin::test {

struct CPhantom {
    int width = 40, height = 36;
    double columnSpacing = 0.7, rowSpacing = 0.8;
    std::vector<double> z;    // slice positions along the normal (mm), acquisition order
    double tiltDegrees = 0.0; // positions shift along the column direction by z·tan(tilt)
    CVector3 origin = {-14.0, -12.0, 10.0};

    // The value at a patient point: air outside, a body with a gradient, spheres and rods.
    static int Value(const CVector3& p)
    {
        auto d2 = [](double a, double b) { return a * a + b * b; };
        if (d2(p[0] + 1.0, p[1] + 1.0) > 13.0 * 13.0)
            return -1000;
        int v = static_cast<int>(std::lround(40.0 + 6.0 * p[0] - 4.0 * p[1] + 3.0 * p[2]));
        const double spheres[2][4] = {{-4.0, -3.0, 16.0, 4.0}, {5.0, 4.0, 22.0, 3.0}};
        for (const auto& s : spheres)
            if (d2(p[0] - s[0], p[1] - s[1]) + (p[2] - s[2]) * (p[2] - s[2]) < s[3] * s[3])
                v += 800;
        if (d2(p[0] - 6.0, p[1] + 6.0) < 2.5 * 2.5) // a rod along the patient's axis
            v = 1500;
        return v;
    }

    double Shear() const { return std::tan(tiltDegrees * M_PI / 180.0); }

    CVector3 PixelPosition(int slice, double x, double y) const
    {
        return {origin[0] + x * columnSpacing, origin[1] + y * rowSpacing + z[size_t(slice)] * Shear(),
                origin[2] + z[size_t(slice)]};
    }

    CImagePlaneData Plane(int slice) const
    {
        CImagePlaneData p;
        p.m_strFrameOfReferenceUID = "1.2.3";
        p.m_dRowSpacing = rowSpacing;
        p.m_dColumnSpacing = columnSpacing;
        p.m_rowDirection = {1, 0, 0};
        p.m_columnDirection = {0, 1, 0};
        p.m_position = PixelPosition(slice, 0, 0);
        p.m_nRows = uint16_t(height);
        p.m_nColumns = uint16_t(width);
        p.ComputeGeometry();
        return p;
    }

    std::vector<int32_t> Pixels(int slice) const
    {
        std::vector<int32_t> values;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                values.push_back(Value(PixelPosition(slice, x, y)));
        return values;
    }

    // Builds the volume from the slices (given in acquisition order); false with the reason.
    bool Build(CVolume& volume, std::string& reason) const
    {
        std::vector<std::vector<int32_t>> pixels;
        for (size_t i = 0; i < z.size(); ++i)
            pixels.push_back(Pixels(int(i)));
        std::vector<CVolumeSlice> slices;
        for (size_t i = 0; i < z.size(); ++i)
            slices.push_back({Plane(int(i)), pixels[i].data()});
        return BuildVolume(slices, volume, reason);
    }

    static std::vector<double> Even(int count, double step, double first = 0.0)
    {
        std::vector<double> positions;
        for (int i = 0; i < count; ++i)
            positions.push_back(first + i * step);
        return positions;
    }
};

} // namespace tavolin::test
