#pragma once
// The run-time library's string-to-integer rule, used for the text store's ids and for every
// integer read from an INI file: optional leading blanks, an optional sign, then decimal digits, or
// hexadecimal digits after "$", "x" or "0x" (either letter case). Nothing may follow the digits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zx {

// The value, or nothing when the text is not a valid 32-bit integer. Decimal values must lie in
// the signed 32-bit range; hexadecimal ones may use all 32 bits ("$FFFFFFFF" is -1).
std::optional<std::int32_t> ParseInt32(std::string_view text);

inline std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
  return ParseInt32(text).value_or(fallback);
}

}  // namespace zx
