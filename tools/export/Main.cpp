// tavolin-export MEDIA [--patient P] [--study S] [--series N] [--anonymise [--pseudonym NAME]
// [--shift-days D]] -o DIR|FILE.zip: copies the files of a media folder (all of them, or one patient,
// study or series: Patient ID; Study Instance UID or Study ID; Series Instance UID or Series Number) to
// DIR with a fresh DICOMDIR, or into a ZIP file holding such a copy, anonymised on request. Lists the
// files whose pixels carry burned-in annotation.
#include "export/MediaExport.h"
#include "media/Codecs.h"
#include "media/MediaLookup.h"

#include <dcmtk/oflog/oflog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: tavolin-export MEDIA [--patient P] [--study S] [--series N] [--anonymise "
                         "[--pseudonym NAME] [--shift-days D]] -o DIR|FILE.zip\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mediaArgument, outDir;
    CMediaExportOptions options;
    bool pseudonymOrShift = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--anonymise" || arg == "--anonymize")
            options.bAnonymise = true;
        else if (arg == "--patient" && hasValue)
            options.patientID = argv[++i];
        else if (arg == "--study" && hasValue)
            options.study = argv[++i];
        else if (arg == "--series" && hasValue)
            options.series = argv[++i];
        else if (arg == "--pseudonym" && hasValue) {
            options.anonymise.strPseudonym = argv[++i];
            pseudonymOrShift = true;
        } else if (arg == "--shift-days" && hasValue) {
            char* end = nullptr;
            const long days = std::strtol(argv[++i], &end, 10);
            if (*end || days < -36500 || days > 36500) {
                std::fprintf(stderr, "tavolin-export: --shift-days takes a whole number of days\n");
                return 2;
            }
            options.anonymise.nShiftDays = static_cast<int>(days);
            pseudonymOrShift = true;
        } else if (arg == "-o" && hasValue)
            outDir = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && mediaArgument.empty())
            mediaArgument = arg;
        else
            return Usage();
    }
    if (mediaArgument.empty() || outDir.empty())
        return Usage();
    if (pseudonymOrShift && !options.bAnonymise) {
        std::fprintf(stderr, "tavolin-export: --pseudonym and --shift-days need --anonymise\n");
        return 2;
    }
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    tavolin::CCodecScope codecs;
    std::string folder, reason;
    if (!LocateMedia(mediaArgument, folder, reason)) {
        std::fprintf(stderr, "tavolin-export: %s: %s\n", mediaArgument.c_str(), reason.c_str());
        return 1;
    }
    CMediaExportResult result;
    const bool ok = ExportMedia(folder, outDir, options, result);
    for (const std::string& skipped : result.skipped)
        std::fprintf(stderr, "tavolin-export: skipped %s\n", skipped.c_str());
    if (!ok) {
        std::fprintf(stderr, "tavolin-export: %s\n", result.strError.c_str());
        return 1;
    }
    std::printf("%d files copied to %s\n", result.nFiles, outDir.c_str());
    for (const std::string& name : result.burnedIn)
        std::printf("burned-in annotation: %s\n", name.c_str());
    return 0;
}
