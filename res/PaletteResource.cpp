#include "res/PaletteResource.h"

// Defined in the source generated from res/palettes/*.pal; the table ends with a row whose pData is null.
extern const CPaletteResourceEntry g_aPaletteResources[];

CResourceBytes LoadPaletteResource(int nId)
{
    for (const CPaletteResourceEntry* pEntry = g_aPaletteResources; pEntry->pData != nullptr; ++pEntry) {
        if (pEntry->nId == nId)
            return {pEntry->pData, pEntry->nSize};
    }
    return {};
}
