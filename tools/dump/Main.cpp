// tavolin-dump [--load [--objects]] MEDIA: prints the catalogue of a media folder (its DICOMDIR, or a scan
// of its files when it has none) as the browser labels it; with --load one line per image with what loading
// it gave, and with --objects after each image the annotations stored in it, with their points in image
// pixels and their labels as the viewer draws them.
#include "graphics/GraphicObjects.h"
#include "media/CatalogueLabels.h"
#include "media/Codecs.h"
#include "media/Media.h"
#include "media/MediaLookup.h"
#include "media/MediaPath.h"
#include "media/ObjectReader.h"
#include "res/Resource.h"
#include "view/GraphicObject.h"
#include "view/ViewData.h"

#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/oflog/oflog.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* PhotometricName(EP_Interpretation interpretation)
{
    for (const SP_Interpretation* p = PhotometricInterpretationNames; p->Name; ++p)
        if (p->Type == interpretation)
            return p->Name;
    return "UNKNOWN";
}

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string OrDash(const std::string& text)
{
    return text.empty() ? "-" : text;
}

std::string Point(const CPoint& p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// One line per object loaded from the image: type, points, and the label with " / " between its lines.
std::string ObjectLines(CImageEntry& image)
{
    std::string lines;
    const std::shared_ptr<CViewData> viewData = GetViewData(image, nullptr);
    for (const auto& object : viewData->m_objects) {
        std::string label = object->GetLabelText();
        for (size_t at = label.find('\n'); at != std::string::npos; at = label.find('\n', at))
            label.replace(at, 1, " / ");
        lines += "\n          " + KindName(object->GetKind()) + " " + Point(object->GetPoint1()) + " " +
                 Point(object->GetPoint2());
        if (object->GetKind() == ID_ANGLE)
            lines += " " + Point(object->GetPoint3());
        lines += ": " + label;
    }
    image.RemoveViewData(nullptr);
    return lines;
}

// A report, document, waveform or other object: its kind in place of the image fields, and a status only
// when the file cannot be read as what it claims to be.
std::string ObjectLine(size_t index, CImageEntry& image)
{
    const std::string path = ResolveReferencedFile(image.m_strMediaDir, image.m_fileIDComponents);
    std::string line = "        " + std::to_string(index) + " " + OrDash(path) + " " +
                       std::to_string(image.m_nInstanceNumber) + " " + ObjectKindName(image.m_eKind);
    std::string error;
    if (!CheckObject(image, error))
        line += " status: " + error;
    return line;
}

std::string ImageLine(size_t index, CImageEntry& image, bool objects)
{
    if (image.m_eKind != EObjectKind::Image)
        return ObjectLine(index, image);
    std::string error;
    const bool loaded = image.Load(error);
    std::string line = "        " + std::to_string(index) + " " + OrDash(image.m_strFilePath) + " " +
                       std::to_string(image.m_nInstanceNumber) + " " + Number(image.m_dSliceLocation) + " ";
    if (!loaded) {
        while (!error.empty() && (error.back() == '\n' || error.back() == ' '))
            error.pop_back();
        return line + "failed: " + error;
    }
    DicomImage& dicom = *image.m_pImage;
    line += std::to_string(dicom.getWidth()) + "x" + std::to_string(dicom.getHeight()) + " " +
            std::to_string(dicom.getFrameCount()) + " " +
            PhotometricName(dicom.getPhotometricInterpretation());
    std::string windows;
    for (const auto& [centre, width] : image.m_pStoredWindows)
        windows += (windows.empty() ? "" : ",") + Number(centre) + "/" + Number(width);
    line += " " + OrDash(windows) + " " + OrDash(image.m_strUnits) + " " +
            (image.m_bMeasurable ? "measurable" : "not-measurable");
    if (dicom.getStatus() != EIS_Normal) {
        const char* text = DicomImage::getString(dicom.getStatus());
        line += " status: " + (text && *text ? std::string(text) : std::to_string(int(dicom.getStatus())));
    }
    if (objects)
        line += ObjectLines(image);
    image.Unload();
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    bool load = false;
    bool objects = false;
    std::string mediaArgument;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--load") == 0)
            load = true;
        else if (std::strcmp(argv[i], "--objects") == 0)
            objects = true;
        else if (mediaArgument.empty())
            mediaArgument = argv[i];
    }
    if (mediaArgument.empty()) {
        std::fprintf(stderr, "usage: tavolin-dump [--load [--objects]] MEDIA\n");
        return 2;
    }
    // Library diagnostics would interleave with the listing.
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    tavolin::CCodecScope codecs;
    RegisterGraphicObjects();
    std::string folder, reason;
    if (!LocateMedia(mediaArgument, folder, reason)) {
        std::fprintf(stderr, "tavolin-dump: %s: %s\n", mediaArgument.c_str(), reason.c_str());
        return 1;
    }
    CMedia media;
    CScanStats stats;
    bool scanned = false;
    const bool opened = OpenOrScanMedia(folder, media, scanned, stats);
    if (scanned) {
        std::fprintf(
            stderr,
            "tavolin-dump: no readable DICOMDIR in %s; scanned %d DICOM files (%d not DICOM, %d without "
            "keys, %d duplicates, %d skipped)\n",
            folder.c_str(), stats.nImages, stats.nNotDicom, stats.nWithoutKeys, stats.nDuplicates,
            stats.nSkipped);
    }
    std::printf("%s\n", kCatalogueRootLabel);
    for (const auto& patient : media.m_patients) {
        std::printf("  %s\n", PatientLabel(*patient).c_str());
        for (const auto& study : patient->m_studies) {
            std::printf("    %s\n", StudyLabel(*study).c_str());
            for (const auto& series : study->m_series) {
                std::printf("      %s\n", SeriesLabel(*series).c_str());
                if (!load)
                    continue;
                for (size_t i = 0; i < series->m_images.size(); ++i)
                    std::printf("%s\n", ImageLine(i, *series->m_images[i], objects).c_str());
            }
        }
    }
    return opened ? 0 : 1;
}
