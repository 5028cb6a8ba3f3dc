// zxdata sheet for 5000 refuels of one vehicle, from the table to the file: the workbook (streamed
// row by row, and kept whole in memory) next to CSV. The counter "bytes" is the file's size.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "IDString.h"
#include "MaximalFiles.h"
#include "RefuelExport.h"
#include "SheetCsv.h"
#include "TestFiles.h"
#include "Workbook.h"

namespace zx::tool {
namespace {

namespace fs = std::filesystem;
using test::OneVehicleLog;

RefuelExportInput Input(const OneVehicleLog& log, const TIDStrings& notes) {
  return {log.Table(), &log.vehicle, 0, &notes, ','};
}

void SheetAsCsv(benchmark::State& state) {
  OneVehicleLog log(static_cast<int>(state.range(0)));
  TIDStrings notes("", 0, false, TProgramSignature{});
  test::TempDir folder;
  fs::path file = folder / "sheet.csv";
  for (auto _ : state) {
    SheetGrid grid;
    ExportRefuels(Input(log, notes), grid);
    std::string csv = SheetCsv(grid);
    std::ofstream(file, std::ios::binary).write(csv.data(), static_cast<std::streamsize>(csv.size()));
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

void SheetAsWorkbook(benchmark::State& state, bool constantMemory) {
  OneVehicleLog log(static_cast<int>(state.range(0)));
  TIDStrings notes("", 0, false, TProgramSignature{});
  test::TempDir folder;
  fs::path file = folder / "sheet.xlsx";
  for (auto _ : state) {
    XlsxSheet sheet(file.string(), XlsxSheet::Options{constantMemory, {}});
    RefuelExportInput input = Input(log, notes);
    WriteWorkbook(&input, sheet);
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

BENCHMARK(SheetAsCsv)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SheetAsWorkbook, streamed, true)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SheetAsWorkbook, in_memory, false)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zx::tool

BENCHMARK_MAIN();
