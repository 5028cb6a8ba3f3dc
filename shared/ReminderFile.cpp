#include "ReminderFile.h"

#include <cstring>
#include <system_error>

#include "BinaryFile.h"

namespace zx {

void LoadReminders(ReminderTables& table, const std::filesystem::path& path) {
  table.ReminderCount = 0;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;

  BinaryFile file(path);
  if (!file) return;
  try {
    std::uint64_t size = file.Size();
    if (size <= sizeof(TProgramSignature)) return;
    TProgramSignature head;
    file.ReadExact(&head, sizeof head);
    if (IsOlderVersion(head)) return;

    for (std::uint64_t position = sizeof head; position < size && table.ReminderCount < kTableCapacity;) {
      TReminderRecord& record = table.Reminders[++table.ReminderCount];
      std::memset(&record, 0, sizeof record);
      std::size_t got = file.ReadSome(&record, sizeof record);
      if (got == 0) {  // the file shrank under us: end with what was read rather than loop
        --table.ReminderCount;
        break;
      }
      position += got;
    }
  } catch (const std::exception&) {
    // Reminders are optional data: a failure ends loading silently.
  }
}

}  // namespace zx
