// Scrolling a 300-image CT one image at a time through the series view core, with a recording canvas
// for a painter and the real decoder pool: the time until every shown cell holds its image, per step,
// JPEG 2000 against the same pixels uncompressed; then scrolling back over the images already seen.
#include "bench/Median.h"
#include "media/Codecs.h"
#include "media/DecodeCache.h"
#include "media/DecoderPool.h"
#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "tests/app/FakeSeriesViewWindow.h"
#include "tests/support/RecordingCanvas.h"
#include "tools/fixture/Fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kImages = 300;
constexpr int kSize = 512;

// The files of one series, written once per machine and transfer syntax into the temporary folder.
std::filesystem::path WriteSeries(E_TransferSyntax xfer, const char* name)
{
    const auto dir = std::filesystem::temp_directory_path() / (std::string("tavolin-bench-scroll-") + name);
    if (std::filesystem::exists(dir / ("IMG" + std::to_string(kImages - 1))))
        return dir;
    std::filesystem::create_directories(dir);
    std::mt19937 random(11);
    for (int i = 0; i < kImages; ++i) {
        tavolin::fixture::CImageSpec desc;
        desc.rows = desc.columns = kSize;
        desc.modality = "CT";
        desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.2";
        desc.bitsStored = 12;
        desc.rescaleSlope = "1";
        desc.rescaleIntercept = "-1024";
        desc.windows = {{40.0, 400.0}};
        desc.instanceNumber = i + 1;
        std::vector<int> values(size_t(kSize) * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const int dx = x - kSize / 2, dy = y - kSize / 2;
                const bool body = dx * dx + dy * dy < (kSize / 2 - 20 - i % 20) * (kSize / 2 - 20 - i % 20);
                values[size_t(y) * kSize + x] = body ? 1000 + (x * 3 + y + i) % 200 + int(random() % 16) : 24;
            }
        desc.pixels = tavolin::fixture::Samples16(values);
        tavolin::fixture::SaveImage((dir / ("IMG" + std::to_string(i))).string(), desc, xfer);
    }
    return dir;
}

// A window whose repaints paint at once, as the widget's do.
class CPaintingWindow : public CFakeSeriesViewWindow {
public:
    void RedrawWindow(const CRect*) override
    {
        if (m_pView)
            m_pView->OnPaint(CRect(0, 0, m_size.cx, m_size.cy));
    }
    CSeriesView* m_pView = nullptr;
};

// The user-interface thread's event queue, as far as the pool uses it.
struct CEventQueue {
    std::mutex mutex;
    std::condition_variable posted;
    std::vector<std::function<void()>> tasks;

    void Post(std::function<void()> task)
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.push_back(std::move(task));
        posted.notify_all();
    }
    // Waits for posted work and runs it.
    void RunOnce()
    {
        std::vector<std::function<void()>> run;
        {
            std::unique_lock<std::mutex> lock(mutex);
            posted.wait(lock, [this] { return !tasks.empty(); });
            run.swap(tasks);
        }
        for (auto& task : run)
            task();
    }
};

struct CScrollRun {
    double dDownMs = 0; // per step, scrolling through new images
    double dBackMs = 0; // per step, scrolling back over them
};

