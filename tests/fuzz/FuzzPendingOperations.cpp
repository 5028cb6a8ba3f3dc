// The restart list as the setup's helper reads it from the registry (any bytes): every operation
// lies inside the value, one after the other from its start; dropping some keeps every other one's
// bytes in order and the rest of the value after them, and the result reads back as the kept ones.
#include <string>
#include <string_view>

#include "PendingOperations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string value(reinterpret_cast<const char*>(data), size);
  const auto operations = zx::ParsePendingOperations(value);
  std::size_t end = 0;
  for (const zx::PendingOperation& operation : operations) {
    if (operation.offset != end || operation.size < 4 || operation.offset + operation.size > size) __builtin_trap();
    end = operation.offset + operation.size;
  }
  if (zx::WithoutPendingOperations(value, [](std::u16string_view) { return false; })) __builtin_trap();
  // Every second operation goes.
  std::size_t index = 0;
  std::string expected;
  for (const zx::PendingOperation& operation : operations)
    if (index++ % 2 == 1) expected += value.substr(operation.offset, operation.size);
  expected += value.substr(end);
  index = 0;
  const auto kept = zx::WithoutPendingOperations(value, [&](std::u16string_view) { return index++ % 2 == 0; });
  if (operations.empty() != !kept) __builtin_trap();
  if (kept && (*kept != expected || zx::ParsePendingOperations(*kept).size() != operations.size() / 2))
    __builtin_trap();
  return 0;
}
