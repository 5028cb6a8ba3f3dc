#pragma once
// Paths as Windows compares file names: one file named in another letter case or by its 8.3 short
// name is the same file.

#include <windows.h>

#include <string>

namespace zx::win {

// The path made full, and long where the file exists; as given where the system cannot say.
std::wstring FullLongPath(const std::wstring& path);

// FullLongPath in capitals: equal for every spelling of one file.
std::wstring ComparablePath(const std::wstring& path);

}  // namespace zx::win
