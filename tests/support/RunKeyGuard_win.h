#pragma once
// The agent's autostart value and the Run key for the Wine tests: read, written, taken away and
// locked as a standard user meets it, and put back as it was.

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ScopedWin_win.h"

namespace zx::test {

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kValueName[] = L"Zavrometix Agent";
inline constexpr REGSAM kView32 = KEY_WOW64_32KEY, kView64 = KEY_WOW64_64KEY;

// The agent's autostart value and the Run key itself, put back as they were after each test. Read
// and written in the registry view of 32-bit programs, named explicitly: on 64-bit Windows that is
// where a 32-bit program's Run entries live (under Wow6432Node), and where Windows starts them
// from; on 32-bit Windows there is only this view and the flag changes nothing.
class RunKeyGuard {
 public:
  RunKeyGuard() : keyExisted_(KeyExists()), value_(Read()) {}
  ~RunKeyGuard() {
    UnlockKey();
    if (!keyExisted_) {
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kRunKey, kView32, 0);
      return;
    }
    EnsureKey();
    if (value_)
      Write(*value_);
    else
      Delete();
  }

  // The value in the Run key of the view (or in another key, to look at a view by its real name).
  static std::optional<std::wstring> Read(const wchar_t* subkey = kRunKey, REGSAM view = kView32) {
    wchar_t data[1024];
    DWORD type = 0, size = sizeof data - sizeof(wchar_t);
    win::ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ | view, key.receive()) != ERROR_SUCCESS)
      return std::nullopt;
    const LONG result = RegQueryValueExW(key.get(), kValueName, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    // The stored size counts the terminating NUL.
    if (size == 0 || data[size / sizeof(wchar_t) - 1] != L'\0') return L"<size without NUL>";
    return std::wstring(data, size / sizeof(wchar_t) - 1);
  }
  static bool KeyExists() {
    win::ScopedRegKey key;
    return OpenRunKey(KEY_READ, key);
  }
  static void EnsureKey() {
    win::ScopedRegKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS | kView32, nullptr,
                              key.receive(), nullptr),
              ERROR_SUCCESS);
  }
  static void Write(const std::wstring& data) {
    win::ScopedRegKey key;
    ASSERT_TRUE(OpenRunKey(KEY_ALL_ACCESS, key));
    RegSetValueExW(key.get(), kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  }
  static void Delete() {
    win::ScopedRegKey key;
    if (OpenRunKey(KEY_ALL_ACCESS, key)) RegDeleteValueW(key.get(), kValueName);
  }
  // Takes the Run key away with its values; the destructor brings them back.
  void RemoveKey() {
    {
      win::ScopedRegKey key;
      if (!OpenRunKey(KEY_ALL_ACCESS, key)) return;
      for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        BYTE data[4096];
        DWORD nameLength = 512, type = 0, size = sizeof data;
        if (RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        others_.push_back({std::wstring(name, nameLength), type, std::string(reinterpret_cast<char*>(data), size)});
      }
    }
    ASSERT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kRunKey, kView32, 0), ERROR_SUCCESS);
    removed_ = true;
  }
  void RestoreKey() {
    if (!removed_) return;
    removed_ = false;
    EnsureKey();
    win::ScopedRegKey key;
    ASSERT_TRUE(OpenRunKey(KEY_ALL_ACCESS, key));
    for (const auto& v : others_)
      RegSetValueExW(key.get(), v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                     static_cast<DWORD>(v.data.size()));
  }
  // Who may write the locked key. Read-only: nobody, not even this test's own full rights. For
  // Administrators only: as Windows ships it, so that a process without the Administrators group
  // (test::LimitedToken) is refused while this test still writes.
  enum class Lock { kReadOnly, kAdministratorsOnly };
  // The key's own DACL comes back at UnlockKey or, whatever happened, in the destructor. Such a
  // DACL lives only as long as the wineserver, which the test run keeps.
  void LockKey(Lock lock = Lock::kReadOnly) {
    win::ScopedRegKey key;
    ASSERT_TRUE(OpenRunKey(WRITE_DAC | READ_CONTROL, key));
    DWORD size = 0;
    RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
    ownDacl_.assign(size, 0);
    ASSERT_EQ(RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, ownDacl_.data(), &size), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR locked = nullptr;
    const wchar_t* sddl = lock == Lock::kReadOnly ? L"D:P(A;;KR;;;WD)(A;;KR;;;BA)(A;;KR;;;SY)"
                                                  : L"D:P(A;;KA;;;BA)(A;;KR;;;WD)(A;;KA;;;SY)";
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &locked, nullptr));
    locked_ = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, locked) == ERROR_SUCCESS;
    LocalFree(locked);
    ASSERT_TRUE(locked_);
    win::ScopedRegKey writable;
    EXPECT_EQ(OpenRunKey(KEY_SET_VALUE, writable), lock == Lock::kAdministratorsOnly)
        << "the key's rights are not what the lock asks";
  }
  void UnlockKey() {
    if (!locked_) return;
    locked_ = false;
    win::ScopedRegKey key;
    ASSERT_TRUE(OpenRunKey(WRITE_DAC, key));  // the owner keeps the right to change the DACL
    EXPECT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, ownDacl_.data()), ERROR_SUCCESS);
  }

 private:
  static bool OpenRunKey(REGSAM access, win::ScopedRegKey& key) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, access | kView32, key.receive()) == ERROR_SUCCESS;
  }

  struct Value {
    std::wstring name;
    DWORD type;
    std::string data;
  };
  bool keyExisted_ = false;
  bool removed_ = false;
  bool locked_ = false;
  std::vector<BYTE> ownDacl_;
  std::optional<std::wstring> value_;
  std::vector<Value> others_;
};

}  // namespace zx::test
