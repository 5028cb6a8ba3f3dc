#include "Workbook_win.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "Cp1250.h"
#include "Texts.h"
#include "Workbook.h"
#include "WorkbookName.h"

namespace zx::win {

namespace {

// A failure to tell the user: the file concerned and the system's error.
struct SaveFailure {
  std::wstring file;
  DWORD error = 0;
  std::string reason;  // the library's own words when the system gave no error
};

std::wstring Wide(std::string_view cp1250) { return Cp1250ToWide(cp1250); }

void ShowMessage(const std::wstring& text, UINT icon) {
  HWND owner = GetActiveWindow();
  MessageBoxW(owner, text.c_str(), Wide(excel::kMessageTitle).c_str(), MB_OK | icon | (owner ? 0 : MB_TASKMODAL));
}

std::wstring SystemReason(DWORD error) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
    reason.pop_back();
  if (reason.empty()) reason = Wide(excel::kErrorNumber) + std::to_wstring(error);
  return reason;
}

// The name as the C library's fopen takes it (the ANSI code page, or the OEM one when the host
// switched the file functions to it). A folder whose name that code page cannot hold is reached
// by its short name; when it has none either, the file cannot be written.
std::string NarrowPath(const std::wstring& path) {
  const UINT codePage = AreFileApisANSI() ? GetACP() : GetOEMCP();
  // UTF-8 as the ANSI code page (an option of Windows 10) holds every name, and takes no flags.
  const bool utf8 = codePage == CP_UTF8;
  auto convert = [codePage, utf8](const std::wstring& wide, std::string& out) {
    BOOL lost = FALSE;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL* lostAt = utf8 ? nullptr : &lost;
    int n = WideCharToMultiByte(codePage, flags, wide.c_str(), -1, nullptr, 0, nullptr, lostAt);
    if (n <= 0 || lost) return false;
    out.assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, flags, wide.c_str(), -1, out.data(), n, nullptr, lostAt);
    out.pop_back();
    return !lost;
  };
  std::string narrow;
  if (convert(path, narrow)) return narrow;
  wchar_t shortPath[MAX_PATH];
  DWORD n = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  if (n > 0 && n < MAX_PATH && convert(shortPath, narrow)) return narrow;
  return {};
}

// The user's temporary folder for the library's own temporary files, without its trailing
// backslash; empty when it cannot be named (the library then asks TMP and TEMP itself).
std::string TemporaryFolder() {
  wchar_t folder[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) return {};
  std::wstring path(folder, n);
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return NarrowPath(path);
}

std::wstring DocumentsFolder() {
  wchar_t path[MAX_PATH];
  HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path);
  if (hr != S_OK) {
    DWORD error = hr == S_FALSE                            ? ERROR_PATH_NOT_FOUND
                  : HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr)
                                                           : static_cast<DWORD>(hr);
    throw SaveFailure{L"", error, {}};
  }
  return path;
}

std::wstring WorkbookName(const TVehicleRecord* vehicle, const SYSTEMTIME& today, int copy) {
  const std::string name = vehicle ? std::string(vehicle->Name.view()) : std::string();
  return Wide(WorkbookFileName(excel::kWorkbookPrefix, name, today.wYear, today.wMonth, today.wDay, copy));
}

// Documents\Zavrometix, made when missing; removed again on failure when this export made it and
// left it empty.
class WorkbookFolder {
 public:
  explicit WorkbookFolder(std::wstring path) : path_(std::move(path)) {
    if (CreateDirectoryW(path_.c_str(), nullptr)) {
      made_ = true;
      return;
    }
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(path_.c_str());
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return;
    throw SaveFailure{L"", error, {}};
  }
  ~WorkbookFolder() {
    if (made_ && !kept_) RemoveDirectoryW(path_.c_str());
  }
  WorkbookFolder(const WorkbookFolder&) = delete;
  WorkbookFolder& operator=(const WorkbookFolder&) = delete;

