#pragma once
// The record the stand-in programs of the update tests share: one line per event, appended under a
// named mutex so that the lines of several processes keep their real order.

#include <windows.h>

#include <string>

namespace zx::test {

inline void AppendRecord(const std::wstring& recordPath, const std::string& line) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"ZxUpdateTestRecord");
  if (mutex) WaitForSingleObject(mutex, 10000);
  HANDLE file = CreateFileW(recordPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    std::string text = line + "\n";
    DWORD written = 0;
    SetFilePointer(file, 0, nullptr, FILE_END);
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  }
  if (mutex) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
}

inline std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace zx::test
