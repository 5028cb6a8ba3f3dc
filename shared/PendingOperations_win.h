#pragma once
// The platform's side of the pending restart operations: the Session Manager's value read and
// written back.

#include <windows.h>

#include <string>
#include <vector>

namespace zx::win {

// Removes every pending restart operation whose source is one of files, paths compared as Windows
// compares file names (full, by their long names, letter case aside). 0, also when nothing was
// pending, or the Windows error of the refused registry call.
DWORD RemovePendingOperationsOn(const std::vector<std::wstring>& files);

}  // namespace zx::win
