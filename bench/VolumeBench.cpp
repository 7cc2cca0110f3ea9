// MPR frames and volume loading. A frame is what the MPR window does when a plane moves: reslice a
// 512 x 512 x 500 CT into a 1000 x 1000 pane and window it (thin planes, an oblique one, 10 mm MIP slabs
// orthogonal and oblique in each orientation, a 30 mm one, and the same while dragging: nearest voxels, a
// slab on a grid of half the resolution), against a copy of the pane in the same run; each frame's
// processor time (both threads) is given beside its wall time, which other work on the machine inflates. The
// volume's load through the decoder pool is timed against the plain decode of the same series, image after
// image.
#include "bench/Median.h"
#include "media/Codecs.h"
#include "media/ImageEntry.h"
#include "tools/fixture/Fixture.h"
#include "view/Canvas.h"
#include "view/ImageScaler.h"
#include "view/MprPainter.h"
#include "volume/Volume.h"
#include "volume/VolumeLoader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tavolin::bench::MedianCpuMs;
using tavolin::bench::MedianMs;

constexpr int kPane = 1000;

// A canvas that only scales images into a pane-sized buffer, as the Qt canvas does into the window's
// back buffer; lines and text cost nothing here.
class CNullCanvas : public CCanvas {
public:
    void SetClipRect(const CRect&) override {}
    void ResetClip() override {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void Polygon(const CPoint*, int) override {}
    void Ellipse(const CRect&) override {}
    void Rectangle(const CRect&) override {}
    void FillRect(const CRect&, const CBrush&) override {}
    void FrameRect(const CRect&, const CBrush&) override {}
    int DrawText(const std::string&, CRect&, unsigned) override { return 0; }
    CSize GetTextExtent(const std::string&) override { return {}; }
    void DrawImage(const CImageBuffer& image, const CRect& source, const CRect& destination) override
    {
        m_scaler.Scale(image, source, destination.Width(), destination.Height(), m_pane);
    }

private:
    CImageScaler m_scaler;
    CImageBuffer m_pane;
};

// A CT-like volume: a body of soft tissue with vessels and bone, 0.7 x 0.7 x 0.8 mm.
const CVolume& Ct()
{
    static const CVolume volume = [] {
        CVolume v;
        v.m_nWidth = v.m_nHeight = 512;
        v.m_nDepth = 500;
        v.m_nOffset = -1024;
        v.m_dColumnSpacing = v.m_dRowSpacing = 0.7;
        v.m_dSliceSpacing = 0.8;
        v.m_axisX = {0.7, 0, 0};
        v.m_axisY = {0, 0.7, 0};
        v.m_axisZ = {0, 0, 0.8};
        v.m_origin = {-179, -179, -200};
        v.UpdateInverse();
        v.m_voxels.resize(v.VoxelCount());
        for (int z = 0; z < v.m_nDepth; ++z)
            for (int y = 0; y < v.m_nHeight; ++y)
                for (int x = 0; x < v.m_nWidth; ++x) {
                    const int dx = x - 256, dy = y - 256;
                    const int r2 = dx * dx + dy * dy;
                    int value = r2 < 230 * 230 ? 1064 + ((x * 7 + y * 13 + z * 5) & 31) : 24;
                    if (((dx + 40) * (dx + 40) + (dy - 30) * (dy - 30)) < 144 + (z & 7))
                        value = 1324; // a vessel
                    if (r2 > 200 * 200 && r2 < 215 * 215)
                        value = 2024; // bone
                    v.m_voxels[(size_t(z) * 512 + y) * 512 + x] = uint16_t(value);
                }
        return v;
    }();
    return volume;
}

struct CFrameCase {
    const char* name;
    EMprOrientation orientation;
    bool bOblique;
    double dSlab;
    bool bDragging;
};

const CFrameCase kCases[] = {
    {"axial thin", EMprOrientation::Axial, false, 0.0, false},
    {"sagittal thin", EMprOrientation::Sagittal, false, 0.0, false},
    {"oblique thin", EMprOrientation::Coronal, true, 0.0, false},
    {"oblique thin, dragging", EMprOrientation::Coronal, true, 0.0, true},
    {"coronal 10 mm MIP slab", EMprOrientation::Coronal, false, 10.0, false},
    {"oblique 10 mm MIP slab", EMprOrientation::Coronal, true, 10.0, false},
    {"oblique 10 mm MIP slab, dragging", EMprOrientation::Coronal, true, 10.0, true},
    {"oblique axial 10 mm MIP slab", EMprOrientation::Axial, true, 10.0, false},
    {"oblique sagittal 10 mm MIP slab", EMprOrientation::Sagittal, true, 10.0, false},
    {"oblique 30 mm MIP slab", EMprOrientation::Coronal, true, 30.0, false},
};

// One frame: the plane moves one step, so every frame samples anew.
struct CFrame {
    explicit CFrame(const CFrameCase& c)
    {
        pane.plane = CMprPlane::Orthogonal(Ct(), c.orientation);
        if (c.bOblique) {
            pane.plane.Rotate({0.0, 0.0, 1.0}, 0.35);
            pane.plane.Rotate({1.0, 0.0, 0.0}, 0.25);
        }
        display.dSlabThickness = c.dSlab;
        display.bDragging = c.bDragging;
    }
    void operator()()
    {
        step = -step;
        pane.plane.SetPosition(pane.plane.Position() + step);
        painter.Paint(canvas, CRect(0, 0, kPane, kPane), Ct(), pane, display, {});
        benchmark::DoNotOptimize(painter.Buffer().data.data());
    }
    CMprPaneView pane;
    CMprDisplay display;
    CMprPainter painter;
    CNullCanvas canvas;
    double step = 0.7;
};

void BM_MprFrame(benchmark::State& state)
{
    CFrame frame(kCases[state.range(0)]);
    for (auto _ : state)
        frame();
    state.SetLabel(kCases[state.range(0)].name);
}

// A series of 512 x 512 CT images written once.
constexpr int kSeriesSlices = 120;

const std::vector<std::unique_ptr<CImageEntry>>& Series()
{
    static const std::vector<std::unique_ptr<CImageEntry>> entries = [] {
        std::vector<std::unique_ptr<CImageEntry>> list;
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tavolin-bench-volume";
        std::filesystem::create_directories(dir);
        const CVolume& ct = Ct();
        for (int k = 0; k < kSeriesSlices; ++k) {
            const std::string name = "CT" + std::to_string(k);
            if (!std::filesystem::exists(dir / name)) {
                tavolin::fixture::CImageSpec desc;
                desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.2";
                desc.modality = "CT";
                desc.rows = desc.columns = 512;
                desc.bitsAllocated = 16;
                desc.bitsStored = 12;
                desc.rescaleIntercept = "-1024";
                desc.rescaleSlope = "1";
                desc.pixelSpacing = "0.7\\0.7";
                desc.imageOrientationPatient = "1\\0\\0\\0\\1\\0";
                desc.imagePositionPatient = "-179\\-179\\" + std::to_string(-200 + 0.8 * k);
                desc.frameOfReferenceUID = "1.2.3.4";
                desc.instanceNumber = k + 1;
                std::vector<int> values(ct.m_voxels.begin() + size_t(k) * 512 * 512,
                                        ct.m_voxels.begin() + size_t(k + 1) * 512 * 512);
                desc.pixels = tavolin::fixture::Samples16(values);
                tavolin::fixture::SaveImage((dir / name).string(), desc);
            }
            auto entry = std::make_unique<CImageEntry>();
            entry->m_strMediaDir = dir.string();
            entry->m_fileIDComponents = {name};
            list.push_back(std::move(entry));
        }
        return list;
    }();
    return entries;
}

void PlainDecode()
{
    for (const auto& entry : Series()) {
        CImageEntry scratch;
        scratch.m_strMediaDir = entry->m_strMediaDir;
        scratch.m_fileIDComponents = entry->m_fileIDComponents;
        std::string error;
        scratch.Load(error);
        benchmark::DoNotOptimize(scratch.m_pImage);
    }
}

void VolumeLoad()
{
    std::vector<const CImageEntry*> images;
    for (const auto& entry : Series())
        images.push_back(entry.get());
    CVolumeLoader loader;
    std::string reason;
    if (!loader.Start(images, size_t(1) << 31, reason) || !loader.Wait())
        std::fprintf(stderr, "volume load failed: %s %s\n", reason.c_str(), loader.Reason().c_str());
    benchmark::DoNotOptimize(loader.TakeVolume());
}

void BM_PlainDecode(benchmark::State& state)
{
    for (auto _ : state)
        PlainDecode();
}

void BM_VolumeLoad(benchmark::State& state)
{
    for (auto _ : state)
        VolumeLoad();
}

} // namespace

