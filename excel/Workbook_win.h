#pragma once
// The export without Excel: the same sheet written as a workbook into Documents\Zavrometix and
// opened with whatever program the user has for .xlsx files.

#include "RefuelExport.h"

namespace zx::win {

// Saves the workbook under a name of its own (an earlier export is never overwritten) and opens
// it. Every failure is told to the user in a message box; nothing half-written is left behind.
void SaveAndOpenWorkbook(const RefuelExportInput& input);

}  // namespace zx::win
