#include "Updater_win.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <optional>
#include <vector>

#include "MainProgram.h"
#include "ScopedWin_win.h"
#include "Texts.h"
#include "VirtualStore_win.h"

namespace zx::update {

static_assert(sizeof(void*) != 4 || sizeof(SHELLEXECUTEINFOW) == 60, "the shell's 32-bit structure");

namespace {

// The platform's error code for a failed ShellExecuteEx. After it has shown its own error box the
// shell may leave the last error at 0; the older result code in hInstApp still says what failed.
DWORD StartError(DWORD lastError, HINSTANCE instApp) {
  if (lastError != ERROR_SUCCESS) return lastError;
  switch (static_cast<int>(reinterpret_cast<INT_PTR>(instApp))) {
    case SE_ERR_FNF:
      return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF:
      return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED:
      return ERROR_ACCESS_DENIED;
    case SE_ERR_OOM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ERROR_BAD_FORMAT:
      return ERROR_BAD_FORMAT;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// The system's text for an error code, as the ANSI code page's bytes.
std::string SystemMessage(DWORD error) {
  char text[256];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  if (length == 0) return std::to_string(error);  // no text for it: the code at least
  return std::string(text, length);
}

// One line on standard output; without one (a GUI program started plainly) the line is lost.
void WriteStandardOutput(const std::string& line) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH * 4];
  DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 4, buffer, nullptr);
  return length == 0 || length >= MAX_PATH * 4 ? path : std::wstring(buffer, length);
}

std::wstring Utf8ToWide(std::string_view text) {
  if (text.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string WideToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

bool CloseWindowOfClass(std::string_view className, ClosedPrograms& closed) {
  HWND window = FindWindowW(Cp1250ToWide(className).c_str(), nullptr);
  if (window == nullptr) return false;
  DWORD pid = 0;
  if (GetWindowThreadProcessId(window, &pid) != 0) {
    win::ScopedHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (process) closed.processes.push_back(std::move(process));
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  return true;
}

ClosedPrograms CloseRunningPrograms() {
  ClosedPrograms closed;
  for (std::string_view className : {kUpdatePluginWindowClass, kMainWindowClass, kAgentWindowClass}) {
    const bool found = CloseWindowOfClass(className, closed);
    if (className == kAgentWindowClass) closed.agent = found;
  }
  return closed;
}

void WaitForClosedPrograms(const ClosedPrograms& closed, DWORD limitMs) {
  const DWORD start = GetTickCount();
  for (const win::ScopedHandle& process : closed.processes) {
    const DWORD elapsed = GetTickCount() - start;  // unsigned: right across the counter's wrap
    if (elapsed >= limitMs) return;
    WaitForSingleObject(process.get(), limitMs - elapsed);
  }
}

namespace {

std::wstring Upper(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// The full path of a process's program file, or nothing where the system does not say. The call
// exists from Windows Vista on and is looked up, so that the program still starts on XP.
std::optional<std::wstring> ImagePathOf(DWORD pid) {
  using QueryImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);
  static const auto query = reinterpret_cast<QueryImageName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryFullProcessImageNameW")));
  constexpr DWORD kQueryLimitedInformation = 0x1000;  // PROCESS_QUERY_LIMITED_INFORMATION
  if (query == nullptr) return std::nullopt;
  win::ScopedHandle process(OpenProcess(kQueryLimitedInformation, FALSE, pid));
  if (!process) return std::nullopt;
  std::vector<wchar_t> image(32768);
  DWORD length = static_cast<DWORD>(image.size());
  if (!query(process.get(), 0, image.data(), &length)) return std::nullopt;
  return std::wstring(image.data(), length);
}

// Whether a process of the program file runs, its path compared as Windows compares file names. A
// process whose path cannot be read counts when its file name is the program's: rather no second
// agent than one too many.
bool IsRunning(const std::wstring& programPath) {
  const std::wstring wanted = Upper(programPath);
  const std::wstring wantedName = wanted.substr(wanted.find_last_of(L"\\/") + 1);
  win::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (Upper(entry.szExeFile) != wantedName) continue;
    const auto image = ImagePathOf(entry.th32ProcessID);
    if (!image || Upper(*image) == wanted) return true;
  }
  return false;
}

}  // namespace

void RestartAgent(const ClosedPrograms& closed, const std::wstring& agentPath) {
  if (!closed.agent || !win::IsExistingFileW(agentPath) || IsRunning(agentPath)) return;
  ShellExecuteW(nullptr, L"open", agentPath.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void ShowCloseWarning() {
  MessageBoxW(nullptr, Cp1250ToWide(kWarningText).c_str(), Cp1250ToWide(kWarningCaption).c_str(),
              MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  const std::wstring wideSection = Utf8ToWide(section), wideKey = Utf8ToWide(key), wideFallback = Utf8ToWide(fallback);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    DWORD length = GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), wideFallback.c_str(), buffer.data(),
                                            static_cast<DWORD>(buffer.size()), path_.c_str());
    if (length + 1 < buffer.size()) return WideToUtf8(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 4);
  }
}

// A FullName may lie in the program's folder or anywhere else; Windows redirects by path, so any
// path in a protected folder has its VirtualStore copy. A copy that does not exist leaves the
// entry as written, relative or not.
std::wstring ShellRunner::Resolve(const std::string& path) const {
  const std::wstring written = Utf8ToWide(path);
  const auto copy = files_.StoreCopyOf(FullPath(written));
  return copy && win::IsExistingFileW(*copy) ? *copy : written;
}

bool ShellRunner::IsExistingFile(const std::string& path) const { return win::IsExistingFileW(Resolve(path)); }

void ShellRunner::RunAndWait(const std::string& path) {
  const std::wstring file = Resolve(path);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT;
  info.hwnd = GetActiveWindow();
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  SetLastError(ERROR_SUCCESS);
  if (!ShellExecuteExW(&info)) {
    WriteStandardOutput(ErrorLine(SystemMessage(StartError(GetLastError(), info.hInstApp))));
    return;
  }
  // Handed to a program that was already running: there is no process of ours to wait for.
  win::ScopedHandle process(info.hProcess);
  if (!process) return;
  while (WaitForSingleObject(process.get(), 50) == WAIT_TIMEOUT) {
  }
}

void StartMainProgram(const std::wstring& path) {
  if (win::IsExistingFileW(path)) ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace zx::update
