#pragma once
// The sheet written into a new Excel workbook through automation.

#include "Automation_win.h"
#include "RefuelExport.h"

namespace zx::win {

class ExcelSheet final : public SheetWriter {
 public:
  explicit ExcelSheet(Microsoft::WRL::ComPtr<IDispatch> application) : application_(std::move(application)) {}

  void NewWorkbook() override;
  void SetColumnWidth(int column, int width) override;
  void SetCell(int row, int column, const CellValue& value) override;
  void SetBold(std::string_view range) override;

 private:
  AutoObject application_;
  AutoObject columns_;  // the column collection of worksheet 1 of workbook 1
};

}  // namespace zx::win
