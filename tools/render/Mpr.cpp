/*
 * Renders one multiplanar reformat of a series into a PNG without needing a display. The arguments
 * go through a parser of this mode's own, and the media is opened through OpenSeries, as the image
 * path does. Every image of the series is loaded into a volume, and the window comes from the
 * options, from the first image or from the volume. One orthogonal plane is then painted by
 * CMprPainter, with the other two orthogonal planes, which share its centre, passed as reference
 * lines when overlays are on. main calls IsMprRequest on the raw arguments to decide whether to
 * hand over to RenderMpr.
 */
#include "tools/render/Mpr.h"

#include "media/Codecs.h"
#include "media/ImageEntry.h"
#include "media/Media.h"
#include "ui/QtCanvas.h"
#include "view/MprPainter.h"
#include "volume/VolumeLoader.h"

#include <dcmtk/oflog/oflog.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Printed when Parse fails; it lists only the options this mode accepts.
const char* const kMprUsage =
    "usage: tavolin-render MEDIA --series N --mpr axial|coronal|sagittal [--position MM]\n"
    "                      [--slab MM --mip|--minip|--average] [--size WxH] [--window C,W]\n"
    "                      [--palette NAME] [--invert] [--no-overlay] -o out.png\n";

// The defaults give an axial plane at the position Orthogonal picks, slab thickness 0, MIP mode,
// grey scale, no inversion and overlays on, at 512 by 512.
struct CMprOptions {
    std::string strMedia;
    int nSeries = -1;
    EMprOrientation orientation = EMprOrientation::Axial;
    bool bPosition = false;
    double dPosition = 0.0;
    double dSlab = 0.0;
    ESlabMode slabMode = ESlabMode::Mip;
    int nWidth = 512, nHeight = 512;
    bool bWindow = false;
    double dCentre = 0.0, dWidth = 0.0;
    int nPalette = kPaletteGrayScaleId;
    bool bInvert = false;
    bool bOverlay = true;
    std::string strOutput;
};

// This parser differs from the image path's: --series goes through strtod and is truncated, so
// "2.7" gives series 2. --size caps each side at 8192, --window uses sscanf and ignores any text
// after the width, and --palette matches names and menu text but not ids.
bool Parse(int argc, char** argv, CMprOptions& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        // Reads the next argument as one complete strtod number; empty text or trailing characters
        // fail, and value may be changed even then.
        auto number = [&](double& value) {
            const char* v = next();
            char* end = nullptr;
            if (!v)
                return false;
            value = std::strtod(v, &end);
            return end != v && *end == '\0';
        };
        double a = 0.0, b = 0.0;
        if (arg == "--series") {
            if (!number(a))
                return false;
            o.nSeries = static_cast<int>(a);
        } else if (arg == "--mpr") {
            const char* v = next();
            if (!v)
                return false;
            if (strcasecmp(v, "axial") == 0)
                o.orientation = EMprOrientation::Axial;
            else if (strcasecmp(v, "coronal") == 0)
                o.orientation = EMprOrientation::Coronal;
            else if (strcasecmp(v, "sagittal") == 0)
                o.orientation = EMprOrientation::Sagittal;
            else
                return false;
        } else if (arg == "--position") {
            if (!number(o.dPosition))
                return false;
            o.bPosition = true;
        } else if (arg == "--slab") {
            // A negative slab, or one thicker than kMaxSlabThickness, fails the parse; --mip,
            // --minip and --average only choose the mode and may come before or after --slab.
            if (!number(o.dSlab) || o.dSlab < 0.0 || o.dSlab > kMaxSlabThickness)
                return false;
        } else if (arg == "--mip" || arg == "--minip" || arg == "--average") {
            o.slabMode = arg == "--mip"     ? ESlabMode::Mip
                         : arg == "--minip" ? ESlabMode::MinIp
                                            : ESlabMode::Average;
        } else if (arg == "--size") {
            const char* v = next();
            // %*[xX] skips one or more x characters without storing them, so "800x600" gives 800
            // and 600, while "800" alone matches only one number and fails.
            if (!v || std::sscanf(v, "%lf%*[xX]%lf", &a, &b) != 2 || a < 1 || b < 1 || a > 8192 || b > 8192)
                return false;
            o.nWidth = static_cast<int>(a);
            o.nHeight = static_cast<int>(b);
        } else if (arg == "--window") {
            const char* v = next();
            if (!v || std::sscanf(v, "%lf,%lf", &o.dCentre, &o.dWidth) != 2)
                return false;
            o.bWindow = true;
        } else if (arg == "--palette") {
            const char* v = next();
            bool found = false;
            // The loop does not stop at a match, so the last matching palette wins; a missing
            // value leaves found false and fails the parse.
            for (const CPaletteInfo& info : GetPalettes())
                if (v && (strcasecmp(v, info.szName) == 0 || strcasecmp(v, info.szMenuText) == 0)) {
                    o.nPalette = info.nId;
                    found = true;
                }
            if (!found)
                return false;
        } else if (arg == "--invert") {
            o.bInvert = true;
        } else if (arg == "--no-overlay") {
            o.bOverlay = false;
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
    return !o.strMedia.empty() && o.nSeries >= 0 && !o.strOutput.empty();
}

} // namespace

