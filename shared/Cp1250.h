#pragma once
// Windows-1250, the code page of every text in the data files. Inside the programs texts stay
// Windows-1250 byte strings; only this module converts them, by table, whatever the locale.

#include <cstddef>
#include <string>
#include <string_view>

namespace zx {

// Unicode code points of the bytes 0x80..0xFF. The five bytes that Windows-1250 leaves undefined
// map to the C1 control of the same value, as the platform's own conversion does.
// clang-format off
inline constexpr char16_t kCp1250High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
// clang-format on

inline constexpr char16_t Cp1250ToUnicode(unsigned char byte) {
  return byte < 0x80 ? char16_t(byte) : kCp1250High[byte - 0x80];
}

// The byte for a code point, or -1 when Windows-1250 has none.
constexpr int UnicodeToCp1250(char32_t cp) {
  if (cp < 0x80) return int(cp);
  for (int i = 0; i < 128; ++i)
    if (kCp1250High[i] == cp) return 0x80 + i;
  return -1;
}

// A Windows-1250 text made at compile time from a UTF-8 literal, so that the program's Czech texts
// can be written readably in one place. A character outside Windows-1250 stops the build.
template <std::size_t N>
struct AnsiLiteral {
  char bytes[N] = {};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {bytes, size}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
};

template <std::size_t N>
constexpr AnsiLiteral<N> Ansi(const char (&utf8)[N]) {
  AnsiLiteral<N> out;
  for (std::size_t i = 0; i + 1 < N;) {
    auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    int extra = 0;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else
      throw "text outside Windows-1250";
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    int byte = UnicodeToCp1250(cp);
    if (byte < 0) throw "text outside Windows-1250";
    out.bytes[out.size++] = static_cast<char>(byte);
  }
  return out;
}

std::u16string Cp1250ToUtf16(std::string_view text);
// The same as a wide string, for the platform's W functions.
std::wstring Cp1250ToWide(std::string_view text);
std::string Cp1250ToUtf8(std::string_view text);
// Wide text as UTF-8, a surrogate pair as the one character it stands for.
std::string Utf16ToUtf8(std::u16string_view text);

// Converts to Windows-1250; a character that the code page cannot hold, or malformed input,
// raises ZxError naming the character's position (counted from 1).
std::string Utf8ToCp1250(std::string_view text);
std::string Utf16ToCp1250(std::u16string_view text);

}  // namespace zx
