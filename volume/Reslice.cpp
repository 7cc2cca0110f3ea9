#include "volume/Reslice.h"

#include "volume/VectorMath.h"
#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using namespace tavolin::volume;

CVector3 CReslicePlane::ToPatient(double column, double row) const
{
    return Add(Add(origin, Scale(u, column)), Scale(v, row));
}

namespace {

constexpr double kOne = 4294967296.0; // fixed point: 32 fraction bits
constexpr float kFraction = 1.0f / 4294967296.0f;

int64_t Fixed(double v)
{
    // Far outside the volume is outside all the same; clamping keeps the arithmetic defined.
    return std::llround(std::clamp(v, -1.0e9, 1.0e9) * kOne);
}

// A fixed-point coordinate inside [0, count - 1] as the voxel below it and the weight of the next one.
// The last voxel of an axis is reached from the one before it with a weight of 1.
inline void SplitFixed(int64_t position, int64_t count, int64_t& index, float& fraction)
{
    index = position >> 32;
    fraction = float(uint32_t(position)) * kFraction;
    if (index == count - 1) {
        --index;
        fraction = 1.0f;
    }
}

// How many samples ahead of the one being computed a row asks for its voxels.
constexpr int kPrefetch = 12;
// Columns in one strip of a slab.
constexpr int kSlabStrip = 256;

struct CRowWalk {
    int64_t x, y, z;    // voxel coordinates of the first pixel
    int64_t dx, dy, dz; // per pixel
};

// Samples one row; sink(i, value) for pixels inside the volume, outside(i) for the others.
template <EInterpolation kMode, typename Sink, typename Outside>
void SampleRow(const CVolume& volume, CRowWalk w, int width, Sink sink, Outside outside)
{
    const uint16_t* voxels = volume.m_voxels.data();
    const int64_t nx = volume.m_nWidth, ny = volume.m_nHeight;
    const uint64_t maxX = uint64_t(volume.m_nWidth - 1) << 32, maxY = uint64_t(volume.m_nHeight - 1) << 32,
                   maxZ = uint64_t(volume.m_nDepth - 1) << 32;
    const int64_t slice = nx * ny;
    // Along any row but the volume's own, each sample lies on cache lines of its own, a stride the
    // hardware does not follow across pages: the lines kPrefetch samples ahead are asked for now.
    // Within the volume's own rows the hardware's prefetch does it better.
    const bool bPrefetch = std::llabs(w.dy) + std::llabs(w.dz) >= (int64_t(1) << 29);
    CRowWalk ahead = w;
    ahead.x += kPrefetch * w.dx;
    ahead.y += kPrefetch * w.dy;
    ahead.z += kPrefetch * w.dz;
    for (int i = 0; i < width; ++i, w.x += w.dx, w.y += w.dy, w.z += w.dz) {
        if (bPrefetch && uint64_t(ahead.x) <= maxX && uint64_t(ahead.y) <= maxY &&
            uint64_t(ahead.z) <= maxZ) {
            const uint16_t* a = voxels + (ahead.z >> 32) * slice + (ahead.y >> 32) * nx + (ahead.x >> 32);
            __builtin_prefetch(a);
            __builtin_prefetch(a + nx);
            if (kMode == EInterpolation::Trilinear) {
                __builtin_prefetch(a + slice);
                __builtin_prefetch(a + slice + nx);
            }
        }
        ahead.x += w.dx;
        ahead.y += w.dy;
        ahead.z += w.dz;
        if (uint64_t(w.x) > maxX || uint64_t(w.y) > maxY || uint64_t(w.z) > maxZ) {
            outside(i);
            continue;
        }
        if (kMode == EInterpolation::Nearest) {
            const int64_t xi = (w.x + (int64_t(1) << 31)) >> 32, yi = (w.y + (int64_t(1) << 31)) >> 32,
                          zi = (w.z + (int64_t(1) << 31)) >> 32;
            sink(i, voxels[zi * slice + yi * nx + xi]);
            continue;
        }
        int64_t xi, yi, zi;
        float fx, fy, fz;
        SplitFixed(w.x, nx, xi, fx);
        SplitFixed(w.y, ny, yi, fy);
        SplitFixed(w.z, volume.m_nDepth, zi, fz);
        const uint16_t* p = voxels + zi * slice + yi * nx + xi;
        const float c00 = p[0] + (float(p[1]) - float(p[0])) * fx;
        const float c10 = p[nx] + (float(p[nx + 1]) - float(p[nx])) * fx;
        const uint16_t* q = p + slice;
        const float c01 = q[0] + (float(q[1]) - float(q[0])) * fx;
        const float c11 = q[nx] + (float(q[nx + 1]) - float(q[nx])) * fx;
        const float c0 = c00 + (c10 - c00) * fy;
        const float c1 = c01 + (c11 - c01) * fy;
        sink(i, static_cast<uint16_t>(c0 + (c1 - c0) * fz + 0.5f));
    }
}

CRowWalk Walk(const CVolume& volume, const CVector3& start, const CVector3& step)
{
    const CVector3 s = volume.ToVoxel(start), d = volume.VectorToVoxel(step);
    return {Fixed(s[0]), Fixed(s[1]), Fixed(s[2]), Fixed(d[0]), Fixed(d[1]), Fixed(d[2])};
}

template <EInterpolation kMode>
void ResliceRows(const CVolume& volume, const CReslicePlane& plane, int width, int firstRow, int lastRow,
                 uint16_t* out, int outStride, int samples, double step)
{
    if (samples <= 1) {
        for (int row = firstRow; row < lastRow; ++row) {
            uint16_t* line = out + size_t(row) * size_t(outStride);
            SampleRow<kMode>(
                volume, Walk(volume, plane.ToPatient(0.0, row), plane.u), width,
                [line](int i, uint16_t value) { line[i] = value; }, [line](int i) { line[i] = 0; });
        }
        return;
    }
    // A slab is taken in strips of columns, all its rows one strip at a time: the voxels one row's
    // samples across the slab touch are then mostly those the row before touched, still in the cache.
    std::vector<float> sum(plane.slabMode == ESlabMode::Average ? size_t(kSlabStrip) : 0);
    std::vector<uint16_t> count(sum.size());
    std::vector<uint8_t> seen(plane.slabMode == ESlabMode::MinIp ? size_t(kSlabStrip) : 0);
    const double half = (samples - 1) * step / 2.0;
    for (int first = 0; first < width; first += kSlabStrip) {
        const int n = std::min(kSlabStrip, width - first);
        for (int row = firstRow; row < lastRow; ++row) {
            uint16_t* line = out + size_t(row) * size_t(outStride) + size_t(first);
            const CVector3 stripStart = plane.ToPatient(first, row);
            switch (plane.slabMode) {
            case ESlabMode::Mip:
                std::fill(line, line + n, 0);
                break;
            case ESlabMode::MinIp:
                std::fill(line, line + n, 0xFFFF);
                std::fill(seen.begin(), seen.end(), 0);
                break;
            case ESlabMode::Average:
                std::fill(sum.begin(), sum.end(), 0.0f);
                std::fill(count.begin(), count.end(), 0);
                break;
            }
            for (int s = 0; s < samples; ++s) {
                const CVector3 start = Add(stripStart, Scale(plane.normal, -half + s * step));
                const CRowWalk walk = Walk(volume, start, plane.u);
                auto none = [](int) {};
                switch (plane.slabMode) {
                case ESlabMode::Mip:
                    SampleRow<kMode>(
                        volume, walk, n,
                        [line](int i, uint16_t value) { line[i] = std::max(line[i], value); }, none);
                    break;
                case ESlabMode::MinIp:
                    SampleRow<kMode>(
                        volume, walk, n,
                        [line, &seen](int i, uint16_t value) {
                            line[i] = std::min(line[i], value);
                            seen[size_t(i)] = 1;
                        },
                        none);
                    break;
                case ESlabMode::Average:
                    SampleRow<kMode>(
                        volume, walk, n,
                        [&sum, &count](int i, uint16_t value) {
                            sum[size_t(i)] += value;
                            ++count[size_t(i)];
                        },
                        none);
                    break;
                }
            }
            if (plane.slabMode == ESlabMode::MinIp) {
                for (int i = 0; i < n; ++i)
                    if (!seen[size_t(i)])
                        line[i] = 0;
            } else if (plane.slabMode == ESlabMode::Average) {
                for (int i = 0; i < n; ++i)
                    line[i] = count[size_t(i)]
                                  ? static_cast<uint16_t>(sum[size_t(i)] / count[size_t(i)] + 0.5f)
                                  : 0;
            }
        }
    }
}

// Runs work(first, last) over [0, count) in as many contiguous parts as threads, one on this thread.
template <typename Work> void RunSplit(int count, int threads, Work work)
{
    threads = std::clamp(threads, 1, std::max(1, count / 8));
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(
            [&work, count, threads, t] { work(count * t / threads, count * (t + 1) / threads); });
    work(0, count / threads);
    for (std::thread& worker : workers)
        worker.join();
}

// A slab whose normal runs along one axis of the volume (the other two lie in its planes) covers whole
// voxel planes: their projection is taken voxel by voxel, in memory order, and the pane samples that
// image bilinearly. Returns false (nothing written) for any other slab, or one that holds no voxel plane.
bool ResliceAxisSlab(const CVolume& volume, const CReslicePlane& plane, int width, int height, uint16_t* out,
                     int outStride, int threads)
{
    const CVector3 axes[3] = {volume.m_axisX, volume.m_axisY, volume.m_axisZ};
    const int counts[3] = {volume.m_nWidth, volume.m_nHeight, volume.m_nDepth};
    int along = -1;
    for (int a = 0; a < 3; ++a) {
        const CVector3 unit = Normalised(axes[a]);
        const bool parallel = std::fabs(std::fabs(Dot(unit, plane.normal)) - 1.0) < 1e-9;
        const bool othersInPlane = std::fabs(Dot(axes[(a + 1) % 3], plane.normal)) < 1e-9 &&
                                   std::fabs(Dot(axes[(a + 2) % 3], plane.normal)) < 1e-9;
        if (parallel && othersInPlane)
            along = a;
    }
    if (along < 0)
        return false;
    // The voxel planes whose centres lie within the slab.
    const double centre =
        volume.ToVoxel(plane.ToPatient((width - 1) / 2.0, (height - 1) / 2.0))[size_t(along)];
    const double half = plane.dSlabThickness / 2.0 / Length(axes[along]);
    const int first = std::max(0, int(std::ceil(centre - half - 1e-6)));
    const int last = std::min(counts[along] - 1, int(std::floor(centre + half + 1e-6)));
    if (first > last)
        return false;
    // The projection over the two other axes, u (the faster in memory) and v.
    const int u = along == 0 ? 1 : 0, v = along == 2 ? 1 : 2;
    const int nu = counts[u], nv = counts[v];
    const size_t strides[3] = {1, size_t(volume.m_nWidth),
                               size_t(volume.m_nWidth) * size_t(volume.m_nHeight)};
    std::vector<uint16_t> image(size_t(nu) * size_t(nv));
    std::vector<float> sums(plane.slabMode == ESlabMode::Average ? image.size() : 0, 0.0f);
    const uint16_t* voxels = volume.m_voxels.data();
    auto project = [&](int firstRow, int lastRow) {
        for (int j = firstRow; j < lastRow; ++j) {
            uint16_t* row = image.data() + size_t(j) * size_t(nu);
            float* sumRow = sums.empty() ? nullptr : sums.data() + size_t(j) * size_t(nu);
            std::fill(row, row + nu, plane.slabMode == ESlabMode::MinIp ? 0xFFFF : 0);
            for (int k = first; k <= last; ++k) {
                const uint16_t* in = voxels + size_t(j) * strides[v] + size_t(k) * strides[along];
                const size_t step = strides[u];
                switch (plane.slabMode) {
                case ESlabMode::Mip:
                    for (int i = 0; i < nu; ++i)
                        row[i] = std::max(row[i], in[size_t(i) * step]);
                    break;
                case ESlabMode::MinIp:
                    for (int i = 0; i < nu; ++i)
                        row[i] = std::min(row[i], in[size_t(i) * step]);
                    break;
                case ESlabMode::Average:
                    for (int i = 0; i < nu; ++i)
                        sumRow[i] += in[size_t(i) * step];
                    break;
                }
            }
            if (sumRow)
                for (int i = 0; i < nu; ++i)
                    row[i] = static_cast<uint16_t>(sumRow[i] / float(last - first + 1) + 0.5f);
        }
    };
    RunSplit(nv, threads, project);

    // Bilinear from the projection, in fixed point along each row.
    const uint64_t maxU = uint64_t(nu - 1) << 32, maxV = uint64_t(nv - 1) << 32;
    RunSplit(height, threads, [&](int firstRow, int lastRow) {
        for (int r = firstRow; r < lastRow; ++r) {
            const CRowWalk w = Walk(volume, plane.ToPatient(0.0, r), plane.u);
            const int64_t starts[3] = {w.x, w.y, w.z}, steps[3] = {w.dx, w.dy, w.dz};
            int64_t pu = starts[u], pv = starts[v];
            const int64_t du = steps[u], dv = steps[v];
            uint16_t* line = out + size_t(r) * size_t(outStride);
            for (int i = 0; i < width; ++i, pu += du, pv += dv) {
                if (uint64_t(pu) > maxU || uint64_t(pv) > maxV) {
                    line[i] = 0;
                    continue;
                }
                int64_t iu, iv;
                float fu, fv;
                SplitFixed(pu, nu, iu, fu);
                SplitFixed(pv, nv, iv, fv);
                const uint16_t* p = image.data() + size_t(iv) * size_t(nu) + size_t(iu);
                const float top = p[0] + (float(p[1]) - float(p[0])) * fu;
                const float bottom = p[nu] + (float(p[nu + 1]) - float(p[nu])) * fu;
                line[i] = static_cast<uint16_t>(top + (bottom - top) * fv + 0.5f);
            }
        }
    });
    return true;
}

} // namespace

