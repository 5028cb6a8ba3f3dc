#pragma once
// zxdata sheet --format xlsx (native build, libxlsxwriter): the export's sheet as a real workbook,
// plus a sheet with the vehicle's consumption as numbers and a line chart of it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RefuelExport.h"

namespace zx::tool {

// The first sheet's name: what a Czech Excel calls the first sheet of a new workbook.
inline constexpr std::string_view kFirstSheetName = "List1";
inline constexpr std::string_view kConsumptionSheetName = "Spotřeba";
inline constexpr std::string_view kConsumptionUnit = "l/100 km";
inline constexpr std::string_view kDateFormat = "d.m.yyyy";

// One refuel of the export's vehicle on the consumption sheet.
struct ConsumptionRow {
  const TRefuelRecord* refuel = nullptr;
  std::optional<double> figure;  // l/100 km as the consumption text shows it; none for "- - -"
};

// The export's rows (the vehicle's refuels in table order) with their consumption figures.
std::vector<ConsumptionRow> ConsumptionRows(const RefuelExportInput& input);

// The sheet writer of the workbook. The export's cells are kept until Close: the bold range comes
// after the cells it covers, and the writer streams each sheet row by row (constant memory).
class XlsxSheet final : public SheetWriter {
 public:
  struct Options {
    bool constantMemory = true;
  };
  explicit XlsxSheet(std::filesystem::path file) : XlsxSheet(std::move(file), Options{}) {}
  XlsxSheet(std::filesystem::path file, Options options);

  void NewWorkbook() override { grid_.NewWorkbook(); }
  void SetColumnWidth(int column, int width) override { grid_.SetColumnWidth(column, width); }
  void SetCell(int row, int column, const CellValue& value) override { grid_.SetCell(row, column, value); }
  void SetBold(std::string_view range) override { grid_.SetBold(range); }

  // The second sheet: one row per refuel, and a chart titled with the vehicle's name (UTF-8).
  void SetConsumption(std::vector<ConsumptionRow> rows, std::string vehicleName);

  // Writes the file. A failure raises WorkbookError with libxlsxwriter's reason; the file may
  // then be partly written, and the caller removes it.
  void Close() const;

 private:
  std::filesystem::path file_;
  Options options_;
  SheetGrid grid_;
  std::vector<ConsumptionRow> rows_;
  std::string vehicleName_;
};

struct WorkbookError {
  std::string reason;
};

}  // namespace zx::tool
