// Runs the scan of a folder without DICOMDIR on a thread of its own while the user-interface thread keeps
// the windows painted. For the first half second user input waits; a longer scan shows a modal progress
// dialog whose Cancel stops it, keeping what was read.
#pragma once

#include "media/FolderScan.h"

#include <string>

class QWidget;
class CMedia;

// Fills media with the scan of strFolder; true when it holds a DICOM file. pParent owns the dialog.
bool ScanMediaWithProgress(QWidget* pParent, CMedia& media, const std::string& strFolder, CScanStats& stats);
