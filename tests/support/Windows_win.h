#pragma once
// Looking at another process's windows from a test, as a user would see them.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <set>
#include <string_view>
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

// A file of the build, from its Unix path, as Windows sees it under Wine: drive Z: is the root.
inline std::filesystem::path WindowsPath(const char* unixPath) {
  std::wstring path = L"Z:" + std::filesystem::path(unixPath).wstring();
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// The ids of the processes in a job that are still running (the first 64).
inline std::set<DWORD> JobProcessIds(HANDLE job) {
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[63];
  } ids{};
  ids.list.NumberOfAssignedProcesses = 64;
  std::set<DWORD> pids;
  if (QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr))
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i)
      pids.insert(static_cast<DWORD>(ids.list.ProcessIdList[i]));
  return pids;
}

inline std::wstring WindowText(HWND window) {
  wchar_t text[1024] = {};
  if (window) GetWindowTextW(window, text, 1024);
  return text;
}

// Whether this 32-bit process runs on 64-bit Windows (WoW64).
inline bool RunsOnWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The kind of Windows the test run asked for (ZX_WINEARCH of the Wine scripts): a 64-bit run that
// silently ran in a 32-bit prefix would prove nothing.
inline bool Wow64Asked() {
  const char* arch = std::getenv("ZX_WINEARCH");
  return arch && std::string_view(arch) == "win64";
}

// Where an installer puts the programs: "<ProgramFiles>\Zavrometix", which on 64-bit Windows is
// under "C:\Program Files (x86)". Tests make their folders below it (TempDir's base).
inline std::filesystem::path ProgramFilesFolder() {
  wchar_t programFiles[MAX_PATH] = {};
  GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH);
  return std::filesystem::path(programFiles) / L"Zavrometix";
}

// A path the file functions take at any length: past MAX_PATH, a drive path gets the \\?\ prefix.
inline std::wstring LongPathSafe(const std::wstring& path) {
  if (path.size() < MAX_PATH || path.size() < 3 || path[1] != L':' || path[2] != L'\\') return path;
  return L"\\\\?\\" + path;
}

// A primary token like this process's, with the Administrators group for denying only: a process
// started with it (CreateProcessAsUserW) is refused what only administrators may do, as a program
// under UAC is that was not elevated. Wine runs every program with full rights but honours such a
// token, and whatever the process starts, "runas" included, inherits it. Null when not made; the
// caller closes it.
inline HANDLE LimitedToken() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY, &own))
    return nullptr;
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  SID_AND_ATTRIBUTES denyOnly{administrators, 0};
  HANDLE limited = nullptr;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
      !CreateRestrictedToken(own, 0, 1, &denyOnly, 0, nullptr, 0, nullptr, &limited))
    limited = nullptr;
  CloseHandle(own);
  return limited;
}

}  // namespace zx::test
