// The reminder reader on any bytes: never raises, never stores beyond its table, and loads
// exactly one reminder per started 72 bytes after a current head.
#include <cstring>
#include <memory>

#include "FuzzFile.h"
#include "ReminderFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto table = std::make_unique<zx::ReminderTables>();
  zx::LoadReminders(*table, zx::fuzz::WriteInput("data.zxu", data, size));
  if (table->ReminderCount < 0 || table->ReminderCount > zx::kTableCapacity) __builtin_trap();
  if (size > 88) {
    zx::TProgramSignature head;
    std::memcpy(&head, data, sizeof head);
    std::size_t expected = zx::IsOlderVersion(head) ? 0 : (size - 88 + 71) / 72;
    if (expected > zx::kTableCapacity) expected = zx::kTableCapacity;
    if (static_cast<std::size_t>(table->ReminderCount) != expected) __builtin_trap();
  } else if (table->ReminderCount != 0) {
    __builtin_trap();
  }
  return 0;
}
