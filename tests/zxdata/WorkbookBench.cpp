// zxdata sheet for 5000 refuels of one vehicle, from the table to the file: the workbook (streamed
// row by row, and kept whole in memory) next to CSV. The counter "bytes" is the file's size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "DataWriter.h"
#include "IDString.h"
#include "RefuelExport.h"
#include "SheetCsv.h"
#include "Workbook.h"

namespace zx::tool {
namespace {

namespace fs = std::filesystem;

struct Log {
  std::vector<TRefuelRecord> refuels{TRefuelRecord{}};
  TVehicleRecord vehicle = MakeVehicle("Octavia Combi", "OCT");
  explicit Log(int n) {
    std::mt19937 random(1);
    std::vector<std::uint32_t> readings;
    for (int i = 1; i <= n; ++i) readings.push_back(static_cast<std::uint32_t>(i) * 500 + random() % 400);
    std::shuffle(readings.begin(), readings.end(), random);  // table order is not odometer order
    int day = 0;
    for (std::uint32_t r : readings) {
      refuels.push_back(MakeRefuel("OCT", r, 30 + random() % 2000 / 100.0, 1000 + random() % 80000 / 100.0,
                                   1 + day % 28, 1 + day / 28 % 12, 2000 + day / 336));
      ++day;
    }
  }
  RefuelExportInput Input(const TIDStrings& notes) const {
    return {{refuels.data(), static_cast<std::uint16_t>(refuels.size() - 1)}, &vehicle, 0, &notes, ','};
  }
};

class Folder {
 public:
  Folder() : path_(fs::temp_directory_path() / ("zx-workbook-bench-" + std::to_string(getpid()))) {
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

void SheetAsCsv(benchmark::State& state) {
  Log log(static_cast<int>(state.range(0)));
  TIDStrings notes("", 0, false, TProgramSignature{});
  Folder folder;
  fs::path file = folder / "sheet.csv";
  for (auto _ : state) {
    SheetGrid grid;
    ExportRefuels(log.Input(notes), grid);
    std::string csv = SheetCsv(grid);
    std::ofstream(file, std::ios::binary).write(csv.data(), static_cast<std::streamsize>(csv.size()));
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

void SheetAsWorkbook(benchmark::State& state, bool constantMemory) {
  Log log(static_cast<int>(state.range(0)));
  TIDStrings notes("", 0, false, TProgramSignature{});
  Folder folder;
  fs::path file = folder / "sheet.xlsx";
  for (auto _ : state) {
    XlsxSheet sheet(file, XlsxSheet::Options{constantMemory});
    RefuelExportInput input = log.Input(notes);
    ExportRefuels(input, sheet);
    sheet.SetConsumption(ConsumptionRows(input), "Octavia Combi");
    sheet.Close();
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

BENCHMARK(SheetAsCsv)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SheetAsWorkbook, streamed, true)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SheetAsWorkbook, in_memory, false)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zx::tool

BENCHMARK_MAIN();
