#include "ui/LockKeys.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// Xlib's headers define macros (None, Bool, Status...) that Qt's own names collide with, so they come
// last and stay in this file.
#include <X11/XKBlib.h>

int ReadLockKeyState()
{
    auto* pX11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* pDisplay = pX11 != nullptr ? pX11->display() : nullptr;
    if (pDisplay == nullptr)
        return -1;
    // The indicators by name: their bit positions in the keyboard map differ between layouts.
    static const char* const names[] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    static Atom atoms[3] = {0, 0, 0};
    int nState = 0;
    for (int i = 0; i < 3; ++i) {
        if (atoms[i] == 0)
            atoms[i] = XInternAtom(pDisplay, names[i], True);
        Bool bOn = False;
        if (atoms[i] != 0 && XkbGetNamedIndicator(pDisplay, atoms[i], nullptr, &bOn, nullptr, nullptr) && bOn)
            nState |= 1 << i;
    }
    return nState;
}
