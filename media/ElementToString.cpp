#include "media/ElementToString.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcspchrs.h>
#include <dcmtk/dcmdata/dcvrda.h>
#include <dcmtk/dcmdata/dcvrdt.h>
#include <dcmtk/dcmdata/dcvrpn.h>
#include <dcmtk/dcmdata/dcvrtm.h>

#include <algorithm>
#include <cstdio>

std::string CleanText(const std::string& text)
{
    std::string clean = text.substr(0, text.find('\0'));
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    const size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

namespace {

bool AllDigits(const std::string& text, size_t from, size_t count)
{
    return text.size() >= from + count && std::all_of(text.begin() + from, text.begin() + from + count,
                                                      [](char c) { return c >= '0' && c <= '9'; });
}

int Number(const std::string& text, size_t from, size_t count)
{
    return std::stoi(text.substr(from, count));
}

// A calendar date: YYYYMMDD, or the old YYYY.MM.DD.
bool IsValidDate(const std::string& date)
{
    std::string digits = date;
    if (date.size() == 10 && date[4] == '.' && date[7] == '.')
        digits = date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2);
    if (digits.size() != 8 || !AllDigits(digits, 0, 8))
        return false;
    const int year = Number(digits, 0, 4), month = Number(digits, 4, 2), day = Number(digits, 6, 2);
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1])
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month != 2 || day <= 28 || leap;
}

// A time of day: HH[MM[SS[.F...]]], or the old HH:MM[:SS[.F...]].
bool IsValidTime(const std::string& time)
{
    std::string text = time;
    if (text.size() >= 5 && text[2] == ':') {
        text.erase(2, 1);
        if (text.size() >= 7 && text[4] == ':')
            text.erase(4, 1);
    }
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    if (dot != std::string::npos &&
        (whole.size() != 6 || text.size() == dot + 1 || !AllDigits(text, dot + 1, text.size() - dot - 1)))
        return false;
    if ((whole.size() != 2 && whole.size() != 4 && whole.size() != 6) || !AllDigits(whole, 0, whole.size()))
        return false;
    if (Number(whole, 0, 2) > 23)
        return false;
    if (whole.size() >= 4 && Number(whole, 2, 2) > 59)
        return false;
    return whole.size() < 6 || Number(whole, 4, 2) <= 60; // a leap second
}

// A date and time: YYYYMMDD[HH[MM[SS[.F]]]][&ZZXX]; a partial date (YYYY, YYYYMM) shows as such.
bool IsValidDateTime(const std::string& dateTime)
{
    std::string text = dateTime;
    const size_t zone = text.find_first_of("+-");
    if (zone != std::string::npos) {
        if (text.size() != zone + 5 || !AllDigits(text, zone + 1, 4))
            return false;
        text.resize(zone);
    }
    if (text.size() < 8)
        return false;
    return IsValidDate(text.substr(0, 8)) && (text.size() == 8 || IsValidTime(text.substr(8)));
}

// A time's fraction cut to the six digits the library's formatting takes (writers emit nine): only
// whole seconds are shown, so nothing visible is lost. A time zone after it stays.
std::string ShortFraction(const std::string& value)
{
    const size_t dot = value.find('.');
    if (dot == std::string::npos)
        return value;
    const size_t end = value.find_first_not_of("0123456789", dot + 1);
    const size_t digits = (end == std::string::npos ? value.size() : end) - dot - 1;
    if (digits <= 6)
        return value;
    return value.substr(0, dot + 7) + (end == std::string::npos ? std::string() : value.substr(end));
}

// The first value of a date or time element, cleaned, when it is valid; "" otherwise, never a made-up
// date or time.
template <typename T>
bool ValidValue(DcmElement* element, bool (*isValid)(const std::string&), T& copy, bool bTime = false)
{
    OFString raw;
    if (element->getOFString(raw, 0, OFTrue).bad())
        return false;
    std::string value = CleanText(std::string(raw.c_str(), raw.length()));
    if (value.empty() || !isValid(value))
        return false;
    if (bTime)
        value = ShortFraction(value);
    return copy.putString(value.c_str()).good();
}

// The first name of a PN element formatted, from its cleaned value: a NUL after the family name must not
// cut off the given name that the formatting puts first.
std::string PersonName(DcmElement* element)
{
    OFString raw, name;
    if (element->getOFString(raw, 0, OFTrue).bad())
        return {};
    const std::string value = CleanText(std::string(raw.c_str(), raw.length()));
    if (DcmPersonName::getFormattedNameFromString(value.c_str(), name, 0).bad())
        return {};
    return CleanText(std::string(name.c_str(), name.length()));
}

} // namespace

std::string ElementToString(DcmElement* element)
{
    if (!element)
        return {};
    OFString text;
    OFCondition status = EC_Normal;
    switch (element->ident()) {
    case EVR_DA: {
        DcmDate date(element->getTag());
        if (!ValidValue(element, IsValidDate, date))
            return {};
        status = date.getISOFormattedDate(text, 0, OFTrue);
        break;
    }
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
    case EVR_DT: {
        DcmDateTime dateTime(element->getTag());
        if (!ValidValue(element, IsValidDateTime, dateTime, true))
            return {};
        status = dateTime.getISOFormattedDateTime(text, 0, OFTrue, OFFalse, OFTrue, OFFalse);
        break;
    }
    case EVR_PN:
        return PersonName(element);
    case EVR_TM: {
        DcmTime time(element->getTag());
        if (!ValidValue(element, IsValidTime, time, true))
            return {};
        status = time.getISOFormattedTime(text, 0, OFTrue, OFFalse, OFFalse, OFTrue);
        break;
    }
    default:
        status = element->getOFStringArray(text, OFTrue);
        break;
    }
    if (status.bad())
        return {};
    return CleanText(std::string(text.c_str(), text.length()));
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
    return PersonName(element);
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
