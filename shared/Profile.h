#pragma once
// Reading INI files the way the platform's profile functions do. The programs read the main
// program's settings and the update list through this interface; on Windows the platform reads
// the file, elsewhere IniFile below.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "BinaryFile.h"

namespace zx {

class ProfileReader {
 public:
  virtual ~ProfileReader() = default;
  // The value of key in section (both matched without regard to ASCII letter case), or fallback
  // when the file, the section or the key is missing.
  virtual std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const = 0;

  // An integer value by the run-time library's rule; a missing or non-integer value gives fallback.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const;
};

// An INI file read once into memory: the first section and the first key of a name count, blanks
// around names and values are dropped, and one pair of enclosing quotation marks is removed.
class IniFile final : public ProfileReader {
 public:
  // A missing or unreadable file reads as empty.
  explicit IniFile(const NativePath& path);
  static IniFile FromText(std::string_view text);

  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const override;

 private:
  IniFile() = default;
  void Parse(std::string_view text);
  std::map<std::string, std::map<std::string, std::string>> sections_;
};

}  // namespace zx
