/*
 * Builds what an object's window shows. LoadObjectContent reads the entry's file with
 * ReadObjectFile, then ReadContent picks a path by the entry's kind. SR and KO become a report
 * page, PDF and CDA become escaped text or PDF bytes, and ECG and Waveform fill the waveform. Any
 * other kind becomes an attribute page from ObjectInfoHtml. A false return or a thrown
 * std::exception replaces the whole result with a failed page from ObjectErrorHtml, and the text
 * these pages take from the file goes through HtmlEscape.
 */
#include "view/ObjectPage.h"

#include "media/EncapsulatedDocument.h"
#include "media/ImageEntry.h"
#include "media/MediaPath.h"
#include "media/StructuredReport.h"
#include "view/ReportPage.h"

#include <dcmtk/dcmdata/dcfilefo.h>

#include <exception>

// Replaces only &, <, > and ", so single quotes pass unchanged; for example a<"b" becomes
// a&lt;&quot;b&quot;.
std::string HtmlEscape(const std::string& text)
{
    std::string out;
    // Only a lower bound: each escaped character grows the output by four to five bytes beyond it.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

namespace {

const char* kPageStyle = "<style>body{font-family:'Liberation Sans',sans-serif;} td{padding:2px 12px 2px 0;} "
                         "td.label{color:#555555;} .note{color:#555555;} .error{color:#b00000;}</style>";

} // namespace

std::string ObjectInfoHtml(const CObjectInfo& info, const std::string& note)
{
    std::string html = std::string("<html><head>") + kPageStyle + "</head><body>";
    html += "<h2>" + HtmlEscape(ObjectKindTitle(info.eKind)) + "</h2>";
    if (!info.strTitle.empty())
        html += "<h3>" + HtmlEscape(info.strTitle) + "</h3>";
    // With no note given, the default sentence names the object's class title, and it is escaped
    // just as a given note would be.
    html += "<p class=\"note\">" +
            HtmlEscape(note.empty() ? "This is a " + info.strClassTitle +
                                          " object. Tavolin does not display this kind of object yet."
                                    : note) +
            "</p><table>";
    for (const auto& [label, value] : info.attributes)
        html +=
            "<tr><td class=\"label\">" + HtmlEscape(label) + "</td><td>" + HtmlEscape(value) + "</td></tr>";
    html += "</table>";
    if (!info.contents.empty()) {
        html += "<h3>Contents</h3><ul>";
        for (const std::string& item : info.contents)
            html += "<li>" + HtmlEscape(item) + "</li>";
        // Shown only when positive, as a count of items left out of the contents list.
        if (info.nMoreContents > 0)
            html += "<li>... and " + std::to_string(info.nMoreContents) + " more</li>";
        html += "</ul>";
    }
    return html + "</body></html>";
}

std::string ObjectErrorHtml(EObjectKind kind, const std::string& path, const std::string& reason)
{
    std::string html = std::string("<html><head>") + kPageStyle + "</head><body>";
    html += "<h2>" + HtmlEscape(ObjectKindTitle(kind)) + "</h2>";
    html += "<p class=\"error\">This object cannot be shown: " + HtmlEscape(reason) + ".</p>";
    if (!path.empty())
        html += "<p class=\"note\">File: " + HtmlEscape(path) + "</p>";
    return html + "</body></html>";
}

namespace {

// A CDA document's text under its title.
std::string CdaHtml(const CEncapsulatedDocument& document)
{
    // An empty title falls back to a fixed heading, and the document's text keeps its line breaks
    // inside a wrapping pre block.
    return "<html><body><h2>" +
           HtmlEscape(document.strTitle.empty() ? "Clinical document" : document.strTitle) +
           "</h2><pre style=\"white-space: pre-wrap; font-family: 'Liberation Sans', sans-serif;\">" +
           HtmlEscape(CdaText(document.bytes)) + "</pre></body></html>";
}

bool ReadContent(DcmFileFormat& file, EObjectKind kind, CObjectContent& content, std::string& error)
{
    DcmItem& dataset = *file.getDataset();
    switch (kind) {
    case EObjectKind::SR:
    case EObjectKind::KO: {
        CStructuredReport report;
        if (!ReadStructuredReport(dataset, report, error))
            return false;
        content.eType = CObjectContent::Report;
        content.strHtml = ReportHtml(report);
        content.strReportState = ReportStateText(report);
        return true;
    }
    case EObjectKind::PDF:
    case EObjectKind::CDA: {
        CEncapsulatedDocument document;
        if (!ReadEncapsulatedDocument(dataset, document, error))
            return false;
        // A PDF-kind object whose MIME type is XML, in either tested spelling, is shown as CDA
        // text, and eType stays Page for it.
        if (kind == EObjectKind::CDA || document.strMimeType == "text/XML" ||
            document.strMimeType == "text/xml") {
            content.strHtml = CdaHtml(document);
        } else {
            content.eType = CObjectContent::Pdf;
            content.pdf = std::move(document.bytes);
        }
        return true;
    }
    case EObjectKind::ECG:
    case EObjectKind::Waveform:
        if (!ReadWaveform(dataset, content.waveform, error))
            return false;
        content.eType = CObjectContent::Waveform;
        return true;
    // Kinds with no reader of their own get the attribute page with an empty note, so
    // ObjectInfoHtml writes its default sentence.
    default: {
        CObjectInfo info;
        FillObjectInfo(file, kind, info);
        content.strHtml = ObjectInfoHtml(info, std::string());
        return true;
    }
    }
}

} // namespace

void LoadObjectContent(const CImageEntry& entry, CObjectContent& content)
{
    // Cleared first so that nothing from an earlier load of the same content survives.
    content = CObjectContent();
    std::string error;
    bool bRead = false;
    try {
        DcmFileFormat file;
        // The && short-circuits: ReadContent runs only once the file has been read, and either
        // step leaves its reason in error.
        bRead = ReadObjectFile(entry, file, error) && ReadContent(file, entry.m_eKind, content, error);
    } catch (const std::exception& e) {
        // An exception from either step leaves bRead false and supplies its message as the reason.
        error = e.what();
    }
    if (!bRead) {
        // A file that claims a kind and cannot be read as it says why, and the rest of the media goes on.
        content = CObjectContent();
        content.bFailed = true;
        // The file path comes from the media directory and the file ID components, and the error
        // page omits the file line when it is empty.
        content.strHtml = ObjectErrorHtml(
            entry.m_eKind, ResolveReferencedFile(entry.m_strMediaDir, entry.m_fileIDComponents), error);
    }
}
