// The user-interface resources as data: menus, toolbars, the accelerator table and the string table,
// keyed by the ids of Resource.h. The Qt frame builds its menus, tool bars and shortcuts from these.
#pragma once

#include <string>
#include <vector>

// A menu item, a separator (id 0, no text, no children) or a pop-up (children present).
struct CMenuItemDef {
    int nID = 0;
    std::string strText; // '&' marks the mnemonic, '\t' separates the shortcut text
    std::vector<CMenuItemDef> children;
    bool bColumnBreak = false; // the item starts a new column of its pop-up
    bool bInactive = false;    // shown greyed by the resource itself

    bool IsSeparator() const { return nID == 0 && strText.empty() && children.empty(); }
    bool IsPopup() const { return !children.empty(); }
};

// A tool bar: its buttons in order (0 = separator), the buttons with a drop-down arrow, and the
// buttons removed right after creation.
struct CToolBarDef {
    int nID;
    std::string strTitle;
    std::vector<int> buttons;
    std::vector<int> dropDowns;
    std::vector<int> removed;
};

// One accelerator: a key sequence in portable text form ("Ctrl+B", "Shift+F6") and its command.
struct CAccelDef {
    std::string strKeys;
    int nID;
};

// The menu resource with this id (128, 129, 174, 183, 192, 194): a list of top-level items. For the
// pop-up resources (174, 183, 192, 194) the list holds one pop-up whose items are shown.
const std::vector<CMenuItemDef>& GetMenuResource(int nMenuID);
const std::vector<int>& GetMenuResourceIDs();

// The five tool bars, in the order they are docked.
const std::vector<CToolBarDef>& GetToolBars();
const CToolBarDef* GetToolBar(int nToolBarID);
// The pop-up menu a drop-down button shows (32790 -> 194, 32822 -> 174, 32849 -> 183), or 0.
int GetDropDownMenu(int nButtonID);

const std::vector<CAccelDef>& GetAccelerators(); // table 128, used in every window

// A string of the string table in the interface's language, "" when there is none. Command prompts hold the
// status-bar text and the tooltip separated by a line break.
std::string LoadResString(int nID);
// The part before the first line break (the status-bar prompt).
std::string PromptOf(const std::string& str);
// The part after the first line break, or the whole string when there is none (the tooltip).
std::string TipOf(const std::string& str);

// The file name (without folder) of a tool-bar button's icon in the icon resources, or "" for none.
std::string IconName(int nID);

// Every command id that appears in a menu, tool bar or accelerator.
std::vector<int> AllResourceCommandIDs();

// For the translation catalogue: every string-table id, and every menu and tool-bar text without its
// shortcut (the interface translates these under the contexts "Strings" and "Menu").
std::vector<int> AllResourceStringIDs();
std::vector<std::string> AllMenuTexts();
