/*
 * Writes the export's sheet through Excel automation. NewWorkbook must run first: it shows Excel,
 * adds a workbook and caches columns_, which SetColumnWidth needs. Cells and bold ranges are
 * reached through the application object on every call.
 */
#include "ExcelSheet_win.h"

#include "Cp1250.h"

namespace zx::win {

void ExcelSheet::NewWorkbook() {
  application_.Put(L"Visible", {}, Arg::Bool(true));
  application_.Call(L"Workbooks").Method(L"Add");
  Arg one = Arg::Integer(1);
  // The index 1 picks the first workbook and the first worksheet.
  columns_ = application_.Get(L"WorkBooks", {&one}).Get(L"WorkSheets", {&one}).Call(L"Columns");
}

void ExcelSheet::SetColumnWidth(int column, int width) {
  Arg c = Arg::Integer(column);
  columns_.Get(L"Columns", {&c}).Put(L"ColumnWidth", {}, Arg::Integer(width));
}

void ExcelSheet::SetCell(int row, int column, const CellValue& value) {
  Arg r = Arg::Integer(row);
  Arg c = Arg::Integer(column);
  // Each value kind maps to its own Arg type; there is no default case.
  switch (value.kind) {
    case CellValue::Kind::Text:
      // Texts are Windows-1250 whatever the system's ANSI code page.
      application_.Put(L"Cells", {&r, &c}, Arg::Text(Cp1250ToWide(value.text)));
      break;
    case CellValue::Kind::Integer:
      application_.Put(L"Cells", {&r, &c}, Arg::Integer(value.integer));
      break;
    case CellValue::Kind::Double:
      application_.Put(L"Cells", {&r, &c}, Arg::Double(value.number));
      break;
  }
}

void ExcelSheet::SetBold(std::string_view range) {
  Arg one = Arg::Integer(1);
  Arg header = Arg::Text(Cp1250ToWide(range));
  application_.Get(L"Workbooks", {&one})
      .Get(L"WorkSheets", {&one})
      .Get(L"Range", {&header})
      .Call(L"Font")
      .Put(L"Bold", {}, Arg::Bool(true));
}

}  // namespace zx::win
