// Copies DICOM files of a media folder to a new folder with a fresh DICOMDIR (the general purpose CD-R
// profile), so that the copy opens in Tavolin and in any disc reader; anonymised on request
// (export/Anonymiser.h). The files are chosen by patient, study and series, read from every file below
// the media folder (so presentation states, key objects and reports of a study travel with it), and
// renamed to ISO 9660 names, DICOM/Pnnnnnnn/Snnnnnnn/Snnnnnnn/Innnnnnn. Pixel data are copied as they
// are. Nothing is ever written inside the media folder.
#pragma once

#include "export/Anonymiser.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct CMediaExportOptions {
    std::optional<std::string> patientID; // Patient ID
    std::optional<std::string> study;     // Study Instance UID or Study ID
    std::optional<std::string> series;    // Series Instance UID or Series Number
    bool bAnonymise = false;
    CAnonymiseOptions anonymise;
};

struct CMediaExportResult {
    int nFiles = 0;                    // files written to the copy
    std::vector<std::string> burnedIn; // files of the copy (relative paths) marked Burned In Annotation YES
    std::vector<std::string> skipped;  // source files that matched but were not copied, with the reason
    std::string strError;              // why the copy failed or stopped, "" when it did not
    bool bCancelled = false;
};

// Called before each file with the files done and the total; returning false cancels the copy, which
// then removes what it wrote.
using CExportProgress = std::function<bool(int done, int total)>;

// Copies the matching files of mediaDir into outDir, which must be empty or absent and must not lie
// inside mediaDir; an outDir ending in ".zip" names a ZIP file (which must not exist) holding the copy.
// False, with result.strError, when nothing usable was written.
bool ExportMedia(const std::string& mediaDir, const std::string& outDir, const CMediaExportOptions& options,
                 CMediaExportResult& result, const CExportProgress& progress = {});
