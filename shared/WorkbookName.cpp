#include "WorkbookName.h"

#include <cstdio>

namespace zx {

std::string CleanFileName(std::string_view cp1250) {
  std::string out(cp1250);
  for (char& c : out) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  return out;
}

std::string WorkbookFileName(std::string_view prefix, std::string_view vehicleName, int year, int month, int day,
                             int copy) {
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
  std::string name = std::string(prefix) + " " + CleanFileName(vehicleName) + " " + date;
  if (copy > 1) name += " (" + std::to_string(copy) + ")";
  return name + ".xlsx";
}

}  // namespace zx