// Looks at every argument for exactly "--mpr", so where it stands on the command line does not
// matter.
bool IsMprRequest(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--mpr") == 0)
            return true;
    return false;
}

// Returns 2 for bad arguments and 1 when the media, series, volume or PNG fails; the Qt
// application and the codec scope live until it returns.
int RenderMpr(int argc, char** argv)
{
    CMprOptions options;
    if (!Parse(argc, argv, options)) {
        std::fputs(kMprUsage, stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    tavolin::CCodecScope codecs;

    // The media as the image path opens it.
    CMedia media;
    CSeriesEntry* pShown = OpenSeries(options.strMedia, options.nSeries, media);
    if (pShown == nullptr)
        return 1;
    CSeriesEntry& shown = *pShown;
    std::vector<const CImageEntry*> images;
    for (const auto& image : shown.m_images)
        images.push_back(image.get());
    CVolumeLoader loader;
    std::string reason;
    // Wait runs only after Start succeeds; the second argument is size_t(4) << 30 = 4294967296. On
    // failure, a non-empty reason from Start is printed, otherwise the loader's own Reason().
    if (!loader.Start(images, size_t(4) << 30, reason) || !loader.Wait()) {
        std::fprintf(stderr, "series %d does not form a volume: %s\n", options.nSeries,
                     reason.empty() ? loader.Reason().c_str() : reason.c_str());
        return 1;
    }
    const std::unique_ptr<CVolume> volume = loader.TakeVolume();
    // A notice from the loader is printed but does not stop the render.
    if (!volume->m_strNotice.empty())
        std::fprintf(stderr, "%s\n", volume->m_strNotice.c_str());

    CMprDisplay display;
    display.nPaletteId = options.nPalette;
    display.bInvert = options.bInvert;
    display.dSlabThickness = options.dSlab;
    display.slabMode = options.slabMode;
    display.bOverlay = options.bOverlay;
    if (options.bWindow) {
        display.dCentre = options.dCentre;
        display.dWidth = options.dWidth;
    } else {
        // The first image's own window, as the series view opens with it.
        CImageEntry& first = *shown.m_images.front();
        std::string error;
        // The first image is loaded only to read its stored windows, and the first stored centre
        // and width are used; otherwise DefaultVolumeWindow derives them from the volume. Unload
        // runs whether or not Load succeeded.
        if (first.Load(error) && !first.m_pStoredWindows.empty()) {
            display.dCentre = first.m_pStoredWindows.front().first;
            display.dWidth = first.m_pStoredWindows.front().second;
        } else {
            DefaultVolumeWindow(*volume, display.dCentre, display.dWidth);
        }
        first.Unload();
    }
    CMprPaneView pane;
    // Orthogonal gives the plane for the chosen orientation; --position then moves it, and without
    // that option the plane keeps the position Orthogonal chose.
    pane.plane = CMprPlane::Orthogonal(*volume, options.orientation);
    if (options.bPosition)
        pane.plane.SetPosition(options.dPosition);
    std::vector<CMprPlane> others;
    // Removing the chosen orientation from three always leaves exactly two planes, which the Paint
    // call indexes as others[0] and others[1]; each copies the shown plane's centre after
    // --position has been applied.
    for (EMprOrientation o : {EMprOrientation::Axial, EMprOrientation::Coronal, EMprOrientation::Sagittal})
        if (o != options.orientation) {
            others.push_back(CMprPlane::Orthogonal(*volume, o));
            others.back().m_centre = pane.plane.m_centre;
        }

    QImage image(options.nWidth, options.nHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    CQtCanvas canvas(painter);
    CMprPainter paint;
    // With --no-overlay, the reference planes are passed as an empty list.
    paint.Paint(canvas, CRect(0, 0, options.nWidth, options.nHeight), *volume, pane, display,
                options.bOverlay ? std::vector<const CMprPlane*>{&others[0], &others[1]}
                                 : std::vector<const CMprPlane*>{});
    painter.end();
    if (!image.save(QString::fromStdString(options.strOutput), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", options.strOutput.c_str());
        return 1;
    }
    return 0;
}
