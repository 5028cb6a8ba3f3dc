#include "Workbook.h"

#include <charconv>
#include <cmath>
#include <memory>

#include <xlsxwriter.h>

#include "Consumption.h"
#include "Cp1250.h"
#include "DateTime.h"

namespace zx {

namespace {

void Check(lxw_error error) {
  if (error != LXW_NO_ERROR) throw WorkbookError{lxw_strerror(error)};
}

template <typename T>
T* Check(T* made, std::string_view what) {
  if (made == nullptr) throw WorkbookError{"cannot add " + std::string(what)};
  return made;
}

// Excel's calendar: a refuel whose date it cannot show as a date keeps its text.
bool IsExcelDate(const TRefuelRecord& refuel) {
  return refuel.Year >= 1900 && refuel.Year <= 9999 && IsCivilDate(refuel.Year, refuel.Month, refuel.Day);
}

struct Range {
  lxw_row_t firstRow = 0, lastRow = 0;
  lxw_col_t firstColumn = 0, lastColumn = 0;
  bool Holds(lxw_row_t row, lxw_col_t column) const {
    return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
  }
};

// "A1:G1" or "B2", as the export names its bold range.
std::optional<Range> ParseRange(const std::string& range) {
  if (range.empty()) return std::nullopt;
  std::size_t colon = range.find(':');
  std::string last = colon == std::string::npos ? range : range.substr(colon + 1);
  return Range{lxw_name_to_row(range.c_str()), lxw_name_to_row(last.c_str()), lxw_name_to_col(range.c_str()),
               lxw_name_to_col(last.c_str())};
}

void WriteText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const std::string& utf8, lxw_format* format) {
  // An empty text leaves the cell empty, as Excel does with Value = "".
  if (utf8.empty()) {
    Check(worksheet_write_blank(sheet, row, column, format));
  } else {
    Check(worksheet_write_string(sheet, row, column, utf8.c_str(), format));
  }
}

void WriteCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const CellValue& cell, lxw_format* format) {
  switch (cell.kind) {
    case CellValue::Kind::Text:
      WriteText(sheet, row, column, Cp1250ToUtf8(cell.text), format);
      return;
    case CellValue::Kind::Integer:
      Check(worksheet_write_number(sheet, row, column, cell.integer, format));
      return;
    case CellValue::Kind::Double:
      if (std::isfinite(cell.number)) {
        Check(worksheet_write_number(sheet, row, column, cell.number, format));
      } else {  // no workbook holds it as a number: the text that zxdata's CSV shows
        char text[16];
        auto written = std::to_chars(text, text + sizeof text, cell.number);
        WriteText(sheet, row, column, std::string(text, written.ptr), format);
      }
      return;
  }
}

// Printed (and so converted to PDF) as a sheet is seen on screen: landscape, one page wide, with
// the grid and the row and column headings. Cells are not touched.
void SetPrintLayout(lxw_worksheet* sheet) {
  worksheet_set_landscape(sheet);
  worksheet_fit_to_pages(sheet, 1, 0);
  worksheet_gridlines(sheet, LXW_SHOW_ALL_GRIDLINES);
  worksheet_print_row_col_headers(sheet);
}

// libxlsxwriter writes a chart's title into the chart's XML as it is, where a control character
// other than tab and line ends makes the part unreadable and the whole workbook with it (cells are
// escaped by the library itself). Such characters show as blanks.
std::string ChartText(std::string utf8) {
  for (char& c : utf8)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
  return utf8;
}

struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

}  // namespace

std::vector<ConsumptionRow> ConsumptionRows(const RefuelExportInput& input) {
  std::vector<ConsumptionRow> rows;
  if (!input.vehicle) return rows;
  ConsumptionIndex consumption(input.table, *input.vehicle, input.method);
  for (unsigned k = 1; k <= input.table.count; ++k) {
    const TRefuelRecord& refuel = input.table[k];
    if (BelongsTo(refuel, *input.vehicle)) rows.push_back({&refuel, ConsumptionFigure(consumption.Calc(refuel))});
  }
  return rows;
}

XlsxSheet::XlsxSheet(std::string file, Options options) : file_(std::move(file)), options_(std::move(options)) {}

void XlsxSheet::SetConsumption(std::vector<ConsumptionRow> rows, std::string vehicleName) {
  rows_ = std::move(rows);
  vehicleName_ = std::move(vehicleName);
}

