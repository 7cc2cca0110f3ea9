// tavolin-render's pictures of the reports, documents and waveforms: what their windows show.
#pragma once

#include <string>

struct CSeriesEntry;

// Renders page nPage of instance nImage of a series of non-image objects into the PNG file output (nWidth
// and nHeight 0 for the object's own size). Returns the tool's exit code, with the reason on stderr.
int RenderObjectSeries(const CSeriesEntry& series, int nSeries, int nImage, int nPage, int nWidth,
                       int nHeight, const std::string& output);
