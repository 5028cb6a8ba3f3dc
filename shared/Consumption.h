#pragma once
// The consumption between refuels: litres per 100 units of distance from the previous refuel of the
// same vehicle (the next lower odometer reading) to this one, by the tank method.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Records.h"

namespace zx {

// The host's refuel table as the export sees it: record k (1 to count) is refuels[k]; refuels[0]
// is never read.
struct RefuelTable {
  const TRefuelRecord* refuels = nullptr;
  std::uint16_t count = 0;
  const TRefuelRecord& operator[](unsigned k) const { return refuels[k]; }
};

// Whether a refuel belongs to the vehicle: same key, byte for byte.
inline bool BelongsTo(const TRefuelRecord& refuel, const TVehicleRecord& vehicle) {
  return SameText(refuel.VehicleKey, vehicle.Key);
}

// Sorts list[low..high] ascending in place: quicksort around the middle element.
void SortReadings(std::vector<std::uint32_t>& list, int low, int high);

// Consumption of `current` (a refuel of `vehicle`) by method 0, 1 or 2; 0 when there is no
// previous refuel or the method is another one. Collects and sorts the vehicle's readings anew.
double CalcConsumption(const RefuelTable& table, const TVehicleRecord& vehicle, const TRefuelRecord& current,
                       std::uint8_t method);

// The cell text of a consumption figure: two decimals, or "- - -" for 0, negative or not a number.
std::string ConsumptionText(double consumption, char decimalSeparator);
// The figure that ConsumptionText shows, as a number rounded as the text is; nothing where the text
// is kNoValueText.
std::optional<double> ConsumptionFigure(double consumption);
// The same computed per refuel, as the column shows it.
std::string ConsumptionText(const RefuelTable& table, const TVehicleRecord& vehicle, const TRefuelRecord& current,
                            std::uint8_t method, char decimalSeparator);

// The vehicle's readings sorted once, for a whole export: each lookup is a binary search, and the
// result equals CalcConsumption for every refuel of the vehicle.
class ConsumptionIndex {
 public:
  ConsumptionIndex(const RefuelTable& table, const TVehicleRecord& vehicle, std::uint8_t method);
  double Calc(const TRefuelRecord& current) const;

 private:
  struct Reading {
    std::uint32_t odometer;
    double litres;  // of the first refuel in table order with this reading
  };
  std::vector<Reading> readings_;  // ascending, one entry per distinct reading
  std::uint8_t method_;
};

}  // namespace zx
