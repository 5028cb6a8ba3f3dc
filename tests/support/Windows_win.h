#pragma once
// Looking at another process's windows from a test, as a user would see them.

#include <windows.h>

#include <string>
#include <vector>

namespace zx::test {

struct WindowSearch {
  DWORD pid;
  const wchar_t* className;
  std::vector<HWND> found;

  static BOOL CALLBACK Match(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (owner == s->pid && IsWindowVisible(window) && std::wstring(name) == s->className) s->found.push_back(window);
    return TRUE;
  }
};

// The visible top-level windows of the class that belong to the process, newest first.
inline std::vector<HWND> VisibleWindowsOf(DWORD pid, const wchar_t* className) {
  WindowSearch search{pid, className, {}};
  EnumWindows(WindowSearch::Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

inline std::wstring WindowText(HWND window) {
  wchar_t text[1024] = {};
  if (window) GetWindowTextW(window, text, 1024);
  return text;
}

}  // namespace zx::test
