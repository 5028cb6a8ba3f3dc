#pragma once
// PopupMenu1, the pop-up menu of the agent's tray icon, built apart from the main window so that a
// test can inspect it inside its own process: another process cannot read a menu under Wine.

#include <windows.h>

#include <functional>
#include <optional>

#include "AutostartSwitch.h"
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

// The autostart item's mark and a click on it. The click shows the new state at once, and the item
// stays greyed until the change is done: the elevated step waits for Windows' prompt for as long
// as the user takes, the agent's messages are handled meanwhile, and a second click then starts
// no second step.
class AutostartMark {
 public:
  AutostartMark(HMENU menu, UINT startCommand, bool on);

  bool On() const { return on_; }

  // Sets the mark to the other state and carries the change out. Gives the change whose failure
  // the agent reports (true: the write, false: the removal), or nothing. windowAlive() tells after
  // the change whether the agent still runs; one closed meanwhile shows nothing more.
  std::optional<bool> Click(AutostartActions& actions, const std::function<bool()>& windowAlive);

 private:
  void Show() const;

  HMENU menu_;
  UINT command_;
  bool on_;
  bool switching_ = false;  // a click's change, the elevated step perhaps, runs
};

}  // namespace zx::agent
