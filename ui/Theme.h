// The colours of the windows around the images: dark (the default, for dim reading rooms), light, or the
// desktop's own. Dark and light use Qt's Fusion style, so that they look the same on every desktop; the
// image area is black in all three.
#pragma once

#include "ui/Settings.h"

class QPalette;

// Remembers the desktop's own style and palette; call once, before any theme is applied.
void RememberSystemTheme();
void ApplyTheme(ETheme nTheme);
QPalette DarkPalette();
