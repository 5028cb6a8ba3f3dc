/*
 * Normalises Windows paths so that two spellings of one file compare equal, by making each path
 * full, then long, then upper case.
 */
#include "PathCompare_win.h"

#include <vector>

namespace zx::win {

std::wstring FullLongPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH * 4);
  DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  // A failed call (length 0), or a result that does not fit the buffer, keeps the path as it was
  // given.
  std::wstring full = length == 0 || length >= buffer.size() ? path : std::wstring(buffer.data(), length);
  // A short name (PROGRA~2) names the same folder as its long name.
  length = GetLongPathNameW(full.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  return length == 0 || length >= buffer.size() ? full : std::wstring(buffer.data(), length);
}

std::wstring ComparablePath(const std::wstring& path) {
  std::wstring comparable = FullLongPath(path);
  if (!comparable.empty()) CharUpperBuffW(comparable.data(), static_cast<DWORD>(comparable.size()));
  return comparable;
}

}  // namespace zx::win
