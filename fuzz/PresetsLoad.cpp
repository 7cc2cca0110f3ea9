// Feeds arbitrary bytes to the PREDEFWL.DAT parser: it must never allocate beyond what the bytes can
// hold, read past them, or crash.
#include "view/PredefinedWindow.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPredefinedWindowsCollection windows;
    windows.Load(data, size);
    for (int i = 0; i < windows.GetCount(); ++i)
        (void)windows.Get(i)->GetMenuText();
    return 0;
}
