#pragma once
// The main program's date scale: days since 1899-12-30 00:00 local time as a double, the fraction
// being the time of day (a reminder's DateLimit, the agent's current time).

#include <optional>
#include <string>

namespace zx {

// Whether the day exists in the (proleptic Gregorian) calendar: 29 Feb only in leap years.
bool IsCivilDate(int year, int month, int day);

// Days since 1899-12-30 00:00 of a local date and time.
double DateTimeToDays(int year, int month, int day, int hour, int minute, int second, int millisecond);

// A date on the scale as local ISO date and time "YYYY-MM-DDTHH:MM:SS" (".mmm" when the
// milliseconds are not 0); nothing for a value that is not a number or lies beyond the year 9999.
std::optional<std::string> DateTimeText(double days);
// The reverse; nothing for a text of another form.
std::optional<double> ParseDateTime(const std::string& text);

}  // namespace zx