// pace: milliseconds from one key press to the next (0: the next as soon as the cells are ready). A step
// costs the time from its key press until every shown cell holds its image.
CScrollRun Scroll(const std::filesystem::path& dir, double pace)
{
    CSeriesEntry series;
    for (int i = 0; i < kImages; ++i) {
        auto entry = std::make_unique<CImageEntry>();
        entry->m_nInstanceNumber = i + 1;
        entry->m_strMediaDir = dir.string();
        entry->m_fileIDComponents = {"IMG" + std::to_string(i)};
        series.m_images.push_back(std::move(entry));
    }
    CEventQueue queue;
    CDecodeCache cache(CDecodeCache::DefaultBudget(), CDecoderPool::DefaultThreadCount(),
                       [&queue](std::function<void()> task) { queue.Post(std::move(task)); });
    CDecodeCache::SetCurrent(&cache);
    tavolin::test::CRecordingCanvas canvas;
    CPaintingWindow window;
    window.m_size = CSize(1000, 1000);
    window.m_pCanvas = &canvas;
    CScrollRun run;
    {
        CSeriesView view(&window);
        window.m_pView = &view;
        window.m_panes = {&view};
        view.LoadSeries(&series, 0);
        // A step ends when every shown image is in its entry and painted.
        auto settle = [&] {
            for (;;) {
                bool waiting = false;
                const int p = view.GetScrollPos();
                for (int k = 0; k < view.GetCellCount() && p + k < kImages; ++k)
                    waiting |= !series.m_images[size_t(p + k)]->m_pFileFormat;
                if (!waiting)
                    return;
                queue.RunOnce();
            }
        };
        settle();
        const int steps = kImages - view.GetCellCount();
        auto walk = [&](int key) {
            double total = 0.0;
            auto next = std::chrono::steady_clock::now();
            for (int s = 0; s < steps; ++s) {
                // Between presses the event loop delivers what the pool finishes, as Qt's would.
                while (pace > 0 && std::chrono::steady_clock::now() < next) {
                    std::unique_lock<std::mutex> lock(queue.mutex);
                    queue.posted.wait_until(lock, next, [&] { return !queue.tasks.empty(); });
                    std::vector<std::function<void()>> run;
                    run.swap(queue.tasks);
                    lock.unlock();
                    for (auto& task : run)
                        task();
                }
                const auto press = std::chrono::steady_clock::now();
                view.OnKeyDown(key);
                settle();
                total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - press)
                             .count();
                canvas.m_calls.clear();
                next = press + std::chrono::microseconds(static_cast<long>(pace * 1000));
            }
            return total / steps;
        };
        run.dDownMs = walk(VK_DOWN);
        run.dBackMs = walk(VK_UP);
        window.m_pView = nullptr;
    }
    CDecodeCache::SetCurrent(nullptr);
    return run;
}

void BM_ScrollStep(benchmark::State& state)
{
    const auto dir = state.range(0) ? WriteSeries(EXS_JPEG2000LosslessOnly, "j2k")
                                    : WriteSeries(EXS_LittleEndianExplicit, "raw");
    for (auto _ : state)
        state.SetIterationTime(Scroll(dir, 0.0).dDownMs / 1000.0);
}

BENCHMARK(BM_ScrollStep)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tavolin::CCodecScope codecs;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto raw = WriteSeries(EXS_LittleEndianExplicit, "raw");
    const auto j2k = WriteSeries(EXS_JPEG2000LosslessOnly, "j2k");
    // Side by side in the same run, the best of three runs each, as the machine is shared: a key held
    // down repeats 25 times a second, and each step is timed from its press until its cells are ready.
    constexpr double kRepeatMs = 40.0;
    CScrollRun bestRaw{1e9, 1e9}, bestJ2k{1e9, 1e9};
    for (int r = 0; r < 3; ++r) {
        // Each goes first in turn: the run after the other meets the heap it left.
        CScrollRun a, b;
        if (r % 2 == 0) {
            a = Scroll(raw, kRepeatMs);
            b = Scroll(j2k, kRepeatMs);
        } else {
            b = Scroll(j2k, kRepeatMs);
            a = Scroll(raw, kRepeatMs);
        }
        bestRaw = {std::min(bestRaw.dDownMs, a.dDownMs), std::min(bestRaw.dBackMs, a.dBackMs)};
        bestJ2k = {std::min(bestJ2k.dDownMs, b.dDownMs), std::min(bestJ2k.dBackMs, b.dBackMs)};
    }
    std::printf(
        "\nscrolling %d images of %dx%d, 2 x 2 cells, a key press every %.0f ms, %d decoding threads\n",
        kImages, kSize, kSize, kRepeatMs, CDecoderPool::DefaultThreadCount());
    std::printf("  step through JPEG 2000: %.3f ms (budget %.3f ms, 1.3 x uncompressed %.3f ms)\n",
                bestJ2k.dDownMs, 1.3 * bestRaw.dDownMs, bestRaw.dDownMs);
    std::printf("  step back over seen JPEG 2000: %.3f ms (budget %.3f ms, 1.1 x uncompressed %.3f ms)\n",
                bestJ2k.dBackMs, 1.1 * bestRaw.dBackMs, bestRaw.dBackMs);
    benchmark::Shutdown();
    return 0;
}
