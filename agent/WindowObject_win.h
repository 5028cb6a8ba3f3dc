#pragma once
// The object behind one of the agent's windows: CreateWindowExW hands it over as the creation
// parameter, and the window keeps it in GWLP_USERDATA for its window procedure.

#include <windows.h>

namespace zx::agent {

template <typename T>
T* WindowObject(HWND wnd, UINT msg, LPARAM lParam) {
  if (msg == WM_NCCREATE)
    SetWindowLongPtrW(wnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  return reinterpret_cast<T*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

}  // namespace zx::agent
