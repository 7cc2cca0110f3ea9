/*
 * Holds the program's user-interface resources as static tables, all keyed by command or resource
 * id: menu trees, status-bar and tooltip strings, toolbars with their drop-down menus, keyboard
 * accelerators and icon names. Each table is a function-local static, built on its first use and
 * kept for the program's life, so the references and pointers handed out stay valid. Menu and
 * toolbar texts are kept as English sources. LoadResString passes a string through Tr, and
 * PromptOf and TipOf split it at its first newline. AllMenuTexts, AllResourceStringIDs and
 * AllResourceCommandIDs walk the tables to list everything they hold.
 */
#include "res/UiResources.h"

#include "res/Resource.h"
#include "res/Translate.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

using Items = std::vector<CMenuItemDef>;

// Builds a command item. The text keeps its "&" mnemonic marks and, after a tab, the key shown
// beside it. bColumnBreak makes this item open a new column of its sub-menu, as GridItems uses it.
CMenuItemDef Item(int nID, const char* pszText, bool bColumnBreak = false)
{
    CMenuItemDef item;
    item.nID = nID;
    item.strText = pszText;
    item.bColumnBreak = bColumnBreak;
    return item;
}

// A separator is a default-built item: nothing is set on it here, neither id, text nor children.
CMenuItemDef Separator()
{
    return CMenuItemDef();
}

// A sub-menu entry: it sets text and children but no id, so the walks below only recurse into it.
// The children are moved in rather than copied.
CMenuItemDef Popup(const char* pszText, Items children)
{
    CMenuItemDef item;
    item.strText = pszText;
    item.children = std::move(children);
    return item;
}

// The twelve grids in three columns.
Items GridItems()
{
    // The column breaks on "1 x 2" and "2 x 1" give three columns of four, read top to bottom:
    // 1x1, 2x2, 4x4, 6x6, then 1x2, 2x3, 2x4, 8x8, then 2x1, 3x2, 4x2, N x N.
    return {Item(ID_GRID_1X1, "1 x 1"), Item(ID_GRID_2X2, "2 x 2"),       Item(ID_GRID_4X4, "4 x 4"),
            Item(ID_GRID_6X6, "6 x 6"), Item(ID_GRID_1X2, "1 x 2", true), Item(ID_GRID_2X3, "2 x 3"),
            Item(ID_GRID_2X4, "2 x 4"), Item(ID_GRID_8X8, "8 x 8"),       Item(ID_GRID_2X1, "2 x 1", true),
            Item(ID_GRID_3X2, "3 x 2"), Item(ID_GRID_4X2, "4 x 2"),       Item(ID_GRID_NXN, "N x N")};
}

Items WindowItems()
{
    // Shared by the Image Tools menu and IDR_WINDOW_MENU, the Adjust button's drop-down. Each of
    // the two sub-menus holds a single placeholder whose id opens its range. By CCmdUI's rule,
    // that command is asked for the sub-menu's items when it opens, and the placeholder text stays
    // until SetItems replaces them.
    return {Item(ID_ADJUST, "&Adjust\tW"),
            Popup("&Stored Values", {Item(ID_STORED_WINDOW_FIRST, "No Stored Values")}),
            Popup("&Predefined Values", {Item(ID_PREDEFINED_WINDOW_FIRST, "No Predefined Values")}),
            Item(ID_RESET_WINDOW, "&Reset")};
}

Items PaletteItems()
{
    // The eight palette commands, shared by the Pseudo Coloring sub-menu and IDR_PSEUDOCOLOR_MENU;
    // their prompts and tips are in Strings().
    return {Item(ID_PALETTE_BRAIN, "&Brain"),
            Item(ID_PALETTE_DIFFER, "&Differ"),
            Item(ID_PALETTE_FIRE, "&Fire"),
            Item(ID_PALETTE_GOLD, "&Gold"),
            Item(ID_PALETTE_GRAY_SCALE, "Gr&ay Scale"),
            Item(ID_PALETTE_HOT_METAL, "&Hot Metal"),
            Item(ID_PALETTE_RAINBOW, "&Rainbow"),
            Item(ID_PALETTE_TISSUE, "&Tissue")};
}

CMenuItemDef ThemeMenu()
{
    // One Theme sub-menu, placed in the View menu of both menu bars.
    return Popup("T&heme", {Item(ID_THEME_DARK, "&Dark"), Item(ID_THEME_LIGHT, "&Light"),
                            Item(ID_THEME_SYSTEM, "&System")});
}

