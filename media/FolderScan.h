// The catalogue of a folder without DICOMDIR, built from the headers of the DICOM files below it.
//
// The walk stays inside the folder: links to folders are never followed, links to files only when the
// file they name lies inside the folder, and FIFOs, devices, sockets and unreadable entries are skipped
// without ever being waited on. Only the header of a file is read, up to its Pixel Data. The catalogue is
// keyed as a DICOMDIR's: patient by Patient ID, study by Study Instance UID (Study ID when it has none),
// series by Series Instance UID; a SOP Instance UID seen before is not catalogued again. Images are
// sorted by Instance Number, then by path; series by Series Number, studies by date and time.
//
// The scan may run on a thread of its own: it touches nothing but its arguments, and a CScanControl
// shared with the thread that waits reports progress and carries the request to stop.
#pragma once

#include "media/Catalogue.h"

#include <atomic>
#include <functional>
#include <string>

// What a scan met, for the log and for the messages the user sees.
struct CScanStats {
    int nImages = 0;      // DICOM files catalogued
    int nNotDicom = 0;    // regular files that are not DICOM
    int nWithoutKeys = 0; // DICOM files without a series or study key (a DICOMDIR, say)
    int nDuplicates = 0;  // files whose SOP Instance UID came before
    int nSkipped = 0;     // links leaving the folder, FIFOs, devices, entries that could not be read
    bool bCancelled = false;
};

// Shared between the scanning thread and the one that watches it.
struct CScanControl {
    std::atomic<bool> bCancel{false}; // set by the watcher; the scan stops before its next file
    std::atomic<int> nFilesRead{0};   // regular files looked at so far
    std::atomic<int> nImages{0};      // of them, catalogued
    // Called on the scanning thread after every file looked at, when set.
    std::function<void(CScanControl&)> onFile;
};

// Builds the catalogue of the DICOM files below folder into patients (emptied first). Cancelling keeps
// what was read. Never throws.
void ScanFolder(const std::string& folder, CPatientList& patients, CScanStats& stats,
                CScanControl* pControl = nullptr);
