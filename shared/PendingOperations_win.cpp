/*
 * Removes, from the Session Manager's PendingFileRenameOperations value, the restart operations
 * whose source is one of the given files. The value's size is queried first, then its bytes. The
 * bytes go to WithoutPendingOperations with a predicate that compares paths through
 * ComparablePath. The result is then either deleted, when only NULs remain, or written back as
 * REG_MULTI_SZ.
 */
#include "PendingOperations_win.h"

#include <algorithm>

#include "PendingOperations.h"
#include "ScopedWin_win.h"
#include "PathCompare_win.h"

namespace zx::win {

namespace {

// Under HKEY_LOCAL_MACHINE\SYSTEM, which Windows does not redirect for 32-bit programs.
constexpr wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingValue[] = L"PendingFileRenameOperations";

// On Windows wchar_t is 16 bits, so each UTF-16 unit is copied across unchanged.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

DWORD RemovePendingOperationsOn(const std::vector<std::wstring>& files) {
  ScopedRegKey key;
  LONG result =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.receive());
  if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
  DWORD type = REG_NONE, size = 0;
  result = RegQueryValueExW(key.get(), kPendingValue, nullptr, &type, nullptr, &size);
  // A missing value means nothing is pending, which counts as success.
  if (result == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
  std::string value(size, '\0');
  result = RegQueryValueExW(key.get(), kPendingValue, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
  // The second query sets size to the bytes it returned, which can be fewer than the first query
  // reported; a value that grew in between makes it fail with ERROR_MORE_DATA, which is returned.
  value.resize(size);
  // Only the list Windows reads at its start is ours to edit.
  if (type != REG_MULTI_SZ) return ERROR_SUCCESS;

  std::vector<std::wstring> placed;
  placed.reserve(files.size());
  // The given files are made comparable once here; each operation's source is made comparable
  // inside the predicate.
  for (const std::wstring& file : files) placed.push_back(ComparablePath(file));
  const auto kept = WithoutPendingOperations(value, [&](std::u16string_view path) {
    return std::find(placed.begin(), placed.end(), ComparablePath(Wide(path))) != placed.end();
  });
  // No value means no operation matched, so the registry is left untouched.
  if (!kept) return ERROR_SUCCESS;
  if (NothingPending(*kept)) {
    result = RegDeleteValueW(key.get(), kPendingValue);
  } else {
    result = RegSetValueExW(key.get(), kPendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept->data()),
                            static_cast<DWORD>(kept->size()));
  }
  return static_cast<DWORD>(result);
}

}  // namespace zx::win
