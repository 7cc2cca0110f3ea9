// The page shown for an object Tavolin does not display itself (a segmentation, a structure set, raw
// data, an unknown class), and for one whose file is damaged: what it is, that it is not displayed,
// and its main attributes. HTML text, shown by the window and rendered headless alike.
#pragma once

#include "media/ObjectReader.h"

#include <string>

// Text with &, <, > and " escaped for HTML.
std::string HtmlEscape(const std::string& text);

// The page for an object read into info. A non-empty note is shown under the heading (why it is not
// shown, say).
std::string ObjectInfoHtml(const CObjectInfo& info, const std::string& note);
// The page for an object whose file could not be read as its kind: kind, file and reason.
std::string ObjectErrorHtml(EObjectKind kind, const std::string& path, const std::string& reason);
