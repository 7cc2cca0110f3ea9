#include "res/Translate.h"

#include <atomic>

namespace {

// Set once at start, before any window or worker exists; read from any thread.
std::atomic<TranslateFunction> g_pfnTranslate{nullptr};

} // namespace

void SetTranslateFunction(TranslateFunction pfnTranslate)
{
    g_pfnTranslate.store(pfnTranslate);
}

std::string Tr(const char* pszContext, const char* pszSource)
{
    const TranslateFunction pfn = g_pfnTranslate.load();
    if (pfn == nullptr || pszSource == nullptr || *pszSource == '\0')
        return pszSource != nullptr ? pszSource : "";
    return pfn(pszContext, pszSource);
}
