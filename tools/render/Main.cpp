// tavolin-render: draws cells of a series exactly as the series view's cell painter does, through the
// Qt canvas, into a PNG, with the annotations stored in the images unless --no-objects. For support staff
// and tests to see what the viewer shows without a display.
#include "codec/VideoCodec.h"
#include "graphics/GraphicObjects.h"
#include "media/Codecs.h"
#include "media/ImageEntry.h"
#include "media/Media.h"
#include "media/MediaLookup.h"
#include "media/PresentationState.h"
#include "tools/render/Mpr.h"
#include "tools/render/RenderCine.h"
#include "ui/QtCanvas.h"
#include "view/CellPainter.h"
#include "view/Palette.h"
#include "view/ReferencePlanes.h"
#include "view/ViewData.h"

#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/oflog/oflog.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "tools/render/ObjectSeries.h"

namespace {

// Printed on the standard error whenever ParseArguments fails; the --mpr form never reaches that
// parser, because RenderMpr parses it and prints its own usage text.
const char* const kUsage =
    "usage: tavolin-render MEDIA --series N [--image K] [--frame F] [--page P] [--size WxH] [--grid RxC]\n"
    "                      [--window C,W] [--palette NAME] [--zoom Z | --fit | --pixel] [--centre X,Y] "
    "[--invert]\n"
    "                      [--reference S:K] [--pstate PATH] [--no-overlay] [--no-overlay-planes]\n"
    "                      [--no-objects] -o out.png\n"
    "       tavolin-render MEDIA --series N --mpr axial|coronal|sagittal [--position MM]\n"
    "                      [--slab MM --mip|--minip|--average] [--size WxH] -o out.png\n"
    "       tavolin-render MEDIA --series N [--image K] [--size WxH] [--no-overlay] [--no-overlay-planes]\n"
    "                      [--no-objects]\n"
    "                      --cine [--rate R] [--video-memory MIB] -o out.mp4|out.gif\n";

// Command-line settings for the image, object and cine paths; the defaults give one 512 by 512
// cell of frame 0 of image 0, fitted, in grey scale, with overlays, overlay planes and objects
// shown.
struct COptions {
    std::string strMedia;
    int nSeries = -1;
    int nImage = 0;
    int nFrame = 0; // of multi-frame images
    int nWidth = 512, nHeight = 512;
    bool bSize = false; // --size given (reports, documents and ECGs have sizes of their own)
    int nPage = 0;      // the page of a report or PDF, the multiplex group of a waveform
    int nRows = 1, nColumns = 1;
    bool bWindow = false;
    double dCentre = 0.0, dWidth = 0.0;
    int nPalette = kPaletteGrayScaleId;
    // Fit leaves the zoom alone, Zoom turns fitting off and sets dZoom, and Pixel resets the zoom;
    // of --fit, --zoom and --pixel, the last one given wins.
    enum { Fit, Zoom, Pixel } zoomMode = Fit;
    double dZoom = 1.0;
    bool bCentre = false;
    int nCentreX = 0, nCentreY = 0;
    bool bInvert = false;
    // Both stay -1 unless --reference S:K is given; main checks them against the media before
    // loading anything.
    int nRefSeries = -1, nRefImage = -1;
    bool bOverlay = true;
    bool bOverlayPlanes = true;
    bool bObjects = true;
    std::string strPresentation; // --pstate: a presentation state applied to the images it references
    bool bCine = false;
    double dRate = 0; // --cine: frames per second, 0 for the image's own
    // --video-memory: MiB of decoded frames a video holds at a time, 0 for the default.
    double dVideoMemory = 0;
    std::string strOutput;
};

// Reads two numbers split by one character from separators, with nothing after the second number;
// "640x480" with "xX" gives a = 640 and b = 480, while "640x" or "640x480px" fails. a and b may be
// written even when the call fails.
bool ParsePair(const char* text, const char* separators, double& a, double& b)
{
    char* end = nullptr;
    a = std::strtod(text, &end);
    if (end == text || !std::strchr(separators, *end))
        return false;
    const char* second = end + 1;
    b = std::strtod(second, &end);
    return end != second && *end == '\0';
}

// Matches the palette name or menu text, ignoring case, or the id written in decimal such as
// "179"; the first match in GetPalettes order sets id, and id is left untouched when nothing
// matches.
bool ParsePalette(const std::string& name, int& id)
{
    for (const CPaletteInfo& info : GetPalettes()) {
        if (strcasecmp(name.c_str(), info.szName) == 0 || strcasecmp(name.c_str(), info.szMenuText) == 0 ||
            name == std::to_string(info.nId)) {
            id = info.nId;
            return true;
        }
    }
    return false;
}

// Walks the arguments once, and each option that takes a value consumes the next argument. An
// unknown option, a missing value or a second positional argument fails the whole parse, and
// success also needs the media, --series and -o.
bool ParseArguments(int argc, char** argv, COptions& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i onto the value it returns, so the loop's own ++i then reaches the following
        // option; it gives null when the option is the last argument.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        double a = 0.0, b = 0.0;
        if (arg == "--series") {
            const char* v = next();
            if (!v)
                return false;
            o.nSeries = std::atoi(v);
        } else if (arg == "--page") {
            const char* value = next();
            // The assignment sits inside the test, so a negative page such as --page -1 fails the
            // parse.
            if (value == nullptr || (o.nPage = std::atoi(value)) < 0)
                return false;
        } else if (arg == "--image") {
            const char* v = next();
            if (!v)
                return false;
            o.nImage = std::atoi(v);
        } else if (arg == "--frame") {
            const char* v = next();
            // atoi gives 0 for text that is no number, so "--frame abc" means frame 0; only
            // negative numbers are refused.
            if (!v || std::atoi(v) < 0)
                return false;
            o.nFrame = std::atoi(v);
        } else if (arg == "--size" || arg == "--grid") {
            const char* v = next();
            // --size sets width and height and --grid sets rows and columns, both written as AxB
            // with each side at least 1; --grid 2x3 gives 2 rows of 3 cells. Only --size sets
            // bSize, and it stays set after a later --grid.
            if (!v || !ParsePair(v, "xX", a, b) || a < 1 || b < 1)
                return false;
            (arg == "--size" ? o.nWidth : o.nRows) = static_cast<int>(a);
            (arg == "--size" ? o.nHeight : o.nColumns) = static_cast<int>(b);
            o.bSize = o.bSize || arg == "--size";
        } else if (arg == "--window") {
            const char* v = next();
            if (!v || !ParsePair(v, ",", o.dCentre, o.dWidth))
                return false;
            o.bWindow = true;
        } else if (arg == "--palette") {
            const char* v = next();
            // This is the only option that explains its failure before the usage text is printed.
            if (!v || !ParsePalette(v, o.nPalette)) {
                std::fprintf(stderr, "unknown palette\n");
                return false;
            }
        } else if (arg == "--zoom") {
            const char* v = next();
            if (!v)
                return false;
            o.zoomMode = COptions::Zoom;
            o.dZoom = std::atof(v);
        } else if (arg == "--fit") {
            o.zoomMode = COptions::Fit;
        } else if (arg == "--pixel") {
            o.zoomMode = COptions::Pixel;
        } else if (arg == "--centre" || arg == "--center") {
            const char* v = next();
            if (!v || !ParsePair(v, ",", a, b))
                return false;
            o.bCentre = true;
            o.nCentreX = static_cast<int>(a);
            o.nCentreY = static_cast<int>(b);
        } else if (arg == "--invert") {
            o.bInvert = true;
        } else if (arg == "--reference") {
            const char* v = next();
            if (!v || !ParsePair(v, ":", a, b))
                return false;
            o.nRefSeries = static_cast<int>(a);
            o.nRefImage = static_cast<int>(b);
        } else if (arg == "--no-overlay") {
            o.bOverlay = false;
        } else if (arg == "--no-overlay-planes") {
            o.bOverlayPlanes = false;
        } else if (arg == "--pstate") {
            const char* v = next();
            if (!v)
                return false;
            o.strPresentation = v;
        } else if (arg == "--no-objects") {
            o.bObjects = false;
        } else if (arg == "--cine") {
            o.bCine = true;
        } else if (arg == "--rate") {
            const char* v = next();
            // The negated test refuses NaN as well as zero and negative values, because every
            // comparison with NaN is false.
            if (!v || !(std::atof(v) > 0))
                return false;
            o.dRate = std::atof(v);
        } else if (arg == "--video-memory") {
            const char* v = next();
            if (!v || !(std::atof(v) > 0))
                return false;
            o.dVideoMemory = std::atof(v);
        } else if (arg == "-o") {
            const char* v = next();
            if (!v)
                return false;
            o.strOutput = v;
        } else if (!arg.empty() && arg[0] != '-' && o.strMedia.empty()) {
            o.strMedia = arg;
        } else {
            return false;
        }
    }
    // The nSeries >= 0 check here is what lets OpenSeries index its vector while checking only the
    // upper bound.
    return !o.strMedia.empty() && o.nSeries >= 0 && !o.strOutput.empty();
}

} // namespace