int SlabSamples(const CVolume& volume, double thickness, const CResliceOptions& options, double& step)
{
    thickness = std::clamp(thickness, 0.0, kMaxSlabThickness);
    double h = options.dSlabStep > 0.0
                   ? options.dSlabStep
                   : std::min({volume.m_dColumnSpacing, volume.m_dRowSpacing, volume.m_dSliceSpacing});
    if (thickness <= 0.0 || !(h > 0.0)) {
        step = 0.0;
        return 1;
    }
    const int samples = static_cast<int>(std::floor(thickness / h + 1e-6)) + 1;
    step = samples > 1 ? thickness / (samples - 1) : 0.0;
    return samples;
}

void Reslice(const CVolume& volume, const CReslicePlane& plane, int width, int height, uint16_t* out,
             int outStride, const CResliceOptions& options)
{
    if (width <= 0 || height <= 0)
        return;
    if (volume.m_voxels.empty() || volume.m_nWidth < 2 || volume.m_nHeight < 2 || volume.m_nDepth < 2) {
        for (int row = 0; row < height; ++row)
            std::fill(out + size_t(row) * size_t(outStride), out + size_t(row) * size_t(outStride) + width,
                      0);
        return;
    }
    double step = 0.0;
    const int samples = SlabSamples(volume, plane.dSlabThickness, options, step);
    const int threads =
        options.nThreads > 0 ? options.nThreads : int(std::max(1u, std::thread::hardware_concurrency()));
    if (samples > 1 && options.dSlabStep <= 0.0 &&
        ResliceAxisSlab(volume, plane, width, height, out, outStride, threads))
        return;
    auto run = [&](int first, int last) {
        if (options.interpolation == EInterpolation::Nearest)
            ResliceRows<EInterpolation::Nearest>(volume, plane, width, first, last, out, outStride, samples,
                                                 step);
        else
            ResliceRows<EInterpolation::Trilinear>(volume, plane, width, first, last, out, outStride, samples,
                                                   step);
    };
    RunSplit(height, threads, run);
}

