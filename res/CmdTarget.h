// Command routing without a framework. A command target answers OnCmdMsg for the ids it handles: with
// no CCmdUI it runs the command, with one it fills in the command's state. Each target keeps one static
// table of {first id, last id, handler, update handler}; ranges stand for a family of commands (grids,
// palettes, stored windows). The UI routes each id along active view -> child frame -> main frame ->
// application and disables an id that no target claims.
#pragma once

#include "res/CmdUI.h"

#include <cstddef>

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // Returns true when this target handles nID (and, with pUI null, has run it).
    virtual bool OnCmdMsg(int nID, CCmdUI* pUI) = 0;
};

template <class T> struct CCmdEntry {
    int nFirst;
    int nLast;
    void (T::*pfnCommand)(int nID);       // may be null: the target only updates the state
    void (T::*pfnUpdate)(CCmdUI* pCmdUI); // may be null: enabled whenever the command has a handler
};

// Looks nID up in a target's table. A claimed command starts enabled; an update handler may change
// that, and a command handler without an update handler leaves it enabled.
template <class T, std::size_t N>
bool DispatchCmdMsg(T& target, const CCmdEntry<T> (&table)[N], int nID, CCmdUI* pUI)
{
    for (const CCmdEntry<T>& entry : table) {
        if (nID < entry.nFirst || nID > entry.nLast)
            continue;
        if (pUI == nullptr) {
            if (entry.pfnCommand == nullptr)
                continue;
            (target.*entry.pfnCommand)(nID);
            return true;
        }
        if (entry.pfnUpdate == nullptr && entry.pfnCommand == nullptr)
            continue;
        pUI->Enable(true);
        if (entry.pfnUpdate != nullptr)
            (target.*entry.pfnUpdate)(pUI);
        return true;
    }
    return false;
}
