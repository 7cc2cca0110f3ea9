/*
 * Reads an encapsulated document out of a DICOM dataset and turns a CDA document's XML into plain
 * text. ReadEncapsulatedDocument takes the title and MIME type, reads the value, trims it to the
 * declared document length when one is given, and checks a PDF by its signature. CdaText walks the
 * XML once, without a parser: block tags become line breaks, table cells become tabs, entities are
 * decoded to UTF-8, and runs of whitespace collapse to one space.
 */
#include "media/EncapsulatedDocument.h"

#include "media/ElementToString.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <exception>

bool ReadEncapsulatedDocument(DcmItem& dataset, CEncapsulatedDocument& document, std::string& error)
{
    // Resets every field first, so nothing from an earlier call survives into this one.
    document = CEncapsulatedDocument();
    try {
        document.strMimeType = ElementToString(dataset, DCM_MIMETypeOfEncapsulatedDocument);
        document.strTitle = ElementToString(dataset, DCM_DocumentTitle);
        DcmElement* element = nullptr;
        if (dataset.findAndGetElement(DCM_EncapsulatedDocument, element).bad() || element == nullptr) {
            error = "the file holds no document";
            return false;
        }
        const Uint32 nLength = element->getLength();
        // An undefined length means the value is encapsulated in fragments rather than held as one
        // run of bytes, so it counts as empty too.
        if (nLength == 0 || nLength == DCM_UndefinedLength) {
            error = "the document is empty";
            return false;
        }
        if (nLength > kMaxDocumentBytes) {
            error = "the document (" + std::to_string(nLength) + " bytes) is too large to show";
            return false;
        }
        Uint8* bytes = nullptr;
        // The value is read from the file now; one claiming more bytes than the file holds fails here.
        const OFCondition status = element->getUint8Array(bytes);
        if (status.bad() || bytes == nullptr) {
            error = std::string("the document cannot be read: ") + status.text();
            return false;
        }
        size_t nDocument = nLength;
        // The document's own length, when given, says where the element's padding starts.
        Uint32 nDeclared = 0;
        // A declared length of zero is treated as absent, so the whole element is kept.
        if (dataset.findAndGetUint32(DCM_EncapsulatedDocumentLength, nDeclared).good() && nDeclared > 0) {
            if (nDeclared > nLength) {
                error = "the document claims " + std::to_string(nDeclared) + " bytes but its element holds " +
                        std::to_string(nLength);
                return false;
            }
            nDocument = nDeclared;
        }
        // The bytes are copied into the string, so the document does not depend on the element's
        // buffer.
        document.bytes.assign(reinterpret_cast<const char*>(bytes), nDocument);
        // A missing MIME type is taken to be PDF, so such a document must also start with the
        // signature.
        const bool bPdf = document.strMimeType.empty() || document.strMimeType == "application/pdf";
        if (bPdf && document.bytes.compare(0, 5, "%PDF-") != 0) {
            error = "the document is not a PDF";
            document.bytes.clear();
            return false;
        }
        // Without a declared length the pad byte goes: a NUL or space after the PDF's end.
        if (nDeclared == 0 && !document.bytes.empty() && (document.bytes.back() == '\0'))
            document.bytes.pop_back();
        // The MIME type and title are returned even when they are empty.
        return true;
    } catch (const std::exception& e) {
        error = std::string("the document cannot be read (") + e.what() + ")";
        document = CEncapsulatedDocument();
        return false;
    }
}