CMenuItemDef HelpMenu()
{
    // The same Help menu ends both menu bars. Its Language sub-menu nests a third level, which
    // CollectIDs and CollectTexts reach by recursion.
    return Popup(
        "&Help",
        {Item(ID_HELP_FINDER, "&Help Topics"), Separator(), Item(ID_APP_ABOUT, "&About Tavolin..."),
         Separator(), Item(ID_BULGARIAN_HELP, "&Use Bulgarian Help"),
         Popup("&Language", {Item(ID_LANGUAGE_SYSTEM, "&System"), Item(ID_LANGUAGE_ENGLISH, "&English"),
                             Item(ID_LANGUAGE_BULGARIAN, "&Bulgarian")})});
}

std::map<int, Items> MakeMenus()
{
    // Called only by Menus(), so it runs once. Each entry is the list of top-level items of one
    // menu, in display order.
    std::map<int, Items> menus;
    // IDR_MAINFRAME holds only File, View and Help, without the series, image and window commands
    // that IDR_TavolinTYPE adds.
    menus[IDR_MAINFRAME] = {
        Popup("&File",
              {Item(ID_FILE_OPEN, "&Open Media...\tCtrl+O"), Item(ID_BROWSE, "&Browse\tCtrl+B"), Separator(),
               Item(ID_EXPORT_MEDIA, "&Export Media..."), Separator(), Item(ID_APP_EXIT, "E&xit")}),
        Popup("&View", {Item(ID_VIEW_TOOLBAR, "&Toolbar"), Item(ID_VIEW_STATUS_BAR, "&Status Bar"),
                        Separator(), ThemeMenu()}),
        HelpMenu()};
    // In texts, "&&" stands for a literal ampersand, as in "Measure && Annotation Tools", since a
    // single "&" marks the mnemonic letter. The key after a tab repeats an entry of
    // GetAccelerators, such as Ctrl+O for ID_FILE_OPEN.
    menus[IDR_TavolinTYPE] = {
        Popup("&File", {Item(ID_FILE_OPEN, "&Open Media...\tCtrl+O"), Item(ID_BROWSE, "&Browse\tCtrl+B"),
                        Item(ID_FILE_CLOSE, "&Close"), Separator(),
                        Item(ID_PREVIOUS_SERIES, "&Previous Series"), Item(ID_NEXT_SERIES, "Nex&t Series"),
                        Separator(), Item(ID_EXPORT_IMAGE, "Export &Image...\tCtrl+E"),
                        Item(ID_EXPORT_CINE, "Export Ci&ne..."), Item(ID_EDIT_COPY, "Cop&y\tCtrl+C"),
                        Item(ID_EXPORT_MEDIA, "&Export Media..."), Separator(), Item(ID_APP_EXIT, "E&xit")}),
        Popup("&View",
              {Item(ID_VIEW_TOOLBAR, "&Toolbar"), Item(ID_VIEW_IMAGE_TOOLS, "&Image Tools"),
               Item(ID_VIEW_ZOOM_TOOLS, "&Zoom Tools"),
               Item(ID_VIEW_MEASURE_TOOLS, "&Measure && Annotation Tools"),
               Item(ID_VIEW_CINE_TOOLS, "&Cine Controller"), Item(ID_VIEW_STATUS_BAR, "&Status Bar"),
               Separator(), Popup("&Grid Config", GridItems()), Item(ID_SINGLE_VIEW, "Switch to Single View"),
               Separator(), Item(ID_MPR, "MP&R\tM"), Separator(), ThemeMenu()}),
        Popup("&Image Tools",
              {Item(ID_APPLY_TO_ALL, "&Apply to All"), Item(ID_OVERLAY, "&Overlay\tO"),
               Item(ID_OVERLAY_PLANES, "Overlay &Planes\tG"),
               Item(ID_OVERLAY_PLANES_INVERTED, "Overlay Planes I&nverted"), Separator(),
               Item(ID_INVERT, "&Invert\tI"), Popup("&Window Width / Level", WindowItems()),
               Popup("Pseudo Colorin&g", PaletteItems()),
               Popup("&Zoom", {Item(ID_FREE_ZOOM, "&Free Zoom\tZ"), Item(ID_ZOOM_IN, "Zoom &In"),
                               Item(ID_ZOOM_OUT, "Zoom &Out"), Item(ID_WINDOW_ZOOM, "&Window Zoom"),
                               Item(ID_PIXEL_TO_PIXEL, "&Pixel to Pixel\t1"),
                               Item(ID_SPY_GLASS, "&Spy Glass\tS"), Item(ID_FIT, "Fi&t\tF")}),
               Separator(), Item(ID_MOVE_PAN, "&Move / Pan\tP"),
               Popup("&Rotate", {Item(ID_ROTATE_LEFT, "&Left\tShift+R"), Item(ID_ROTATE_RIGHT, "&Right\tR")}),
               Popup("&Flip",
                     {Item(ID_FLIP_HORIZONTAL, "&Horizontal\tH"), Item(ID_FLIP_VERTICAL, "&Vertical\tV")}),
               Popup("Pr&esentation States", {Item(ID_PRESENTATION_FIRST, "No Presentation States")}),
               Separator(),
               Popup("Mea&sure && Annotations",
                     {Item(ID_OBJECTS_VISIBLE, "&Visible"), Item(ID_MOVE_OBJECTS, "&Move Objects"),
                      Separator(), Item(ID_LINE, "&Line"), Item(ID_ANGLE, "An&gle"),
                      Item(ID_ELLIPSE, "&Ellipse"), Item(ID_ARROW, "&Arrow\tA"),
                      Item(ID_ANNOTATION, "Anno&tation\tT"), Item(ID_DENSITY_METER, "&Density Meter")}),
               Popup("&Cine", {Item(ID_CINE_FRAME_BACK, "One Frame &Back"), Item(ID_CINE_PLAY, "Play"),
                               Item(ID_CINE_STOP, "&Stop"), Item(ID_CINE_FRAME_FORWARD, "One Frame &Forward"),
                               Separator(), Item(ID_CINE_SPEED, "Set Playback Sp&eed")})}),
        Popup("&Window", {Item(ID_WINDOW_CASCADE, "&Cascade"), Item(ID_WINDOW_TILE_HORZ, "&Tile"),
                          Item(ID_WINDOW_ARRANGE, "&Arrange Icons"), Separator(),
                          Item(ID_LINK_WINDOW_LEVEL, "Link &Window/Level"), Item(ID_LINK_ZOOM, "Link &Zoom"),
                          Item(ID_LINK_PAN, "Link &Pan")}),
        HelpMenu()};
    // Each of the four small menus wraps its items in one popup. GetDropDownMenu hands three of
    // them to toolbar buttons; IDR_CONTEXT_MENU is not among the menus it returns.
    menus[IDR_PSEUDOCOLOR_MENU] = {Popup("Pseudo Coloring", PaletteItems())};
    menus[IDR_GRID_MENU] = {Popup("Grid Config", GridItems())};
    menus[IDR_CONTEXT_MENU] = {
        Popup("Context Menu", {Item(ID_RESET_LABEL, "&Reset Label"), Item(ID_DELETE_OBJECT, "&Delete Object"),
                               Item(ID_DELETE_ALL_OBJECTS, "Delete &All Objects"), Separator(),
                               Item(ID_SINGLE_VIEW, "Switch to Single View")})};
    menus[IDR_WINDOW_MENU] = {Popup("Window Width / Level", WindowItems())};
    return menus;
}

