#include "Autostart.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "AgentCommandLine.h"
#include "AgentTexts.h"
#include "ScopedWin_win.h"
#include "PathCompare_win.h"
#include "ZxError.h"

namespace zx::agent {

namespace {

// A 32-bit program without a view flag works in the 32-bit view on 64-bit Windows, where Windows
// starts its Run entries from.
LONG OpenKey(std::string_view name, REGSAM access, win::ScopedRegKey& key) {
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, Cp1250ToWide(name).c_str(), 0, access, key.receive());
}

// The value's stored bytes, or nothing when the key or the value cannot be read.
bool ReadValue(const std::wstring& valueName, DWORD& type, std::vector<BYTE>& bytes) {
  win::ScopedRegKey key;
  if (OpenKey(kRunKey, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  bytes.resize(size);
  return RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS &&
         size == bytes.size();
}

// The value's data as the agent writes it, the terminating NUL included.
std::vector<BYTE> AgentsBytes(const std::wstring& programPath) {
  const std::wstring data = AutostartValueData(programPath);
  const auto* first = reinterpret_cast<const BYTE*>(data.c_str());
  return std::vector<BYTE>(first, first + (data.size() + 1) * sizeof(wchar_t));
}

}  // namespace

// The agent may have been started by a path spelled otherwise than the value's (a shortcut in other
// letter case, an 8.3 short path): Windows takes both for one file, and so does the agent.
bool AutostartValueIsTheAgents(const std::wstring& programPath) {
  DWORD type = REG_NONE;
  std::vector<BYTE> stored;
  if (!ReadValue(Cp1250ToWide(kAutostartValueName), type, stored) || type != REG_SZ) return false;
  std::wstring data(reinterpret_cast<const wchar_t*>(stored.data()), stored.size() / sizeof(wchar_t));
  data.resize(std::min(data.size(), data.find(L'\0')));
  return win::ComparablePath(AutostartValuePath(data)) == win::ComparablePath(programPath);
}

DWORD ChangeAutostart(bool enabled, const std::wstring& programPath) {
  const std::wstring valueName = Cp1250ToWide(kAutostartValueName);
  if (enabled) {
    // The installer's value for this program: nothing to write, so a user who may only read the
    // key is not stopped.
    if (AutostartValueIsTheAgents(programPath)) return ERROR_SUCCESS;
    const std::vector<BYTE> bytes = AgentsBytes(programPath);
    // The key is made when missing: an uninstaller that emptied it may have taken it away.
    win::ScopedRegKey key;
    LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, Cp1250ToWide(kRunKey).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, key.receive(), nullptr);
    if (result == ERROR_SUCCESS)
      result = RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
    return static_cast<DWORD>(result);
  }
  DWORD type = REG_NONE;
  std::vector<BYTE> stored;
  if (!ReadValue(valueName, type, stored)) return ERROR_SUCCESS;
  // A value that stays would start the agent at the next log-on although the mark is off.
  win::ScopedRegKey key;
  LONG result = OpenKey(kRunKey, KEY_SET_VALUE, key);
  if (result == ERROR_SUCCESS) result = RegDeleteValueW(key.get(), valueName.c_str());
  return static_cast<DWORD>(result);
}

void SetAutostart(bool enabled, const std::wstring& programPath) {
  if (ChangeAutostart(enabled, programPath) != ERROR_SUCCESS)
    throw ZxError(enabled ? SetDataFailedText() : DeleteFailedText());
}

// The same rights the change asks for: to set a value in the key, or to add the key to its parent.
bool MayWriteAutostart() {
  win::ScopedRegKey key;
  const LONG opened = OpenKey(kRunKey, KEY_SET_VALUE, key);
  if (opened != ERROR_FILE_NOT_FOUND) return opened == ERROR_SUCCESS;
  const std::string_view run = kRunKey;
  win::ScopedRegKey parent;
  return OpenKey(run.substr(0, run.rfind('\\')), KEY_CREATE_SUB_KEY, parent) == ERROR_SUCCESS;
}

ElevatedStep ChangeAutostartElevated(HWND owner, bool enabled, const std::wstring& programPath,
                                     const std::function<bool()>& handleMessages) {
  const std::wstring parameters = AutostartParameters(enabled);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No error box of the shell's own: the agent reports a failure once, in its words.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.hwnd = owner;  // the prompt belongs to the agent, not to whatever window is in front
  info.lpVerb = L"runas";
  info.lpFile = programPath.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info)) return {ElevatedStep::Kind::kNotStarted, GetLastError()};
  win::ScopedHandle process(info.hProcess);
  if (!process) return {ElevatedStep::Kind::kNotStarted, ERROR_INVALID_HANDLE};
  // The prompt may stay open for long: the agent's menu, hot key and a close request are served
  // meanwhile, without a thread of its own and without polling.
  const HANDLE handle = process.get();
  for (;;) {
    const DWORD woken = MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0) break;
    if (woken == WAIT_FAILED) {
      const DWORD error = GetLastError();
      return {ElevatedStep::Kind::kEnded, error ? error : ERROR_INVALID_HANDLE};
    }
    if (!handleMessages()) return {ElevatedStep::Kind::kAbandoned, 0};
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(handle, &code)) code = GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE;
  return {ElevatedStep::Kind::kEnded, code};
}

}  // namespace zx::agent
