// The mouse tools' frames as a drag produces them, through the series view itself: one mouse move with
// Adjust (window set, image rendered again, scaled and drawn), Move / Pan (centre moved, scaled and drawn),
// Free Zoom (zoom changed, scaled at the new size and drawn) and the spy glass (a square of the image at
// five times the zoom drawn on the window layer), for a 512 x 512 CT and a 2048 x 2048 radiograph in a
// 1000 x 1000 cell; each against a plain copy of the cell's pixels in the same run.
#include "bench/BenchSupport.h"
#include "bench/Median.h"
#include "media/SeriesEntry.h"
#include "res/Resource.h"
#include "tests/app/FakeSeriesViewWindow.h"
#include "ui/QtCanvas.h"
#include "view/SeriesView.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using tavolin::bench::CImageFixture;
using tavolin::bench::MakeImage;
using tavolin::bench::MedianMs;

constexpr int kClient = 1004; // one cell of 1000 x 1000 pixels

// A series view of one image in a window whose back buffer and layer are real images.
struct CToolView {
    explicit CToolView(int size, const char* name) : image(MakeImage(size, name))
    {
        auto pEntry = std::make_unique<CImageEntry>();
        pEntry->m_strMediaDir = image.dir.string();
        pEntry->m_fileIDComponents = {name};
        series.m_images.push_back(std::move(pEntry));
        window.m_size = CSize(kClient, kClient);
        window.m_pCanvas = &canvas;
        window.m_pLayerCanvas = &layerCanvas;
        window.m_panes = {&view};
        view.OnSize(kClient, kClient);
        view.LoadSeries(&series, 0);
        view.OnPaint(CRect(0, 0, kClient, kClient));
    }
    // Switches a tool on and presses the button in the middle of the cell.
    void Start(int nTool)
    {
        view.OnCmdMsg(nTool, nullptr);
        view.OnLButtonDown(CPoint(500, 500));
        nStep = 0;
    }
    void Stop(int nTool)
    {
        view.OnLButtonUp(CPoint(500, 500));
        view.OnCmdMsg(nTool, nullptr);
    }
    // One mouse move of a drag that goes back and forth by a few pixels, so every frame changes the
    // image and the state stays the same over the run.
    void Move()
    {
        ++nStep;
        const int d = (nStep & 1) ? 3 : -3;
        view.OnMouseMove(CPoint(500 + d, 500 - d));
    }

    CImageFixture image;
    CSeriesEntry series;
    QImage buffer{kClient, kClient, QImage::Format_RGB32};
    QPainter painter{&buffer};
    CQtCanvas canvas{painter};
    QImage layer{kClient, kClient, QImage::Format_ARGB32_Premultiplied};
    QPainter layerPainter{&layer};
    CQtCanvas layerCanvas{layerPainter};
    CFakeSeriesViewWindow window;
    CSeriesView view{&window};
    int nStep = 0;
};

CToolView& Ct()
{
    static CToolView v(512, "CT512");
    return v;
}
CToolView& Radiograph()
{
    static CToolView v(2048, "CR2048");
    return v;
}

void RunFrames(benchmark::State& state, CToolView& v, int nTool)
{
    v.Start(nTool);
    for (auto _ : state)
        v.Move();
    v.Stop(nTool);
}

using tavolin::bench::BM_MemcpyCell;

void BM_AdjustCt512(benchmark::State& s)
{
    RunFrames(s, Ct(), ID_ADJUST);
}
void BM_AdjustRadiograph2048(benchmark::State& s)
{
    RunFrames(s, Radiograph(), ID_ADJUST);
}
void BM_PanCt512(benchmark::State& s)
{
    RunFrames(s, Ct(), ID_MOVE_PAN);
}
void BM_PanRadiograph2048(benchmark::State& s)
{
    RunFrames(s, Radiograph(), ID_MOVE_PAN);
}
void BM_FreeZoomCt512(benchmark::State& s)
{
    RunFrames(s, Ct(), ID_FREE_ZOOM);
}
void BM_FreeZoomRadiograph2048(benchmark::State& s)
{
    RunFrames(s, Radiograph(), ID_FREE_ZOOM);
}
void BM_SpyGlassCt512(benchmark::State& s)
{
    RunFrames(s, Ct(), ID_SPY_GLASS);
}
void BM_SpyGlassRadiograph2048(benchmark::State& s)
{
    RunFrames(s, Radiograph(), ID_SPY_GLASS);
}

BENCHMARK(BM_MemcpyCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustCt512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustRadiograph2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanCt512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanRadiograph2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeZoomCt512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeZoomRadiograph2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpyGlassCt512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpyGlassRadiograph2048)->Unit(benchmark::kMillisecond);

double MedianFrame(CToolView& v, int nTool, int runs)
{
    v.Start(nTool);
    const double ms = MedianMs([&] { v.Move(); }, runs);
    v.Stop(nTool);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Medians, measured again here in the same run as the copy they are set beside.
    const double copy = tavolin::bench::CellCopyMedianMs();
    std::printf("\nmedians: memcpy of the 1000x1000 cell %.3f ms\n", copy);
    struct Line {
        const char* what;
        int nTool;
        double budgetCt, budgetRadiograph;
    };
    const Line lines[] = {{"W/L drag frame", ID_ADJUST, 3.0, 6.0},
                          {"pan frame", ID_MOVE_PAN, 3.0, 6.0},
                          {"zoom frame", ID_FREE_ZOOM, 3.0, 6.0},
                          {"spy-glass frame", ID_SPY_GLASS, 4.0, 8.0}};
    for (const Line& line : lines) {
        const double ct = MedianFrame(Ct(), line.nTool, 200);
        const double cr = MedianFrame(Radiograph(), line.nTool, 100);
        std::printf("%s CT 512x512: %.3f ms (budget %.0f ms) = %.1f x memcpy\n", line.what, ct, line.budgetCt,
                    ct / copy);
        std::printf("%s radiograph 2048x2048: %.3f ms (budget %.0f ms) = %.1f x memcpy\n", line.what, cr,
                    line.budgetRadiograph, cr / copy);
    }
    benchmark::Shutdown();
    return 0;
}
