// The log reader on any bytes: it loads or raises ZxError, never reads or writes out of bounds,
// keeps its counts within the tables, and clears the main program's bytes of every refuel it loads.
#include <memory>

#include "FuzzFile.h"
#include "VehicleLog.h"
#include "ZxError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto log = std::make_unique<zx::VehicleLogTables>();
  bool loaded = true;
  try {
    zx::LoadVehicleLog(*log, zx::fuzz::WriteInput("data.zxt", data, size));
  } catch (const zx::ZxError&) {
    loaded = false;  // the tables then hold what was read before the failure
  }
  if (log->VehicleCount > zx::kTableCapacity || log->RefuelCount > zx::kTableCapacity) __builtin_trap();
  if (loaded)
    for (int k = 1; k <= log->RefuelCount; ++k)
      for (auto b : log->Refuels[k].Reserved)
        if (b != 0) __builtin_trap();
  return 0;
}