// Flattens patients, then their studies, then their series, keeping each container's order; the
// pointers come from get(), so they stay owned by media and are valid only while media lives.
std::vector<CSeriesEntry*> AllSeries(CMedia& media)
{
    std::vector<CSeriesEntry*> all;
    for (const auto& patient : media.m_patients)
        for (const auto& study : patient->m_studies)
            for (const auto& series : study->m_series)
                all.push_back(series.get());
    return all;
}

// Resolves the path with LocateMedia and then opens or scans the folder into media; the scanned
// flag and the statistics are not used afterwards. nSeries must be non-negative, and both argument
// parsers ensure this.
CSeriesEntry* OpenSeries(const std::string& strMedia, int nSeries, CMedia& media)
{
    std::string folder, reason;
    if (!LocateMedia(strMedia, folder, reason)) {
        std::fprintf(stderr, "cannot open media %s: %s\n", strMedia.c_str(), reason.c_str());
        return nullptr;
    }
    CScanStats stats;
    bool scanned = false;
    if (!OpenOrScanMedia(folder, media, scanned, stats)) {
        std::fprintf(stderr, "cannot open media %s\n", strMedia.c_str());
        return nullptr;
    }
    const std::vector<CSeriesEntry*> all = AllSeries(media);
    if (nSeries >= static_cast<int>(all.size())) {
        std::fprintf(stderr, "no series %d (the media has %zu)\n", nSeries, all.size());
        return nullptr;
    }
    return all[size_t(nSeries)];
}

