#include "tray_icon.h"

#include <algorithm>
#include <string>

#include "Cp1250.h"
#include "WindowObject_win.h"

namespace zx::agent {

namespace {

constexpr wchar_t kTrayWindowClass[] = L"TZXTrayIcon";
constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED: a monitor's scale changed (Windows 8.1 on)

// The version-2 record: balloons, no GUID item; the same size on every Windows since 2000.
constexpr DWORD kRecordSize = NOTIFYICONDATAW_V2_SIZE;
static_assert(NOTIFYICONDATAW_V2_SIZE == 936, "the W twin of the 488-byte ANSI version-2 record");

// "TaskbarCreated" exists from comctl32 4.71 on; older shells never announce a new taskbar.
UINT RegisterTaskbarCreated() {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(L"comctl32.dll", &ignored);
  if (size == 0) return 0;
  std::string buffer(size, '\0');
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(L"comctl32.dll", 0, size, buffer.data()) ||
      !VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info)
    return 0;
  return info->dwFileVersionMS > 0x00040046 ? RegisterWindowMessageW(L"TaskbarCreated") : 0;
}

// Functions of newer Windows than the oldest the agent runs on, looked up when they are there.
template <typename Function>
Function User32Function(const char* name) {
  const FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

template <std::size_t N>
void CopyCut(wchar_t (&field)[N], std::string_view text, std::size_t limit) {
  const std::wstring wide = Cp1250ToWide(text);
  const std::size_t n = std::min({wide.size(), limit, N - 1});
  std::copy_n(wide.data(), n, field);
  field[n] = L'\0';
}

}  // namespace

// LoadImage picks the image of the group that fits the size, so each scale gets pixels drawn for it.
win::ScopedIcon LoadAgentIcon(HINSTANCE instance, int size) {
  return win::ScopedIcon(
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
}

int IconSize(int metric, HWND wnd) {
  using DpiForWindow = UINT(WINAPI*)(HWND);
  static const auto dpiForWindow = User32Function<DpiForWindow>("GetDpiForWindow");
  // A per-monitor aware program sees the system's scale of its start in GetSystemMetrics; a window's
  // own DPI follows its monitor and a change of scale without a new log-on.
  if (wnd && dpiForWindow)
    if (const UINT dpi = dpiForWindow(wnd)) return IconSizeForDpi(metric, dpi);
  return GetSystemMetrics(metric);
}

int IconSizeForDpi(int metric, UINT dpi) {
  using MetricsForDpi = int(WINAPI*)(int, UINT);
  static const auto metricsForDpi = User32Function<MetricsForDpi>("GetSystemMetricsForDpi");
  if (metricsForDpi) return metricsForDpi(metric, dpi);
  // Windows 8.1 announces a change of scale but has no metrics for it: the system's, scaled.
  HDC screen = GetDC(nullptr);
  const int systemDpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return MulDiv(GetSystemMetrics(metric), static_cast<int>(dpi), systemDpi > 0 ? systemDpi : 96);
}

TTrayIcon::TTrayIcon(HINSTANCE instance, std::function<void()> onMenu)
    : instance_(instance), taskbarCreated_(RegisterTaskbarCreated()), onMenu_(std::move(onMenu)) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kTrayWindowClass;
  RegisterClassExW(&wc);
  // A top-level window (never shown), so that the "TaskbarCreated" broadcast reaches it.
  wnd_ =
      CreateWindowExW(WS_EX_TOOLWINDOW, kTrayWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, this);

  data_.cbSize = kRecordSize;
  data_.hWnd = wnd_;
  data_.uID = kIconId;
  data_.uFlags = kPlainFlags;
  data_.uCallbackMessage = kCallbackMessage;
  LoadIconForScale();
  data_.szTip[0] = L'\0';
}

// The notification area draws its icons at its small-icon size: given an image of that size, it
// shows it pixel for pixel. Its scale is that of the taskbar's monitor; the agent's own hidden
// window, on the primary monitor, stands in when there is no taskbar. Tells whether the size changed.
bool TTrayIcon::LoadIconForScale(UINT monitorDpi) {
  const HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
  // A change of scale names the new one for the agent's window's monitor; where the taskbar is on
  // that monitor, it is the taskbar's too, whether or not the taskbar's window says so yet.
  const bool announced = monitorDpi != 0 && (!taskbar || MonitorFromWindow(taskbar, MONITOR_DEFAULTTONEAREST) ==
                                                             MonitorFromWindow(wnd_, MONITOR_DEFAULTTONEAREST));
  const int size =
      announced ? IconSizeForDpi(SM_CXSMICON, monitorDpi) : IconSize(SM_CXSMICON, taskbar ? taskbar : wnd_);
  if (size == iconSize_ && icon_.get()) return false;
  win::ScopedIcon icon = LoadAgentIcon(instance_, size);
  if (!icon.get()) return false;  // keep the one shown
  icon_ = std::move(icon);
  iconSize_ = size;
  data_.hIcon = icon_.get();
  return true;
}

TTrayIcon::~TTrayIcon() {
  Notify(NIM_DELETE);
  if (wnd_) DestroyWindow(wnd_);
}

void TTrayIcon::Startup() {
  Notify(NIM_ADD);
  data_.uVersion = 0;
  Notify(NIM_SETVERSION);
}

bool TTrayIcon::Notify(DWORD operation) { return Shell_NotifyIconW(operation, &data_) != FALSE; }

bool TTrayIcon::ShowBalloonNotice(std::string_view title, std::string_view text, BalloonKind kind,
                                  std::uint8_t timeoutSeconds) {
  data_.uFlags = kPlainFlags | NIF_INFO;
  data_.szInfo[0] = L'\0';
  Notify(NIM_MODIFY);

  CopyCut(data_.szInfo, text, 255);
  CopyCut(data_.szInfoTitle, title, 63);
  data_.uTimeout = timeoutSeconds * 1000u;
  data_.dwInfoFlags = static_cast<DWORD>(kind);
  const bool shown = Notify(NIM_MODIFY);
  data_.uFlags = kPlainFlags;
  return shown;
}

void TTrayIcon::Pause(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::uint32_t TTrayIcon::TickCount() { return GetTickCount(); }

void TTrayIcon::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit_ = static_cast<int>(msg.wParam);
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void TTrayIcon::WaitForMessage(std::uint32_t milliseconds) {
  MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void TTrayIcon::OnIconEvent(LPARAM event) {
  switch (event) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (onMenu_) onMenu_();
      break;
    case NIN_BALLOONUSERCLICK:
      TrayIconBalloonHintClick();
      break;
    default:  // double click, moves, releases, balloon shown or gone: nothing
      break;
  }
}

void TTrayIcon::TrayIconBalloonHintClick() { BalloonClicked = true; }

LRESULT TTrayIcon::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kCallbackMessage) {
    OnIconEvent(lParam);
    return 0;
  }
  if (taskbarCreated_ != 0 && msg == taskbarCreated_) {
    LoadIconForScale();  // a new taskbar may come with a new scale
    Notify(NIM_ADD);
    return 0;
  }
  switch (msg) {
    case kDpiChanged:
      // The window is never shown: the suggested rectangle needs no move.
      if (LoadIconForScale(LOWORD(wParam))) Notify(NIM_MODIFY);
      return 0;
    case WM_SETTINGCHANGE:
    case WM_DISPLAYCHANGE:
      if (LoadIconForScale()) Notify(NIM_MODIFY);
      break;
    default:
      break;
  }
  return DefWindowProcW(wnd_, msg, wParam, lParam);
}

LRESULT CALLBACK TTrayIcon::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<TTrayIcon>(wnd, msg, lParam);
  if (!self || !self->wnd_) return DefWindowProcW(wnd, msg, wParam, lParam);
  try {
    return self->OnMessage(msg, wParam, lParam);
  } catch (...) {
    return 0;  // the menu reports its own errors; nothing else here can fail
  }
}

}  // namespace zx::agent