const std::map<int, Items>& Menus()
{
    // The function-local static is initialised on the first call, once even with several threads
    // as C++11 guarantees, and lives until exit, so GetMenuResource can return references into it.
    static const std::map<int, Items> menus = MakeMenus();
    return menus;
}

const std::map<int, std::string>& Strings()
{
    // Each string is a status-bar prompt and a tooltip, split at the first newline by PromptOf and
    // TipOf. A string with no newline, such as "pixels", comes back whole from both.
    static const std::map<int, std::string> strings = {
        {IDP_OLE_INIT_FAILED,
         "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
        {IDS_PIXELS, "pixels"},
        {IDS_MM, "mm"},
        {IDS_SQ_CM, "sq. cm"},
        {IDS_AREA, "Area: "},
        {IDS_MEAN, "Mean: "},
        {IDS_PLAY, "Play"},
        {IDS_PAUSE, "Pause"},
        {IDS_SWITCH_TO_MULTI_VIEW, "Switch to Multi View\nSwitch to Multi View"},
        {IDS_COLOR_DEPTH_LOW,
         "The number of colors displayed on your monitor is too low.\nThe Tavolin requires at "
         "least 24 bits per pixel display in order to work."},
        {IDR_MAINFRAME, "Tavolin"},
        {AFX_IDS_IDLEMESSAGE, "Ready"},
        {ID_BROWSE, "Opens the DICOMDIR Browser dialog.\nBrowse the DICOMCD contents."},
        {ID_FILE_OPEN,
         "Opens another media: a folder, with or without DICOMDIR, or a DICOMDIR file\nOpen Media"},
        {ID_EXPORT_IMAGE, "Writes the active cell, all cells or every image of the series as PNG or JPEG "
                          "pictures\nExport Image"},
        {ID_EDIT_COPY, "Copies the active cell as shown to the clipboard\nCopy"},
        {ID_EXPORT_CINE,
         "Writes the frames of the active image or the images of the series as an MP4 video or "
         "an animated GIF\nExport Cine"},
        {ID_EXPORT_MEDIA,
         "Copies the media, a patient, a study or a series to a folder with its own DICOMDIR, anonymised on "
         "request\nExport Media"},
        {ID_INVERT, "Inverts the image grey scale\nInvert"},
        {ID_APPLY_TO_ALL, "Applies image commands to every image of the series\nApply to All"},
        {ID_FREE_ZOOM, "Zooms in or out by dragging the mouse up or down\nFree Zoom"},
        {ID_ZOOM_IN, "Enlarges the image a step at each click\nZoom In"},
        {ID_ZOOM_OUT, "Reduces the image a step at each click\nZoom Out"},
        {ID_WINDOW_ZOOM, "Zooms into a rectangle drawn with the mouse\nWindow Zoom"},
        {ID_PIXEL_TO_PIXEL, "Shows one image pixel per screen pixel\nPixel to Pixel"},
        {ID_SPY_GLASS, "Magnifies the image under the mouse\nSpy Glass"},
        {ID_FIT, "Fits the image into its cell\nFit"},
        {ID_VIEW_ZOOM_TOOLS, "Shows or hides the zoom tool bar\nToggle Zoom Tools"},
        {ID_MOVE_PAN, "Moves the image by dragging the mouse\nMove / Pan"},
        {ID_OVERLAY, "Shows or hides the overlay text\nOverlay"},
        {ID_VIEW_IMAGE_TOOLS, "Shows or hides the image tool bar\nToggle Image Tools"},
        {ID_ADJUST, "Adjusts window width and level by dragging the mouse\nAdjust"},
        {ID_RESET_WINDOW, "Restores the image's original window\nReset"},
        {ID_PRESENTATION_FIRST,
         "Shows the image as a saved presentation state that references it says\nPresentation "
         "States"},
        {ID_PRESENTATION_RESET, "Returns to the image's own display, without the presentation state\nReset"},
        {ID_ROTATE_LEFT, "Rotates the image 90 degrees to the left\nRotate Left"},
        {ID_ROTATE_RIGHT, "Rotates the image 90 degrees to the right\nRotate Right"},
        {ID_FLIP_HORIZONTAL, "Mirrors the image left to right\nFlip Horizontal"},
        {ID_FLIP_VERTICAL, "Mirrors the image top to bottom\nFlip Vertical"},
        {ID_LINE, "Measures a distance\nLine"},
        {ID_ANGLE, "Measures an angle\nAngle"},
        {ID_ELLIPSE, "Measures an elliptical area and its mean value\nEllipse"},
        {ID_ARROW, "Draws an arrow\nArrow"},
        {ID_ANNOTATION, "Writes a text annotation\nAnnotation"},
        {ID_DENSITY_METER, "Shows the value of a single pixel\nDensity Meter"},
        {ID_MOVE_OBJECTS, "Selects and moves measurement objects\nMove Objects"},
        {ID_OBJECTS_VISIBLE, "Shows or hides the measurement objects\nVisible"},
        {ID_PALETTE_BRAIN, "Apply 'Brain' color scheme.\nBrain"},
        {ID_PALETTE_DIFFER, "Apply 'Differ' color scheme.\nDiffer"},
        {ID_PALETTE_FIRE, "Apply 'Fire' color scheme.\nFire"},
        {ID_PALETTE_GOLD, "Apply 'Gold' color scheme.\nGold"},
        {ID_PALETTE_GRAY_SCALE, "Apply 'Gray Scale' color scheme.\nGray Scale"},
        {ID_PALETTE_HOT_METAL, "Apply 'Hot Metal' color scheme.\nHot Metal"},
        {ID_PALETTE_RAINBOW, "Apply 'Rainbow' color scheme.\nRainbow"},
        {ID_PALETTE_TISSUE, "Apply 'Tissue' color scheme.\nTissue"},
        {ID_PSEUDOCOLOR_DROPDOWN, "Apply Pseudocoloring scheme.\nApply Pseudocoloring scheme"},
        {ID_GRID_DROPDOWN, "Sets up the grid layout\nSetup the Grid Layout"},
        {ID_GRID_1X1, "Shows one image\n1 x 1"},
        {ID_GRID_1X2, "Shows 1 row of 2 images\n1 x 2"},
        {ID_GRID_2X1, "Shows 2 rows of 1 image\n2 x 1"},
        {ID_GRID_2X2, "Shows 2 rows of 2 images\n2 x 2"},
        {ID_GRID_2X3, "Shows 2 rows of 3 images\n2 x 3"},
        {ID_GRID_2X4, "Shows 2 rows of 4 images\n2 x 4"},
        {ID_GRID_3X2, "Shows 3 rows of 2 images\n3 x 2"},
        {ID_GRID_4X2, "Shows 4 rows of 2 images\n4 x 2"},
        {ID_GRID_4X4, "Shows 4 rows of 4 images\n4 x 4"},
        {ID_GRID_6X6, "Shows 6 rows of 6 images\n6 x 6"},
        {ID_GRID_8X8, "Shows 8 rows of 8 images\n8 x 8"},
        {ID_GRID_NXN, "Sets up a grid of up to 10 rows and 10 columns\nN x N"},
        {ID_PREVIOUS_SERIES, "Shows the previous series of the study\nPrevious Series"},
        {ID_NEXT_SERIES, "Shows the next series of the study\nNext Series"},
        {ID_CINE_FRAME_BACK, "Shows the previous frame\nOne Frame Back"},
        {ID_CINE_PLAY, "Plays or pauses the cine loop\nPlay"},
        {ID_CINE_STOP, "Stops the cine loop\nStop"},
        {ID_CINE_FRAME_FORWARD, "Shows the next frame\nOne Frame Forward"},
        {ID_CINE_SPEED, "Sets the cine playback speed\nSet Playback Speed"},
        {ID_VIEW_CINE_TOOLS, "Shows or hides the cine tool bar\nToggle Cine Controller"},
        {ID_VIEW_MEASURE_TOOLS, "Shows or hides the measure and annotation tool bar\nToggle Measure Tools"},
        {ID_SINGLE_VIEW, "Switch to Single View\nSwitch to Single View"},
        {ID_DELETE_OBJECT, "Deletes the object under the mouse\nDelete Object"},
        {ID_DELETE_ALL_OBJECTS, "Deletes every object of the image\nDelete All Objects"},
        {ID_RESET_LABEL, "Puts the object's label back in its place\nReset Label"},
        {ID_BULGARIAN_HELP, "Uses the help in Bulgarian\nBulgarian Help"},
        {ID_THEME_DARK, "Dark windows around the images, for dim reading rooms\nDark Theme"},
        {ID_THEME_LIGHT, "Light windows around the images\nLight Theme"},
        {ID_THEME_SYSTEM, "The desktop's own colours\nSystem Theme"},
        {ID_LANGUAGE_SYSTEM, "Shows the interface in the desktop's language\nSystem Language"},
        {ID_LANGUAGE_ENGLISH, "Shows the interface in English\nEnglish"},
        {ID_LANGUAGE_BULGARIAN, "Shows the interface in Bulgarian\nBulgarian"},
        {ID_SYNC_SCROLL, "Synchronizes series view while scrolling\nSynchronize scrolling"},
        {ID_TOOLS_OFF, "Turns the current tool off\nTools Off"},
        {ID_MPR, "Shows the series as a volume in three planes: axial, coronal and sagittal\nMPR"},
        {ID_OVERLAY_PLANES, "Shows or hides the overlay planes stored with the images\nOverlay Planes"},
        {ID_OVERLAY_PLANES_INVERTED,
         "Draws the overlay planes by inverting the pixels under them instead of in colour\nOverlay Planes "
         "Inverted"},
        {ID_LINK_WINDOW_LEVEL,
         "The other pane takes the window/level of the active image\nLink Window/Level"},
        {ID_LINK_ZOOM, "The other pane shows its images at the scale of the active image\nLink Zoom"},
        {ID_LINK_PAN, "The other pane follows the active image's pan\nLink Pan"},
        {ID_FILE_CLOSE, "Closes the series window\nClose"},
        {ID_FILE_NEW, "Creates a new document\nNew"},
        {ID_EDIT_COPY, "Copies the selection to the clipboard\nCopy"},
        {ID_EDIT_CUT, "Cuts the selection to the clipboard\nCut"},
        {ID_EDIT_PASTE, "Inserts what the clipboard holds\nPaste"},
        {ID_EDIT_UNDO, "Undoes the last action\nUndo"},
        {ID_WINDOW_ARRANGE, "Arranges the icons of minimised windows\nArrange Icons"},
        {ID_WINDOW_CASCADE, "Arranges the windows so they overlap\nCascade Windows"},
        {ID_WINDOW_TILE_HORZ, "Arranges the windows side by side\nTile Windows"},
        {ID_APP_ABOUT, "Shows the program's version\nAbout"},
        {ID_APP_EXIT, "Quits the application\nExit"},
        {ID_HELP_FINDER, "Opens the help\nHelp Topics"},
        {ID_CONTEXT_HELP, "Opens the help\nHelp"},
        {ID_HELP, "Opens the help\nHelp"},
        {ID_DEFAULT_HELP, "Opens the help\nHelp"},
        {ID_NEXT_PANE, "Moves to the next pane\nNext Pane"},
        {ID_PREV_PANE, "Moves to the previous pane\nPrevious Pane"},
        {ID_VIEW_TOOLBAR, "Shows or hides the main tool bar\nToggle ToolBar"},
        {ID_VIEW_STATUS_BAR, "Shows or hides the status bar\nToggle StatusBar"},
    };
    return strings;
}

// Adds every nonzero id of the items and of all their nested sub-menus. The set keeps one copy of
// an id used in several menus, such as ID_FILE_OPEN.
void CollectIDs(const Items& items, std::set<int>& ids)
{
    for (const CMenuItemDef& item : items) {
        if (item.nID != 0)
            ids.insert(item.nID);
        CollectIDs(item.children, ids);
    }
}

} // namespace

