// A stand-in for the main program: each start adds a line to "starts.txt" in its own folder, so a
// test sees how often the agent started it and with which current directory.

#include <windows.h>

#include <string>

#include "OwnRecord_win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t current[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  return zx::test::AppendToOwnRecord(L"starts.txt", current) ? 0 : 1;
}
