// Display text of DICOM elements, and the conversion of a dataset's text to UTF-8.
#pragma once

#include <string>

class DcmElement;
class DcmItem;

// Text read from a dataset as it may be shown: cut at the first NUL (some writers pad with NULs), every
// other control character shown as a space, and the spaces around it trimmed.
std::string CleanText(const std::string& text);

// The display text of one element, cleaned with CleanText: dates, times and date-times in ISO form
// (nothing when they are not a valid calendar date or time of day), decimal strings with two decimals,
// person names formatted, anything else all values trimmed. Absent or unconvertible: "".
std::string ElementToString(DcmElement* element);

// The display text of the element with the given tag at the top level of item, or "".
std::string ElementToString(DcmItem& item, const class DcmTagKey& tag);

// Person Name (0010,0010) of item, formatted: prefix, given, middle and family names joined by spaces,
// then ", " and the suffix.
std::string FormattedPersonName(DcmItem& item, const class DcmTagKey& tag);

// Text bytes in item's Specific Character Set converted to UTF-8 by the same rules as ConvertTextToUtf8:
// for values the library could not convert in place, such as text read from an element of unknown VR.
std::string ConvertStringToUtf8(DcmItem& item, const std::string& text);

// Converts every text value of item (and of its sequences) from its Specific Character Set to UTF-8 in
// memory. Without a character set the text is taken as Latin-1, so plain ASCII passes unchanged. An
// unknown character set leaves the bytes as they were.
void ConvertTextToUtf8(DcmItem& item);