// An unknown id gets a reference to a static empty list, so the caller can always iterate the
// result without a check.
const std::vector<CMenuItemDef>& GetMenuResource(int nMenuID)
{
    static const Items empty;
    // Both calls to Menus() return the same map, so comparing the iterator with its end() is
    // valid.
    auto it = Menus().find(nMenuID);
    return it == Menus().end() ? empty : it->second;
}

// The ids of the menus in MakeMenus, in the order the walks visit them. A menu added to MakeMenus
// must also be listed here, or AllMenuTexts and AllResourceCommandIDs skip it.
const std::vector<int>& GetMenuResourceIDs()
{
    static const std::vector<int> ids = {IDR_MAINFRAME, IDR_TavolinTYPE,  IDR_PSEUDOCOLOR_MENU,
                                         IDR_GRID_MENU, IDR_CONTEXT_MENU, IDR_WINDOW_MENU};
    return ids;
}

// Each bar gives its id, its title, its buttons in order and two further id lists. A 0 button
// carries no command, and AllResourceCommandIDs skips it. The first further list names exactly the
// buttons that GetDropDownMenu maps to a menu; the second is empty for every bar.
const std::vector<CToolBarDef>& GetToolBars()
{
    static const std::vector<CToolBarDef> bars = {
        {IDR_MAINFRAME,
         "Main",
         {ID_FILE_OPEN, ID_BROWSE, 0, ID_SINGLE_VIEW, 0, ID_PREVIOUS_SERIES, ID_NEXT_SERIES},
         {ID_SINGLE_VIEW},
         {}},
        {IDR_IMAGE_TOOLBAR,
         "Image Tools",
         {ID_APPLY_TO_ALL, 0, ID_INVERT, ID_OVERLAY, ID_MOVE_PAN, ID_ADJUST, ID_PSEUDOCOLOR_DROPDOWN, 0,
          ID_FLIP_HORIZONTAL, ID_FLIP_VERTICAL, ID_ROTATE_RIGHT, ID_ROTATE_LEFT},
         {ID_ADJUST, ID_PSEUDOCOLOR_DROPDOWN},
         {}},
        {IDR_ZOOM_TOOLBAR,
         "Zoom Tools",
         {ID_FREE_ZOOM, ID_ZOOM_IN, ID_ZOOM_OUT, ID_WINDOW_ZOOM, ID_SPY_GLASS, 0, ID_PIXEL_TO_PIXEL, ID_FIT,
          ID_SYNC_SCROLL},
         {},
         {}},
        {IDR_MEASURE_TOOLBAR,
         "Measure && Annotation Tools",
         {ID_OBJECTS_VISIBLE, ID_MOVE_OBJECTS, 0, ID_LINE, ID_ANGLE, ID_ELLIPSE, ID_ARROW, ID_ANNOTATION,
          ID_DENSITY_METER},
         {},
         {}},
        {IDR_CINE_TOOLBAR,
         "Cine Controller",
         {ID_CINE_FRAME_BACK, ID_CINE_PLAY, ID_CINE_STOP, ID_CINE_FRAME_FORWARD, 0, ID_CINE_SPEED},
         {},
         {}},
    };
    return bars;
}

