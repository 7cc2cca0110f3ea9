// Graphic objects while the mouse drags them, against the plain work they stand on: an ellipse whose corner
// follows the pointer (area, spans and the mean over its pixels, every step) against a plain sum of the
// same pixels, and a repaint of a cell holding the five stored kinds against the same cell without them.
#include "bench/BenchSupport.h"
#include "graphics/Ellipse.h"
#include "graphics/GraphicObjects.h"
#include "res/Resource.h"
#include "ui/QtCanvas.h"
#include "view/CellPainter.h"

#include <benchmark/benchmark.h>

#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using tavolin::bench::CImageFixture;
using tavolin::bench::MedianMs;

constexpr int kCell = 1002;

CImageFixture& Ct()
{
    static CImageFixture f = tavolin::bench::MakeImage(512, "CT512");
    return f;
}

struct CTarget {
    QImage image{kCell, kCell, QImage::Format_RGB32};
    QPainter painter{&image};
    CQtCanvas canvas{painter};
};

// A corner drag of a 400 x 400 box: the corner moves one pixel each way at each step.
struct CEllipseDrag {
    std::unique_ptr<CGraphicObject> ellipse = CreateGraphicObject(Ct().viewData.get(), ID_ELLIPSE, 56, 56);
    int nStep = 0;
    void Step()
    {
        ++nStep;
        ellipse->SetPoint2(456 - (nStep & 1), 456);
    }
};

// The plain sum of the modality values the ellipse covers, straight from the decoded pixels.
double PlainSum(const CEllipse& ellipse)
{
    const DiPixel* pixels = Ct().entry->m_pImage->getInterData();
    if (pixels->getRepresentation() != EPR_Sint16)
        return 0.0; // the synthetic CT's values are signed 16-bit after the rescale
    const auto* values = static_cast<const Sint16*>(pixels->getData());
    const int columns = 512;
    long long sum = 0, count = 0;
    int row = ellipse.GetFirstSpanRow();
    for (const auto& [first, last] : ellipse.GetSpans()) {
        for (int x = first; x <= last; ++x)
            sum += values[row * columns + x];
        count += last - first + 1;
        ++row;
    }
    return double(sum) / double(count);
}

// The five kinds a stored image holds, spread over the image.
void AddObjects(CViewData& viewData)
{
    const struct {
        int kind;
        CPoint p1, p2, p3;
    } objects[] = {{ID_LINE, {80, 256}, {230, 256}, {}},
                   {ID_ANGLE, {256, 350}, {170, 400}, {340, 400}},
                   {ID_ELLIPSE, {230, 326}, {282, 372}, {}},
                   {ID_ARROW, {292, 313}, {370, 363}, {}},
                   {ID_ANNOTATION, {300, 300}, {356, 227}, {}}};
    for (const auto& o : objects) {
        auto object = CreateGraphicObject(&viewData, o.kind, o.p1.x, o.p1.y);
        object->SetPoint2(o.p2.x, o.p2.y);
        object->SetPoint3(o.p3.x, o.p3.y);
        object->SetText(o.kind == ID_ANNOTATION ? "Contrast-filled aorta" : "");
        viewData.m_objects.push_back(std::move(object));
    }
}

void DrawCellWith(CTarget& target, bool objects)
{
    CCellPaintOptions options;
    options.bObjectsVisible = objects ? 1 : 0;
    DrawCell(target.canvas, Ct().viewData.get(), CRect(0, 0, kCell, kCell), options);
}

// Medians of two bodies timed in turns.
void PairedMedians(const std::function<void()>& reference, const std::function<void()>& measured, int runs,
                   double& referenceMs, double& measuredMs)
{
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(MedianMs(reference, 1));
        b.push_back(MedianMs(measured, 1));
    }
    std::nth_element(a.begin(), a.begin() + runs / 2, a.end());
    std::nth_element(b.begin(), b.begin() + runs / 2, b.end());
    referenceMs = a[runs / 2];
    measuredMs = b[runs / 2];
}

void BM_EllipseDragStep(benchmark::State& state)
{
    CEllipseDrag drag;
    for (auto _ : state)
        drag.Step();
}

void BM_PlainSumOfTheSamePixels(benchmark::State& state)
{
    CEllipseDrag drag;
    drag.Step();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainSum(dynamic_cast<CEllipse&>(*drag.ellipse)));
}

void BM_CellWithoutObjects(benchmark::State& state)
{
    CTarget target;
    for (auto _ : state)
        DrawCellWith(target, false);
}

void BM_CellWithFiveObjects(benchmark::State& state)
{
    CTarget target;
    for (auto _ : state)
        DrawCellWith(target, true);
}

BENCHMARK(BM_PlainSumOfTheSamePixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EllipseDragStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellWithoutObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellWithFiveObjects)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    RegisterGraphicObjects();
    AddObjects(*Ct().viewData);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The budgets are medians, measured again here side by side with their references: each run of the
    // reference is followed by a run of the measured work, so a busy machine slows both alike.
    CEllipseDrag drag;
    drag.Step();
    const auto& ellipse = dynamic_cast<const CEllipse&>(*drag.ellipse);
    CTarget target;
    double sum = 0.0, step = 0.0, plain = 0.0, objects = 0.0;
    PairedMedians([&] { benchmark::DoNotOptimize(PlainSum(ellipse)); }, [&] { drag.Step(); }, 300, sum, step);
    PairedMedians([&] { DrawCellWith(target, false); }, [&] { DrawCellWith(target, true); }, 100, plain,
                  objects);
    std::printf(
        "\nmedians: plain sum of the %zu rows of an ellipse on a 512 CT %.3f ms; cell without objects "
        "%.3f ms\n",
        ellipse.GetSpans().size(), sum, plain);
    std::printf("  ellipse drag step (area, spans, mean): %.3f ms (budget 1 ms) = %.1f x plain sum\n", step,
                step / sum);
    std::printf("  cell with five objects and labels:     %.3f ms (budget %.3f ms: the cell + 1 ms)\n",
                objects, plain + 1.0);
    benchmark::Shutdown();
    return 0;
}
