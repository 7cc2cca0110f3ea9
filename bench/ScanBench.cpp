// Opening media: the scan of a folder of 5,000 CT files without DICOMDIR against reading the same headers
// with DCMTK in one plain loop (time, and the memory the catalogue takes), and the time to the browser on
// a DICOMDIR of 5,000 images against a plain DCMTK read of that DICOMDIR.
//
// The files are the demo's first axial CT slice (its header as the demo writer makes it) with the pixel
// matrix cut to 64 x 64, so that 5,000 of them fit in 50 MB; the header is what both sides read.
#include "bench/Median.h"
#include "media/Codecs.h"
#include "media/FolderScan.h"
#include "media/Media.h"
#include "tools/fixture/DemoMedia.h"
#include "tools/fixture/Fixture.h"
#include "ui/DICOMDIRBrowser.h"

#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/oflog/oflog.h>

#include <QApplication>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <vector>

namespace fs = std::filesystem;

// Heap in use through operator new (DCMTK, the catalogue and the standard library all allocate through
// it), and its peak: the catalogue's memory is what the scan leaves allocated.
namespace {
std::atomic<long long> g_nLive{0};
std::atomic<long long> g_nPeak{0};

void* Counted(void* p)
{
    if (!p)
        throw std::bad_alloc();
    const long long live = g_nLive += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_nPeak.load();
    while (live > peak && !g_nPeak.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void Uncounted(void* p) noexcept
{
    if (p) {
        g_nLive -= static_cast<long long>(malloc_usable_size(p));
        std::free(p);
    }
}
} // namespace

void* operator new(std::size_t n)
{
    return Counted(std::malloc(n ? n : 1));
}
void* operator new[](std::size_t n)
{
    return Counted(std::malloc(n ? n : 1));
}
void* operator new(std::size_t n, std::align_val_t a)
{
    return Counted(std::aligned_alloc(static_cast<std::size_t>(a), (n + static_cast<std::size_t>(a) - 1) &
                                                                       ~(static_cast<std::size_t>(a) - 1)));
}
void* operator new[](std::size_t n, std::align_val_t a)
{
    return operator new(n, a);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p) noexcept
{
    Uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Uncounted(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    Uncounted(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    Uncounted(p);
}

namespace {

constexpr int kSeries = 50;
constexpr int kSlices = 100; // 5,000 files
constexpr int kMatrix = 64;

struct CBenchMedia {
    fs::path root;   // DICOMDIR and IMAGES/
    fs::path images; // the folder scanned: 5,000 files, no DICOMDIR
    std::vector<std::string> files;
};

std::string Number(const char* format, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Writes the folder once; later runs find it complete and reuse it.
const CBenchMedia& Media()
{
    static CBenchMedia media = [] {
        CBenchMedia m;
        m.root = fs::temp_directory_path() / "tavolin-bench-scan-1";
        m.images = m.root / "IMAGES";
        for (int s = 0; s < kSeries; ++s)
            for (int k = 0; k < kSlices; ++k)
                m.files.push_back((m.images / Number("SE%06d", s) / Number("I%07d", k + 1)).string());
        if (fs::exists(m.root / "complete"))
            return m;
        fs::remove_all(m.root);
        tavolin::CCodecScope codecs;
        std::string error;
        const fs::path demo = m.root / "demo";
        if (!tavolin::fixture::WriteDemoMedia(demo.string(), tavolin::fixture::CDemoOptions::Small(),
                                              error)) {
            std::fprintf(stderr, "cannot write the demo: %s\n", error.c_str());
            std::exit(1);
        }
        DcmFileFormat slice;
        slice.loadFile((demo / "DICOM/P0000001/ST000001/SE000001/I0000001").c_str());
        slice.loadAllDataIntoMemory();
        DcmDataset& ds = *slice.getDataset();
        ds.putAndInsertUint16(DCM_Rows, kMatrix);
        ds.putAndInsertUint16(DCM_Columns, kMatrix);
        std::vector<Uint16> pixels(kMatrix * kMatrix, 1024);
        ds.putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
        OFString studyUID, patientID;
        ds.findAndGetOFString(DCM_StudyInstanceUID, studyUID);
        ds.findAndGetOFString(DCM_PatientID, patientID);
        tavolin::fixture::CRecordSpec study{
            ERT_Study, {{DCM_StudyInstanceUID, studyUID.c_str()}, {DCM_StudyID, "1"}}, {}};
        for (int s = 0; s < kSeries; ++s) {
            const std::string seriesUID = std::string(studyUID.c_str()) + ".9." + std::to_string(s + 1);
            tavolin::fixture::CRecordSpec record{ERT_Series,
                                                 {{DCM_SeriesInstanceUID, seriesUID},
                                                  {DCM_Modality, "CT"},
                                                  {DCM_SeriesNumber, std::to_string(s + 1)}},
                                                 {}};
            for (int k = 0; k < kSlices; ++k) {
                ds.putAndInsertString(DCM_SeriesInstanceUID, seriesUID.c_str());
                ds.putAndInsertString(DCM_SeriesNumber, std::to_string(s + 1).c_str());
                ds.putAndInsertString(DCM_InstanceNumber, std::to_string(k + 1).c_str());
                ds.putAndInsertString(DCM_SOPInstanceUID, (seriesUID + "." + std::to_string(k + 1)).c_str());
                ds.putAndInsertString(DCM_SliceLocation, std::to_string(k * 3).c_str());
                const std::string& file = m.files[static_cast<size_t>(s * kSlices + k)];
                if (!tavolin::fixture::SaveFile(file, slice)) {
                    std::fprintf(stderr, "cannot write %s\n", file.c_str());
                    std::exit(1);
                }
                record.children.push_back({ERT_Image,
                                           {{DCM_ReferencedFileID, "IMAGES\\" + Number("SE%06d", s) + "\\" +
                                                                       Number("I%07d", k + 1)},
                                            {DCM_InstanceNumber, std::to_string(k + 1)}},
                                           {}});
            }
            study.children.push_back(std::move(record));
        }
        tavolin::fixture::CRecordSpec patient{
            ERT_Patient,
            {{DCM_PatientID, patientID.c_str()}, {DCM_PatientName, "Demo^Bench"}},
            {std::move(study)}};
        tavolin::fixture::WriteDicomDir((m.root / "DICOMDIR").string(), {patient});
        std::ofstream(m.root / "complete") << "5000 files\n";
        return m;
    }();
    return media;
}

// The reference: the same headers read with DCMTK, file after file, up to their pixel data.
void ReadHeaders()
{
    for (const std::string& file : Media().files) {
        DcmFileFormat format;
        format.loadFileUntilTag(file.c_str(), EXS_Unknown, EGL_noChange, 1024, ERM_autoDetect, DCM_PixelData);
        benchmark::DoNotOptimize(format.getDataset());
    }
}

int Scan()
{
    CPatientList patients;
    CScanStats stats;
    ScanFolder(Media().images.string(), patients, stats);
    return stats.nImages;
}

void BM_DcmtkHeaders(benchmark::State& state)
{
    for (auto _ : state)
        ReadHeaders();
}

void BM_ScanFolder(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Scan());
}

void BM_DcmtkDicomDir(benchmark::State& state)
{
    const std::string path = (Media().root / "DICOMDIR").string();
    for (auto _ : state) {
        DcmDicomDir dir(path.c_str());
        benchmark::DoNotOptimize(&dir.getRootRecord());
    }
}

void BM_OpenDicomDir(benchmark::State& state)
{
    for (auto _ : state) {
        CMedia media;
        benchmark::DoNotOptimize(media.Open(Media().root.string()));
    }
}

BENCHMARK(BM_DcmtkHeaders)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DcmtkDicomDir)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenDicomDir)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

using tavolin::bench::MedianMs;

int main(int argc, char** argv)
{
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Media(); // written before anything is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Medians, each measured beside its reference in this run; both sides read warm files.
    ReadHeaders();
    const double headers = MedianMs(ReadHeaders, 5);
    const double scan = MedianMs([] { Scan(); }, 5);

    // The catalogue's memory: the heap the scan holds at its peak, and what the catalogue keeps.
    long long peak = 0, kept = 0;
    int images = 0;
    {
        CPatientList patients;
        CScanStats stats;
        const long long before = g_nLive.load();
        g_nPeak = before;
        ScanFolder(Media().images.string(), patients, stats);
        peak = g_nPeak.load() - before;
        kept = g_nLive.load() - before;
        images = stats.nImages;
    }

    const std::string dicomDir = (Media().root / "DICOMDIR").string();
    const double plainDicomDir = MedianMs(
        [&] {
            DcmDicomDir dir(dicomDir.c_str());
            benchmark::DoNotOptimize(&dir.getRootRecord());
        },
        9);
    const double catalogue = MedianMs(
        [] {
            CMedia media;
            media.Open(Media().root.string());
        },
        9);
    const double browser = MedianMs(
        [] {
            CMedia media;
            media.Open(Media().root.string());
            CDICOMDIRBrowser dialog(media);
            benchmark::DoNotOptimize(&dialog);
        },
        9);

    const double perThousand = 1000.0 / std::max(images, 1) / (1024.0 * 1024.0);
    std::printf("\nmedians: DCMTK header loop over %d files %.1f ms, DCMTK read of the DICOMDIR %.1f ms\n",
                kSeries * kSlices, headers, plainDicomDir);
    std::printf("scan of %d CT files: %.1f ms (budget %.1f ms) = %.2f x the DCMTK header loop\n", images,
                scan, 2 * headers, scan / headers);
    std::printf("scan memory at its peak per 1,000 images: %.2f MB (budget 1 MB)\n", peak * perThousand);
    std::printf("catalogue memory per 1,000 images: %.2f MB (budget 1 MB)\n", kept * perThousand);
    // Opening a DICOMDIR has no ratio to meet: it is reported beside the plain read, and held to what a
    // user waits for without noticing (half a second for a large CD).
    std::printf("DICOMDIR of %d images to catalogue: %.1f ms (budget 500 ms) = %.2f x the DCMTK read\n",
                kSeries * kSlices, catalogue, catalogue / plainDicomDir);
    std::printf("DICOMDIR of %d images to browser tree: %.1f ms (budget 500 ms)\n", kSeries * kSlices,
                browser);
    benchmark::Shutdown();
    return 0;
}
