#pragma once
// What the stand-in Excel and its users share: its class, the environment variables it obeys.

#include <windows.h>

// {6F1D2C3A-5B7E-4E21-9A0C-2D7B3E8F1A10}
inline constexpr CLSID kStandInExcelClsid = {
    0x6F1D2C3A, 0x5B7E, 0x4E21, {0x9A, 0x0C, 0x2D, 0x7B, 0x3E, 0x8F, 0x1A, 0x10}};
inline constexpr wchar_t kStandInExcelClsidText[] = L"{6F1D2C3A-5B7E-4E21-9A0C-2D7B3E8F1A10}";

// The JSON file that receives every call, the sheet and the count of live objects.
inline constexpr wchar_t kRecordVariable[] = L"ZX_EXCEL_RECORD";
// Call number k (GetIDsOfNames and Invoke counted together, from 1) is rejected.
inline constexpr wchar_t kFailAtVariable[] = L"ZX_EXCEL_FAIL_AT";
