#include "Autostart.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "AgentCommandLine.h"
#include "AgentTexts.h"
#include "ScopedWin_win.h"
#include "ZxError.h"

namespace zx::agent {

namespace {

// A 32-bit program without a view flag works in the 32-bit view on 64-bit Windows, where Windows
// starts its Run entries from.
bool OpenRunKey(REGSAM access, win::ScopedRegKey& key) {
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, Cp1250ToWide(kRunKey).c_str(), 0, access, key.receive()) == ERROR_SUCCESS;
}

// The value's stored bytes, or nothing when the key or the value cannot be read.
bool ReadValue(const std::wstring& valueName, DWORD& type, std::vector<BYTE>& bytes) {
  win::ScopedRegKey key;
  if (!OpenRunKey(KEY_QUERY_VALUE, key)) return false;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  bytes.resize(size);
  return RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS &&
         size == bytes.size();
}

}  // namespace

void SetAutostart(bool enabled, const std::wstring& programPath) {
  const std::wstring valueName = Cp1250ToWide(kAutostartValueName);
  DWORD type = REG_NONE;
  std::vector<BYTE> stored;
  const bool present = ReadValue(valueName, type, stored);
  if (enabled) {
    const std::wstring data = AutostartValueData(programPath);
    const DWORD characters = static_cast<DWORD>(data.size()) + 1;  // the terminating NUL is stored
    const DWORD bytes = characters * sizeof(wchar_t);
    // The installer's value for this program: nothing to write, so a user who may only read the
    // key is not stopped.
    if (present && type == REG_SZ && stored.size() == bytes && std::memcmp(stored.data(), data.c_str(), bytes) == 0)
      return;
    // The key is made when missing: an uninstaller that emptied it may have taken it away.
    win::ScopedRegKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Cp1250ToWide(kRunKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        key.receive(), nullptr) != ERROR_SUCCESS ||
        RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes) !=
            ERROR_SUCCESS)
      throw ZxError(SetDataFailedText());
  } else if (present) {
    // A value that stays would start the agent at the next log-on although the mark is off.
    win::ScopedRegKey key;
    if (!OpenRunKey(KEY_ALL_ACCESS, key) || RegDeleteValueW(key.get(), valueName.c_str()) != ERROR_SUCCESS)
      throw ZxError(DeleteFailedText());
  }
}

}  // namespace zx::agent
