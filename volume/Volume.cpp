/*
 * Builds a voxel volume from a set of parallel image slices and maps between voxel indices and
 * patient positions. BuildVolume drives the steps in order. PlanVolume checks the slices, sorts
 * them along their normal, and measures their gaps and gantry shear. The values are then shifted
 * by their minimum into 16-bit storage, and SetVolumeGeometry sets the axes, the inverse matrix
 * and a notice. Finally ResampleSlices turns an unevenly spaced stack into evenly spaced slices.
 * The axis vectors carry the spacing, so ToPatient and ToVoxel work in voxel index units, and
 * m_inverse must be rebuilt with UpdateInverse whenever the axes change.
 */
#include "volume/Volume.h"

#include "res/Translate.h"
#include "volume/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

using namespace tavolin::volume;

CVector3 CVolume::RowDirection() const
{
    return Normalised(m_axisX);
}

CVector3 CVolume::ColumnDirection() const
{
    return Normalised(m_axisY);
}

CVector3 CVolume::Normal() const
{
    return Normalised(Cross(m_axisX, m_axisY));
}

CVector3 CVolume::ToPatient(double x, double y, double z) const
{
    return Add(Add(Add(m_origin, Scale(m_axisX, x)), Scale(m_axisY, y)), Scale(m_axisZ, z));
}

// Applies only the inverse matrix, with no origin, so it converts steps and directions; ToVoxel
// subtracts the origin first. With m_axisX=(0.5,0,0), a patient step of (1,0,0) becomes 2 voxels
// in x.
CVector3 CVolume::VectorToVoxel(const CVector3& v) const
{
    CVector3 r{};
    for (int i = 0; i < 3; ++i)
        r[i] = m_inverse[i][0] * v[0] + m_inverse[i][1] * v[1] + m_inverse[i][2] * v[2];
    return r;
}

CVector3 CVolume::ToVoxel(const CVector3& patient) const
{
    return VectorToVoxel(Sub(patient, m_origin));
}

// Voxel indices name voxel centres from 0 to n−1, so a width of 512 gives a centre at 255.5.
CVector3 CVolume::Centre() const
{
    return ToPatient((m_nWidth - 1) / 2.0, (m_nHeight - 1) / 2.0, (m_nDepth - 1) / 2.0);
}

void CVolume::UpdateInverse()
{
    // The columns of the matrix are the three axes; its inverse maps patient offsets to voxels.
    const CVector3& a = m_axisX;
    const CVector3& b = m_axisY;
    const CVector3& c = m_axisZ;
    // The rows of the inverse are b×c, c×a and a×b over the determinant; row i dotted with axis j
    // gives 1 when i equals j and 0 otherwise.
    const CVector3 bc = Cross(b, c), ca = Cross(c, a), ab = Cross(a, b);
    const double det = Dot(a, bc);
    // Coplanar axes give a zero determinant, and m_inverse then keeps its previous contents.
    if (det == 0.0)
        return;
    for (int j = 0; j < 3; ++j) {
        m_inverse[0][j] = bc[j] / det;
        m_inverse[1][j] = ca[j] / det;
        m_inverse[2][j] = ab[j] / det;
    }
}

