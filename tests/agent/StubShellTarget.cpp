// A stand-in for a program that the shell starts for the agent: the web browser and mail program
// (registered by the tests for http, https and mailto) or the agent's elevated copy. Each start
// adds a line to "opened.txt" in its own folder: its command line, a tab, and the show state it
// was asked for (-1 when none). A test that holds the event "ZxShellTargetHold" keeps it running
// until the event is set (10 s at most, then it ends with 258); it records its line when it goes
// and ends with the code in ZX_SHELL_TARGET_EXIT (0 without one).

#include <windows.h>

#include <cstdlib>
#include <string>

#include "OwnRecord_win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int exitCode = 0;
  wchar_t asked[16] = {};
  if (GetEnvironmentVariableW(L"ZX_SHELL_TARGET_EXIT", asked, 16)) exitCode = _wtoi(asked);
  if (HANDLE hold = OpenEventW(SYNCHRONIZE, FALSE, L"ZxShellTargetHold")) {
    if (WaitForSingleObject(hold, 10000) != WAIT_OBJECT_0) exitCode = WAIT_TIMEOUT;
    CloseHandle(hold);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
  if (!zx::test::AppendToOwnRecord(L"opened.txt", std::wstring(GetCommandLineW()) + L"\t" + std::to_wstring(show)))
    return 1;
  return exitCode;
}