BENCHMARK(tavolin::bench::BM_MemcpyCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MprFrame)->DenseRange(0, int(std::size(kCases)) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VolumeLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    tavolin::CCodecScope codecs;
    Ct();
    Series();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The budgets are medians, measured again here beside the copy they are compared with.
    const double copy = tavolin::bench::CellCopyMedianMs();
    std::printf("\nmedians (512 x 512 x 500 CT into a %d x %d pane, %u threads):\n", kPane, kPane,
                std::thread::hardware_concurrency());
    std::printf("memcpy 1000x1000x4: %.3f ms (reference)\n", copy);
    for (const CFrameCase& c : kCases) {
        CFrame frame(c);
        const double ms = MedianMs([&frame] { frame(); }, 31);
        const double cpu = MedianCpuMs([&frame] { frame(); }, 31);
        std::printf("MPR frame, %s: %.3f ms (budget 16 ms) = %.1f x memcpy; processor %.3f ms\n", c.name, ms,
                    ms / copy, cpu);
    }
    const double plain = MedianMs(PlainDecode, 3);
    const double load = MedianMs(VolumeLoad, 3);
    std::printf("plain decode of the %d-image series, one after another: %.1f ms (reference)\n",
                kSeriesSlices, plain);
    std::printf("volume load of the %d-image series: %.1f ms (budget %.1f ms, the plain decode)\n",
                kSeriesSlices, load, plain);
    benchmark::Shutdown();
    return 0;
}
