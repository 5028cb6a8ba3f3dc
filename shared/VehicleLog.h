#pragma once
// The vehicle and refuel log data.zxt: an 92-byte head with the counts, the vehicle records, then
// the refuel records of all vehicles.

#include <array>
#include <cstdint>

#include "BinaryFile.h"
#include "MainProgram.h"
#include "Records.h"

namespace zx {

// The agent's tables, numbered from 1 like the main program's; entry 0 stays zero. The tables are
// 8-aligned so that the doubles inside the packed records are too.
struct VehicleLogTables {
  TLogHead LogHead{};
  alignas(8) std::array<TVehicleRecord, kTableCapacity + 1> Vehicles{};
  alignas(8) std::array<TRefuelRecord, kTableCapacity + 1> Refuels{};
  std::uint16_t VehicleCount = 0;
  std::uint16_t RefuelCount = 0;
};

// Fills the tables from the log file. A missing file is created empty, or left missing where
// the user may not create it; a file shorter than a head with one vehicle and one refuel loads
// nothing. Input/output failures raise ZxError, and
// what was read until then stays. Only the first 5000 records of a kind are kept.
void LoadVehicleLog(VehicleLogTables& log, const NativePath& file);

}  // namespace zx
