#include "volume/Reslice.h"

#include "volume/VectorMath.h"
#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <type_traits>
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
                 uint16_t* out, int outStride)
{
    for (int row = firstRow; row < lastRow; ++row) {
        uint16_t* line = out + size_t(row) * size_t(outStride);
        SampleRow<kMode>(
            volume, Walk(volume, plane.ToPatient(0.0, row), plane.u), width,
            [line](int i, uint16_t value) { line[i] = value; }, [line](int i) { line[i] = 0; });
    }
}

// floor(a / b) and ceil(a / b) for b != 0, clamped to the int range.
int FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return int(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}
int CeilDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) == (b < 0)))
        ++q;
    return int(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// Narrows [first, last] to the i at which position + i·step lies in [0, max], exactly as the walk
// computes it. Positions are clamped far below the 64-bit range (Fixed), so the differences fit.
void ClipWalk(int64_t position, int64_t step, int64_t max, int& first, int& last)
{
    if (step == 0) {
        if (position < 0 || position > max)
            last = first - 1;
        return;
    }
    const int64_t low = -position, high = max - position; // low <= i·step <= high
    if (step > 0) {
        first = std::max(first, CeilDiv(low, step));
        last = std::min(last, FloorDiv(high, step));
    } else {
        first = std::max(first, CeilDiv(high, step));
        last = std::min(last, FloorDiv(low, step));
    }
}

// A slab across the volume's axes, sampled where the normal through each pixel crosses the voxel
// planes of one axis (the one whose planes it crosses most often): there a sample is bilinear within
// the plane, and consecutive samples are the planes' own spacing apart, so the slab holds every voxel
// plane within half its thickness of the pixel. For each plane the crossings of a row's pixels lie on
// a straight walk through that plane, which is clipped to the volume and to the slab before it starts.
struct CCrossings {
    int along = 0, b = 0, c = 0;  // the planes' axis; the other two, b the faster in memory
    CVector3 start{}, du{}, dv{}; // voxel coordinates of pixel (0, 0), per column, per row
    CVector3 m{};                 // the normal in voxel coordinates, scaled to one plane's step
    double half = 0.0;            // half the slab's thickness, in planes
};

bool PlanCrossings(const CVolume& volume, const CReslicePlane& plane, CCrossings& x)
{
    const CVector3 n = volume.VectorToVoxel(plane.normal);
    x.along = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(n[size_t(a)]) > std::fabs(n[size_t(x.along)]))
            x.along = a;
    const double na = n[size_t(x.along)];
    if (!(std::fabs(na) > 0.0))
        return false;
    x.b = x.along == 0 ? 1 : 0;
    x.c = x.along == 2 ? 1 : 2;
    x.start = volume.ToVoxel(plane.origin);
    x.du = volume.VectorToVoxel(plane.u);
    x.dv = volume.VectorToVoxel(plane.v);
    x.m = Scale(n, 1.0 / na);
    x.half = plane.dSlabThickness / 2.0 * std::fabs(na);
    for (const CVector3* p : std::initializer_list<const CVector3*>{&n, &x.start, &x.du, &x.dv})
        for (double value : *p)
            if (!std::isfinite(value))
                return false;
    return true;
}

// A slab's rows ask for the voxels this many rows further down ahead of time.
constexpr int kRowsAhead = 2;

// A straight walk through one voxel plane, in fixed point along its two axes (b the faster in memory).
struct CPlaneWalk {
    const uint16_t* plane;
    size_t sb, sc;   // strides
    int64_t nb, nc;  // voxels along each axis
    int64_t pb, pc;  // the first sample
    int64_t db, dc;  // per sample
    ptrdiff_t ahead; // from a sample to the voxel the same pixel kRowsAhead rows down reads
};

