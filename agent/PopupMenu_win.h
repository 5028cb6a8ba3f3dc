#pragma once
// PopupMenu1, the pop-up menu of the agent's tray icon, built apart from the main window so that a
// test can inspect it inside its own process: another process cannot read a menu under Wine.

#include <windows.h>

#include "ScopedWin_win.h"

namespace zx::agent {

// The command each item sends to the main window.
struct PopupMenuCommands {
  UINT zx, start, webpage, webforum, webkonsum, webonline, webmail, konec;
};

// The menu with its "Web" submenu, "Zavrometix" its default item and the autostart mark on, as at
// every start. The caller destroys it (DestroyMenu takes the submenu with it).
HMENU CreatePopupMenu1(const PopupMenuCommands& commands);

// The system's UAC shield, size × size pixels, as the 32-bit bitmap with premultiplied alpha that a
// menu draws beside an item; empty where the system has no shield.
win::ScopedBitmap CreateShieldBitmap(int size);

// Asked each time the menu opens, since the rights may change while the agent runs: the autostart
// item carries the shield while the agent may not write the Run key, so a click means Windows'
// prompt, and none where it may.
void ShowAutostartShield(HMENU menu, UINT startCommand, HBITMAP shield);

}  // namespace zx::agent
