#include "SheetCsv.h"

#include <charconv>

#include "Cp1250.h"

namespace zx::tool {

namespace {

std::string NumberText(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

std::string CellText(const CellValue& cell) {
  switch (cell.kind) {
    case CellValue::Kind::Text:
      return Cp1250ToUtf8(cell.text);
    case CellValue::Kind::Integer:
      return std::to_string(cell.integer);
    case CellValue::Kind::Double:
      return NumberText(cell.number);
  }
  return {};
}

std::string SheetCsv(const SheetGrid& grid) {
  std::string out;
  for (int row = 1; row <= grid.LastRow(); ++row) {
    for (int column = 1; column <= kColumnCount; ++column) {
      if (column > 1) out += ',';
      if (const CellValue* cell = grid.At(row, column)) out += CsvField(CellText(*cell));
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace zx::tool