// Samples the walk at pixels first to last, all inside the plane: sink(i, value). Bilinear weights
// have 20 bits, in integers: the error that adds is below 1/8 of a grey level even across the
// whole 16-bit range.
// kEdge: a sample may lie on the last voxel of an axis.
template <EInterpolation kMode, bool kEdge, typename Sink>
inline void WalkPlane(const CPlaneWalk& w, int first, int last, Sink sink)
{
    int64_t pb = w.pb, pc = w.pc;
    for (int i = first; i <= last; ++i, pb += w.db, pc += w.dc) {
        if (kMode == EInterpolation::Nearest) {
            const uint16_t* p = w.plane + size_t((pb + (int64_t(1) << 31)) >> 32) * w.sb +
                                size_t((pc + (int64_t(1) << 31)) >> 32) * w.sc;
            __builtin_prefetch(
                reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + uintptr_t(w.ahead * 2)));
            sink(i, *p);
            continue;
        }
        const int64_t ib = pb >> 32, ic = pc >> 32;
        const int64_t fb = int64_t(uint32_t(pb) >> 12), fc = int64_t(uint32_t(pc) >> 12);
        // The last voxel of an axis is only reached with a weight of 0 for the one after it.
        const size_t nextB = !kEdge || ib + 1 < w.nb ? w.sb : 0, nextC = !kEdge || ic + 1 < w.nc ? w.sc : 0;
        const uint16_t* p = w.plane + size_t(ib) * w.sb + size_t(ic) * w.sc;
        const uintptr_t later = reinterpret_cast<uintptr_t>(p) + uintptr_t(w.ahead * 2);
        __builtin_prefetch(reinterpret_cast<const void*>(later));
        __builtin_prefetch(reinterpret_cast<const void*>(later + w.sc * 2));
        const int64_t near = (int64_t(p[0]) << 20) + (int64_t(p[nextB]) - int64_t(p[0])) * fb;
        const int64_t far = (int64_t(p[nextC]) << 20) + (int64_t(p[nextC + nextB]) - int64_t(p[nextC])) * fb;
        sink(i, static_cast<uint16_t>(((near << 20) + (far - near) * fc + (int64_t(1) << 39)) >> 40));
    }
}

