#include <gtest/gtest.h>

#include "Profile.h"
#include "TestFiles.h"

namespace zx {
namespace {

TEST(IniFile, ReadsValuesAsTheProfileFunctionsDo) {
  auto ini = IniFile::FromText(
      "; settings\r\n"
      "[Common]\r\n"
      "Actual = 2 \r\n"
      "TankMethod=abc\r\n"
      "Quoted=\"  a b \"\r\n"
      "EmptyQuoted=\"\"\r\n"
      "Single='x'\r\n"
      "OneQuote=\"\r\n"
      "actual=9\r\n"
      "[ common ]\r\n"
      "Extra=1\r\n"
      "[File1]\r\n"
      "FullName=C:\\Updates\\a b.exe\r\n"
      "Install=$10\r\n"
      "Empty=\r\n"
      "[Zone]\r\n"
      "Zip=7\r\n");
  struct Case {
    std::string_view section, key, value;
  } cases[] = {
      {"Common", "Actual", "2"},      {"COMMON", "actual", "2"},         {"Common", "TankMethod", "abc"},
      {"Common", "Quoted", "  a b "}, {"Common", "Extra", "1"},          {"File1", "FullName", "C:\\Updates\\a b.exe"},
      {"File1", "Empty", ""},         {"File1", "Missing", "<default>"}, {"File2", "FullName", "<default>"},
      {"zone", "zip", "7"},           {"Common", "EmptyQuoted", ""},     {"Common", "Single", "x"},
      {"Common", "OneQuote", "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + std::string(c.key));
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.value);
  }
  EXPECT_EQ(ini.ReadInteger("Common", "Actual", 1), 2);
  EXPECT_EQ(ini.ReadInteger("Common", "TankMethod", 0), 0);
  EXPECT_EQ(ini.ReadInteger("File1", "Install", 0), 16);
  EXPECT_EQ(ini.ReadInteger("File1", "Empty", 5), 5);
}

TEST(IniFile, AMissingFileReadsAsEmpty) {
  test::TempDir dir;
  IniFile ini(dir / "none.ini");
  EXPECT_EQ(ini.ReadInteger("Common", "Count", 0), 0);
  EXPECT_EQ(ini.ReadString("Common", "Count", "x"), "x");
}

}  // namespace
}  // namespace zx