  const std::wstring& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::wstring path_;
  bool made_ = false;
  bool kept_ = false;
};

// A file of a name no one else uses in the folder, written while the workbook is made and deleted
// unless it became the workbook.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::wstring& folder) {
    for (unsigned n = 1;; ++n) {
      path_ = folder + L"\\~zavrometix-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(n) + L".tmp";
      HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return;
      }
      DWORD error = GetLastError();
      if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || n == 1000) throw SaveFailure{L"", error, {}};
    }
  }
  ~TemporaryFile() {
    if (!renamed_) DeleteFileW(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::wstring& path() const { return path_; }
  void Renamed() { renamed_ = true; }

 private:
  std::wstring path_;
  bool renamed_ = false;
};

// Gives the complete workbook its name: the first of "name", "name (2)", … that is free. The
// rename itself refuses a name that is taken, so that no earlier export is ever replaced.
std::wstring GiveName(TemporaryFile& temporary, const std::wstring& folder, const TVehicleRecord* vehicle,
                      const SYSTEMTIME& today) {
  for (int copy = 1;; ++copy) {
    std::wstring target = folder + L"\\" + WorkbookName(vehicle, today, copy);
    if (MoveFileExW(temporary.path().c_str(), target.c_str(), 0)) {
      temporary.Renamed();
      return target;
    }
    DWORD error = GetLastError();
    if ((error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED) || copy == 10000)
      throw SaveFailure{target, error, {}};
    // A folder of that name refuses with access denied; a file there is taken in any case.
    if (error == ERROR_ACCESS_DENIED && GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
      throw SaveFailure{target, error, {}};
  }
}

// A failure before the workbook has its name names the file it was to be: under Documents when
// that folder is known, else as "Zavrometix\<name>".
std::wstring SaveWorkbook(const RefuelExportInput& input, const SYSTEMTIME& today) {
  std::wstring folderPath = Wide(excel::kWorkbookFolder);
  try {
    folderPath = DocumentsFolder() + L"\\" + folderPath;
    WorkbookFolder folder(folderPath);
    TemporaryFile temporary(folder.path());
    const std::string file = NarrowPath(temporary.path());
    if (file.empty()) throw SaveFailure{L"", ERROR_NO_UNICODE_TRANSLATION, {}};
    try {
      SetLastError(0);
      XlsxSheet sheet(file, XlsxSheet::Options{true, TemporaryFolder()});
      WriteWorkbook(&input, sheet);
    } catch (const WorkbookError& e) {
      throw SaveFailure{L"", GetLastError(), e.reason};
    }
    std::wstring workbook = GiveName(temporary, folder.path(), input.vehicle, today);
    folder.Keep();
    return workbook;
  } catch (SaveFailure& failure) {
    if (failure.file.empty()) failure.file = folderPath + L"\\" + WorkbookName(input.vehicle, today, 1);
    throw;
  }
}

}  // namespace

void SaveAndOpenWorkbook(const RefuelExportInput& input) {
  SYSTEMTIME today;
  GetLocalTime(&today);
  std::wstring workbook;
  try {
    workbook = SaveWorkbook(input, today);
  } catch (const SaveFailure& failure) {
    const std::wstring reason = failure.error ? SystemReason(failure.error) : Cp1250ToWide(failure.reason);
    ShowMessage(Wide(excel::kNotSavedBefore) + failure.file + Wide(excel::kNotSavedReason) + reason, MB_ICONERROR);
    return;
  }

  SHELLEXECUTEINFOW open{};
  open.cbSize = sizeof open;
  open.fMask = SEE_MASK_FLAG_NO_UI;
  open.hwnd = GetActiveWindow();
  open.lpVerb = L"open";
  open.lpFile = workbook.c_str();
  open.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&open))
    ShowMessage(Wide(excel::kSavedNotOpenedBefore) + workbook + Wide(excel::kSavedNotOpenedAfter), MB_ICONWARNING);
}

}  // namespace zx::win
