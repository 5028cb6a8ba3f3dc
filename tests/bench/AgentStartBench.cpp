// Under Wine: how long zx_agent.exe takes from its start to its message loop, with empty data
// files and with maximal ones (5000 vehicles, 5000 refuels, 5000 reminders, a 16 MB text store).
// The moment the loop waits for input is what WaitForInputIdle reports.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DataWriter.h"
#include "MainProgram.h"
#include "TConst.h"
#include "MaximalFiles.h"
#include "TestFiles.h"
#include "Windows_win.h"

namespace fs = std::filesystem;

namespace {

using zx::test::WindowsPath;

// Milliseconds from CreateProcess to the agent's idle message loop; -1 when it did not get there.
double StartToLoop(const fs::path& exe) {
  std::wstring command = L"\"" + exe.wstring() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  LARGE_INTEGER frequency, start, idle;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  const bool ready = WaitForInputIdle(pi.hProcess, 20000) == 0;
  QueryPerformanceCounter(&idle);

  // End it as the update installer does; a second copy would otherwise hold the hot key.
  for (int i = 0; i < 200 && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; ++i) {
    HWND form = FindWindowW(L"TForm1", nullptr);
    if (form) PostMessageW(form, WM_CLOSE, 0, 0);
    WaitForSingleObject(pi.hProcess, 50);
  }
  if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ready ? 1000.0 * static_cast<double>(idle.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart)
               : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int wmain() {
  zx::test::TempDir root;
  const fs::path empty = root.path() / "empty", maximal = root.path() / "maximal";
  for (const auto& folder : {empty, maximal}) {
    fs::create_directories(folder);
    fs::copy_file(WindowsPath(ZX_AGENT_EXE), folder / "zx_agent.exe");
  }
  zx::test::WriteFile(empty / "data.zxt", "");
  zx::test::WriteMaximalFiles(maximal);

  constexpr int kRuns = 7;
  std::vector<double> emptyTimes, maximalTimes;
  for (int i = 0; i < kRuns; ++i) {
    emptyTimes.push_back(StartToLoop(empty / "zx_agent.exe"));
    maximalTimes.push_back(StartToLoop(maximal / "zx_agent.exe"));
  }
  std::printf("agent start to message loop, median of %d: empty files %.1f ms, maximal files %.1f ms\n", kRuns,
              Median(emptyTimes), Median(maximalTimes));
  return Median(emptyTimes) < 0 || Median(maximalTimes) < 0 ? 1 : 0;
}
