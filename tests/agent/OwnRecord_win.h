#pragma once
// The record the agent's stand-in programs keep beside themselves: one UTF-16 line a start, appended
// to a file in the program's own folder.

#include <windows.h>

#include <string>

namespace zx::test {

// Appends the line (CR LF added) to `fileName` in this program's folder; false when it cannot.
inline bool AppendToOwnRecord(const wchar_t* fileName, const std::wstring& line) {
  wchar_t path[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring record = path;
  record.resize(record.find_last_of(L'\\') + 1);
  record += fileName;
  const std::wstring text = line + L"\r\n";
  HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
  CloseHandle(file);
  return true;
}

}  // namespace zx::test