bool EllipseMean(const CVolume& volume, const CVector3& centre, const CVector3& semiRow,
                 const CVector3& semiColumn, double& mean)
{
    const double a = Length(semiRow), b = Length(semiColumn);
    const double h = std::min({volume.m_dColumnSpacing, volume.m_dRowSpacing, volume.m_dSliceSpacing});
    if (!(a > 0.0) || !(b > 0.0) || !(h > 0.0) || volume.m_voxels.empty())
        return false;
    // An ellipse larger than any volume is sampled more coarsely rather than without bound.
    constexpr int kMaxSamples = 2048;
    const int nu = std::clamp(int(std::ceil(2.0 * a / h)), 1, kMaxSamples);
    const int nv = std::clamp(int(std::ceil(2.0 * b / h)), 1, kMaxSamples);
    const double su = 2.0 * a / nu, sv = 2.0 * b / nv;
    CReslicePlane plane;
    plane.u = Scale(semiRow, su / a);
    plane.v = Scale(semiColumn, sv / b);
    // Sample centres in the middle of equal cells over the bounding box.
    plane.origin = Add(Sub(Sub(centre, semiRow), semiColumn), Scale(Add(plane.u, plane.v), 0.5));
    std::vector<uint16_t> values(size_t(nu) * size_t(nv));
    CResliceOptions options;
    options.nThreads = 1;
    Reslice(volume, plane, nu, nv, values.data(), nu, options);
    const double n[3] = {double(volume.m_nWidth - 1), double(volume.m_nHeight - 1),
                         double(volume.m_nDepth - 1)};
    double sum = 0.0;
    size_t count = 0;
    for (int j = 0; j < nv; ++j) {
        const double y = -b + (j + 0.5) * sv;
        for (int i = 0; i < nu; ++i) {
            const double x = -a + (i + 0.5) * su;
            if ((x / a) * (x / a) + (y / b) * (y / b) > 1.0)
                continue;
            const CVector3 v = volume.ToVoxel(plane.ToPatient(i, j));
            if (v[0] < -1e-6 || v[1] < -1e-6 || v[2] < -1e-6 || v[0] > n[0] + 1e-6 || v[1] > n[1] + 1e-6 ||
                v[2] > n[2] + 1e-6)
                continue;
            sum += double(values[size_t(j) * size_t(nu) + size_t(i)]) + double(volume.m_nOffset);
            ++count;
        }
    }
    if (count == 0)
        return false;
    mean = sum / double(count);
    return true;
}