void XlsxSheet::Close() const {
  lxw_workbook_options options{};
  options.constant_memory = options_.constantMemory ? LXW_TRUE : LXW_FALSE;
  std::string tmpdir = options_.tmpdir;  // the library takes it as a writable string
  options.tmpdir = tmpdir.empty() ? nullptr : tmpdir.data();
  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(file_.c_str(), &options));
  if (!workbook) throw WorkbookError{"cannot start a workbook"};
  lxw_workbook* book = workbook.get();

  lxw_format* bold = Check(workbook_add_format(book), "a format");
  format_set_bold(bold);
  lxw_format* date = Check(workbook_add_format(book), "a format");
  format_set_num_format(date, std::string(kDateFormat).c_str());

  lxw_worksheet* first = Check(workbook_add_worksheet(book, std::string(kFirstSheetName).c_str()), "a sheet");
  for (const auto& [column, width] : grid_.widths)
    Check(worksheet_set_column(first, static_cast<lxw_col_t>(column - 1), static_cast<lxw_col_t>(column - 1), width,
                               nullptr));
  SetPrintLayout(first);
  std::optional<Range> boldRange = ParseRange(grid_.bold);
  for (const auto& [at, cell] : grid_.cells) {  // ordered by row, then column
    auto row = static_cast<lxw_row_t>(at.first - 1);
    auto column = static_cast<lxw_col_t>(at.second - 1);
    WriteCell(first, row, column, cell, boldRange && boldRange->Holds(row, column) ? bold : nullptr);
  }

  const std::string sheetName(kConsumptionSheetName);
  lxw_worksheet* second = Check(workbook_add_worksheet(book, sheetName.c_str()), "a sheet");
  SetPrintLayout(second);
  Check(worksheet_set_column(second, 0, 2, kColumnWidth, nullptr));
  Check(worksheet_write_string(second, 0, 0, Cp1250ToUtf8(HeaderText(1)).c_str(), bold));
  Check(worksheet_write_string(second, 0, 1, Cp1250ToUtf8(HeaderText(2)).c_str(), bold));
  Check(worksheet_write_string(second, 0, 2, std::string(kConsumptionUnit).c_str(), bold));
  // A leading "=" would make the chart's title a cell reference: the name is then taken from a
  // cell, written with the header row since the rows are streamed in order.
  const bool titleFromCell = !rows_.empty() && !vehicleName_.empty() && vehicleName_[0] == '=';
  if (titleFromCell) Check(worksheet_write_string(second, 0, 4, vehicleName_.c_str(), nullptr));
  lxw_row_t row = 0;
  for (const ConsumptionRow& r : rows_) {
    ++row;
    const TRefuelRecord& refuel = *r.refuel;
    if (IsExcelDate(refuel)) {
      lxw_datetime when{refuel.Year, refuel.Month, refuel.Day, 0, 0, 0};
      Check(worksheet_write_datetime(second, row, 0, &when, date));
    } else {
      Check(worksheet_write_string(second, row, 0, DateText(refuel).c_str(), nullptr));
    }
    Check(worksheet_write_number(second, row, 1, refuel.Odometer, nullptr));
    if (r.figure) Check(worksheet_write_number(second, row, 2, *r.figure, nullptr));
  }

  if (!rows_.empty()) {  // a series over no rows would be no chart at all
    lxw_chart* chart = Check(workbook_add_chart(book, LXW_CHART_LINE), "a chart");
    lxw_chart_series* series = Check(chart_add_series(chart, nullptr, nullptr), "a series");
    chart_series_set_categories(series, sheetName.c_str(), 1, 0, row, 0);
    chart_series_set_values(series, sheetName.c_str(), 1, 2, row, 2);
    chart_series_set_name(series, std::string(kConsumptionUnit).c_str());
    // A figure between two gaps is a lone point, which a line without markers does not show.
    chart_series_set_marker_type(series, LXW_CHART_MARKER_AUTOMATIC);
    if (titleFromCell) {
      chart_title_set_name_range(chart, sheetName.c_str(), 0, 4);
    } else {
      chart_title_set_name(chart, ChartText(vehicleName_).c_str());
    }
    chart_axis_set_name(chart->x_axis, Cp1250ToUtf8(HeaderText(1)).c_str());
    chart_axis_set_num_format(chart->x_axis, std::string(kDateFormat).c_str());
    chart_axis_set_num_format(chart->y_axis, "0.00");
    chart_axis_set_name(chart->y_axis, std::string(kConsumptionUnit).c_str());
    chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    chart_show_blanks_as(chart, LXW_CHART_BLANKS_AS_GAP);
    lxw_chart_options place{};
    place.x_scale = 1.5;
    place.y_scale = 1.5;
    Check(worksheet_insert_chart_opt(second, 1, 4, chart, &place));
  }

  Check(workbook_close(workbook.release()));
}

void WriteWorkbook(const RefuelExportInput* input, XlsxSheet& sheet) {
  if (input) {
    ExportRefuels(*input, sheet);
    sheet.SetConsumption(ConsumptionRows(*input),
                         input->vehicle ? Cp1250ToUtf8(input->vehicle->Name.view()) : std::string());
  }
  sheet.Close();
}

}  // namespace zx