// Linear search over the few bars. The pointer points into the static table and is valid for the
// program's life, or is null for an id with no bar.
const CToolBarDef* GetToolBar(int nToolBarID)
{
    for (const CToolBarDef& bar : GetToolBars())
        if (bar.nID == nToolBarID)
            return &bar;
    return nullptr;
}

// Gives the menu id of the drop-down opened from a toolbar button, or 0 when the button has none.
// ID_SINGLE_VIEW opens the grid layouts and ID_ADJUST the window width and level presets.
int GetDropDownMenu(int nButtonID)
{
    switch (nButtonID) {
    case ID_ADJUST:
        return IDR_WINDOW_MENU;
    case ID_PSEUDOCOLOR_DROPDOWN:
        return IDR_PSEUDOCOLOR_MENU;
    case ID_SINGLE_VIEW:
        return IDR_GRID_MENU;
    default:
        return 0;
    }
}

// Key sequences as text, each bound to one command id. A command may have several keys:
// ID_EDIT_COPY has Ctrl+C and Ctrl+Ins, and ID_EDIT_UNDO has Alt+Backspace and Ctrl+Z. R and
// Shift+R are separate entries with separate commands.
const std::vector<CAccelDef>& GetAccelerators()
{
    static const std::vector<CAccelDef> table = {
        {"Shift+F1", ID_CONTEXT_HELP},
        {"Ctrl+C", ID_EDIT_COPY},
        {"Ctrl+E", ID_EXPORT_IMAGE},
        {"Ctrl+Ins", ID_EDIT_COPY},
        {"Shift+Del", ID_EDIT_CUT},
        {"Ctrl+X", ID_EDIT_CUT},
        {"Ctrl+V", ID_EDIT_PASTE},
        {"Shift+Ins", ID_EDIT_PASTE},
        {"Alt+Backspace", ID_EDIT_UNDO},
        {"Ctrl+Z", ID_EDIT_UNDO},
        {"Ctrl+N", ID_FILE_NEW},
        {"F1", ID_HELP},
        {"F6", ID_NEXT_PANE},
        {"Shift+F6", ID_PREV_PANE},
        {"Ctrl+B", ID_BROWSE},
        {"Ctrl+O", ID_FILE_OPEN},
        // Single keys for the image tools, clear of the navigation keys (arrows, Page Up/Down, Home, End).
        {"W", ID_ADJUST},
        {"Z", ID_FREE_ZOOM},
        {"P", ID_MOVE_PAN},
        {"F", ID_FIT},
        {"S", ID_SPY_GLASS},
        {"R", ID_ROTATE_RIGHT},
        {"Shift+R", ID_ROTATE_LEFT},
        {"H", ID_FLIP_HORIZONTAL},
        {"V", ID_FLIP_VERTICAL},
        {"I", ID_INVERT},
        {"1", ID_PIXEL_TO_PIXEL},
        {"O", ID_OVERLAY},
        {"G", ID_OVERLAY_PLANES},
        {"A", ID_ARROW},
        {"T", ID_ANNOTATION},
        {"Esc", ID_TOOLS_OFF},
        {"M", ID_MPR},
        // and for cine.
        {"Space", ID_CINE_PLAY},
        {",", ID_CINE_FRAME_BACK},
        {".", ID_CINE_FRAME_FORWARD},
    };
    return table;
}

