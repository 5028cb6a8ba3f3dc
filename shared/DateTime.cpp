/*
 * Converts between civil dates and the day scale of DateTime.h, and between that scale and ISO
 * text. Two integer routines map days since 1970-01-01 to year, month and day and back. They count
 * in 400-year eras of 146097 days, with each year starting in March so that the leap day ends it,
 * and kDays1899To1970 shifts their count onto the scale. Every public function goes through them,
 * and IsCivilDate tests a date by a round trip.
 */
#include "DateTime.h"

#include <cmath>
#include <cstdio>

namespace zx {

namespace {

constexpr long long kDays1899To1970 = 25569;

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

bool IsCivilDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  long long y;
  unsigned m, d;
  // 2023-02-29 counts as 2023-03-01, so the month no longer matches and the result is false.
  CivilFromDays(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)), y, m, d);
  return y == year && static_cast<int>(m) == month &&
         static_cast<int>(d) == day;  // a day past the month's end moves on
}

double DateTimeToDays(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  const long long days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kDays1899To1970;
  // 1970-01-01 12:00 gives 0 + 25569 + 0.5 = 25569.5.
  const double fraction = ((hour * 60.0 + minute) * 60.0 + second + millisecond / 1000.0) / 86400.0;
  return static_cast<double>(days) + fraction;
}

std::optional<std::string> DateTimeText(double days) {
  if (!std::isfinite(days) || std::fabs(days) >= 2958466) return std::nullopt;  // beyond the year 9999
  double whole = std::trunc(days);
  // The time is the distance from the whole day, so -1.25 gives day -1, 1899-12-29, at 06:00.
  auto ms = static_cast<long long>(std::llround(std::fabs(days - whole) * 86400000.0));
  // A fraction so near 1 that it rounds to a full day is held at 23:59:59.999, since the date is
  // already fixed.
  if (ms >= 86400000) ms = 86399999;
  long long y;
  unsigned m, d;
  CivilFromDays(static_cast<long long>(whole) - kDays1899To1970, y, m, d);
  char buf[64];
  long long s = ms / 1000;
  int n =
      std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", y, m, d, s / 3600, s / 60 % 60, s % 60);
  if (ms % 1000) std::snprintf(buf + n, sizeof buf - n, ".%03lld", ms % 1000);
  return std::string(buf);
}

std::optional<double> ParseDateTime(const std::string& text) {
  int y, mo, d, h, mi, s, consumed = 0;
  // The %n count must reach 19, the length of YYYY-MM-DDTHH:MM:SS, so a text with a field that has
  // fewer digits is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6 ||
      consumed != 19)
    return std::nullopt;
  int ms = 0;
  if (text.size() > 19) {
    // Only a '.' followed by exactly three digits may come after the seconds.
    if (text.size() != 23 || text[19] != '.' || std::sscanf(text.c_str() + 20, "%3d", &ms) != 1) return std::nullopt;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
    return std::nullopt;
  double day =
      static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) + kDays1899To1970);
  double fraction = ((h * 3600.0 + mi * 60.0 + s) * 1000.0 + ms) / 86400000.0;
  // Below 0 the fraction is subtracted, as in DateTimeText: 1899-12-29T06:00:00 gives -1 - 0.25 =
  // -1.25.
  return day < 0 ? day - fraction : day + fraction;
}

}  // namespace zx
