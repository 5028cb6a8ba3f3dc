#pragma once
// The reminder file data.zxu: an 88-byte head, then 72-byte reminder records to the end of the file.

#include <array>
#include <cstdint>

#include "BinaryFile.h"
#include "MainProgram.h"
#include "Records.h"

namespace zx {

// The agent's reminder table, numbered from 1; entry 0 stays zero.
struct ReminderTables {
  alignas(8) std::array<TReminderRecord, kTableCapacity + 1> Reminders{};  // aligned for the doubles
  std::int32_t ReminderCount = 0;
};

// Fills the table from the reminder file. Raises nothing: a missing, unreadable, short or older
// file gives no reminders, and a failed read ends loading with the reminders read so far. A last,
// partial record counts as a reminder with zeros for the missing bytes. At most 5000 are kept.
void LoadReminders(ReminderTables& table, const NativePath& file);

}  // namespace zx
