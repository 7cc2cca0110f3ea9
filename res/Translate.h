// The interface's texts in the user's language. The window layer installs a translator at start; without
// one (the command-line tools, most tests) every text is its English source. Texts are looked up by a
// context (the place they are shown) and their English source, as Qt's translation catalogues key them.
#pragma once

#include <string>

// Marks a text kept in a table for the translation catalogue; Tr() translates it where it is shown.
#define TR_NOOP(context, source) source

using TranslateFunction = std::string (*)(const char* pszContext, const char* pszSource);

void SetTranslateFunction(TranslateFunction pfnTranslate);

// The text in the interface's language, UTF-8.
std::string Tr(const char* pszContext, const char* pszSource);
inline std::string Tr(const char* pszContext, const std::string& strSource)
{
    return Tr(pszContext, strSource.c_str());
}
