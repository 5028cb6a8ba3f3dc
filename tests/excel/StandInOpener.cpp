// A stand-in for the user's spreadsheet program: registered in test prefixes as the "open" verb of
// .xlsx files, it records each start to the file named by ZX_OPENER_RECORD, one line a start, in
// UTF-8: the size of the file named on its command line as that file is at the start (-1 when there
// is none), a tab, the file's name as given, a tab, the whole command line. Then it ends.

#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t record[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableW(L"ZX_OPENER_RECORD", record, MAX_PATH * 2);
  if (n == 0 || n >= MAX_PATH * 2) return 1;
  const std::wstring file = argc > 1 ? argv[1] : L"";
  long long size = -1;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!file.empty() && GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data))
    size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const std::string line = std::to_string(size) + "\t" + Utf8(file) + "\t" + Utf8(GetCommandLineW()) + "\n";

  // Wine does not make appends of two processes atomic: one writer at a time.
  HANDLE lock = CreateMutexW(nullptr, FALSE, L"ZxStandInOpenerRecord");
  if (lock) WaitForSingleObject(lock, 10000);
  HANDLE out = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  bool ok = out != INVALID_HANDLE_VALUE &&
            WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) && written == line.size();
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (lock) {
    ReleaseMutex(lock);
    CloseHandle(lock);
  }
  return ok ? 0 : 1;
}
