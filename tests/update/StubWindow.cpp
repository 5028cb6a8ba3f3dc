// A stand-in for a program of the product that owns a top-level window of a given class:
//   stub_window.exe CLASS RECORD [ignore]
// Every close request is recorded with its message and both parameters ("close CLASS WM_CLOSE 0 0",
// or "close CLASS WM_SYSCOMMAND 61536 0" for the system menu's Close), so that a second request, or
// one with other parameters, would show. The first WM_CLOSE ends the program a second later, as a
// program that still has work to finish, and "end CLASS" is its last line; with "ignore" it stays.
// WM_APP, posted by the test after the updater has ended, records "done CLASS" and ends the program:
// posted messages arrive in order, so every close request is recorded by then.

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "StubRecord_win.h"

namespace {

std::wstring g_record;
std::string g_class;
bool g_ignoresClose = false;
constexpr UINT_PTR kLifeTimer = 1, kEndTimer = 2;

void RecordClose(const char* message, WPARAM wParam, LPARAM lParam) {
  zx::test::AppendRecord(
      g_record, "close " + g_class + " " + message + " " + std::to_string(wParam) + " " + std::to_string(lParam));
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      RecordClose("WM_CLOSE", wParam, lParam);
      if (!g_ignoresClose) SetTimer(window, kEndTimer, 1000, nullptr);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) != SC_CLOSE) break;
      RecordClose("WM_SYSCOMMAND", wParam, lParam);
      return 0;
    case WM_APP:
      zx::test::AppendRecord(g_record, "done " + g_class);
      DestroyWindow(window);
      return 0;
    case WM_TIMER:
      if (wParam == kEndTimer) zx::test::AppendRecord(g_record, "end " + g_class);
      DestroyWindow(window);  // kLifeTimer: never outlive a test run that went wrong
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 2;
  const std::wstring className = argv[1];
  g_class = zx::test::Narrow(className);
  g_record = argv[2];
  g_ignoresClose = argc > 3 && std::wstring(argv[3]) == L"ignore";
  LocalFree(argv);

  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = className.c_str();
  if (!RegisterClassW(&wc)) return 3;
  HWND window = CreateWindowExW(0, className.c_str(), L"stub", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                instance, nullptr);
  if (window == nullptr) return 4;
  SetTimer(window, kLifeTimer, 120000, nullptr);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
