#include <gtest/gtest.h>

#include "IntParse.h"

namespace zx {
namespace {

TEST(ParseInt32, FollowsTheRunTimeLibrarysRule) {
  struct Case {
    std::string_view text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"  42", 42},
      {"\t7", 7},
      {"+5", 5},
      {"-5", -5},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$10", 16},
      {"$ff", 255},
      {"$A", 10},
      {"0xA", 10},
      {"0XaB", 171},
      {"$Ff", 255},
      {"x1F", 31},
      {"X1f", 31},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", 2147483647},
      {"$100000000", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"12abc", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
      {"abc", std::nullopt},
      {"1.5", std::nullopt},
      {"$G", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.text) + "\"");
    EXPECT_EQ(ParseInt32(c.text), c.value);
  }
}

TEST(StrToIntDef, GivesTheFallbackForAnythingButAnInteger) {
  EXPECT_EQ(StrToIntDef("12", 1), 12);
  EXPECT_EQ(StrToIntDef("12abc", 1), 1);
  EXPECT_EQ(StrToIntDef("", -7), -7);
}

}  // namespace
}  // namespace zx
