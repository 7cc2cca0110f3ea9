// A structured report (or key object selection) read with DCMTK's dcmsr: the document rendered as HTML
// by the library, its title and flags, and the references to other instances its links carry.
#pragma once

#include <cstddef>
#include <string>

class DcmItem;

struct CStructuredReport {
    std::string strHtml;         // the document as the library renders it, text in UTF-8
    std::string strTitle;        // the root container's concept name ("Radiology Report")
    std::string strCompletion;   // "COMPLETE", "PARTIAL"
    std::string strVerification; // "VERIFIED", "UNVERIFIED"
    std::string strPreliminary;  // "PRELIMINARY", "FINAL", or "" when the document does not say
};

// The library's read flags for documents as real writers make them: an unknown relationship or a value
// out of range leaves that item out rather than losing the document.
size_t LenientReadFlags();

// Reads the report in dataset (its text already in UTF-8). Content items the library finds invalid are
// left out rather than refusing the whole document. False with the library's reason when the dataset is
// not a report it can read.
bool ReadStructuredReport(DcmItem& dataset, CStructuredReport& report, std::string& error);

// A link of the rendered report to another instance: what it names, and the frame (from 1; 0 when none).
struct CReportLink {
    std::string strKind; // "image", "composite", "waveform"
    std::string strSOPClassUID;
    std::string strSOPInstanceUID;
    int nFrame = 0;
};
// Parses a link of the rendered report ("http://localhost/dicom.cgi?image=<class>+<instance>&frames=2");
// false for links inside the document and anything else.
bool ParseReportLink(const std::string& url, CReportLink& link);
