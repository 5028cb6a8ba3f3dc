#include <gtest/gtest.h>

#include "Cp1250.h"
#include "ZxError.h"

namespace zx {
namespace {

TEST(Cp1250, EveryByteSurvivesTheWayToUtf8AndUtf16AndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(all)), all);
  EXPECT_EQ(Utf16ToCp1250(Cp1250ToUtf16(all)), all);
  // ASCII, NUL and DEL included, is its own UTF-8 both ways.
  const std::string ascii = all.substr(0, 0x80);
  EXPECT_EQ(Cp1250ToUtf8(ascii), ascii);
  EXPECT_EQ(Utf8ToCp1250(ascii), ascii);
}

TEST(Cp1250, ConvertsCzechTextBothWays) {
  const std::string ansi = "P\xF8\xEDjem \x80 \x8A\x9E";  // Příjem € Šž
  EXPECT_EQ(Cp1250ToUtf8(ansi), "Příjem € Šž");
  EXPECT_EQ(Cp1250ToUtf16(ansi), u"Příjem € Šž");
  EXPECT_EQ(Cp1250ToWide(ansi), L"Příjem € Šž");
  EXPECT_EQ(Utf8ToCp1250("Příjem € Šž"), ansi);
  static_assert(Ansi("Kč").size == 2);
  EXPECT_EQ(Ansi("Uzavřete").view(),
            "Uzav\xF8"
            "ete");
}

// The encoder behind every text and path written as UTF-8: each length's first and last character.
TEST(Cp1250, WideTextToUtf8AtEachLengthsEnds) {
  struct Case {
    std::u16string_view wide;
    std::string_view utf8;
  } cases[] = {
      {u"\u007F", "\x7F"},
      {u"\u0080", "\xC2\x80"},
      {u"\u07FF", "\xDF\xBF"},
      {u"\u0800", "\xE0\xA0\x80"},
      {u"\uFFFF", "\xEF\xBF\xBF"},
      {u"\U00010000", "\xF0\x90\x80\x80"},
      {u"a\U0001F600z", "a\xF0\x9F\x98\x80z"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.wide)));
    EXPECT_EQ(Utf16ToUtf8(c.wide), c.utf8);
  }
}

TEST(Cp1250, RejectsWhatTheCodePageCannotHoldNamingThePosition) {
  struct Case {
    std::string_view utf8;
    const char* message;
  } cases[] = {
      {"ab\xE2\x82", "malformed UTF-8 at character 3"},
      {"\xFF", "malformed UTF-8 at character 1"},
      {"a\xC3(", "malformed UTF-8 at character 2"},
      {"ok ☃", "character 4 cannot be written in Windows-1250"},
      {"žluť ☃", "character 6 cannot be written in Windows-1250"},  // characters, not bytes
      {"日本", "character 1 cannot be written in Windows-1250"},
      {"😀", "character 1 cannot be written in Windows-1250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      Utf8ToCp1250(c.utf8);
      ADD_FAILURE() << "accepted";
    } catch (const ZxError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_THROW(Utf16ToCp1250(u"ж"), ZxError);
}

}  // namespace
}  // namespace zx
