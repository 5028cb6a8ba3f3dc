#include "Cp1250.h"

#include "ZxError.h"

namespace zx {

namespace {

[[noreturn]] void Unconvertible(std::size_t position) {
  throw ZxError("character " + std::to_string(position) + " cannot be written in Windows-1250");
}

char ToByte(char32_t cp, std::size_t position) {
  int byte = UnicodeToCp1250(cp);
  if (byte < 0) Unconvertible(position);
  return static_cast<char>(byte);
}

}  // namespace

std::u16string Cp1250ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(Cp1250ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::wstring Cp1250ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (char c : text) out.push_back(static_cast<wchar_t>(Cp1250ToUnicode(static_cast<unsigned char>(c))));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t u = text[i];
    // A surrogate pair is one character of four bytes; a lone surrogate is written as it stands.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      u = 0x10000 + ((u - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (u >> 18)));
      out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

std::string Cp1250ToUtf8(std::string_view text) { return Utf16ToUtf8(Cp1250ToUtf16(text)); }

std::string Utf8ToCp1250(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t position = 0;
  for (std::size_t i = 0; i < text.size();) {
    ++position;
    auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra))
      throw ZxError("malformed UTF-8 at character " + std::to_string(position));
    char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) throw ZxError("malformed UTF-8 at character " + std::to_string(position));
      cp = (cp << 6) | (cont & 0x3F);
    }
    i += 1 + extra;
    out.push_back(ToByte(cp, position));
  }
  return out;
}

std::string Utf16ToCp1250(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out.push_back(ToByte(text[i], i + 1));
  return out;
}

}  // namespace zx
