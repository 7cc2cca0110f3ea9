// Qt forms of the resources in res/: menus built from the menu tables over the frame's actions, tool
// icons, cursors, and the canvas that draws into a view's back buffer.
#pragma once

#include "res/UiResources.h"

#include <QCursor>
#include <QIcon>
#include <QImage>

#include <functional>
#include <memory>

class CCanvas;
class QAction;
class QMenu;
class QPalette;
class QWidget;

// Fills menu with the items of a menu table; each command becomes the action actionOf(id). A pop-up
// with column breaks is laid out in columns.
void FillMenu(QMenu* pMenu, const std::vector<CMenuItemDef>& items,
              const std::function<QAction*(int)>& actionOf);

// Drops '&&' to '&' for texts that are not mnemonics-aware (tool-bar titles).
QString MenuText(const std::string& strText);
// A menu or tool-bar text of the resources in the interface's language; a shortcut after a tab is kept.
QString TrMenu(const std::string& strText);
// The view's navigation key (VK_PRIOR, VK_NEXT, VK_HOME, VK_END, the arrows) for a Qt key, or 0.
int NavigationKeyOf(int nQtKey);

// Registers the icons and cursors compiled into the ui library (a static library, so its resources are
// not registered by themselves). Safe to call more than once.
void InitUiResources();

QIcon IconOf(int nID);
// Whether the palette is a dark theme's (its windows darker than mid grey).
bool IsDarkPalette(const QPalette& palette);
QCursor CursorOfResource(int nCursorID);

// A canvas drawing into image; the image must outlive it.
std::unique_ptr<CCanvas> MakeCanvas(QImage& image, double dScale = 1.0);
