// The state of one command as an update handler sets it: enabled, checked, and optionally a new text or,
// for a dynamic sub-menu, its items. The UI copies the result onto its menu item or tool button.
#pragma once

#include <string>
#include <utility>
#include <vector>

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
    // Replaces the items of the sub-menu this command stands for: {command id, text}.
    void SetItems(std::vector<std::pair<int, std::string>> items)
    {
        m_items = std::move(items);
        m_bItemsSet = true;
    }

    int m_nID;
    bool m_bEnabled = false;
    int m_nCheck = 0;
    bool m_bTextSet = false;
    std::string m_strText;
    bool m_bItemsSet = false;
    std::vector<std::pair<int, std::string>> m_items;
};