template <EInterpolation kMode>
void ResliceCrossingRows(const CVolume& volume, const CReslicePlane& plane, const CCrossings& x, int width,
                         int firstRow, int lastRow, uint16_t* out, int outStride)
{
    const int counts[3] = {volume.m_nWidth, volume.m_nHeight, volume.m_nDepth};
    const size_t strides[3] = {1, size_t(volume.m_nWidth),
                               size_t(volume.m_nWidth) * size_t(volume.m_nHeight)};
    const int64_t nb = counts[x.b], nc = counts[x.c];
    const int64_t maxB = (nb - 1) << 32, maxC = (nc - 1) << 32;
    const size_t sb = strides[x.b], sc = strides[x.c];
    const uint16_t* voxels = volume.m_voxels.data();
    const ESlabMode mode = plane.slabMode;
    std::vector<uint64_t> sum(mode == ESlabMode::Average ? size_t(width) : 0);
    std::vector<uint32_t> count(mode == ESlabMode::Mip ? 0 : size_t(width));
    // A crossing is in the slab when it is within half the thickness of the pixel; the tolerance keeps
    // planes exactly on the slab's faces in.
    constexpr double kFace = 1e-6;
    const double da = x.du[size_t(x.along)];
    const double dQb = x.du[size_t(x.b)] - da * x.m[size_t(x.b)];
    const double dQc = x.du[size_t(x.c)] - da * x.m[size_t(x.c)];
    const int64_t stepB = Fixed(dQb), stepC = Fixed(dQc);
    const double dva = x.dv[size_t(x.along)];
    const ptrdiff_t ahead =
        ptrdiff_t(
            std::lround(std::clamp(kRowsAhead * (x.dv[size_t(x.b)] - dva * x.m[size_t(x.b)]), -1e6, 1e6))) *
            ptrdiff_t(sb) +
        ptrdiff_t(
            std::lround(std::clamp(kRowsAhead * (x.dv[size_t(x.c)] - dva * x.m[size_t(x.c)]), -1e6, 1e6))) *
            ptrdiff_t(sc);
    for (int row = firstRow; row < lastRow; ++row) {
        uint16_t* line = out + size_t(row) * size_t(outStride);
        std::fill(line, line + width, mode == ESlabMode::MinIp ? 0xFFFF : 0);
        std::fill(sum.begin(), sum.end(), uint64_t(0));
        std::fill(count.begin(), count.end(), 0u);
        const CVector3 v = Add(x.start, Scale(x.dv, row));
        const double a0 = v[size_t(x.along)];
        // Where the normal through pixel i meets plane k: (q + k·m) + i·dQ within the plane.
        const double qb = v[size_t(x.b)] - a0 * x.m[size_t(x.b)], qc = v[size_t(x.c)] - a0 * x.m[size_t(x.c)];
        const double aLast = a0 + da * (width - 1);
        const double low = std::min(a0, aLast) - x.half - kFace, high = std::max(a0, aLast) + x.half + kFace;
        const int firstPlane = int(std::clamp(std::ceil(low), 0.0, double(counts[x.along])));
        const int lastPlane = int(std::clamp(std::floor(high), -1.0, double(counts[x.along] - 1)));
        for (int k = firstPlane; k <= lastPlane; ++k) {
            // The pixels whose slab holds plane k: |a0 + i·da - k| <= half.
            int first = 0, last = width - 1;
            if (da != 0.0) {
                const double i0 = (k - x.half - kFace - a0) / da, i1 = (k + x.half + kFace - a0) / da;
                const double from = std::clamp(std::ceil(std::min(i0, i1)), -1.0, double(width));
                const double to = std::clamp(std::floor(std::max(i0, i1)), -1.0, double(width));
                first = std::max(first, int(from));
                last = std::min(last, int(to));
            } else if (std::fabs(a0 - k) > x.half + kFace) {
                continue;
            }
            const int64_t pb = Fixed(qb + k * x.m[size_t(x.b)]), pc = Fixed(qc + k * x.m[size_t(x.c)]);
            ClipWalk(pb, stepB, maxB, first, last);
            ClipWalk(pc, stepC, maxC, first, last);
            if (first > last)
                continue;
            // Away from the volume's last voxels (most of the walk) the next voxel along each axis is
            // always there.
            int innerFirst = first, innerLast = last;
            ClipWalk(pb, stepB, maxB - 1, innerFirst, innerLast);
            ClipWalk(pc, stepC, maxC - 1, innerFirst, innerLast);
            if (innerFirst > innerLast)
                innerFirst = last + 1, innerLast = last;
            const uint16_t* planeVoxels = voxels + size_t(k) * strides[x.along];
            auto walk = [&](auto sink) {
                auto part = [&](int from, int to, auto edge) {
                    if (from > to)
                        return;
                    const CPlaneWalk w{planeVoxels,       sb,    sc,    nb,   nc, pb + from * stepB,
                                       pc + from * stepC, stepB, stepC, ahead};
                    WalkPlane<kMode, decltype(edge)::value>(w, from, to, sink);
                };
                part(first, innerFirst - 1, std::true_type());
                part(innerFirst, innerLast, std::false_type());
                part(innerLast + 1, last, std::true_type());
            };
            switch (mode) {
            case ESlabMode::Mip:
                walk([line](int i, uint16_t value) { line[i] = std::max(line[i], value); });
                break;
            case ESlabMode::MinIp:
                walk([line, &count](int i, uint16_t value) {
                    line[i] = std::min(line[i], value);
                    ++count[size_t(i)];
                });
                break;
            case ESlabMode::Average:
                walk([&sum, &count](int i, uint16_t value) {
                    sum[size_t(i)] += value;
                    ++count[size_t(i)];
                });
                break;
            }
        }
        if (mode == ESlabMode::MinIp) {
            for (int i = 0; i < width; ++i)
                if (!count[size_t(i)])
                    line[i] = 0;
        } else if (mode == ESlabMode::Average) {
            for (int i = 0; i < width; ++i)
                line[i] =
                    count[size_t(i)]
                        ? static_cast<uint16_t>((sum[size_t(i)] + count[size_t(i)] / 2) / count[size_t(i)])
                        : 0;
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
    const int threads =
        options.nThreads > 0 ? options.nThreads : int(std::max(1u, std::thread::hardware_concurrency()));
    CReslicePlane slab = plane;
    slab.dSlabThickness = std::clamp(plane.dSlabThickness, 0.0, kMaxSlabThickness);
    CCrossings crossings;
    const bool bSlab = slab.dSlabThickness > 0.0;
    if (bSlab && ResliceAxisSlab(volume, slab, width, height, out, outStride, threads))
        return;
    if (bSlab && PlanCrossings(volume, slab, crossings)) {
        RunSplit(height, threads, [&](int first, int last) {
            if (options.interpolation == EInterpolation::Nearest)
                ResliceCrossingRows<EInterpolation::Nearest>(volume, slab, crossings, width, first, last, out,
                                                             outStride);
            else
                ResliceCrossingRows<EInterpolation::Trilinear>(volume, slab, crossings, width, first, last,
                                                               out, outStride);
        });
        return;
    }
    RunSplit(height, threads, [&](int first, int last) {
        if (options.interpolation == EInterpolation::Nearest)
            ResliceRows<EInterpolation::Nearest>(volume, plane, width, first, last, out, outStride);
        else
            ResliceRows<EInterpolation::Trilinear>(volume, plane, width, first, last, out, outStride);
    });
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
