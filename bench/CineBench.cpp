// Cine ticks in a real series view widget, against a plain copy of the cell. A tick is what the timer
// sets off: the next frame (or image), its rendering, the scaling into a 1000 × 1000 cell with the
// overlay, and the paint of that cell onto the window. Played on the demo's echo loop (a multi-frame
// JPEG image) and on a 512² CT series whose images were decoded on an earlier round of the loop.
#include "bench/Median.h"
#include "media/Codecs.h"
#include "media/Media.h"
#include "media/PatientEntry.h"
#include "res/Resource.h"
#include "tools/fixture/DemoMedia.h"
#include "ui/SeriesViewWidget.h"
#include "view/Clock.h"
#include "view/SeriesView.h"
#include "view/ViewData.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tavolin::bench::MedianCpuMs;
using tavolin::bench::MedianMs;

constexpr int kViewport = 1006; // one cell of 1002 × 1002, inner rectangle 1000 × 1000

// Moves on by exactly one frame period per tick, so every tick shows the next frame.
class CStepClock : public CClock {
public:
    time_point Now() const override { return m_now; }
    void Step(double dRate)
    {
        m_now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / dRate));
    }

private:
    time_point m_now{};
};

struct CDemo {
    CDemo()
    {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tavolin-bench-cine";
        tavolin::fixture::CDemoOptions options = tavolin::fixture::CDemoOptions::Small();
        options.nAxialSlices = 24;
        options.nEchoFrames = tavolin::fixture::CDemoOptions().nEchoFrames;
        std::string strError;
        if (!tavolin::fixture::WriteDemoMedia(dir.string(), options, strError) || !media.Open(dir.string()))
            std::fprintf(stderr, "demo media: %s\n", strError.c_str());
    }
    CSeriesEntry* Series(const std::string& strModality)
    {
        return tavolin::fixture::FindSeries(media.m_patients, strModality);
    }
    CMedia media;
};

CDemo& Demo()
{
    static CDemo demo;
    return demo;
}

// A shown series window of one 1000 × 1000 cell playing a series.
struct CPlayer {
    explicit CPlayer(CSeriesEntry* pSeries)
    {
        widget.View().SetClock(&clock);
        widget.resize(kViewport, kViewport);
        widget.show();
        widget.View().LoadSeries(pSeries, 0);
        widget.View().OnCmdMsg(ID_GRID_1X1, nullptr);
        // The scroll bar of a longer series takes its width from the viewport: give it back.
        widget.resize(kViewport + (kViewport - widget.viewport()->width()),
                      kViewport + (kViewport - widget.viewport()->height()));
        QApplication::processEvents();
        widget.View().OnCmdMsg(ID_CINE_PLAY, nullptr);
    }
    void Tick()
    {
        clock.Step(widget.View().GetCineRate());
        widget.View().OnTimer(1);
    }
    CStepClock clock;
    CSeriesViewWidget widget;
};

// The players live until the program ends: their windows must not outlive the application object.
CPlayer& EchoPlayer()
{
    static CPlayer* pPlayer = new CPlayer(Demo().Series("US"));
    return *pPlayer;
}

// The CT is played once round before it is timed, so every image is decoded; each tick then renders its
// image again, as it would after a window change.
CPlayer& CtPlayer()
{
    static CPlayer* pPlayer = [] {
        CSeriesEntry* pSeries = Demo().Series("CT");
        auto* p = new CPlayer(pSeries);
        for (size_t i = 0; i < pSeries->m_images.size(); ++i)
            p->Tick();
        return p;
    }();
    return *pPlayer;
}

void CtTick()
{
    CPlayer& player = CtPlayer();
    for (auto& pImage : player.widget.View().GetSeries()->m_images)
        GetViewData(*pImage, &player.widget.View())->SetDirty();
    player.Tick();
}

using tavolin::bench::BM_MemcpyCell;

void BM_CineTickEcho(benchmark::State& state)
{
    for (auto _ : state)
        EchoPlayer().Tick();
}

void BM_CineTickCtSeries(benchmark::State& state)
{
    for (auto _ : state)
        CtTick();
}

BENCHMARK(BM_MemcpyCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CineTickEcho)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CineTickCtSeries)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tavolin::CCodecScope codecs;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The budgets are medians; measured here again in the same run as the copy they are compared with.
    const double copy = tavolin::bench::CellCopyMedianMs();
    const double echo = MedianMs([] { EchoPlayer().Tick(); }, 200);
    const double ct = MedianMs(CtTick, 200);
    const double echoCpu = MedianCpuMs([] { EchoPlayer().Tick(); }, 200);
    const double ctCpu = MedianCpuMs(CtTick, 200);
    const CViewData& echoFrame = *EchoPlayer().widget.View().GetCurrentViewData();
    std::printf("\nmedians: memcpy 1000x1000x4 %.3f ms\n", copy);
    const CImageEntry* pEcho = echoFrame.GetImageEntry();
    std::printf(
        "  cine tick echo 320x240 RGB, %d frames:  %.3f ms (budget 5 ms) = %.1f x memcpy; cpu %.3f ms\n",
        pEcho->m_pCine ? pEcho->m_pCine->m_nNumberOfFrames : 0, echo, echo / copy, echoCpu);
    std::printf(
        "  cine tick CT 512x512 series, decoded: %.3f ms (budget 5 ms) = %.1f x memcpy; cpu %.3f ms\n", ct,
        ct / copy, ctCpu);
    benchmark::Shutdown();
    return 0;
}
