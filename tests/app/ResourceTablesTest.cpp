// The menu, tool-bar and accelerator tables against the command handlers.
#include "res/Resource.h"
#include "res/UiResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Collects ids depth-first, each item before its children; items with id 0 (separators and pop-ups
// without an id) add none, but a pop-up's children are still walked, so a pop-up 0 holding {5,
// separator, 7} gives {5, 7}.
std::vector<int> Flatten(const std::vector<CMenuItemDef>& items)
{
    std::vector<int> ids;
    for (const CMenuItemDef& item : items) {
        if (item.nID != 0)
            ids.push_back(item.nID);
        const std::vector<int> sub = Flatten(item.children);
        ids.insert(ids.end(), sub.begin(), sub.end());
    }
    return ids;
}

} // namespace

TEST(ResourceTables, ToolBarsHoldTheirButtonsInOrder)
{
    const auto& bars = GetToolBars();
    ASSERT_EQ(bars.size(), 5u);
    std::vector<int> order;
    for (const CToolBarDef& bar : bars)
        order.push_back(bar.nID);
    // Docking order is compared exactly, so adding or moving a tool bar breaks this.
    EXPECT_EQ(order, (std::vector<int>{IDR_MAINFRAME, IDR_IMAGE_TOOLBAR, IDR_ZOOM_TOOLBAR,
                                       IDR_MEASURE_TOOLBAR, IDR_CINE_TOOLBAR}));
    // The zeros in the expected list are the separators between button groups.
    EXPECT_EQ(GetToolBar(IDR_MAINFRAME)->buttons,
              (std::vector<int>{ID_FILE_OPEN, ID_BROWSE, 0, ID_SINGLE_VIEW, 0, ID_PREVIOUS_SERIES,
                                ID_NEXT_SERIES}));
    EXPECT_EQ(GetDropDownMenu(ID_SINGLE_VIEW), IDR_GRID_MENU);
    EXPECT_EQ(GetDropDownMenu(ID_ADJUST), IDR_WINDOW_MENU);
    EXPECT_EQ(GetDropDownMenu(ID_PSEUDOCOLOR_DROPDOWN), IDR_PSEUDOCOLOR_MENU);
    for (const CToolBarDef& bar : bars) {
        for (int nID : bar.buttons) {
            // Separators are skipped; every other button of every bar must name an icon.
            if (nID != 0) {
                EXPECT_FALSE(IconName(nID).empty()) << "no icon for button " << nID;
            }
        }
    }
}

TEST(ResourceTables, MenusHoldTheDocumentedCommands)
{
    const std::vector<int> main = Flatten(GetMenuResource(IDR_MAINFRAME));
    // The flattened order is compared whole, so moving, adding or removing any item of the main
    // menu, including inside its pop-ups, fails here.
    EXPECT_EQ(main, (std::vector<int>{ID_FILE_OPEN, ID_BROWSE, ID_EXPORT_MEDIA, ID_APP_EXIT, ID_VIEW_TOOLBAR,
                                      ID_VIEW_STATUS_BAR, ID_THEME_DARK, ID_THEME_LIGHT, ID_THEME_SYSTEM,
                                      ID_HELP_FINDER, ID_APP_ABOUT, ID_BULGARIAN_HELP, ID_LANGUAGE_SYSTEM,
                                      ID_LANGUAGE_ENGLISH, ID_LANGUAGE_BULGARIAN}));
    const std::vector<int> child = Flatten(GetMenuResource(IDR_TavolinTYPE));
    // Open Media leads both File menus, before Browse, with its shortcut.
    EXPECT_EQ(std::vector<int>(child.begin(), child.begin() + 2),
              (std::vector<int>{ID_FILE_OPEN, ID_BROWSE}));
    // The exports, in the File menu of a series window.
    for (int nID : {ID_EXPORT_IMAGE, ID_EXPORT_CINE, ID_EDIT_COPY, ID_EXPORT_MEDIA})
        EXPECT_NE(std::find(child.begin(), child.end(), nID), child.end()) << nID;
    // The first top-level pop-up's first item; the text keeps the '&' mnemonic mark and the tab
    // before the shortcut.
    EXPECT_EQ(GetMenuResource(IDR_MAINFRAME).front().children.front().strText, "&Open Media...\tCtrl+O");
    const auto& accelerators = GetAccelerators();
    EXPECT_TRUE(std::any_of(accelerators.begin(), accelerators.end(), [](const CAccelDef& a) {
        return a.strKeys == "Ctrl+O" && a.nID == ID_FILE_OPEN;
    }));
    // Every integer in each range is checked, so the grid and palette ids must be contiguous and
    // each must appear exactly once in the child menu.
    for (int nID = ID_GRID_1X1; nID <= ID_GRID_NXN; ++nID)
        EXPECT_EQ(std::count(child.begin(), child.end(), nID), 1) << nID;
    for (int nID = ID_PALETTE_BRAIN; nID <= ID_PALETTE_TISSUE; ++nID)
        EXPECT_EQ(std::count(child.begin(), child.end(), nID), 1) << nID;
    // The grid pop-up shows its twelve layouts in three columns of four.
    const auto& grid = GetMenuResource(IDR_GRID_MENU).front().children;
    ASSERT_EQ(grid.size(), 12u);
    // Breaks at items 4 and 8 split the twelve into items 0-3, 4-7 and 8-11.
    EXPECT_TRUE(grid[4].bColumnBreak);
    EXPECT_TRUE(grid[8].bColumnBreak);
    EXPECT_EQ(grid[11].nID, ID_GRID_NXN);
}

TEST(ResourceTables, PromptsAndTooltipsSplitAtTheLineBreak)
{
    const std::string str = LoadResString(ID_BROWSE);
    EXPECT_EQ(PromptOf(str), "Opens the DICOMDIR Browser dialog.");
    EXPECT_EQ(TipOf(str), "Browse the DICOMCD contents.");
    EXPECT_EQ(TipOf("no break"), "no break");
    EXPECT_EQ(PromptOf(LoadResString(IDS_SWITCH_TO_MULTI_VIEW)), "Switch to Multi View");
    for (int nID : AllResourceCommandIDs()) {
        // The edit commands, ID_FILE_NEW and ids at or above ID_STORED_WINDOW_FIRST are exempt;
        // every other command id from the menus, tool bars and accelerators needs a line break so
        // its prompt and tooltip come apart.
        if (nID != ID_EDIT_COPY && nID != ID_EDIT_CUT && nID != ID_EDIT_PASTE && nID != ID_EDIT_UNDO &&
            nID != ID_FILE_NEW && nID < ID_STORED_WINDOW_FIRST) {
            EXPECT_NE(LoadResString(nID).find('\n'), std::string::npos) << "no prompt for " << nID;
        }
    }
}
