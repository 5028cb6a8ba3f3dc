#pragma once
// TrayIcon: the agent's icon in the notification area, its balloons, and the message pumping the
// reminder check needs while a balloon shows.

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <optional>

#include "ReminderCheck.h"
#include "ScopedWin_win.h"

namespace zx::agent {

// The agent's icon (resource 1) at one size; null when it cannot be loaded.
win::ScopedIcon LoadAgentIcon(HINSTANCE instance, int size);

// Pixels of an icon metric (SM_CXICON, SM_CXSMICON) at the scale `wnd` is shown at; without a
// window, or before Windows 10 1607, at the system's scale.
int IconSize(int metric, HWND wnd = nullptr);
// Pixels of an icon metric at the given DPI.
int IconSizeForDpi(int metric, UINT dpi);

class TTrayIcon : public ReminderNotifier {
 public:
  static constexpr UINT kCallbackMessage = WM_USER + 1024;  // 0x0800
  static constexpr UINT kIconId = 1;
  static constexpr UINT kPlainFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;

  // Creates the hidden tray window; onMenu opens the pop-up menu on a button press.
  TTrayIcon(HINSTANCE instance, std::function<void()> onMenu);
  ~TTrayIcon() override;  // removes the icon
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  // The first add, followed by the version call.
  void Startup();

  // ReminderNotifier
  void Pause(std::uint32_t milliseconds) override;
  bool ShowBalloonNotice(std::string_view title, std::string_view text, BalloonKind kind,
                         std::uint8_t timeoutSeconds) override;
  std::uint32_t TickCount() override;
  void ProcessMessages() override;
  void WaitForMessage(std::uint32_t milliseconds) override;

  // A WM_QUIT taken from the queue by a nested ProcessMessages: the message loop ends with it.
  std::optional<int> QuitRequested() const { return quit_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnIconEvent(LPARAM event);
  void TrayIconBalloonHintClick();
  bool Notify(DWORD operation);
  // monitorDpi: the new scale of the agent's window's monitor, as a change of scale announces it.
  bool LoadIconForScale(UINT monitorDpi = 0);

  HINSTANCE instance_ = nullptr;
  HWND wnd_ = nullptr;
  win::ScopedIcon icon_;  // the small-icon size of the notification area's scale
  int iconSize_ = 0;
  NOTIFYICONDATAW data_{};
  UINT taskbarCreated_ = 0;
  std::function<void()> onMenu_;
  std::optional<int> quit_;
};

}  // namespace zx::agent
