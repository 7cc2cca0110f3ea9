// Small vector arithmetic on patient coordinates, shared by the volume's files.
#pragma once

#include "media/ImagePlaneData.h"

#include <cmath>

namespace tavolin::volume {

inline CVector3 Add(const CVector3& a, const CVector3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline CVector3 Sub(const CVector3& a, const CVector3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline CVector3 Scale(const CVector3& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
inline double Dot(const CVector3& a, const CVector3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline CVector3 Cross(const CVector3& a, const CVector3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Length(const CVector3& a)
{
    return std::sqrt(Dot(a, a));
}
// A zero vector comes back unchanged instead of being divided by zero, so a degenerate direction
// stays (0,0,0).
inline CVector3 Normalised(const CVector3& a)
{
    const double l = Length(a);
    return l > 0.0 ? Scale(a, 1.0 / l) : a;
}
// a turned about the unit axis by angle radians (Rodrigues).
inline CVector3 Rotated(const CVector3& a, const CVector3& axis, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    // The axis must be of unit length; the last term restores the part of a along the axis.
    // Example: (1,0,0) about (0,0,1) by π/2 gives c=0, s=1, Cross=(0,1,0) and a dot product of 0,
    // so the result is (0,1,0).
    return Add(Add(Scale(a, c), Scale(Cross(axis, a), s)), Scale(axis, Dot(axis, a) * (1.0 - c)));
}

} // namespace tavolin::volume
