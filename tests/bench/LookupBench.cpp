// 5000 note lookups in a store of 65,535 entries: the index built at load against the scan that
// parses every entry it passes, as the store's format alone would have it.

#include <benchmark/benchmark.h>

#include <random>

#include "DataWriter.h"
#include "IDString.h"
#include "MainProgram.h"
#include "TConst.h"
#include "TestFiles.h"

namespace {

using zx::TIDStrings;

constexpr int kEntries = 65535;
constexpr int kLookups = 5000;

struct Store {
  zx::test::TempDir dir;
  std::unique_ptr<TIDStrings> store;
  std::vector<std::string> items;  // the entries unscrambled, as the scan passes them
  std::vector<std::int32_t> ids;

  Store() {
    std::vector<std::string> entries;
    for (int i = 1; i <= kEntries; ++i) entries.push_back(std::to_string(i) + ";Pozn\xE1mka " + std::to_string(i));
    zx::test::WriteFile(dir / "data.zxi", zx::WriteTextStore(zx::ProgramSignature, zx::kScrambleKey, 1, entries));
    store = std::make_unique<TIDStrings>(dir / "data.zxi", zx::kScrambleKey, true, zx::ProgramSignature);
    items = store->Items();
    std::mt19937 rng(5);
    for (int i = 0; i < kLookups; ++i) ids.push_back(std::uniform_int_distribution<int>(1, kEntries)(rng));
  }
};

Store& Shared() {
  static Store s;
  return s;
}

std::string LinearTextOf(const std::vector<std::string>& items, std::int32_t id) {
  for (const auto& item : items)
    if (TIDStrings::ParseId(item) == id) return TIDStrings::TextPart(item);
  return {};
}

void IndexedLookups(benchmark::State& state) {
  auto& s = Shared();
  for (auto _ : state)
    for (auto id : s.ids) benchmark::DoNotOptimize(s.store->TextOf(id));
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void LinearLookups(benchmark::State& state) {
  auto& s = Shared();
  for (auto _ : state)
    for (auto id : s.ids) benchmark::DoNotOptimize(LinearTextOf(s.items, id));
  state.SetItemsProcessed(state.iterations() * kLookups);
}

}  // namespace

BENCHMARK(IndexedLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(LinearLookups)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
