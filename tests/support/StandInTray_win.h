#pragma once
// The stand-in notification area of the Wine tests: a hidden "Shell_TrayWnd" window of the test's
// own that receives every Shell_NotifyIcon call of the programs under test, and the wait that keeps
// it answering.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zx::test {

// Handles messages until done() holds or the time runs out; never sleeps past a message.
inline bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = 8000) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(timeoutMs - elapsed, 50), QS_ALLINPUT);
  }
}

// One Shell_NotifyIcon call as the notification area receives it.
struct TrayCall {
  DWORD operation = 0;  // 0 add, 1 modify, 2 delete, 4 set version
  HWND wnd = nullptr;
  UINT id = 0;
  UINT flags = 0;
  UINT callbackMessage = 0;
  std::wstring tip, info, infoTitle;
  UINT timeoutOrVersion = 0;
  DWORD infoFlags = 0;
  DWORD tick = 0;
  UINT iconWidth = 0, iconHeight = 0, iconBpp = 0;  // the icon's image as the shell received it
};

// The stand-in notification area: the newest "Shell_TrayWnd" window receives every call.
class StandInTray {
 public:
  StandInTray() {
    static const ATOM atom = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = WindowProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"Shell_TrayWnd";
      return RegisterClassExW(&wc);
    }();
    (void)atom;
    wnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(wnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~StandInTray() { DestroyWindow(wnd_); }

  std::vector<TrayCall> calls;

  std::vector<TrayCall> Of(DWORD operation) const {
    std::vector<TrayCall> out;
    for (const auto& c : calls)
      if (c.operation == operation) out.push_back(c);
    return out;
  }
  // The balloons shown: each is a modify call that takes the old text away, then the one that
  // shows the new balloon.
  std::vector<TrayCall> Balloons() const {
    const auto modifies = Of(1);
    std::vector<TrayCall> out;
    for (std::size_t i = 1; i < modifies.size(); i += 2) {
      EXPECT_EQ(modifies[i - 1].info, L"");
      out.push_back(modifies[i]);
    }
    return out;
  }
  TrayCall Added() const { return Of(0).at(Of(0).size() - 1); }
  // Simulates the user at the icon, as the shell reports it to the agent.
  void IconEvent(UINT event) const {
    const TrayCall add = Added();
    PostMessageW(add.wnd, add.callbackMessage, add.id, event);
  }

 private:
  static std::wstring Text(const BYTE* p, std::size_t chars) {
    const auto* w = reinterpret_cast<const wchar_t*>(p);
    return std::wstring(w, std::find(w, w + chars, L'\0'));
  }
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<StandInTray*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (msg != WM_COPYDATA || !self) return DefWindowProcW(wnd, msg, wParam, lParam);
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cds->cbData < 0x3A0) return FALSE;
    const auto* p = static_cast<const BYTE*>(cds->lpData);
    auto u32 = [p](std::size_t at) {
      DWORD v;
      std::memcpy(&v, p + at, 4);
      return v;
    };
    TrayCall call;
    call.operation = static_cast<DWORD>(cds->dwData);
    call.wnd = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(u32(0x000)));
    call.id = u32(0x004);
    call.flags = u32(0x008);
    call.callbackMessage = u32(0x00C);
    call.tip = Text(p + 0x010, 128);
    call.info = Text(p + 0x118, 256);
    call.timeoutOrVersion = u32(0x318);
    call.infoTitle = Text(p + 0x31C, 64);
    call.infoFlags = u32(0x39C);
    if (cds->cbData >= 0x3C0) {
      call.iconWidth = u32(0x3B0);
      call.iconHeight = u32(0x3B4);
      call.iconBpp = u32(0x3BC);
    }
    call.tick = GetTickCount();
    self->calls.push_back(call);
    return TRUE;
  }
  HWND wnd_ = nullptr;
};

}  // namespace zx::test
