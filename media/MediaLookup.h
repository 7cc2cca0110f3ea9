// Finding the media to open: the folder behind a path the user named, and the places looked at when the
// program starts without one (the executable's folder, then the mount points of removable media).
#pragma once

#include <string>
#include <vector>

class CMedia;
struct CScanStats;

// The media folder for a path the user named: the folder itself, or the folder of a file (a DICOMDIR)
// in it, absolute; a ZIP file or an ISO 9660 image stands for itself (CMedia reads it). False, with the
// reason as a sentence in reason, when the path does not exist, cannot be read, or is neither a folder nor a
// file.
bool LocateMedia(const std::string& path, std::string& folder, std::string& reason);

// True when folder holds a DICOMDIR (its name matched without regard to case) as a regular file.
bool HoldsDicomDir(const std::string& folder);

// Where removable media are mounted for the user running the program: /media/$USER, /run/media/$USER,
// /media and /mnt.
std::vector<std::string> RemovableMediaRoots();

// The folders holding a DICOMDIR among each root and the folders directly below it, in root order, then
// name order; each folder once, however many links lead to it.
std::vector<std::string> FindMountedMedia(const std::vector<std::string>& roots);

// The media to choose from at start: the argument when there is one (whatever it names: opening it
// reports what is wrong), else the executable's folder when it holds a DICOMDIR, else the mounted media
// under roots that hold one. Empty when there is nothing.
std::vector<std::string> FindStartupMedia(const std::string& argument, const std::string& executableDir,
                                          const std::vector<std::string>& roots);

// Opens the media in folder as a command-line tool does: through its DICOMDIR, or when there is none
// that can be read, by a scan of its files (bScanned then set, with the scan's figures in stats). False
// when neither gives a catalogue.
bool OpenOrScanMedia(const std::string& folder, CMedia& media, bool& bScanned, CScanStats& stats);
