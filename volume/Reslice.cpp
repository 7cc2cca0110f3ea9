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
    for (int i = 0; i < width; ++i, w.x += w.dx, w.y += w.dy, w.z += w.dz) {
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
        int64_t xi = w.x >> 32, yi = w.y >> 32, zi = w.z >> 32;
        float fx = float(uint32_t(w.x)) * kFraction, fy = float(uint32_t(w.y)) * kFraction,
              fz = float(uint32_t(w.z)) * kFraction;
        // The last voxel of an axis is reached from the one before it with a weight of 1.
        if (xi == nx - 1) {
            --xi;
            fx = 1.0f;
        }
        if (yi == ny - 1) {
            --yi;
            fy = 1.0f;
        }
        if (zi == volume.m_nDepth - 1) {
            --zi;
            fz = 1.0f;
        }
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
    std::vector<float> sum;
    std::vector<uint16_t> count;
    if (samples > 1 && plane.slabMode == ESlabMode::Average) {
        sum.resize(size_t(width));
        count.resize(size_t(width));
    }
    std::vector<uint8_t> seen(samples > 1 && plane.slabMode == ESlabMode::MinIp ? size_t(width) : 0, 0);
    const double half = (samples - 1) * step / 2.0;
    for (int row = firstRow; row < lastRow; ++row) {
        uint16_t* line = out + size_t(row) * size_t(outStride);
        const CVector3 rowStart = plane.ToPatient(0.0, row);
        if (samples <= 1) {
            SampleRow<kMode>(
                volume, Walk(volume, rowStart, plane.u), width,
                [line](int i, uint16_t value) { line[i] = value; }, [line](int i) { line[i] = 0; });
            continue;
        }
        // A slab: the samples across it, one row at a time, folded into the line.
        switch (plane.slabMode) {
        case ESlabMode::Mip:
            std::fill(line, line + width, 0);
            break;
        case ESlabMode::MinIp:
            std::fill(line, line + width, 0xFFFF);
            break;
        case ESlabMode::Average:
            std::fill(sum.begin(), sum.end(), 0.0f);
            std::fill(count.begin(), count.end(), 0);
            break;
        }
        if (plane.slabMode == ESlabMode::MinIp)
            std::fill(seen.begin(), seen.end(), 0);
        for (int s = 0; s < samples; ++s) {
            const CVector3 start = Add(rowStart, Scale(plane.normal, -half + s * step));
            const CRowWalk walk = Walk(volume, start, plane.u);
            auto none = [](int) {};
            switch (plane.slabMode) {
            case ESlabMode::Mip:
                SampleRow<kMode>(
                    volume, walk, width,
                    [line](int i, uint16_t value) { line[i] = std::max(line[i], value); }, none);
                break;
            case ESlabMode::MinIp:
                SampleRow<kMode>(
                    volume, walk, width,
                    [line, &seen](int i, uint16_t value) {
                        line[i] = std::min(line[i], value);
                        seen[size_t(i)] = 1;
                    },
                    none);
                break;
            case ESlabMode::Average:
                SampleRow<kMode>(
                    volume, walk, width,
                    [&sum, &count](int i, uint16_t value) {
                        sum[size_t(i)] += value;
                        ++count[size_t(i)];
                    },
                    none);
                break;
            }
        }
        if (plane.slabMode == ESlabMode::MinIp) {
            for (int i = 0; i < width; ++i)
                if (!seen[size_t(i)])
                    line[i] = 0;
        } else if (plane.slabMode == ESlabMode::Average) {
            for (int i = 0; i < width; ++i)
                line[i] =
                    count[size_t(i)] ? static_cast<uint16_t>(sum[size_t(i)] / count[size_t(i)] + 0.5f) : 0;
        }
    }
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
    int threads =
        options.nThreads > 0 ? options.nThreads : int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::clamp(threads, 1, std::max(1, height / 8));
    auto run = [&](int first, int last) {
        if (options.interpolation == EInterpolation::Nearest)
            ResliceRows<EInterpolation::Nearest>(volume, plane, width, first, last, out, outStride, samples,
                                                 step);
        else
            ResliceRows<EInterpolation::Trilinear>(volume, plane, width, first, last, out, outStride, samples,
                                                   step);
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(run, height * t / threads, height * (t + 1) / threads);
    run(0, height / threads);
    for (std::thread& worker : workers)
        worker.join();
}
