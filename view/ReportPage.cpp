/*
 * Builds a structured report's page: a state banner, red when the report is preliminary, not
 * complete or not verified and green otherwise, placed right after the document's opening body
 * tag, with a style sheet added to its head.
 */
#include "view/ReportPage.h"

#include "view/ObjectPage.h"

namespace {

void Append(std::string& text, const std::string& word)
{
    if (!word.empty())
        text += (text.empty() ? "" : " \xC2\xB7 ") + word; // a middle dot between the words
}

} // namespace

bool ReportNeedsWarning(const CStructuredReport& report)
{
    // Any completion other than COMPLETE, an empty one included, and any verification other than
    // VERIFIED warns.
    return report.strPreliminary == "PRELIMINARY" || report.strCompletion != "COMPLETE" ||
           report.strVerification != "VERIFIED";
}

std::string ReportStateText(const CStructuredReport& report)
{
    // Example: no preliminary flag, completion PARTIAL and verification UNVERIFIED give "PARTIAL ·
    // UNVERIFIED".
    std::string text;
    if (report.strPreliminary == "PRELIMINARY")
        Append(text, "PRELIMINARY");
    Append(text, report.strCompletion.empty() ? std::string("COMPLETION UNKNOWN") : report.strCompletion);
    Append(text,
           report.strVerification.empty() ? std::string("VERIFICATION UNKNOWN") : report.strVerification);
    if (report.strPreliminary == "FINAL")
        Append(text, "FINAL");
    return text;
}

std::string ReportHtml(const CStructuredReport& report)
{
    const bool bWarn = ReportNeedsWarning(report);
    // A table cell keeps its background in the rich-text engine that shows the page; a div would not.
    std::string banner =
        std::string("<table width=\"100%\" cellpadding=\"6\" cellspacing=\"0\"><tr><td bgcolor=\"") +
        (bWarn ? "#b00000" : "#2e7d32") + "\"><font color=\"#ffffff\" size=\"+1\"><b>" +
        HtmlEscape(ReportStateText(report)) + "</b></font>";
    if (bWarn)
        banner += "<br><font color=\"#ffffff\">This report is not final: read it with care.</font>";
    banner += "</td></tr></table>";

    std::string html = report.strHtml;
    const std::string style =
        "<style>body{font-family:'Liberation Sans',sans-serif;} .under{text-decoration:underline;} "
        "td{padding-right:10px;}</style>";
    const size_t head = html.find("</head>");
    if (head != std::string::npos)
        html.insert(head, style);
    const size_t bodyOpen = html.find("<body");
    // Without a "<body" tag whose closing '>' is found, the document is wrapped in a new page
    // carrying the style and banner.
    const size_t bodyEnd = bodyOpen == std::string::npos ? std::string::npos : html.find('>', bodyOpen);
    if (bodyEnd == std::string::npos)
        return "<html><head>" + style + "</head><body>" + banner + html + "</body></html>";
    // bodyEnd + 1 is just past the '>', so the banner is the first thing in the body.
    html.insert(bodyEnd + 1, banner);
    return html;
}
