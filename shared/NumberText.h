#pragma once
// The number texts of the refuel export. Every figure is rounded from the double's exact decimal
// value, half away from zero, so 0.125 gives 0,13 and 6.005 (stored just below) gives 6,00. The
// decimal separator is the caller's: the plug-in takes the user's regional setting.

#include <string>

namespace zx {

// The consumption figure: at most 4 significant digits and 2 decimals, always two decimals shown
// (6.5 -> "6,50", 123.456 -> "123,50", 0.004 -> "0,00"); more than 4 integer digits after rounding
// give the scientific form (12345.6 -> "1,235E4").
std::string ConsumptionNumberText(double value, char decimalSeparator);

// The price per litre: at most 5 significant digits and 1 decimal, then "0" appended, so two
// decimals show (28.169 -> "28,20"). A figure that has more than 5 integer digits after rounding
// takes the scientific form without the appended "0" (123456 -> "1,2346E5"), which would
// otherwise read as a tenfold exponent. Infinity or not-a-number (litres 0) gives kNoValueText.
std::string PricePerLitreText(double value, char decimalSeparator);

// The text of a cell without a figure.
inline constexpr const char* kNoValueText = "- - -";

}  // namespace zx
