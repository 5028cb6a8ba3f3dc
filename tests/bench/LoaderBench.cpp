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
#include "TestFiles.h"
#include "VehicleLog.h"

namespace {

struct Files {
  zx::test::TempDir dir;
  Files() {
    std::vector<zx::TVehicleRecord> vehicles;
    std::vector<zx::TRefuelRecord> refuels;
    std::vector<zx::TReminderRecord> reminders;
    for (int i = 0; i < zx::kTableCapacity; ++i) {
      std::string key = "K" + std::to_string(i % 97);
      vehicles.push_back(zx::MakeVehicle("Vozidlo " + std::to_string(i), key));
      refuels.push_back(zx::MakeRefuel(key, static_cast<std::uint32_t>(i * 7), 40, 1500, 1, 1, 2024, 1));
      reminders.push_back(zx::MakeReminder(key, zx::ReminderTrigger::ByDate, 0, 45000, 1));
    }
    std::vector<std::string> entries;
    for (int i = 1; i <= 65535; ++i) entries.push_back(std::to_string(i) + ";" + std::string(250, 'x'));
    zx::test::WriteFile(dir / "data.zxt", zx::WriteLog(zx::ProgramSignature, vehicles, refuels));
    zx::test::WriteFile(dir / "data.zxu", zx::WriteReminders(zx::ProgramSignature, reminders));
    zx::test::WriteFile(dir / "data.zxi", zx::WriteTextStore(zx::ProgramSignature, zx::kScrambleKey, 1, entries));
  }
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
    benchmark::DoNotOptimize(store.Items().size());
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