// An unknown id gives an empty string without calling Tr. The whole stored text, newline included,
// is the source looked up in the "Strings" context, so a translation must keep the prompt,
// newline, tip form for PromptOf and TipOf to split it.
std::string LoadResString(int nID)
{
    auto it = Strings().find(nID);
    return it == Strings().end() ? std::string() : Tr("Strings", it->second);
}

// The ids come out in ascending order, since std::map keeps its keys sorted.
std::vector<int> AllResourceStringIDs()
{
    std::vector<int> ids;
    for (const auto& entry : Strings())
        ids.push_back(entry.first);
    return ids;
}

namespace {

// Gathers each item's text up to its first tab, so "&Open Media...\tCtrl+O" gives "&Open
// Media...". Mnemonic marks stay. A text without a tab is kept whole, because find returns npos
// and substr then takes the rest.
void CollectTexts(const Items& items, std::set<std::string>& texts)
{
    for (const CMenuItemDef& item : items) {
        if (!item.strText.empty())
            texts.insert(item.strText.substr(0, item.strText.find('\t')));
        CollectTexts(item.children, texts);
    }
}

} // namespace

// Every distinct text of the listed menus, plus the toolbar titles, sorted by the set. The texts
// are English sources that still carry their "&" marks.
std::vector<std::string> AllMenuTexts()
{
    std::set<std::string> texts;
    for (int nMenu : GetMenuResourceIDs())
        CollectTexts(GetMenuResource(nMenu), texts);
    for (const CToolBarDef& bar : GetToolBars())
        texts.insert(bar.strTitle);
    return std::vector<std::string>(texts.begin(), texts.end());
}

