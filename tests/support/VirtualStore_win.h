#pragma once
// The system's side of UAC virtualisation for the end-to-end tests: the policy values, set and put
// back, and where a path's VirtualStore copy lies. Wine virtualises nothing, so the tests place
// the copies themselves, where Windows would.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ScopedWin_win.h"
#include "Windows_win.h"

namespace zx::test {

// EnableLUA and EnableVirtualization, in the machine's own registry view; put back as they were.
class UacPolicyGuard {
 public:
  UacPolicyGuard() : lua_(Read(L"EnableLUA")), virtualization_(Read(L"EnableVirtualization")) {}
  ~UacPolicyGuard() {
    Write(L"EnableLUA", lua_);
    Write(L"EnableVirtualization", virtualization_);
  }
  UacPolicyGuard(const UacPolicyGuard&) = delete;
  UacPolicyGuard& operator=(const UacPolicyGuard&) = delete;

  static std::optional<DWORD> Read(const wchar_t* name) {
    win::ScopedRegKey key;
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | View(), key.receive()) != ERROR_SUCCESS ||
        RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      return std::nullopt;
    return value;
  }
  // No value removes it.
  static void Write(const wchar_t* name, std::optional<DWORD> value) {
    win::ScopedRegKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | View(), nullptr, key.receive(),
                        nullptr) != ERROR_SUCCESS)
      return;
    if (value)
      RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), sizeof(DWORD));
    else
      RegDeleteValueW(key.get(), name);
  }

 private:
  static constexpr wchar_t kKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  static REGSAM View() { return RunsOnWow64() ? KEY_WOW64_64KEY : 0; }
  std::optional<DWORD> lua_, virtualization_;
};

// "%ProgramData%", the machine's application data: Windows protects it as it protects Program
// Files, so a legacy program's writes there go to the user's VirtualStore.
inline std::filesystem::path ProgramDataFolder() {
  wchar_t folder[MAX_PATH * 2] = {};
  GetEnvironmentVariableW(L"ProgramData", folder, MAX_PATH * 2);
  return folder;
}

// "%LOCALAPPDATA%\VirtualStore\" followed by the path without its drive.
inline std::filesystem::path VirtualStoreCopy(const std::filesystem::path& path) {
  wchar_t local[MAX_PATH * 2] = {};
  GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH * 2);
  return std::filesystem::path(local) / L"VirtualStore" / path.relative_path();
}

// Removes a VirtualStore copy of a folder, with everything in it, when the test is over.
class VirtualStoreCleanup {
 public:
  explicit VirtualStoreCleanup(std::filesystem::path folder) : copy_(VirtualStoreCopy(folder)) {}
  ~VirtualStoreCleanup() {
    std::error_code ec;
    std::filesystem::remove_all(copy_, ec);
  }
  VirtualStoreCleanup(const VirtualStoreCleanup&) = delete;
  VirtualStoreCleanup& operator=(const VirtualStoreCleanup&) = delete;
  const std::filesystem::path& path() const { return copy_; }

 private:
  std::filesystem::path copy_;
};

}  // namespace zx::test
