#pragma once
// The export's sheet as `zxdata sheet` writes it in CSV: a line per row up to the last one, seven
// fields each, texts in UTF-8, numbers in their shortest form, lines ended by CR LF.

#include <string>

#include "RefuelExport.h"

namespace zx::tool {

// One cell's field before quoting: the text in UTF-8, the integer, or the double's shortest form.
std::string CellText(const CellValue& cell);

std::string SheetCsv(const SheetGrid& grid);

}  // namespace zx::tool
