#pragma once
// The refuel log of the current vehicle as a sheet: widths and header row, one row per refuel from
// row 3, the footer at n + 5 and n + 7, the header made bold. Written through a SheetWriter: Excel
// automation in the plug-in, a grid for the inspector tool and the tests.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "Consumption.h"
#include "IDString.h"
#include "Profile.h"
#include "Records.h"

namespace zx {

// A cell as it is sent: a Windows-1250 text, a 32-bit integer or a double.
struct CellValue {
  enum class Kind { Text, Integer, Double };
  Kind kind = Kind::Text;
  std::string text;
  std::int32_t integer = 0;
  double number = 0;

  static CellValue Text(std::string t) { return {Kind::Text, std::move(t), 0, 0}; }
  static CellValue Integer(std::int32_t i) { return {Kind::Integer, {}, i, 0}; }
  static CellValue Double(double d) { return {Kind::Double, {}, 0, d}; }
  bool operator==(const CellValue& o) const {
    return kind == o.kind && text == o.text && integer == o.integer &&
           (number == o.number || (number != number && o.number != o.number));
  }
};

// Receives the sheet in the order it is made. A failure is raised and ends the export there.
class SheetWriter {
 public:
  virtual ~SheetWriter() = default;
  // A new workbook in front of the user, its first worksheet's columns at hand.
  virtual void NewWorkbook() = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
  virtual void SetCell(int row, int column, const CellValue& value) = 0;
  virtual void SetBold(std::string_view range) = 0;
};

// The sheet kept in memory: what a spreadsheet would show after the export.
class SheetGrid final : public SheetWriter {
 public:
  void NewWorkbook() override { opened = true; }
  void SetColumnWidth(int column, int width) override { widths[column] = width; }
  void SetCell(int row, int column, const CellValue& value) override { cells[{row, column}] = value; }
  void SetBold(std::string_view range) override { bold = std::string(range); }

  const CellValue* At(int row, int column) const {
    auto found = cells.find({row, column});
    return found == cells.end() ? nullptr : &found->second;
  }
  int LastRow() const { return cells.empty() ? 0 : cells.rbegin()->first.first; }

  bool opened = false;
  std::map<std::pair<int, int>, CellValue> cells;  // (row, column), both from 1
  std::map<int, int> widths;
  std::string bold;
};

struct RefuelExportInput {
  RefuelTable table;
  // The current vehicle; null when the settings name none, and then no refuel belongs to it.
  const TVehicleRecord* vehicle = nullptr;
  std::uint8_t method = 0;
  const TIDStrings* notes = nullptr;  // the text store; null reads as an empty one
  char decimalSeparator = ',';
};

inline constexpr int kColumnCount = 7;
inline constexpr int kColumnWidth = 15;
inline constexpr std::string_view kHeaderRange = "A1:G1";
inline constexpr std::size_t kFooterLimit = 63;

// The export's settings from the main program's data.ini.
struct ExportSettings {
  std::uint16_t actual = 1;     // number of the current vehicle in the host's table (low 16 bits)
  std::uint8_t tankMethod = 0;  // consumption method (low 8 bits)
};
// Missing, absent or non-integer values give the defaults, by the run-time library's integer rule.
ExportSettings ReadExportSettings(const ProfileReader& ini);

// The current vehicle's record in the host's vehicle table (numbered from 1), or null when the
// number names none: 0, or beyond the tables' capacity of 5000. The host does not tell the
// table's size, so nothing past that capacity is ever read.
const TVehicleRecord* CurrentVehicle(const TVehicleRecord* vehicles, std::uint16_t actual);

// The header text of column 1 to 7, Windows-1250.
std::string_view HeaderText(int column);
// "5.3.2007": day, month and year without leading zeros.
std::string DateText(const TRefuelRecord& refuel);
// "Zavrometix - " and the vehicle's name, cut to 63 characters.
std::string FooterText(const TVehicleRecord* vehicle);

// Writes the whole sheet; returns the number of refuel rows. Consumption comes from one sorted
// list of the vehicle's readings.
int ExportRefuels(const RefuelExportInput& input, SheetWriter& sheet);

}  // namespace zx
