#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace zx {

namespace {

// A decimal figure: digits[0] is the most significant; the value is 0.d0d1d2... x 10^pointPos,
// i.e. pointPos digits stand before the decimal point.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zeros; empty for zero
  int pointPos = 0;
};

// The exact decimal expansion of a finite double. A double m x 2^e has at most -e decimals, so
// printing that many loses nothing and the digit string is the value itself.
Decimal ExactDecimal(double value) {
  Decimal d;
  d.negative = std::signbit(value);
  value = std::fabs(value);
  if (value == 0) return d;
  int decimals = std::max(0, 52 - std::ilogb(value));
  if (decimals > 1100) decimals = 1100;
  std::vector<char> buffer(static_cast<std::size_t>(decimals) + 330);
  int n = std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  std::string text(buffer.data(), static_cast<std::size_t>(n));
  std::size_t point = text.find('.');
  std::string integer = text.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  std::string all = integer + fraction;
  int pointPos = static_cast<int>(integer.size());
  std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return d;
  d.digits = all.substr(first);
  d.pointPos = pointPos - static_cast<int>(first);
  std::size_t last = d.digits.find_last_not_of('0');
  d.digits.erase(last + 1);
  return d;
}

// Rounds half away from zero to at most `significant` significant digits and at most `decimals`
// decimals. Only the first dropped digit decides: 5 and above rounds away from zero, whatever
// follows, which is exact because the digit string is the exact value.
Decimal Round(Decimal d, int significant, int decimals) {
  if (d.digits.empty()) return d;
  int keep = std::min(significant, d.pointPos + decimals);  // digits kept from the first one
  if (keep >= static_cast<int>(d.digits.size())) return d;
  bool up = keep >= 0 && d.digits[static_cast<std::size_t>(keep)] >= '5';
  if (keep < 0) {
    d.digits.clear();
    return d;
  }
  d.digits.erase(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') d.digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<std::size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.pointPos;
    }
  }
  std::size_t last = d.digits.find_last_not_of('0');
  d.digits.erase(last == std::string::npos ? 0 : last + 1);
  return d;
}

int IntegerDigits(const Decimal& d) { return d.digits.empty() ? 1 : std::max(1, d.pointPos); }

bool IsZero(const Decimal& d) { return d.digits.empty(); }

// Fixed notation with exactly `decimals` decimals.
std::string Fixed(const Decimal& d, int decimals, char separator) {
  std::string out = d.negative && !IsZero(d) ? "-" : "";
  auto digitAt = [&](int position) {
    return position >= 0 && position < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(position)]
                                                                         : '0';
  };
  if (d.pointPos <= 0) {
    out += '0';
  } else {
    for (int i = 0; i < d.pointPos; ++i) out += digitAt(i);
  }
  if (decimals > 0) {
    out += separator;
    for (int i = 0; i < decimals; ++i) out += digitAt(d.pointPos + i);
  }
  return out;
}

// "1,235E4": the first digit, the others after the separator when there are any, E and the power.
std::string Scientific(const Decimal& d, char separator) {
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += separator;
    out += d.digits.substr(1);
  }
  out += 'E';
  out += std::to_string(d.pointPos - 1);
  return out;
}

}  // namespace

std::string ConsumptionNumberText(double value, char decimalSeparator) {
  if (!std::isfinite(value)) return kNoValueText;
  Decimal d = Round(ExactDecimal(value), 4, 2);
  if (IntegerDigits(d) > 4) return Scientific(d, decimalSeparator);
  return Fixed(d, 2, decimalSeparator);
}

std::string PricePerLitreText(double value, char decimalSeparator) {
  if (!std::isfinite(value)) return kNoValueText;
  Decimal d = Round(ExactDecimal(value), 5, 1);
  if (IntegerDigits(d) > 5) return Scientific(d, decimalSeparator);
  return Fixed(d, 1, decimalSeparator) + "0";
}

}  // namespace zx
