// The consumption as a number for the workbook's chart: it must be the figure that the consumption
// text shows, read as a number, and absent exactly where the text shows no figure.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "Consumption.h"
#include "DataWriter.h"
#include "NumberText.h"

namespace zx {
namespace {

// The text read as a reader of the sheet would: "1,235E4" is 12350.
std::optional<double> ReadText(std::string text) {
  if (text == kNoValueText) return std::nullopt;
  for (char& c : text)
    if (c == ',') c = '.';
  return std::strtod(text.c_str(), nullptr);
}

TEST(ConsumptionFigure, IsTheFigureTheTextShows) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double consumption;
    const char* text;
    std::optional<double> figure;
  };
  const Case cases[] = {
      {40.0 / 660 * 100, "6,06", 6.06},
      {0.125, "0,13", 0.13},          // half away from zero
      {6.005, "6,00", 6.0},           // the double lies just below 6.005
      {123.456, "123,50", 123.5},     // four significant digits, not two decimals
      {12345.6, "1,235E4", 12350.0},  // the scientific form
      {9999.5, "1E4", 10000.0},       // rounding up into five digits
      {0.004, "0,00", 0.0},           // a figure, though a small one
      {0, "- - -", std::nullopt},     // no previous refuel
      {-3.5, "- - -", std::nullopt},  // readings that went backwards
      {std::nan(""), "- - -", std::nullopt},
      {inf, "- - -", std::nullopt},  // litres over a distance of 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConsumptionText(c.consumption, ','), c.text);
    EXPECT_EQ(ConsumptionFigure(c.consumption), c.figure);
  }
}

TEST(ConsumptionFigure, AgreesWithTheTextOverGeneratedValues) {
  std::mt19937_64 random(12);
  std::uniform_real_distribution<double> mantissa(-1, 10);
  for (int i = 0; i < 20000; ++i) {
    double value = mantissa(random) * std::pow(10.0, static_cast<int>(random() % 9) - 3);
    SCOPED_TRACE(value);
    std::string text = ConsumptionText(value, ',');
    ASSERT_EQ(ConsumptionFigure(value), ReadText(text)) << text;
  }
}

TEST(ConsumptionFigure, TakesTheSameFigurePerRefuel) {
  // 40 l after 660 km: the figure of the column's "6,06", and no figure for the first refuel.
  TVehicleRecord vehicle = MakeVehicle("Auto", "CAR");
  TRefuelRecord refuels[3] = {{}, MakeRefuel("CAR", 41250, 42.3, 1608.5), MakeRefuel("CAR", 41910, 40, 1534)};
  RefuelTable table{refuels, 2};
  ConsumptionIndex index(table, vehicle, 0);
  EXPECT_EQ(ConsumptionFigure(index.Calc(refuels[1])), std::nullopt);
  EXPECT_EQ(ConsumptionFigure(index.Calc(refuels[2])), 6.06);
}

}  // namespace
}  // namespace zx
