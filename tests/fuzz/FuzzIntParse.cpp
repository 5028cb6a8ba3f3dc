// The run-time library's integer rule against a plain reference: decimal texts agree with strtoll
// within the 32-bit range, and every value's decimal and hexadecimal forms parse back to it.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IntParse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto parsed = zx::ParseInt32(text);

  // Reference for texts of blanks, a sign and decimal digits only.
  std::size_t i = text.find_first_not_of(" \t");
  bool decimalForm =
      i != std::string::npos &&
      text.find_first_not_of("0123456789", i + (text[i] == '+' || text[i] == '-')) == std::string::npos &&
      text.size() > i + (text[i] == '+' || text[i] == '-');
  if (decimalForm) {
    errno = 0;
    long long v = std::strtoll(text.c_str() + i, nullptr, 10);
    bool fits = errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
    if (fits != parsed.has_value() || (fits && *parsed != v)) __builtin_trap();
  }
  if (parsed) {
    if (zx::ParseInt32(std::to_string(*parsed)) != parsed) __builtin_trap();
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%X", static_cast<std::uint32_t>(*parsed));
    if (zx::ParseInt32(hex) != parsed) __builtin_trap();
  }
  return 0;
}
