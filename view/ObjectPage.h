// The page shown for an object Tavolin does not display itself (a segmentation, a structure set, raw
// data, an unknown class), and for one whose file is damaged: what it is, that it is not displayed,
// and its main attributes. HTML text, shown by the window and rendered headless alike.
#pragma once

#include "media/ObjectReader.h"
#include "media/Waveform.h"

#include <string>

// What the window of an object shows, read from its file: a page of HTML (a report, a CDA's text, the
// attributes of an object not displayed, or why the file cannot be shown), a PDF's bytes, or waveforms.
struct CObjectContent {
    enum EType { Page, Report, Pdf, Waveform } eType = Page;
    std::string strHtml;        // Page and Report
    std::string strReportState; // Report: "PRELIMINARY · PARTIAL · UNVERIFIED"
    std::string pdf;            // Pdf: the checked document
    CWaveform waveform;         // Waveform
    bool bFailed = false;       // the page says why the file cannot be shown
};

// Reads the object of entry for its window (or a headless rendering). Never fails: a file that cannot
// be read as its kind gives a page saying why. Never throws.
void LoadObjectContent(const CImageEntry& entry, CObjectContent& content);

// Text with &, <, > and " escaped for HTML.
std::string HtmlEscape(const std::string& text);

// The page for an object read into info. A non-empty note is shown under the heading (why it is not
// shown, say).
std::string ObjectInfoHtml(const CObjectInfo& info, const std::string& note);
// The page for an object whose file could not be read as its kind: kind, file and reason.
std::string ObjectErrorHtml(EObjectKind kind, const std::string& path, const std::string& reason);
