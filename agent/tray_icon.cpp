#include "tray_icon.h"

#include <algorithm>
#include <string>

#include "Cp1250.h"
#include "WindowObject_win.h"

namespace zx::agent {

namespace {

constexpr wchar_t kTrayWindowClass[] = L"TZXTrayIcon";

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

template <std::size_t N>
void CopyCut(wchar_t (&field)[N], std::string_view text, std::size_t limit) {
  const std::wstring wide = Cp1250ToWide(text);
  const std::size_t n = std::min({wide.size(), limit, N - 1});
  std::copy_n(wide.data(), n, field);
  field[n] = L'\0';
}

}  // namespace

TTrayIcon::TTrayIcon(HINSTANCE instance, HICON icon, std::function<void()> onMenu)
    : taskbarCreated_(RegisterTaskbarCreated()), onMenu_(std::move(onMenu)) {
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
  data_.hIcon = icon;
  data_.szTip[0] = L'\0';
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
    Notify(NIM_ADD);
    return 0;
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
