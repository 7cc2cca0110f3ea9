// The state of one command as an update handler sets it: enabled, checked, and optionally a new text or,
// for a dynamic sub-menu, its items. The UI copies the result onto its menu item or tool button.
#pragma once

#include <string>
#include <vector>

// One item of a dynamic sub-menu.
struct CCmdUIItem {
    int nID = 0;
    std::string strText;
    bool bChecked = false;
};

class CCmdUI {
public:
    explicit CCmdUI(int nID) : m_nID(nID) {}

    void Enable(bool bEnable = true) { m_bEnabled = bEnable; }
    void SetCheck(int nCheck = 1) { m_nCheck = nCheck; }
    void SetText(const std::string& strText)
    {
        m_strText = strText;
        m_bTextSet = true;
    }
    // Replaces the items of the sub-menu this command stands for.
    void SetItems(std::vector<CCmdUIItem> items)
    {
        m_items = std::move(items);
        m_bItemsSet = true;
    }

    int m_nID;
    bool m_bEnabled = false;
    int m_nCheck = 0;
    bool m_bTextSet = false;
    std::string m_strText;
    // Set by the UI when it asks for the items of the sub-menu whose first item is this command (the
    // sub-menu is about to open); a plain update pass leaves it false.
    bool m_bSubMenu = false;
    bool m_bItemsSet = false;
    std::vector<CCmdUIItem> m_items;
};
