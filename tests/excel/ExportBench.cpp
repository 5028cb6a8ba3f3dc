// The export of 5000 refuels of one vehicle: consumption from one sorted list per export against
// the per-refuel computation, which collects and sorts the vehicle's readings for every row.

#include <benchmark/benchmark.h>

#include "MaximalFiles.h"
#include "NumberText.h"
#include "RefuelExport.h"

namespace zx {
namespace {

class NullSheet final : public SheetWriter {
 public:
  void NewWorkbook() override {}
  void SetColumnWidth(int, int) override {}
  void SetCell(int, int, const CellValue& v) override { benchmark::DoNotOptimize(v.text.data()); }
  void SetBold(std::string_view) override {}
};

using test::OneVehicleLog;

void ExportOneSort(benchmark::State& state) {
  OneVehicleLog log(static_cast<int>(state.range(0)));
  TIDStrings notes("", 0, false, TProgramSignature{});
  for (auto _ : state) {
    NullSheet sheet;
    RefuelExportInput input{log.Table(), &log.vehicle, 0, &notes, ','};
    benchmark::DoNotOptimize(ExportRefuels(input, sheet));
  }
}

// The same rows with each consumption computed on its own, as CalcConsumption does per refuel.
void ExportPerRefuel(benchmark::State& state) {
  OneVehicleLog log(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    NullSheet sheet;
    RefuelTable table = log.Table();
    for (unsigned k = 1; k <= table.count; ++k) {
      const TRefuelRecord& r = table[k];
      sheet.SetCell(2 + static_cast<int>(k), 1, CellValue::Text(DateText(r)));
      sheet.SetCell(2 + static_cast<int>(k), 5, CellValue::Text(PricePerLitreText(r.Price / r.Litres, ',')));
      sheet.SetCell(2 + static_cast<int>(k), 6, CellValue::Text(ConsumptionText(table, log.vehicle, r, 0, ',')));
    }
  }
}

BENCHMARK(ExportOneSort)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportPerRefuel)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zx

BENCHMARK_MAIN();
