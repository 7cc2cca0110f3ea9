// The Caps, Num and Scroll Lock state for the status bar's indicators, read from the display server.
#pragma once

enum ELockKey { LOCK_CAPS = 1, LOCK_NUM = 2, LOCK_SCROLL = 4 };

// The lock keys that are on (ELockKey bits), or -1 when the platform does not tell (Wayland, offscreen).
int ReadLockKeyState();
