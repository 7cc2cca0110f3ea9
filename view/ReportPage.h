// The page of a structured report as the document window shows it (and tavolin-render draws it): the
// library's rendering of the document under a banner with its state, which says plainly when the report
// is preliminary, not complete or not verified.
#pragma once

#include "media/StructuredReport.h"

#include <string>

// The banner's words, most important first: "PRELIMINARY", "PARTIAL", "UNVERIFIED" for the states a
// reader must not miss; "COMPLETE", "VERIFIED", "FINAL" otherwise.
std::string ReportStateText(const CStructuredReport& report);
// Whether the report is in a state a reader must be warned about (preliminary, partial or unverified).
bool ReportNeedsWarning(const CStructuredReport& report);

// The whole page: the banner, then the document.
std::string ReportHtml(const CStructuredReport& report);
