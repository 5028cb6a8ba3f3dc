#include "Consumption.h"

#include <algorithm>
#include <cmath>

#include "NumberText.h"

namespace zx {

namespace {

// The figure for the distance from a previous refuel P to the current refuel R.
double ByMethod(double currentLitres, double previousLitres, std::uint32_t distance, std::uint8_t method) {
  double d = static_cast<double>(distance);
  switch (method) {
    case 0:
      return currentLitres / d * 100;
    case 1:
      return previousLitres / d * 100;
    case 2:
      return (currentLitres / d * 100 + previousLitres / d * 100) / 2;
    default:
      return 0;  // no defined result: the cell shows no figure
  }
}

}  // namespace

void SortReadings(std::vector<std::uint32_t>& list, int low, int high) {
  std::uint32_t pivot = list[static_cast<std::size_t>((low + high) / 2)];
  int i = low;
  int j = high;
  do {
    while (list[static_cast<std::size_t>(i)] < pivot) ++i;
    while (list[static_cast<std::size_t>(j)] > pivot) --j;
    if (i <= j) {
      std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (j > low) SortReadings(list, low, j);
  if (i < high) SortReadings(list, i, high);
}

double CalcConsumption(const RefuelTable& table, const TVehicleRecord& vehicle, const TRefuelRecord& current,
                       std::uint8_t method) {
  std::vector<std::uint32_t> list(1);  // numbered from 1
  for (unsigned k = 1; k <= table.count; ++k)
    if (BelongsTo(table[k], vehicle)) list.push_back(table[k].Odometer);
  int n = static_cast<int>(list.size()) - 1;
  if (n < 1) return 0;
  SortReadings(list, 1, n);

  int p = 1;
  while (p <= n && list[static_cast<std::size_t>(p)] != current.Odometer) ++p;
  if (p > n) return 0;  // not a refuel of this vehicle
  std::uint32_t previousReading = p >= 2 ? list[static_cast<std::size_t>(p - 1)] : 0;
  if (previousReading == 0) return 0;

  for (unsigned k = 1; k <= table.count; ++k) {
    const TRefuelRecord& previous = table[k];
    if (previous.Odometer == previousReading && BelongsTo(previous, vehicle))
      return ByMethod(current.Litres, previous.Litres, current.Odometer - previous.Odometer, method);
  }
  return 0;
}

std::string ConsumptionText(double consumption, char decimalSeparator) {
  if (!(consumption > 0)) return kNoValueText;
  return ConsumptionNumberText(consumption, decimalSeparator);
}

std::string ConsumptionText(const RefuelTable& table, const TVehicleRecord& vehicle, const TRefuelRecord& current,
                            std::uint8_t method, char decimalSeparator) {
  return ConsumptionText(CalcConsumption(table, vehicle, current, method), decimalSeparator);
}

ConsumptionIndex::ConsumptionIndex(const RefuelTable& table, const TVehicleRecord& vehicle, std::uint8_t method)
    : method_(method) {
  struct Entry {
    std::uint32_t odometer;
    unsigned index;
  };
  std::vector<Entry> entries;
  for (unsigned k = 1; k <= table.count; ++k)
    if (BelongsTo(table[k], vehicle)) entries.push_back({table[k].Odometer, k});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.odometer != b.odometer ? a.odometer < b.odometer : a.index < b.index;
  });
  for (const Entry& e : entries)
    if (readings_.empty() || readings_.back().odometer != e.odometer)
      readings_.push_back({e.odometer, table[e.index].Litres});
}

double ConsumptionIndex::Calc(const TRefuelRecord& current) const {
  auto found = std::lower_bound(readings_.begin(), readings_.end(), current.Odometer,
                                [](const Reading& r, std::uint32_t odometer) { return r.odometer < odometer; });
  if (found == readings_.end() || found->odometer != current.Odometer) return 0;
  if (found == readings_.begin()) return 0;
  const Reading& previous = *(found - 1);
  if (previous.odometer == 0) return 0;
  return ByMethod(current.Litres, previous.litres, current.Odometer - previous.odometer, method_);
}

}  // namespace zx
