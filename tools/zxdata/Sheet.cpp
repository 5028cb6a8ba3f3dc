// zxdata sheet: the sheet that the export plug-in would fill in Excel, made from the files in DIR by
// the same code, written as CSV, as JSON with each cell's type, or (native build) as a workbook.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#ifdef ZX_WORKBOOKS
#include <fcntl.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "Cp1250.h"
#include "IDString.h"
#include "IntParse.h"
#include "MainProgram.h"
#include "Profile.h"
#include "RefuelExport.h"
#include "SheetCsv.h"
#include "TConst.h"
#include "DataJson.h"
#include "Tool.h"
#include "VehicleLog.h"
#include "Workbook.h"
#include "ZxError.h"

namespace zx::tool {

namespace {

std::string Json(const SheetGrid& grid) {
  nlohmann::ordered_json out;
  nlohmann::ordered_json widths = nlohmann::ordered_json::object();
  for (const auto& [column, width] : grid.widths) widths[std::to_string(column)] = width;
  out["widths"] = widths;
  out["bold"] = grid.bold;
  nlohmann::ordered_json cells = nlohmann::ordered_json::array();
  for (const auto& [at, cell] : grid.cells) {
    nlohmann::ordered_json c;
    c["row"] = at.first;
    c["column"] = at.second;
    switch (cell.kind) {
      case CellValue::Kind::Text:
        c["type"] = "text";
        c["value"] = Cp1250ToUtf8(cell.text);
        break;
      case CellValue::Kind::Integer:
        c["type"] = "integer";
        c["value"] = cell.integer;
        break;
      case CellValue::Kind::Double:
        c["type"] = "double";
        c["value"] = cell.number;
        break;
    }
    cells.push_back(c);
  }
  out["cells"] = cells;
  return FormatJson(out);
}

std::int32_t IntegerOption(const std::string& name, const std::string& text) {
  auto value = ParseInt32(text);
  if (!value) throw UsageError{"sheet: " + name + " wants an integer, not \"" + text + "\""};
  return *value;
}

#ifdef ZX_WORKBOOKS
// libxlsxwriter reports its failures on standard error as well as in its return values; the tool's
// one line of error comes from the return value, so the library's own lines are held back.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// Written beside the target and renamed into place at the end, so that a failure leaves no file
// and an existing one stays as it was.
void WriteWorkbook(const RefuelExportInput* input, const std::string& output, bool force) {
  namespace fs = std::filesystem;
  const fs::path target = PathArg(output);
  fs::path folder = target.parent_path();
  std::error_code ec;
  if (!fs::is_directory(folder.empty() ? fs::path(".") : folder, ec)) throw UsageError{output + ": no such folder"};
  if (fs::is_directory(target, ec)) throw UsageError{output + ": is a folder"};
  if (!force && fs::exists(target, ec)) throw UsageError{output + " exists; --force replaces it"};

  // A name of our own beside the target, so that the clean-up removes nothing it did not make.
  fs::path temp = target;
  temp += ".zxdata-new";
  for (int n = 2; fs::exists(fs::symlink_status(temp, ec)); ++n) {
    temp = target;
    temp += ".zxdata-new" + std::to_string(n);
  }
  auto fail = [&](const std::string& reason) {
    fs::remove(temp, ec);
    return UsageError{output + ": cannot be written: " + reason};
  };
  try {
    QuietStandardError quiet;
    XlsxSheet sheet(temp.string());
    WriteWorkbook(input, sheet);  // like the plug-in: no refuels, no rows
  } catch (const WorkbookError& e) {
    throw fail(e.reason);
  } catch (...) {
    fs::remove(temp, ec);
    throw;
  }
  fs::rename(temp, target, ec);
  if (ec) throw fail(ec.message());
}
#endif

}  // namespace

int Sheet(const Args& args) {
  std::string directory;
  std::optional<std::int32_t> vehicle;
  std::optional<std::int32_t> method;
  char separator = ',';
  std::string format = "csv";
  std::string output;
  bool force = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--vehicle" && hasValue) {
      vehicle = IntegerOption(a, args[++i]);
    } else if (a == "--method" && hasValue) {
      method = IntegerOption(a, args[++i]);
    } else if (a == "--decimal-separator" && hasValue) {
      std::string c;
      try {
        c = Utf8ToCp1250(args[++i]);
      } catch (const ZxError&) {
      }
      if (c.size() != 1) throw UsageError{"sheet: --decimal-separator wants one Windows-1250 character"};
      separator = c[0];
    } else if (a == "--format" && hasValue) {
      format = args[++i];
      if (format != "csv" && format != "json" && format != "xlsx")
        throw UsageError{"sheet: --format is csv, json or xlsx"};
    } else if (a == "-o" && hasValue) {
      output = args[++i];
    } else if (a == "--force") {
      force = true;
    } else if (directory.empty() && a.rfind("--", 0) != 0) {
      directory = a;
    } else {
      throw UsageError{"sheet: unexpected argument \"" + a + "\""};
    }
  }
  if (directory.empty()) throw UsageError{"sheet: which directory?"};
  if (format == "xlsx") {
#ifdef ZX_WORKBOOKS
    if (output.empty()) throw UsageError{"sheet: --format xlsx wants -o FILE"};
#else
    throw UsageError{"sheet: --format xlsx: workbooks are written by the native build of zxdata"};
#endif
  } else if (!output.empty() || force) {
    throw UsageError{"sheet: -o and --force go with --format xlsx; CSV and JSON go to standard output"};
  }
  auto dir = PathArg(directory);
  // The tool never creates a missing log, unlike the agent's loader.
  if (!std::filesystem::is_regular_file(dir / std::string(kLogFile)))
    throw UsageError{"sheet: " + directory + " holds no " + std::string(kLogFile)};

  auto log = std::make_unique<VehicleLogTables>();
  LoadVehicleLog(*log, dir / std::string(kLogFile));
  TIDStrings notes(dir / std::string(kTextStoreFile), kScrambleKey, true, ProgramSignature);
  ExportSettings settings = ReadExportSettings(IniFile(dir / std::string(kSettingsFile)));
  if (vehicle) settings.actual = static_cast<std::uint16_t>(*vehicle);
  if (method) settings.tankMethod = static_cast<std::uint8_t>(*method);

  RefuelExportInput input;
  input.table = {log->Refuels.data(), log->RefuelCount};
  input.vehicle = CurrentVehicle(log->Vehicles.data(), settings.actual);
  input.method = settings.tankMethod;
  input.notes = &notes;
  input.decimalSeparator = separator;
  // Like the plug-in: no refuels, no export (the workbook then has empty sheets).
  const RefuelExportInput* exported = log->RefuelCount > 0 ? &input : nullptr;
#ifdef ZX_WORKBOOKS
  if (format == "xlsx") {
    WriteWorkbook(exported, output, force);
    return 0;
  }
#endif
  SheetGrid grid;
  if (exported) ExportRefuels(*exported, grid);
  Print(format == "json" ? Json(grid) : SheetCsv(grid));
  return 0;
}

}  // namespace zx::tool
