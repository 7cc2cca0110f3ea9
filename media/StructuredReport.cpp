/*
 * Reads a structured report with DCMTK's dcmsr into rendered HTML, a title and three status flags.
 * It also turns the links in that HTML back into references to other instances.
 * ReadStructuredReport clears the report first, reports the library's failures as text, and logs
 * and reports any std::exception the same way. ParseReportLink takes a query of '&'-separated
 * fields and keeps the kind, the UIDs and the frame number.
 */
#include "media/StructuredReport.h"

#include <dcmtk/dcmsr/dsrdoc.h>
#include <dcmtk/oflog/oflog.h>

#include <cstdlib>
#include <exception>
#include <sstream>

namespace {

OFLogger& ReportLogger()
{
    // A function-local static, so the logger is fetched once on first use.
    static OFLogger logger = OFLog::getLogger("tavolin.media.report");
    return logger;
}

std::string Text(const OFString& value)
{
    // Copies by length, so the whole value is kept, zero bytes included.
    return std::string(value.c_str(), value.length());
}

} // namespace

size_t LenientReadFlags()
{
    // These accept unknown relationship types and invalid values, ignore relationship constraints,
    // and skip invalid content items.
    return DSRTypes::RF_acceptUnknownRelationshipType | DSRTypes::RF_acceptInvalidContentItemValue |
           DSRTypes::RF_ignoreRelationshipConstraints | DSRTypes::RF_skipInvalidContentItems;
}

bool ReadStructuredReport(DcmItem& dataset, CStructuredReport& report, std::string& error)
{
    // Cleared first, so no field of an earlier report is left behind.
    report = CStructuredReport();
    try {
        DSRDocument document;
        // Real reports bend the rules (an unknown relationship, a value out of range): what can be read is
        // shown, and what cannot is left out, rather than nothing at all.
        const OFCondition status = document.read(dataset, LenientReadFlags());
        if (status.bad()) {
            error = std::string("not a readable structured report (") + status.text() + ")";
            return false;
        }
        std::ostringstream html;
        // Codes and units readable in the text; the library's own footnote and generator mark left out.
        const size_t htmlFlags = DSRTypes::HF_renderInlineCodes | DSRTypes::HF_useCodeMeaningAsUnit |
                                 DSRTypes::HF_renderSectionTitlesInline |
                                 DSRTypes::HF_omitGeneratorMetaElement;
        if (document.renderHTML(html, htmlFlags).bad()) {
            error = "the report cannot be rendered";
            return false;
        }
        report.strHtml = html.str();
        // Each flag text is copied only when the library gives one; otherwise the field stays
        // empty.
        if (const char* flag = DSRTypes::completionFlagToEnumeratedValue(document.getCompletionFlag()))
            report.strCompletion = flag;
        if (const char* flag = DSRTypes::verificationFlagToEnumeratedValue(document.getVerificationFlag()))
            report.strVerification = flag;
        if (const char* flag = DSRTypes::preliminaryFlagToEnumeratedValue(document.getPreliminaryFlag()))
            report.strPreliminary = flag;
        DSRDocumentTree& tree = document.getTree();
        // gotoRoot gives a positive node id only when the tree has a root, so an empty tree leaves
        // the title empty.
        if (tree.gotoRoot() > 0) {
            report.strTitle = Text(tree.getCurrentContentItem().getConceptName().getCodeMeaning());
        }
        return true;
    } catch (const std::exception& e) {
        OFLOG_WARN(ReportLogger(), "report not read: " << e.what());
        error = std::string("the report cannot be read (") + e.what() + ")";
        return false;
    }
}

bool ParseReportLink(const std::string& url, CReportLink& link)
{
    static const std::string kPrefix = "http://localhost/dicom.cgi?";
    // A URL shorter than the prefix also fails this compare, so anything that is not such a link
    // gives false and link is left untouched.
    if (url.compare(0, kPrefix.size(), kPrefix) != 0)
        return false;
    link = CReportLink();
    std::string query = url.substr(kPrefix.size());
    size_t start = 0;
    // Using <= lets the field after the last '&' be read. For "image=1.2+3.4&frames=2", the first
    // field gives kind "image", class "1.2" and instance "3.4", the second gives frame 2, and
    // start then passes the end.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string field = query.substr(start, end - start);
        if (field.compare(0, 4, "amp;") == 0) // an escaped ampersand that reached us as text
            field.erase(0, 4);
        const size_t equals = field.find('=');
        if (equals != std::string::npos) {
            const std::string name = field.substr(0, equals), value = field.substr(equals + 1);
            const size_t plus = value.find('+');
            if (name == "image" || name == "composite" || name == "waveform") {
                // A reference field without '+' rejects the whole link.
                if (plus == std::string::npos)
                    return false;
                link.strKind = name;
                link.strSOPClassUID = value.substr(0, plus);
                link.strSOPInstanceUID = value.substr(plus + 1);
            } else if (name == "frames") {
                // atoi reads up to the first '+', so "2+5" gives 2 and text that is not a number
                // gives 0.
                link.nFrame = std::atoi(value.substr(0, plus).c_str());
            }
        }
        start = end + 1;
    }
    // The result is true only when an instance UID was named; a link with frames alone is false.
    return !link.strSOPInstanceUID.empty();
}
