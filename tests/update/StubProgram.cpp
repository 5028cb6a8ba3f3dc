// A stand-in for an installer and for the main program: records its start and its end under its
// own file name in the record named by ZX_UPDATE_RECORD, and takes a while in between like a real
// installer, so that a caller that does not wait would let the next one overlap.

#include <windows.h>

#include <string>

#include "StubRecord_win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t record[MAX_PATH * 2] = {};
  if (GetEnvironmentVariableW(L"ZX_UPDATE_RECORD", record, MAX_PATH * 2) == 0) return 2;
  wchar_t module[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH * 2);
  std::wstring name = module;
  name = name.substr(name.find_last_of(L"\\/") + 1);

  // Two installers at once would both hold this mutex. The agent, started again after them, runs
  // beside the main program and takes no part.
  HANDLE running = name == L"zx_agent.exe" ? nullptr : CreateMutexW(nullptr, FALSE, L"ZxUpdateTestInstallerRunning");
  const bool overlap = running != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
  zx::test::AppendRecord(record, "start " + zx::test::Narrow(name) + (overlap ? " overlapping" : ""));
  Sleep(300);
  zx::test::AppendRecord(record, "end " + zx::test::Narrow(name));
  if (running) CloseHandle(running);
  return 0;
}
