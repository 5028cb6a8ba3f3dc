// zx_pending.exe FILE...: the update setup's last step. Removes from the operations that Windows
// carries out at its next start every one whose source is one of the FILEs, so that a delete left
// for an earlier copy of a program does not take the copy just put in place. Every other operation
// stays. Exit code 0, or the Windows error of the refused registry call. The setup carries it and
// runs it from its temporary folder; it shows nothing.

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "PendingOperations_win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return static_cast<int>(GetLastError());
  const std::vector<std::wstring> files(arguments + 1, arguments + count);
  LocalFree(arguments);
  if (files.empty()) return ERROR_BAD_ARGUMENTS;
  return static_cast<int>(zx::win::RemovePendingOperationsOn(files));
}
