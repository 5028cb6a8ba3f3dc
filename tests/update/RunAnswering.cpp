// The demo's stand-in user: runs update.exe, answers every message box it shows with OK, and
// reports the boxes and the updater's standard output once it and all it started have ended. An
// agent that update.exe started again stays: it is reported, and then the user quits it.
//   run_answering.exe UPDATE_EXE [PARAMETER...]
// The parameters are passed on unquoted, as the main program passes its path.

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <tlhelp32.h>

#include "Windows_win.h"

namespace {

void Print(const std::wstring& text) {
  std::wstring line = text + L"\n";
  int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

std::wstring Visible(std::wstring text) {
  for (std::size_t at; (at = text.find(L"\r\n")) != std::wstring::npos;) text.replace(at, 2, L" / ");
  return text;
}

// The processes of the job that are still running, by process id and program file name.
std::vector<std::pair<DWORD, std::wstring>> Running(HANDLE job) {
  const std::set<DWORD> pids = zx::test::JobProcessIds(job);
  std::vector<std::pair<DWORD, std::wstring>> running;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (pids.count(entry.th32ProcessID)) running.emplace_back(entry.th32ProcessID, entry.szExeFile);
  CloseHandle(snapshot);
  return running;
}

// Quits an agent as its user does: WM_CLOSE to its window.
void QuitAgent(DWORD pid) {
  for (HWND w = FindWindowW(L"TForm1", nullptr); w; w = FindWindowExW(nullptr, w, L"TForm1", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid) PostMessageW(w, WM_CLOSE, 0, 0);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  for (int i = 2; i < argc; ++i) command += L" " + std::wstring(argv[i]);

  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring outPath = std::wstring(temp) + L"update-output.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi)) {
    Print(L"update.exe does not start");
    return 1;
  }
  AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);

  std::set<HWND> answered;
  const DWORD start = GetTickCount();
  while (WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
    if (GetTickCount() - start > 60000) {
      Print(L"update.exe did not end within 60 s");
      TerminateProcess(pi.hProcess, 99);
      break;
    }
    for (HWND box : zx::test::VisibleWindowsOf(pi.dwProcessId, L"#32770")) {
      wchar_t caption[256] = {}, text[1024] = {};
      GetWindowTextW(box, caption, 256);
      GetDlgItemTextW(box, 0xFFFF, text, 1024);
      if (answered.count(box) || caption[0] == 0 || text[0] == 0) continue;
      Print(L"message box \"" + std::wstring(caption) + L"\": " + Visible(text) + L"  -> OK");
      answered.insert(box);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(pi.hProcess, &exitCode);

  // Everything update.exe started belongs to the job: wait until it has all ended, but for an agent
  // started again, which stays until its user quits it.
  std::vector<std::pair<DWORD, std::wstring>> running;
  for (DWORD begin = GetTickCount(); GetTickCount() - begin < 60000; Sleep(20)) {
    running = Running(job);
    if (std::all_of(running.begin(), running.end(), [](const auto& p) { return p.second == L"zx_agent.exe"; })) break;
  }
  for (const auto& [pid, name] : running) {
    if (name != L"zx_agent.exe") continue;
    Print(L"update.exe started the agent again: zx_agent.exe runs (the user quits it)");
    QuitAgent(pid);
  }
  CloseHandle(out);

  Print(L"update.exe ended with exit code " + std::to_wstring(exitCode));
  HANDLE in = CreateFileW(outPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  char buffer[4096];
  DWORD read = 0;
  if (in != INVALID_HANDLE_VALUE && ReadFile(in, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    std::string lines(buffer, read);
    for (std::size_t at = 0, end; (end = lines.find("\r\n", at)) != std::string::npos; at = end + 2) {
      // The line is in the system's ANSI code page.
      std::wstring wide(end - at, L'\0');
      wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, lines.data() + at, static_cast<int>(end - at),
                                                               wide.data(), static_cast<int>(wide.size()))));
      Print(L"update.exe standard output: " + wide);
    }
  }
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  DeleteFileW(outPath.c_str());
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(job);
  return static_cast<int>(exitCode);
}
