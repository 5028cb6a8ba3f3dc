/*
 * Checks the consumption figure for one refuel under each method. It is computed both per refuel
 * and through ConsumptionIndex, which sorts a vehicle's readings once and then answers any row.
 * Tables are built as the host passes them, with entry 0 unused. Edge cases are compared as text,
 * and random tables must give bit-identical figures from both paths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Consumption.h"
#include "DataWriter.h"

namespace zx {
namespace {

// A refuel table numbered from 1, as the host passes it.
struct Table {
  // Entry 0 is a placeholder, so added refuels sit at index 1 onwards, and view() counts only
  // those.
  std::vector<TRefuelRecord> records{TRefuelRecord{}};
  void Add(std::string_view key, std::uint32_t odometer, double litres) {
    records.push_back(MakeRefuel(key, odometer, litres, 100));
  }
  // The count is narrowed to 16 bits, so a table must stay under 65536 records.
  RefuelTable view() const { return {records.data(), static_cast<std::uint16_t>(records.size() - 1)}; }
};

const TVehicleRecord kCar = MakeVehicle("Car", "CAR");

struct Expected {
  const char* title;
  std::vector<std::tuple<const char*, std::uint32_t, double>> refuels;  // key, odometer, litres
  int row;                                                              // which refuel (from 1)
  const char* texts[3];                                                 // methods 0, 1, 2
};

// A row's figure uses the vehicle's next lower reading, taking the first in table order among
// ties. For 1000 then 1500 the distance is 500. Method 0 uses this refuel's 30 l (6,00), method 1
// the earlier 40 l (8,00) and method 2 their mean (7,00). No lower reading, a lower reading of 0,
// or 0 litres under method 0 gives "- - -".
TEST(Consumption, EdgeCasesUnderEveryMethod) {
  const Expected cases[] = {
      {"lowest reading", {{"CAR", 1000, 40}, {"CAR", 1500, 30}}, 1, {"- - -", "- - -", "- - -"}},
      {"1000 then 1500", {{"CAR", 1000, 40}, {"CAR", 1500, 30}}, 2, {"6,00", "8,00", "7,00"}},
      {"table order does not count", {{"CAR", 1500, 30}, {"CAR", 1000, 40}}, 1, {"6,00", "8,00", "7,00"}},
      {"previous reading 0 is none", {{"CAR", 0, 40}, {"CAR", 500, 30}}, 2, {"- - -", "- - -", "- - -"}},
      {"reading 0 itself", {{"CAR", 0, 40}, {"CAR", 500, 30}}, 1, {"- - -", "- - -", "- - -"}},
      {"tie above a lower reading, first",
       {{"CAR", 1000, 40}, {"CAR", 1500, 30}, {"CAR", 1500, 20}},
       2,
       {"6,00", "8,00", "7,00"}},
      {"tie above a lower reading, second",
       {{"CAR", 1000, 40}, {"CAR", 1500, 30}, {"CAR", 1500, 20}},
       3,
       {"4,00", "8,00", "6,00"}},
      {"tie at the lowest reading",
       {{"CAR", 1000, 40}, {"CAR", 1000, 20}, {"CAR", 1500, 30}},
       2,
       {"- - -", "- - -", "- - -"}},
      {"shared previous: the first in table order",
       {{"CAR", 1000, 40}, {"CAR", 1000, 20}, {"CAR", 1500, 30}},
       3,
       {"6,00", "8,00", "7,00"}},
      {"shared previous, other order",
       {{"CAR", 1000, 20}, {"CAR", 1000, 40}, {"CAR", 1500, 30}},
       3,
       {"6,00", "4,00", "5,00"}},
      {"other vehicles take no part",
       {{"VAN", 1400, 99}, {"CAR", 1000, 40}, {"car", 1200, 5}, {"CAR", 1500, 30}, {"VAN", 900, 1}},
       4,
       {"6,00", "8,00", "7,00"}},
      {"litres 0", {{"CAR", 1000, 40}, {"CAR", 1500, 0}}, 2, {"- - -", "8,00", "4,00"}},
      // A row of another vehicle, its reading between the car's two: not one of the car's readings.
      {"the current row is another vehicle's",
       {{"CAR", 1000, 40}, {"CAR", 1500, 30}, {"VAN", 1400, 99}},
       3,
       {"- - -", "- - -", "- - -"}},
  };
  // The host never fills entry 0: whatever it holds, even a refuel of the car at a reading of the
  // table or between two of them, takes no part.
  const TRefuelRecord entryZero[] = {TRefuelRecord{}, MakeRefuel("CAR", 1000, 1, 100), MakeRefuel("CAR", 1499, 1, 100)};
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.title);
    Table t;
    for (auto [key, odometer, litres] : c.refuels) t.Add(key, odometer, litres);
    // Each case runs against three entry-0 contents to show that entry is never read.
    for (const TRefuelRecord& zero : entryZero) {
      SCOPED_TRACE("entry 0 at " + std::to_string(zero.Odometer));
      t.records[0] = zero;
      for (std::uint8_t method = 0; method < 3; ++method) {
        SCOPED_TRACE(int(method));
        const TRefuelRecord& current = t.records[static_cast<std::size_t>(c.row)];
        EXPECT_EQ(ConsumptionText(t.view(), kCar, current, method, ','), c.texts[method]);
        ConsumptionIndex index(t.view(), kCar, method);
        EXPECT_EQ(ConsumptionText(index.Calc(current), ','), c.texts[method]);
      }
    }
  }
}

// Method 3 is undefined, and both paths return 0 rather than a figure.
TEST(Consumption, UndefinedMethodGivesNoFigure) {
  Table t;
  t.Add("CAR", 1000, 40);
  t.Add("CAR", 1500, 30);
  EXPECT_EQ(CalcConsumption(t.view(), kCar, t.records[2], 3), 0);
  EXPECT_EQ(ConsumptionIndex(t.view(), kCar, 3).Calc(t.records[2]), 0);
}

TEST(Consumption, SortReadingsSortsAnyRange) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    int n = 1 + static_cast<int>(random() % 200);
    // One round in three draws from 0–3 to force many ties.
    std::uint32_t spread = round % 3 == 0 ? 4 : 0xFFFFFFFFu;  // many ties, or all of 32 bits
    // Slots 0 and n+1 hold guard values, and only indexes 1 to n inclusive may move.
    std::vector<std::uint32_t> list(static_cast<std::size_t>(n) + 2, 0xDEADBEEF);
    for (int i = 1; i <= n; ++i) list[static_cast<std::size_t>(i)] = spread == 4 ? random() % 4 : random();
    std::vector<std::uint32_t> expected = list;
    std::sort(expected.begin() + 1, expected.begin() + n + 1);
    SortReadings(list, 1, n);
    ASSERT_EQ(list, expected) << "round " << round;  // the guards outside the range untouched too
  }
}

// The export's one sort against the per-refuel computation, over tables made to hold ties, zero
// readings and several vehicles: equal figures, bit for bit, for every refuel and method.
TEST(Consumption, OneSortEqualsPerRefuelComputation) {
  std::mt19937 random(2024);
  const TVehicleRecord vehicles[] = {MakeVehicle("A", "A"), MakeVehicle("B", "B"), MakeVehicle("a", "a")};
  for (int round = 0; round < 200; ++round) {
    Table t;
    int n = 1 + static_cast<int>(random() % 60);
    // A range of 20 forces repeated and zero readings, while 100000 mostly gives distinct ones.
    std::uint32_t range = round % 2 ? 20 : 100000;
    for (int i = 0; i < n; ++i) {
      const char* keys[] = {"A", "B", "a"};
      t.Add(keys[random() % 3], random() % range, static_cast<double>(random() % 6000) / 100);
    }
    for (const TVehicleRecord& vehicle : vehicles)
      for (std::uint8_t method = 0; method < 4; ++method) {
        ConsumptionIndex index(t.view(), vehicle, method);
        for (unsigned k = 1; k <= t.view().count; ++k) {
          const TRefuelRecord& r = t.records[k];
          if (!BelongsTo(r, vehicle)) continue;
          double perRefuel = CalcConsumption(t.view(), vehicle, r, method);
          double oneSort = index.Calc(r);
          // memcmp compares bit patterns, which is stricter than ==, for example 0.0 against -0.0.
          ASSERT_EQ(std::memcmp(&perRefuel, &oneSort, sizeof perRefuel), 0)
              << "round " << round << " refuel " << k << " method " << int(method) << ": " << perRefuel << " vs "
              << oneSort;
        }
      }
  }
}

}  // namespace
}  // namespace zx
