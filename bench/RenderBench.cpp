// Window/level drag frames and full cell draws through the Qt canvas, against a plain copy of the cell.
// A drag frame is: set the window, render the bitmap again, scale into a 1000 × 1000 cell and draw it.
#include "bench/BenchSupport.h"
#include "bench/Median.h"
#include "tests/support/TestData.h"
#include "ui/QtCanvas.h"
#include "view/CellPainter.h"
#include "view/ImageScaler.h"
#include "view/ViewData.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using tavolin::bench::CImageFixture;
using tavolin::bench::MakeImage;
using tavolin::bench::MedianMs;

constexpr int kCell = 1002; // inner rectangle 1000 × 1000

struct CTarget {
    QImage image{kCell, kCell, QImage::Format_RGB32};
    QPainter painter{&image};
    CQtCanvas canvas{painter};
};

CImageFixture& Ct()
{
    static CImageFixture f = MakeImage(512, "CT512");
    return f;
}
CImageFixture& Radiograph()
{
    static CImageFixture f = MakeImage(2048, "CR2048");
    return f;
}

// One drag frame; the window moves a little every frame, as a drag does.
void DragFrame(CTarget& target, CViewData& viewData, int& step, bool overlay)
{
    ++step;
    viewData.SetWindow(40.0 + (step % 50), 400.0 + (step % 30));
    CCellPaintOptions options;
    options.bOverlayVisible = overlay ? 1 : 0;
    DrawCell(target.canvas, &viewData, CRect(0, 0, kCell, kCell), options);
}

void BM_DragFrameCt512(benchmark::State& state)
{
    CTarget target;
    int step = 0;
    for (auto _ : state)
        DragFrame(target, *Ct().viewData, step, false);
}

void BM_DragFrameRadiograph2048(benchmark::State& state)
{
    CTarget target;
    int step = 0;
    for (auto _ : state)
        DragFrame(target, *Radiograph().viewData, step, false);
}

// A repaint of an unchanged cell with its overlay: the bitmap is cached and the fonts stay fitted.
void BM_CellWithOverlayCt512(benchmark::State& state)
{
    CTarget target;
    CCellPaintOptions options;
    for (auto _ : state)
        DrawCell(target.canvas, Ct().viewData.get(), CRect(0, 0, kCell, kCell), options);
}

void BM_DragFrameWithOverlayCt512(benchmark::State& state)
{
    CTarget target;
    int step = 0;
    for (auto _ : state)
        DragFrame(target, *Ct().viewData, step, true);
}

// The grey-to-BGRX expansion of a 1000 × 1000 cell right after the painter has filled the cell, as a
// cell draw does: the painter's AVX code dirties the upper vector halves just before the expansion.
struct CExpansion {
    CTarget target;
    std::vector<uint8_t> gray = std::vector<uint8_t>(1000 * 1000, 77);
    void Run(bool portable)
    {
        target.painter.fillRect(0, 0, kCell, kCell, Qt::black);
        uchar* out = target.image.bits();
        const int stride = static_cast<int>(target.image.bytesPerLine());
        if (portable)
            ExpandGrayPortable(gray.data(), 1000, 1000, 1000, out, stride);
        else
            ExpandGray(gray.data(), 1000, 1000, 1000, out, stride);
    }
};

void BM_ExpandGrayAfterFill(benchmark::State& state)
{
    CExpansion expansion;
    for (auto _ : state)
        expansion.Run(state.range(0) != 0);
}

using tavolin::bench::BM_MemcpyCell;

BENCHMARK(BM_MemcpyCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandGrayAfterFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragFrameCt512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragFrameRadiograph2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellWithOverlayCt512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragFrameWithOverlayCt512)->Unit(benchmark::kMillisecond);

} // namespace

using tavolin::bench::MedianMs;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The budgets are medians; measured here again in the same run as the copy they are compared with.
    const double copy = tavolin::bench::CellCopyMedianMs();
    CTarget target;
    int step = 0;
    const double ct = MedianMs([&] { DragFrame(target, *Ct().viewData, step, false); }, 200);
    const double cr = MedianMs([&] { DragFrame(target, *Radiograph().viewData, step, false); }, 100);
    const double overlay = MedianMs([&] { DragFrame(target, *Ct().viewData, step, true); }, 200);
    std::printf("\nmedians: memcpy 1000x1000x4 %.3f ms\n", copy);
    std::printf("  drag frame CT 512x512 16-bit:        %.3f ms (budget 1.5 ms) = %.1f x memcpy\n", ct,
                ct / copy);
    std::printf("  drag frame radiograph 2048x2048:     %.3f ms (budget 4 ms) = %.1f x memcpy\n", cr,
                cr / copy);
    std::printf("  drag frame CT with overlay text:     %.3f ms = %.1f x memcpy\n", overlay, overlay / copy);
    // The fill alone is measured too, so the expansion's share is what is left.
    CExpansion expansion;
    const double fill =
        MedianMs([&] { expansion.target.painter.fillRect(0, 0, kCell, kCell, Qt::black); }, 200);
    const double fast = MedianMs([&] { expansion.Run(false); }, 200) - fill;
    const double portable = MedianMs([&] { expansion.Run(true); }, 200) - fill;
    std::printf(
        "  grey expansion 1000x1000 after a painter fill: %.3f ms (budget %.3f ms, the portable loop)\n",
        fast, portable);
    benchmark::Shutdown();
    return 0;
}
