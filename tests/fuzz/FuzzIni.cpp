// INI values as the programs read them: any text parses, every lookup answers, and an integer
// read agrees with the integer rule applied to the string read.
#include <string>

#include "IntParse.h"
#include "Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto ini = zx::IniFile::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char* section : {"Common", "File1", "file65535"})
    for (const char* key : {"Actual", "TankMethod", "Count", "FullName", "Install"}) {
      std::string value = ini.ReadString(section, key, "\x01");
      std::int32_t n = ini.ReadInteger(section, key, -12345);
      if (value == "\x01" ? n != -12345 : n != zx::StrToIntDef(value, -12345)) __builtin_trap();
    }
  return 0;
}
