// Resource and command ids of menus, toolbars, dialogs, strings, palettes and cursors.
#pragma once

enum : int {
    IDP_OLE_INIT_FAILED = 100,
    IDS_COLOR_DEPTH_LOW = 114,
    IDR_MAINFRAME = 128,
    IDR_TavolinTYPE = 129,
    ID_BROWSE = 32772,
    ID_APP_ABOUT = 57664,
};