// The part before the first newline: "Inverts the image grey scale\nInvert" gives "Inverts the
// image grey scale". With no newline, find returns npos and the whole string is returned.
std::string PromptOf(const std::string& str)
{
    return str.substr(0, str.find('\n'));
}

// The part after the first newline, "Invert" in the example above. A string with no newline is its
// own tip, and one ending in a newline gives an empty tip.
std::string TipOf(const std::string& str)
{
    const std::size_t nBreak = str.find('\n');
    return nBreak == std::string::npos ? str : str.substr(nBreak + 1);
}

// Gives the icon name of a toolbar command, or "" for any other id. The 36 entries match the 36
// nonzero toolbar buttons one for one, so menu-only commands get no icon.
std::string IconName(int nID)
{
    static const std::map<int, std::string> icons = {
        {ID_FILE_OPEN, "open-media"},
        {ID_BROWSE, "browse"},
        {ID_SINGLE_VIEW, "single-view"},
        {ID_PREVIOUS_SERIES, "previous-series"},
        {ID_NEXT_SERIES, "next-series"},
        {ID_APPLY_TO_ALL, "apply-to-all"},
        {ID_INVERT, "invert"},
        {ID_OVERLAY, "overlay"},
        {ID_MOVE_PAN, "move-pan"},
        {ID_ADJUST, "adjust"},
        {ID_PSEUDOCOLOR_DROPDOWN, "pseudocolor"},
        {ID_FLIP_HORIZONTAL, "flip-horizontal"},
        {ID_FLIP_VERTICAL, "flip-vertical"},
        {ID_ROTATE_RIGHT, "rotate-right"},
        {ID_ROTATE_LEFT, "rotate-left"},
        {ID_FREE_ZOOM, "free-zoom"},
        {ID_ZOOM_IN, "zoom-in"},
        {ID_ZOOM_OUT, "zoom-out"},
        {ID_WINDOW_ZOOM, "window-zoom"},
        {ID_SPY_GLASS, "spy-glass"},
        {ID_PIXEL_TO_PIXEL, "pixel-to-pixel"},
        {ID_FIT, "fit"},
        {ID_SYNC_SCROLL, "sync-scroll"},
        {ID_OBJECTS_VISIBLE, "objects-visible"},
        {ID_MOVE_OBJECTS, "move-objects"},
        {ID_LINE, "line"},
        {ID_ANGLE, "angle"},
        {ID_ELLIPSE, "ellipse"},
        {ID_ARROW, "arrow"},
        {ID_ANNOTATION, "annotation"},
        {ID_DENSITY_METER, "density-meter"},
        {ID_CINE_FRAME_BACK, "frame-back"},
        {ID_CINE_PLAY, "play"},
        {ID_CINE_STOP, "stop"},
        {ID_CINE_FRAME_FORWARD, "frame-forward"},
        {ID_CINE_SPEED, "playback-speed"},
    };
    auto it = icons.find(nID);
    return it == icons.end() ? std::string() : it->second;
}

// The union of the ids in every listed menu, every toolbar button and every accelerator, sorted
// and without duplicates. It includes placeholder ids such as ID_STORED_WINDOW_FIRST and
// keyboard-only ones such as ID_TOOLS_OFF.
std::vector<int> AllResourceCommandIDs()
{
    std::set<int> ids;
    for (int nMenu : GetMenuResourceIDs())
        CollectIDs(GetMenuResource(nMenu), ids);
    for (const CToolBarDef& bar : GetToolBars())
        for (int nID : bar.buttons)
            if (nID != 0)
                ids.insert(nID);
    // No zero check is needed here, since no accelerator entry holds id 0.
    for (const CAccelDef& accel : GetAccelerators())
        ids.insert(accel.nID);
    return std::vector<int>(ids.begin(), ids.end());
}
