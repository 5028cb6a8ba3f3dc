// The consumption figure as a number, for the inspector's workbook. A file of its own, so that the
// programs, which show only the text, do not link a number parser.

#include <charconv>
#include <string>

#include "Consumption.h"
#include "NumberText.h"

namespace zx {

std::optional<double> ConsumptionFigure(double consumption) {
  if (!(consumption > 0)) return std::nullopt;  // the same test as ConsumptionText's
  // The very text the sheet shows, read back ("6.06", "1.235E4"), so that number and text agree;
  // from_chars rounds to the nearest double and ignores the locale.
  const std::string text = ConsumptionNumberText(consumption, '.');
  double figure = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), figure);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;  // kNoValueText
  return figure;
}

}  // namespace zx
