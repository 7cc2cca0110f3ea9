// tavolin-render's MPR mode: one plane of a series' volume, thin or as a slab, painted by the MPR
// window's own pane painter.
#pragma once

#include <string>
#include <vector>

class CMedia;
struct CSeriesEntry;

// True when the arguments ask for an MPR plane (--mpr).
bool IsMprRequest(int argc, char** argv);
// Renders it; the exit status (2 for bad arguments).
int RenderMpr(int argc, char** argv);

// Opens the media as tavolin-dump does (a DICOMDIR, or the files of a folder without one, scanned) into
// media and gives its series nSeries, counted in catalogue order over the whole media as tavolin-dump lists
// them; null, with the reason on the standard error, when the media or the series is not there.
CSeriesEntry* OpenSeries(const std::string& strMedia, int nSeries, CMedia& media);
// Series in catalogue order over the whole media, as tavolin-dump lists them.
std::vector<CSeriesEntry*> AllSeries(CMedia& media);