namespace {

bool Near(double a, double b, double relative)
{
    // The tolerance is relative to the larger magnitude: at 1e-3, 0.7 against 0.7007 passes and
    // 0.7 against 0.701 fails.
    return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

bool HasGeometry(const CImagePlaneData& p)
{
    // Absent or zero direction cosines fail the 0.9–1.1 length window, and the directions must be
    // nearly perpendicular (|cos| below 0.01, within about 0.6° of a right angle).
    const double r = Length(p.m_rowDirection), c = Length(p.m_columnDirection);
    return r > 0.9 && r < 1.1 && c > 0.9 && c < 1.1 &&
           std::fabs(Dot(p.m_rowDirection, p.m_columnDirection)) < 0.01;
}

} // namespace

bool PlanVolume(const std::vector<CImagePlaneData>& planes, CVolumeLayout& layout, std::string& reason)
{
    // The layout is reset first, so a failed plan leaves a default layout and only reason is
    // meaningful.
    layout = CVolumeLayout();
    if (planes.size() < 3) {
        reason = Tr("Volume", "A volume needs at least three images.");
        return false;
    }
    const CImagePlaneData& p0 = planes.front();
    for (const CImagePlaneData& p : planes) {
        if (!HasGeometry(p)) {
            reason = Tr("Volume", "The images have no position and orientation.");
            return false;
        }
        if (p.m_dRowSpacing <= 0.0 || p.m_dColumnSpacing <= 0.0) {
            reason = Tr("Volume", "The images have no pixel spacing.");
            return false;
        }
        if (p.m_nRows < 2 || p.m_nColumns < 2 || p.m_nRows != p0.m_nRows || p.m_nColumns != p0.m_nColumns) {
            reason = Tr("Volume", "The images differ in size.");
            return false;
        }
        if (!Near(p.m_dRowSpacing, p0.m_dRowSpacing, 1e-3) ||
            !Near(p.m_dColumnSpacing, p0.m_dColumnSpacing, 1e-3)) {
            reason = Tr("Volume", "The images differ in pixel spacing.");
            return false;
        }
        // A cosine of 0.9999 allows roughly 0.8° between the slices' orientations.
        if (Dot(Normalised(p.m_rowDirection), Normalised(p0.m_rowDirection)) < 0.9999 ||
            Dot(Normalised(p.m_columnDirection), Normalised(p0.m_columnDirection)) < 0.9999) {
            reason = Tr("Volume", "The images are not parallel.");
            return false;
        }
        if (p.m_strFrameOfReferenceUID != p0.m_strFrameOfReferenceUID) {
            reason = Tr("Volume", "The images do not share a frame of reference.");
            return false;
        }
    }
    const CVector3 normal = Normalised(Cross(p0.m_rowDirection, p0.m_columnDirection));
    // This is the signed distance of each slice position along the first image's normal. The
    // stable sort keeps equal distances in input order, and they are then rejected as duplicates.
    std::vector<double> along(planes.size());
    for (size_t i = 0; i < planes.size(); ++i)
        along[i] = Dot(Sub(planes[i].m_position, p0.m_position), normal);
    layout.order.resize(planes.size());
    std::iota(layout.order.begin(), layout.order.end(), size_t(0));
    std::stable_sort(layout.order.begin(), layout.order.end(),
                     [&](size_t a, size_t b) { return along[a] < along[b]; });
    const CImagePlaneData& first = planes[layout.order.front()];
    double minGap = std::numeric_limits<double>::max(), maxGap = 0.0;
    for (size_t i = 0; i < layout.order.size(); ++i) {
        // Distances are measured from the first sorted slice, so distance[0] is 0 and
        // distance.back() is the span.
        layout.distance.push_back(along[layout.order[i]] - along[layout.order.front()]);
        if (i == 0)
            continue;
        const double gap = layout.distance[i] - layout.distance[i - 1];
        minGap = std::min(minGap, gap);
        maxGap = std::max(maxGap, gap);
    }
    const double minSpacing = std::min(p0.m_dRowSpacing, p0.m_dColumnSpacing);
    // Gaps under 0.01 mm count as duplicate positions; the check also keeps span above zero for
    // the division below.
    if (minGap < 0.01) {
        reason = Tr("Volume", "Two images lie at the same position.");
        return false;
    }
    const double span = layout.distance.back();
    // Positions off the normal are a tilted gantry's shear; it must be the same for every slice.
    const CVector3 lastOffset = Sub(planes[layout.order.back()].m_position, first.m_position);
    // This is the sideways drift per mm along the normal, taken from the last slice. A last slice
    // 100 mm along the normal and 10 mm sideways gives a shear of length 0.1, a tilt of about
    // 5.7°.
    layout.shear = Scale(Sub(lastOffset, Scale(normal, span)), 1.0 / span);
    for (size_t i = 0; i < layout.order.size(); ++i) {
        const CVector3 offset = Sub(planes[layout.order[i]].m_position, first.m_position);
        const CVector3 expected =
            Add(Scale(normal, layout.distance[i]), Scale(layout.shear, layout.distance[i]));
        // Each slice must lie within half the smaller pixel spacing of the line through the first
        // and last slices.
        if (Length(Sub(offset, expected)) > 0.5 * minSpacing) {
            reason = Tr("Volume", "The images do not lie along one line.");
            return false;
        }
    }
    // A gap of many steps is missing anatomy, not spacing: filling it would invent what was never seen.
    if (maxGap > kMaxGapSteps * minGap) {
        reason = Tr("Volume", "The images are too far apart to form a volume.");
        return false;
    }
    // The stack counts as uneven when the spread of its gaps exceeds the tolerance fraction of the
    // smallest gap.
    layout.bUneven = maxGap - minGap > kEvenSpacingTolerance * minGap;
    if (layout.bUneven) {
        layout.dStep = minGap;
        // This is the count of slices at the smallest gap that cover the span; 1e-6 absorbs
        // rounding. With a span of 10 mm and a gap of 2.5 mm, floor(4)+1 gives 5 slices at 0, 2.5,
        // … 10.
        const double slices = std::floor(span / minGap + 1e-6) + 1.0;
        if (slices > 65535.0) {
            reason = Tr("Volume", "The images are spaced too unevenly to form a volume.");
            return false;
        }
        layout.nDepth = static_cast<int>(slices);
    } else {
        // For even spacing, the step is the mean gap and each image becomes one slice.
        layout.dStep = span / double(planes.size() - 1);
        layout.nDepth = static_cast<int>(planes.size());
    }
    return true;
}

void SetVolumeGeometry(const CImagePlaneData& first, const CVolumeLayout& layout, CVolume& volume)
{
    const CVector3 row = Normalised(first.m_rowDirection), column = Normalised(first.m_columnDirection);
    const CVector3 normal = Normalised(Cross(row, column));
    volume.m_nWidth = first.m_nColumns;
    volume.m_nHeight = first.m_nRows;
    volume.m_nDepth = layout.nDepth;
    volume.m_origin = first.m_position;
    volume.m_dColumnSpacing = first.m_dColumnSpacing;
    volume.m_dRowSpacing = first.m_dRowSpacing;
    volume.m_dSliceSpacing = layout.dStep;
    // Each axis is a step of one voxel: the row direction times the column spacing. m_axisZ
    // includes the shear, so ToPatient follows the tilted stack.
    volume.m_axisX = Scale(row, first.m_dColumnSpacing);
    volume.m_axisY = Scale(column, first.m_dRowSpacing);
    volume.m_axisZ = Scale(Add(normal, layout.shear), layout.dStep);
    volume.m_strFrameOfReferenceUID = first.m_strFrameOfReferenceUID;
    volume.UpdateInverse();
    std::string notice;
    char text[160];
    if (layout.bUneven && layout.distance.size() > 1) {
        double maxGap = 0.0;
        for (size_t i = 1; i < layout.distance.size(); ++i)
            maxGap = std::max(maxGap, layout.distance[i] - layout.distance[i - 1]);
        std::snprintf(text, sizeof text,
                      Tr("Volume", "Uneven slice spacing (%.2f to %.2f mm) resampled to %.2f mm.").c_str(),
                      layout.dStep, maxGap, layout.dStep);
        notice += text;
    }
    // The tilt angle comes from the shear's length, and only tilts above 0.05° are reported.
    const double tilt = std::atan(Length(layout.shear)) * 180.0 / M_PI;
    if (tilt > 0.05) {
        std::snprintf(text, sizeof text, Tr("Volume", "%sGantry tilt of %.1f\xC2\xB0 corrected.").c_str(),
                      notice.empty() ? "" : " ", tilt);
        notice += text;
    }
    volume.m_strNotice = notice;
}

void ResampleSlices(const CVolumeLayout& layout, CVoxelBuffer&& acquired, CVolume& volume)
{
    const size_t plane = size_t(volume.m_nWidth) * size_t(volume.m_nHeight);
    if (!layout.bUneven) {
        volume.m_voxels = std::move(acquired);
        return;
    }
    volume.m_voxels.resize(plane * size_t(volume.m_nDepth)); // every slice is written below
    size_t below = 0;
    for (int k = 0; k < volume.m_nDepth; ++k) {
        const double t = k * layout.dStep;
        // below is the acquired slice at or before t. It stops at size−2 so that below+1 exists,
        // and since t only grows, below only moves forward.
        while (below + 2 < layout.distance.size() && layout.distance[below + 1] <= t)
            ++below;
        const double d0 = layout.distance[below], d1 = layout.distance[below + 1];
        // The clamp keeps w in [0,1] when t rounds past the last acquired distance.
        const double w = std::clamp((t - d0) / (d1 - d0), 0.0, 1.0);
        const uint16_t* a = acquired.data() + below * plane;
        const uint16_t* b = a + plane;
        uint16_t* out = volume.m_voxels.data() + size_t(k) * plane;
        // Positions that match an acquired slice copy it, so those stored values pass through
        // unchanged.
        if (w < 1e-9) {
            std::copy(a, a + plane, out);
        } else if (w > 1.0 - 1e-9) {
            std::copy(b, b + plane, out);
        } else {
            const float fw = static_cast<float>(w);
            for (size_t i = 0; i < plane; ++i)
                out[i] = static_cast<uint16_t>(std::lround(a[i] + (float(b[i]) - float(a[i])) * fw));
        }
    }
}

bool BuildVolume(const std::vector<CVolumeSlice>& slices, CVolume& volume, std::string& reason,
                 size_t nMaxBytes)
{
    std::vector<CImagePlaneData> planes;
    for (const CVolumeSlice& s : slices)
        planes.push_back(s.plane);
    CVolumeLayout layout;
    if (!PlanVolume(planes, layout, reason))
        return false;
    const CImagePlaneData& first = planes[layout.order.front()];
    const size_t plane = size_t(first.m_nRows) * first.m_nColumns;
    // Both stacks are checked against the budget, since the acquired and resampled buffers exist
    // together while resampling.
    if (plane * size_t(layout.nDepth) * sizeof(uint16_t) > nMaxBytes ||
        plane * slices.size() * sizeof(uint16_t) > nMaxBytes) {
        reason = Tr("Volume", "The volume is larger than the memory allows.");
        return false;
    }
    // The minimum becomes the offset, so every stored value is non-negative. A range of −1024 to
    // 3071 is stored as 0 to 4095 with m_nOffset −1024.
    long low = std::numeric_limits<long>::max(), high = std::numeric_limits<long>::min();
    for (const CVolumeSlice& s : slices) {
        for (size_t i = 0; i < plane; ++i) {
            low = std::min<long>(low, s.pValues[i]);
            high = std::max<long>(high, s.pValues[i]);
        }
    }
    if (high - low > 65535) {
        reason = Tr("Volume", "The values span more than 16 bits.");
        return false;
    }
    CVoxelBuffer acquired(plane * slices.size());
    // Values are copied in sorted order, so acquired slice i matches layout.distance[i].
    for (size_t i = 0; i < layout.order.size(); ++i) {
        const int32_t* in = slices[layout.order[i]].pValues;
        uint16_t* out = acquired.data() + i * plane;
        for (size_t j = 0; j < plane; ++j)
            out[j] = static_cast<uint16_t>(in[j] - low);
    }
    SetVolumeGeometry(first, layout, volume);
    volume.m_nOffset = low;
    // This runs after SetVolumeGeometry because it reads m_nWidth, m_nHeight and m_nDepth.
    ResampleSlices(layout, std::move(acquired), volume);
    return true;
}
