#pragma once
// What the stand-in Excel and its users share: its classes, the environment variables it obeys.

#include <windows.h>

#include <string>

// {6F1D2C3A-5B7E-4E21-9A0C-2D7B3E8F1A10}
inline constexpr CLSID kStandInExcelClsid = {
    0x6F1D2C3A, 0x5B7E, 0x4E21, {0x9A, 0x0C, 0x2D, 0x7B, 0x3E, 0x8F, 0x1A, 0x10}};
inline constexpr wchar_t kStandInExcelClsidText[] = L"{6F1D2C3A-5B7E-4E21-9A0C-2D7B3E8F1A10}";

// The same object model as a local server (stand_in_excel_server.exe), as a real Excel is. A class of
// its own, so that "Excel.Application" picks one server or the other by its CLSID value alone.
// {6F1D2C3A-5B7E-4E21-9A0C-2D7B3E8F1A11}
inline constexpr CLSID kStandInExcelServerClsid = {
    0x6F1D2C3A, 0x5B7E, 0x4E21, {0x9A, 0x0C, 0x2D, 0x7B, 0x3E, 0x8F, 0x1A, 0x11}};
inline constexpr wchar_t kStandInExcelServerClsidText[] = L"{6F1D2C3A-5B7E-4E21-9A0C-2D7B3E8F1A11}";

// The JSON file that receives every call, the sheet and the count of live objects.
inline constexpr wchar_t kRecordVariable[] = L"ZX_EXCEL_RECORD";
// Call number k (GetIDsOfNames and Invoke counted together, from 1) is rejected.
inline constexpr wchar_t kFailAtVariable[] = L"ZX_EXCEL_FAIL_AT";

// Local server only: the process ends itself at call k, as Excel does when the user closes it or it
// crashes during an export: before answering call k, or right after the answer to call k has left.
inline constexpr wchar_t kEndBeforeAnswerVariable[] = L"ZX_EXCEL_END_BEFORE_ANSWER";
inline constexpr wchar_t kEndAfterAnswerVariable[] = L"ZX_EXCEL_END_AFTER_ANSWER";
// Local server only: a text file that gets a line when a server process starts and when it ends:
//   start <pid> client <pid of the process that started it>
//   end <pid> <why>
// Several servers may append to it, each line under kServerLogMutex.
inline constexpr wchar_t kServerLogVariable[] = L"ZX_EXCEL_SERVER_LOG";
inline constexpr wchar_t kServerLogMutex[] = L"ZxStandInExcelServerLog";

namespace standin {

// One of the variables above; empty when unset.
inline std::wstring Env(const wchar_t* name) {
  wchar_t buffer[1024];
  DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
  return n > 0 && n < 1024 ? std::wstring(buffer, n) : std::wstring();
}

}  // namespace standin
