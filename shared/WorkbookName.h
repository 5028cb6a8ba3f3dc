#pragma once
// The name of the workbook that the plug-in saves when Excel cannot be started:
// "<prefix> <vehicle's name> <yyyy-mm-dd>.xlsx", " (2)", " (3)"… before the extension for later
// copies, every character that a file name may not hold replaced by "_". Windows-1250 throughout.

#include <string>
#include <string_view>

namespace zx {

// `\ / : * ? " < > |` and the control characters become "_"; everything else stays.
std::string CleanFileName(std::string_view cp1250);

// copy 1 is the plain name; copy n > 1 adds " (n)".
std::string WorkbookFileName(std::string_view prefix, std::string_view vehicleName, int year, int month, int day,
                             int copy);

}  // namespace zx