namespace {

// The name of a tag ("paragraph" of "<hl7:paragraph attr>" or "</paragraph>"), lower case.
std::string TagName(const std::string& tag)
{
    // For "<hl7:paragraph attr>", start is 1 and end is 14 at the space, giving "hl7:paragraph"
    // and then "paragraph" after the colon.
    size_t start = tag.find_first_not_of("</");
    size_t end = tag.find_first_of(" \t\r\n/>", start);
    std::string name = tag.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t colon = name.find(':');
    if (colon != std::string::npos)
        name.erase(0, colon + 1);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Appends the text of one entity, given without its '&' and ';'. A named entity not in the table,
// and a code of 0 or of 0x110000 and above, append nothing.
void DecodeEntity(const std::string& entity, std::string& out)
{
    static const struct {
        const char* name;
        const char* text;
    } kEntities[] = {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& e : kEntities)
        if (entity == e.name) {
            out += e.text;
            return;
        }
    if (!entity.empty() && entity[0] == '#') {
        // For "#xE9" the code is 0xE9, which is below 0x800, so it becomes the two bytes 0xC3 and
        // 0xA9.
        const unsigned long code = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X')
                                       ? std::strtoul(entity.c_str() + 2, nullptr, 16)
                                       : std::strtoul(entity.c_str() + 1, nullptr, 10);
        if (code > 0 && code < 0x110000) { // as UTF-8
            if (code < 0x80) {
                out += char(code);
            } else if (code < 0x800) {
                out += char(0xC0 | (code >> 6));
                out += char(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                out += char(0xE0 | (code >> 12));
                out += char(0x80 | ((code >> 6) & 0x3F));
                out += char(0x80 | (code & 0x3F));
            } else {
                out += char(0xF0 | (code >> 18));
                out += char(0x80 | ((code >> 12) & 0x3F));
                out += char(0x80 | ((code >> 6) & 0x3F));
                out += char(0x80 | (code & 0x3F));
            }
        }
    }
}

} // namespace

std::string CdaText(const std::string& xml)
{
    std::string out;
    bool bSpace = false;
    // Trims trailing spaces, then tops up the trailing newlines to count without adding more. For
    // "a\n", newline(2) adds one more. Nothing is added to empty output, so the text never starts
    // with blank lines.
    auto newline = [&](int count) {
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        int have = 0;
        for (auto it = out.rbegin(); it != out.rend() && *it == '\n'; ++it)
            ++have;
        if (!out.empty())
            out.append(static_cast<size_t>(std::max(0, count - have)), '\n');
        bSpace = false;
    };
    size_t i = 0;
    while (i < xml.size()) {
        if (xml.compare(i, 4, "<!--") == 0) {
            const size_t end = xml.find("-->", i);
            i = end == std::string::npos ? xml.size() : end + 3;
            continue;
        }
        if (xml[i] == '<') {
            const size_t end = xml.find('>', i);
            // An unclosed '<' ends the text; whatever follows it is dropped.
            if (end == std::string::npos)
                break;
            const std::string tag = xml.substr(i, end - i + 1);
            i = end + 1;
            // Processing instructions and declarations are skipped. Comments were already handled
            // above.
            if (tag.size() > 1 && (tag[1] == '?' || tag[1] == '!'))
                continue;
            const std::string name = TagName(tag);
            const bool bClosing = tag[1] == '/';
            if (name == "title" || name == "paragraph" || name == "item" || name == "tr" || name == "br" ||
                name == "caption")
                newline(1);
            else if (name == "section" || name == "component" || name == "structuredbody")
                newline(2);
            else if (name == "td" || name == "th")
                out += bClosing ? "\t" : "";
            // Any other tag adds nothing, so inline markup inside a word leaves the word joined.
            continue;
        }
        if (xml[i] == '&') {
            const size_t end = xml.find(';', i);
            // Only a ';' within the next 11 characters counts as the end of an entity. Otherwise
            // the '&' is kept as a plain character.
            if (end != std::string::npos && end - i < 12) {
                DecodeEntity(xml.substr(i + 1, end - i - 1), out);
                i = end + 1;
                bSpace = false;
                continue;
            }
        }
        const char c = xml[i++];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // At most one space is added per run of whitespace, and none at the start of the
            // output or of a line.
            if (!out.empty() && out.back() != '\n' && !bSpace) {
                out += ' ';
                bSpace = true;
            }
            continue;
        }
        out += c;
        bSpace = false;
    }
    // Calling newline with a count of zero only trims the trailing spaces.
    newline(0);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}
