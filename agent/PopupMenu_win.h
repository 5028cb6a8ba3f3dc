#pragma once
// PopupMenu1, the pop-up menu of the agent's tray icon, built apart from the main window so that a
// test can inspect it inside its own process: another process cannot read a menu under Wine.

#include <windows.h>

namespace zx::agent {

// The command each item sends to the main window.
struct PopupMenuCommands {
  UINT zx, start, webpage, webforum, webkonsum, webonline, webmail, konec;
};

// The menu with its "Web" submenu, "Zavrometix" its default item and the autostart mark on, as at
// every start. The caller destroys it (DestroyMenu takes the submenu with it).
HMENU CreatePopupMenu1(const PopupMenuCommands& commands);

}  // namespace zx::agent
