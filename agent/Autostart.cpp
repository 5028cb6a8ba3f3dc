#include "Autostart.h"

#include <windows.h>

#include "AgentCommandLine.h"
#include "AgentTexts.h"
#include "ScopedWin_win.h"
#include "ZxError.h"

namespace zx::agent {

void SetAutostart(bool enabled, const std::wstring& programPath) {
  const std::wstring valueName = Cp1250ToWide(kAutostartValueName);
  win::ScopedRegKey key;
  const bool opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, Cp1250ToWide(kRunKey).c_str(), 0, KEY_ALL_ACCESS,
                                    key.receive()) == ERROR_SUCCESS;
  if (enabled) {
    const std::wstring data = AutostartValueData(programPath);
    const DWORD characters = static_cast<DWORD>(data.size()) + 1;  // the terminating NUL is stored
    const DWORD bytes = characters * sizeof(wchar_t);
    if (!opened || RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                  bytes) != ERROR_SUCCESS)
      throw ZxError(SetDataFailedText());
  } else if (opened &&
             RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    RegDeleteValueW(key.get(), valueName.c_str());
  }
}

}  // namespace zx::agent
