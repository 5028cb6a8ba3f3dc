// The readers on maximal files against reading the same bytes raw: the log with 5000 vehicles and
// 5000 refuels, 5000 reminders, and a text store of 16 MB (65,535 entries of 256 characters).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "DataWriter.h"
#include "IDString.h"
#include "MainProgram.h"
#include "ReminderFile.h"
#include "TConst.h"
#include "MaximalFiles.h"
#include "TestFiles.h"
#include "VehicleLog.h"

namespace {

struct Files {
  zx::test::TempDir dir;
  Files() { zx::test::WriteMaximalFiles(dir.path()); }
};

const Files& Shared() {
  static Files f;
  return f;
}

void ReadRaw(benchmark::State& state, const char* name) {
  const auto path = Shared().dir / name;
  std::vector<char> buffer(std::filesystem::file_size(path));
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}

void LoadLog(benchmark::State& state) {
  auto log = std::make_unique<zx::VehicleLogTables>();
  for (auto _ : state) zx::LoadVehicleLog(*log, Shared().dir / "data.zxt");
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(Shared().dir / "data.zxt")));
}

void LoadReminderFile(benchmark::State& state) {
  auto table = std::make_unique<zx::ReminderTables>();
  for (auto _ : state) zx::LoadReminders(*table, Shared().dir / "data.zxu");
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(Shared().dir / "data.zxu")));
}

void LoadTextStore(benchmark::State& state) {
  for (auto _ : state) {
    zx::TIDStrings store(Shared().dir / "data.zxi", zx::kScrambleKey, true, zx::ProgramSignature);
    benchmark::DoNotOptimize(store.Count());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(Shared().dir / "data.zxi")));
}

}  // namespace

BENCHMARK(LoadLog)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadRaw, log, "data.zxt")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadReminderFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadRaw, reminders, "data.zxu")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadTextStore)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadRaw, store, "data.zxi")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