// The MPR check runs before ParseArguments because that parser would reject --mpr and its options
// as unknown.
int main(int argc, char** argv)
{
    if (IsMprRequest(argc, argv))
        return RenderMpr(argc, argv);
    COptions options;
    if (!ParseArguments(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Fonts need a GUI application; without a display, the offscreen platform serves.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // DCMTK's log is limited to fatal messages.
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    tavolin::CCodecScope codecs;
    RegisterGraphicObjects();
    // --video-memory is in MiB, so 1.5 gives 1.5 × 1024 × 1024 = 1572864 bytes.
    if (options.dVideoMemory > 0)
        SetVideoWindowBytes(static_cast<uint64_t>(options.dVideoMemory * 1024 * 1024));

    CMedia media;
    CSeriesEntry* pShown = OpenSeries(options.strMedia, options.nSeries, media);
    if (pShown == nullptr)
        return 1;
    CSeriesEntry& shown = *pShown;
    // Cine receives the start image, size, overlay and object switches, rate and output; it
    // ignores the grid, frame, window, palette, zoom, centre, reference and presentation options.
    if (options.bCine)
        return RenderCine(shown,
                          {options.nImage, options.nWidth, options.nHeight, options.bOverlay,
                           options.bOverlayPlanes, options.bObjects, options.dRate, options.strOutput});
    // Reports, documents and waveforms: the page their window shows, never an image cell.
    if (!shown.IsImageSeries())
        return RenderObjectSeries(shown, options.nSeries, options.nImage, options.nPage,
                                  options.bSize ? options.nWidth : 0, options.bSize ? options.nHeight : 0,
                                  options.strOutput);

    // The other series' image stands for the current image of the active view.
    std::shared_ptr<CViewData> reference;
    // The reference is checked before any drawing, and an out-of-range series or image ends the
    // run with status 1 and no PNG.
    if (options.nRefSeries >= 0) {
        const std::vector<CSeriesEntry*> series = AllSeries(media);
        if (options.nRefSeries >= static_cast<int>(series.size()) || options.nRefImage < 0 ||
            options.nRefImage >= static_cast<int>(series[options.nRefSeries]->m_images.size())) {
            std::fprintf(stderr, "no reference image %d:%d\n", options.nRefSeries, options.nRefImage);
            return 1;
        }
        // Loaded once and shared by every cell; each cell's reference planes take it as the
        // current image.
        reference = GetViewData(*series[options.nRefSeries]->m_images[options.nRefImage], nullptr);
        reference->LoadAndInitialise();
    }

    std::shared_ptr<CPresentationState> presentation;
    if (!options.strPresentation.empty()) {
        std::string error;
        presentation = CPresentationState::Read(options.strPresentation, error);
        if (!presentation) {
            std::fprintf(stderr, "cannot apply presentation state %s: %s\n", options.strPresentation.c_str(),
                         error.c_str());
            return 1;
        }
    }

    // One image holds the whole grid; it stays black where no cell is drawn and where whole-pixel
    // cell sizes leave a margin.
    QImage image(options.nWidth, options.nHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    CQtCanvas canvas(painter);
    CCellPaintOptions paint;
    paint.bOverlayVisible = options.bOverlay ? 1 : 0;
    paint.bObjectsVisible = options.bObjects ? 1 : 0;
    // The current-line and reference-plane flags are on only when --reference gave an image.
    paint.bShowCurrentLine = reference ? 1 : 0;
    paint.bReferencePlaneOn = reference ? 1 : 0;

    // This is integer division, so 512 pixels over 3 columns gives cells 170 wide and leaves the
    // last 2 pixel columns black.
    const int cellWidth = options.nWidth / options.nColumns, cellHeight = options.nHeight / options.nRows;
    int drawn = 0;
    bool failed = false;
    for (int r = 0; r < options.nRows; ++r) {
        for (int c = 0; c < options.nColumns; ++c) {
            // Cells take consecutive images row by row, starting at --image. With a 2x3 grid and
            // --image 4, the cell at row 1, column 2 shows image 4 + 1×3 + 2 = 9. Images past the
            // end of the series leave their cells black and do not count as failures.
            const size_t index = static_cast<size_t>(options.nImage + r * options.nColumns + c);
            if (index >= shown.m_images.size())
                continue;
            CImageEntry& entry = *shown.m_images[index];
            std::shared_ptr<CViewData> viewData = GetViewData(entry, nullptr);
            std::string error;
            // An image that fails to load is reported and skipped, but this does not set failed;
            // the run still fails if no cell at all gets drawn.
            if (!viewData->LoadAndInitialise(&error)) {
                std::fprintf(stderr, "image %zu: %s", index, error.c_str());
                continue;
            }
            const unsigned long frames = static_cast<unsigned long>(entry.FrameCount());
            // The comparison is unsigned, so an image with zero frames rejects every frame. A
            // missing frame sets failed: the PNG is still written, but the status is 1.
            if (static_cast<unsigned long>(options.nFrame) >= frames) {
                std::fprintf(stderr, "image %zu has %lu frames, no frame %d\n", index, frames,
                             options.nFrame);
                failed = true;
                continue;
            }
            viewData->SetFrame(options.nFrame);
            viewData->m_bMultiFrame = frames > 1 ? 1 : 0;
            viewData->SetDirty();
            if (presentation) {
                // A presentation state that does not apply is reported and marks the run as
                // failed, but the cell is still drawn.
                if (!viewData->ApplyPresentation(presentation, error)) {
                    std::fprintf(stderr, "image %zu: presentation state not applied: %s\n", index,
                                 error.c_str());
                    failed = true;
                }
            }
            // The window, palette, inversion, zoom and centre are set after the presentation
            // state, so wherever both touch the same setting, the command-line value is written
            // last.
            if (options.bWindow)
                viewData->SetWindow(options.dCentre, options.dWidth);
            viewData->SetPalette(options.nPalette);
            viewData->SetOverlayPlanesShown(options.bOverlayPlanes ? 1 : 0);
            // ToggleInvert flips whatever state the view data has at this point instead of forcing
            // inversion on.
            if (options.bInvert)
                viewData->ToggleInvert();
            // Fit mode makes no call here, so the zoom stays as loading and the presentation state
            // left it.
            if (options.zoomMode == COptions::Zoom) {
                viewData->SetFit(0);
                viewData->SetZoom(options.dZoom);
            } else if (options.zoomMode == COptions::Pixel) {
                viewData->ResetZoom();
            }
            // The centre is written after the zoom calls, so any centre those calls set is
            // overwritten.
            if (options.bCentre) {
                viewData->m_nCenterX = options.nCentreX;
                viewData->m_nCenterY = options.nCentreY;
            }
            // An image that has no reference planes is drawn without lines, even when --reference
            // is given.
            if (reference && viewData->GetReferencePlanes())
                viewData->GetReferencePlanes()->SetCurrent(reference.get());
            // Cell (c, r) runs from (c × cellWidth, r × cellHeight) to ((c + 1) × cellWidth, (r +
            // 1) × cellHeight); with 170-pixel cells, column 1 covers x from 170 to 340.
            const CRect cell(c * cellWidth, r * cellHeight, (c + 1) * cellWidth, (r + 1) * cellHeight);
            DrawCell(canvas, viewData.get(), cell, paint);
            ++drawn;
        }
    }
    // The painter is ended before saving so that all its drawing has reached the image.
    painter.end();
    if (!image.save(QString::fromStdString(options.strOutput), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", options.strOutput.c_str());
        return 1;
    }
    // The PNG is written even after a partial failure; the status is 0 only when at least one cell
    // was drawn and no frame or presentation state failed.
    return drawn > 0 && !failed ? 0 : 1;
}
