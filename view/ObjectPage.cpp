#include "view/ObjectPage.h"

std::string HtmlEscape(const std::string& text)
{
    std::string out;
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
