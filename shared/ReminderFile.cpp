#include "ReminderFile.h"

#include <algorithm>
#include <cstring>

#include "BinaryFile.h"

namespace zx {

void LoadReminders(ReminderTables& table, const NativePath& path) {
  table.ReminderCount = 0;
  if (!PathExists(path)) return;

  BinaryFile file(path);
  if (!file) return;
  try {
    std::uint64_t size = file.Size();
    if (size <= sizeof(TProgramSignature)) return;
    TProgramSignature head;
    file.ReadExact(&head, sizeof head);
    if (IsOlderVersion(head)) return;

    // The records, one after the other as in the table, in one read; a last partial record
    // keeps zeros for the bytes the file does not supply.
    const std::uint64_t wanted = std::min<std::uint64_t>(size - sizeof head, kTableCapacity * sizeof(TReminderRecord));
    const std::uint64_t records = (wanted + sizeof(TReminderRecord) - 1) / sizeof(TReminderRecord);
    std::memset(&table.Reminders[1], 0, records * sizeof(TReminderRecord));
    const std::size_t got = file.ReadSome(&table.Reminders[1], static_cast<std::size_t>(wanted));
    // A read that ends early (the file shrank) keeps the reminders it delivered.
    table.ReminderCount = static_cast<std::int32_t>((got + sizeof(TReminderRecord) - 1) / sizeof(TReminderRecord));
  } catch (const std::exception&) {
    // Reminders are optional data: a failure ends loading silently.
  }
}

}  // namespace zx
