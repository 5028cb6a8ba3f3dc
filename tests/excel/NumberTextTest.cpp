/*
 * Checks the text of the two number formats against exact expected strings, with a comma separator
 * unless '.' is passed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NumberText.h"

namespace zx {
namespace {

struct Case {
  double value;
  const char* text;
};

TEST(NumberText, ConsumptionFigure) {
  // 9999.5 rounds to 10000 at four digits and takes the exponent form "1E4", while 9999.4 stays
  // "9999,00". A negative that rounds to zero loses its sign.
  const Case cases[] = {
      {6.5, "6,50"},    {123.456, "123,50"}, {0.004, "0,00"},     {12345.6, "1,235E4"},
      {0.125, "0,13"},  // exactly half: away from zero, where printf's "%.2f" gives 0.12
      {6.005, "6,00"},  // the double lies just below 6.005
      {0.005, "0,01"},  {1234.5, "1235,00"}, {9999.4, "9999,00"}, {9999.5, "1E4"},
      {10000, "1E4"},   {12000, "1,2E4"},    {99.995, "100,00"},  {1.005, "1,00"},
      {1, "1,00"},      {10, "10,00"},       {28.169, "28,17"},   {1e300, "1E300"},
      {5e-324, "0,00"}, {-0.125, "-0,13"},   {-0.001, "0,00"},
  };
  for (const Case& c : cases) {
    // This names the failing input, since every case shares one EXPECT.
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ConsumptionNumberText(c.value, ','), c.text);
  }
  EXPECT_EQ(ConsumptionNumberText(6.5, '.'), "6.50");
  EXPECT_EQ(ConsumptionNumberText(12345.6, '.'), "1.235E4");
}

TEST(NumberText, PricePerLitre) {
  const double inf = std::numeric_limits<double>::infinity();
  // 28.169 rounds to one decimal, "28,20". Five digits are kept, so 123456 becomes "1,2346E5".
  // Infinities and NaN print as dashes.
  const Case cases[] = {
      {1000 / 35.5, "28,20"},   {1534.0 / 40, "38,40"},
      {1608.5 / 42.3, "38,00"}, {0.05, "0,10"},
      {0.04, "0,00"},           {12345.67, "12346,00"},
      {1234.56, "1234,60"},     {99999.95, "1E5"},
      {123456, "1,2346E5"},     {0, "0,00"},
      {-12.25, "-12,30"},       {-0.001, "0,00"},
      {inf, "- - -"},           {-inf, "- - -"},
      {std::nan(""), "- - -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(PricePerLitreText(c.value, ','), c.text);
  }
  EXPECT_EQ(PricePerLitreText(1000 / 35.5, '.'), "28.20");
}

}  // namespace
}  // namespace zx
