#pragma once
// The export's sheet as a real workbook (libxlsxwriter), plus a sheet with the vehicle's
// consumption as numbers and a line chart of it: written by zxdata sheet --format xlsx, and by the
// plug-in when Excel cannot be started.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RefuelExport.h"

namespace zx {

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
    std::string tmpdir;  // where the library keeps its temporary files; empty: its own choice
  };
  // `file` and `tmpdir` are names as the C library's fopen takes them: UTF-8 on Linux, the ANSI
  // code page on Windows.
  explicit XlsxSheet(std::string file) : XlsxSheet(std::move(file), Options{}) {}
  XlsxSheet(std::string file, Options options);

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
  std::string file_;
  Options options_;
  SheetGrid grid_;
  std::vector<ConsumptionRow> rows_;
  std::string vehicleName_;
};

struct WorkbookError {
  std::string reason;
};

// The whole workbook of an export: its sheet through ExportRefuels, then the consumption sheet and
// the file. No input (no refuels) gives a workbook of empty sheets, as no export writes no rows.
void WriteWorkbook(const RefuelExportInput* input, XlsxSheet& sheet);

}  // namespace zx
