// An encapsulated document (a PDF, or a CDA in XML) read from its DICOM file, its bytes checked before
// anyone shows them: the element must hold what its length says, a PDF must start "%PDF-", and the
// document's own length (Encapsulated Document Length) must lie within the element.
#pragma once

#include <string>

class DcmItem;

struct CEncapsulatedDocument {
    std::string strMimeType; // "application/pdf", "text/XML"
    std::string strTitle;    // Document Title
    std::string bytes;       // the document itself, without the element's padding
};

// Documents larger than this are not shown (reports are kilobytes to a few megabytes).
constexpr size_t kMaxDocumentBytes = size_t(256) * 1024 * 1024;

// Reads the document of dataset; false with the reason when the element is missing, shorter than it
// claims, too large, or not the document its type says.
bool ReadEncapsulatedDocument(DcmItem& dataset, CEncapsulatedDocument& document, std::string& error);

// The text of a CDA document: the contents of its elements with the markup removed, a line for each
// title, paragraph, list item and table row, blank lines between sections. Plain UTF-8 text.
std::string CdaText(const std::string& xml);
