// Exporting the demo's 32-frame echo loop to MP4 as a 640 × 480 cell shows it (each frame drawn with its
// overlay, then encoded) against the encoder alone on the same frames drawn beforehand.
#include "bench/Median.h"
#include "export/CineWriter.h"
#include "media/Codecs.h"
#include "media/Media.h"
#include "tools/fixture/DemoMedia.h"
#include "ui/ExportImageDlg.h"
#include "ui/SeriesViewWidget.h"
#include "view/ViewData.h"

#include <benchmark/benchmark.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/oflog/oflog.h>

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The size both of each drawn cell and of the video frames; Encode opens the writer with these
// dimensions, so the drawn images fit it.
const QSize kCell(640, 480);

struct CEcho {
    CEcho()
    {
        const fs::path dir = fs::temp_directory_path() / "tavolin-bench-cine-export";
        tavolin::fixture::CDemoOptions options = tavolin::fixture::CDemoOptions::Small();
        // The small demo, but with the default echo frame count, so the full loop is exported.
        options.nEchoFrames = tavolin::fixture::CDemoOptions().nEchoFrames;
        std::string error;
        if (!tavolin::fixture::WriteDemoMedia(dir.string(), options, error) || !media.Open(dir.string()))
            std::fprintf(stderr, "demo media: %s\n", error.c_str());
        CSeriesEntry* pEcho = tavolin::fixture::FindSeries(media.m_patients, "US");
        viewData = GetViewData(*pEcho->m_images.front(), nullptr);
        // The image has to be loaded first, because the frame count on the next line is read from
        // its decoded image.
        viewData->LoadAndInitialise();
        nFrames = static_cast<int>(viewData->GetImageEntry()->m_pImage->getFrameCount());
        out = (dir / "echo.mp4").string();
    }
    QImage Draw(int frame)
    {
        viewData->m_nFrame = frame;
        // Marked dirty so that the draw renders the newly chosen frame.
        viewData->SetDirty();
        return DrawAsShown(widget.View(), *viewData, kCell, true);
    }
    CMedia media;
    std::shared_ptr<CViewData> viewData;
    CSeriesViewWidget widget;
    int nFrames = 0;
    std::string out;
};

CEcho& Echo()
{
    static CEcho echo;
    return echo;
}

// Copies row by row, four bytes per pixel, so the QImage and the buffer need not share a row
// stride.
CImageBuffer ToBuffer(const QImage& image)
{
    CImageBuffer buffer;
    buffer.Allocate(image.width(), image.height(), EPixelFormat::BGRX32);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(buffer.Row(y), image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
    return buffer;
}

// Drawn once on first use and kept for later calls. main calls this before timing, so EncodeOnly
// measures the encoder on frames that are already drawn.
std::vector<CImageBuffer>& Drawn()
{
    static std::vector<CImageBuffer> frames = [] {
        std::vector<CImageBuffer> drawn;
        for (int f = 0; f < Echo().nFrames; ++f)
            drawn.push_back(ToBuffer(Echo().Draw(f)));
        return drawn;
    }();
    return frames;
}

// Each run writes the same output file again at 30 frames a second, taking frame f from the given
// function for every index the echo has.
void Encode(const std::function<CImageBuffer(int)>& frame)
{
    CCineWriter writer;
    std::string error;
    if (!writer.Open(Echo().out, kCell.width(), kCell.height(), 30.0, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    for (int f = 0; f < Echo().nFrames; ++f)
        writer.Write(frame(f), error);
    writer.Close(error);
}

void EncodeOnly()
{
    // The lambda returns by value, so each stored frame is copied before it is written.
    Encode([](int f) { return Drawn()[static_cast<size_t>(f)]; });
}

void Export()
{
    // Each frame is drawn and converted inside the run, so this time includes the rendering that
    // EncodeOnly skips.
    Encode([](int f) { return ToBuffer(Echo().Draw(f)); });
}

void BM_EncodeOnly(benchmark::State& state)
{
    for (auto _ : state)
        EncodeOnly();
}

void BM_ExportCine(benchmark::State& state)
{
    for (auto _ : state)
        Export();
}

BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportCine)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    tavolin::CCodecScope codecs;
    Drawn(); // the demo written and its frames drawn before anything is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Each value is the mean of three medians of three runs. The two kinds alternate round by
    // round, so a busy machine slows both alike.
    double encode = 0, exported = 0;
    for (int round = 0; round < 3; ++round) {
        encode += tavolin::bench::MedianMs(EncodeOnly, 3) / 3;
        exported += tavolin::bench::MedianMs(Export, 3) / 3;
    }
    std::printf("\nH.264 encode of the %d drawn frames (640x480): %.1f ms\n", Echo().nFrames, encode);
    // The export may take at most one and a half times the encoder alone.
    std::printf("export of the %d-frame echo to MP4: %.1f ms (budget %.1f ms) = %.2f x the encode alone\n",
                Echo().nFrames, exported, 1.5 * encode, exported / encode);
    benchmark::Shutdown();
    return 0;
}
