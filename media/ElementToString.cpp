#include "media/ElementToString.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcspchrs.h>
#include <dcmtk/dcmdata/dcvrda.h>
#include <dcmtk/dcmdata/dcvrdt.h>
#include <dcmtk/dcmdata/dcvrpn.h>
#include <dcmtk/dcmdata/dcvrtm.h>

#include <cstdio>

std::string ElementToString(DcmElement* element)
{
    if (!element)
        return {};
    OFString text;
    OFCondition status = EC_Normal;
    switch (element->ident()) {
    case EVR_DA:
        status = static_cast<DcmDate*>(element)->getISOFormattedDate(text, 0, OFTrue);
        break;
    case EVR_DS: {
        Float64 value = 0.0;
        status = element->getFloat64(value, 0);
        if (status.good()) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.2f", value);
            text = buffer;
        }
        break;
    }
    case EVR_DT:
        status = static_cast<DcmDateTime*>(element)->getISOFormattedDateTime(text, 0, OFTrue, OFFalse, OFTrue,
                                                                             OFFalse);
        break;
    case EVR_PN:
        status = static_cast<DcmPersonName*>(element)->getFormattedName(text, 0, 0);
        break;
    case EVR_TM:
        status =
            static_cast<DcmTime*>(element)->getISOFormattedTime(text, 0, OFTrue, OFFalse, OFFalse, OFTrue);
        break;
    default:
        status = element->getOFStringArray(text, OFTrue);
        if (status.good()) {
            const size_t first = text.find_first_not_of(' ');
            const size_t last = text.find_last_not_of(' ');
            text = first == OFString_npos ? OFString() : text.substr(first, last - first + 1);
        }
        break;
    }
    if (status.bad())
        return {};
    return std::string(text.c_str(), text.length());
}

std::string ElementToString(DcmItem& item, const DcmTagKey& tag)
{
    DcmElement* element = nullptr;
    if (item.findAndGetElement(tag, element, OFFalse).bad())
        return {};
    return ElementToString(element);
}

std::string FormattedPersonName(DcmItem& item, const DcmTagKey& tag)
{
    DcmElement* element = nullptr;
    if (item.findAndGetElement(tag, element, OFFalse).bad() || !element || element->ident() != EVR_PN)
        return ElementToString(element);
    OFString name;
    if (static_cast<DcmPersonName*>(element)->getFormattedName(name, 0, 0).bad())
        return {};
    return std::string(name.c_str(), name.length());
}

namespace {

// The character set item's text is converted from: its Specific Character Set without the padding
// spaces, and Latin-1 when it has none (bytes above 127 are read rather than refused).
OFString SourceCharacterSet(DcmItem& item)
{
    OFString charset;
    item.findAndGetOFStringArray(DCM_SpecificCharacterSet, charset, OFFalse);
    const size_t first = charset.find_first_not_of(' ');
    const size_t last = charset.find_last_not_of(' ');
    charset = first == OFString_npos ? OFString() : charset.substr(first, last - first + 1);
    return charset.empty() || charset == "ISO_IR 6" ? OFString("ISO_IR 100") : charset;
}

} // namespace

void ConvertTextToUtf8(DcmItem& item)
{
    const OFString from = SourceCharacterSet(item);
    if (from == "ISO_IR 192" || !item.isAffectedBySpecificCharacterSet())
        return;
    item.convertCharacterSet(from, "ISO_IR 192", 0, OFFalse);
}

std::string ConvertStringToUtf8(DcmItem& item, const std::string& text)
{
    const OFString from = SourceCharacterSet(item);
    if (from == "ISO_IR 192")
        return text;
    DcmSpecificCharacterSet converter;
    OFString converted;
    if (converter.selectCharacterSet(from, "ISO_IR 192").bad() ||
        converter.convertString(text.data(), text.size(), converted).bad())
        return text; // an unknown character set leaves the bytes as they were
    return std::string(converted.c_str(), converted.length());
}
