#pragma once
// TForm1: the agent's hidden main window with its tray icon, pop-up menu, hot key and timer, and
// the program-wide state they share.

#include <windows.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "IDString.h"
#include "PopupMenu_win.h"
#include "ReminderFile.h"
#include "VehicleLog.h"
#include "tray_icon.h"

namespace zx::agent {

// Set once at start-up: the program file and its folder, with the trailing separator.
extern std::wstring ProgramPath;
extern std::wstring ProgramDir;

// Filled once by FormCreate and only read afterwards.
extern VehicleLogTables VehicleLog;
extern ReminderTables Reminders;
// The text store, from FormCreate until "Konec".
extern std::unique_ptr<TIDStrings> Store;

// An error of an event handler, in a box titled with the application title.
void ShowErrorBox(const std::exception& error);

class TForm1 {
 public:
  explicit TForm1(HINSTANCE instance);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  void FormCreate();
  // The message loop; returns the exit code once the main window is closed.
  int Run();

 private:
  enum Command : UINT { kZx = 100, kStart, kWebpage, kWebforum, kWebkonsum, kWebonline, kWebmail, kKonec };
  static constexpr UINT_PTR kTimer1 = 1;
  static constexpr int kHotKeyId = 1;

  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnCommand(UINT id);
  void OnDestroy();
  void BuildPopupMenu();
  void OpenPopupMenu();

  bool TrayIconStartup() const;
  void Timer1Timer();
  void HotKeyHotKey();
  void _zxClick();
  void _startClick();
  void _konecClick();
  void OpenWebPage(const std::string& address);
  void OpenMailMessage();

  HWND wnd_ = nullptr;
  win::ScopedIcon largeIcon_, smallIcon_;  // the class icons, at the system's scale
  HMENU PopupMenu1 = nullptr;
  std::optional<AutostartMark> autostartMark_;
  win::ScopedBitmap shield_;  // the UAC shield at the menu's small-icon size
  int shieldSize_ = 0;
  std::unique_ptr<TTrayIcon> TrayIcon;
};

}  // namespace zx::agent
