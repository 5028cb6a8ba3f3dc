#include "VehicleLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "BinaryFile.h"
#include "ZxError.h"

namespace zx {

namespace {

constexpr std::uint64_t kSmallestLog = sizeof(TLogHead) + sizeof(TVehicleRecord) + sizeof(TRefuelRecord);

// Steps over records that do not fit the tables, so the next kind is read from its place.
void SkipRecords(BinaryFile& file, std::uint64_t size, std::uint64_t count, std::size_t recordSize) {
  std::uint64_t target = file.Position() + count * recordSize;
  if (target > size) throw ZxError(IoErrorText(100));
  file.Seek(target);
}

// The bytes that belong to the main program are cleared; older files carry no valid note numbers.
void ClearOwnBytes(VehicleLogTables& log, int count, bool older) {
  for (int k = 1; k <= count; ++k) {
    TRefuelRecord& refuel = log.Refuels[k];
    std::memset(refuel.Reserved, 0, sizeof refuel.Reserved);
    if (older) refuel.NoteId = 0;
  }
}

}  // namespace

void LoadVehicleLog(VehicleLogTables& log, const NativePath& path) {
  log.RefuelCount = 0;
  log.VehicleCount = 0;

  BinaryFile file(path);
  if (!file) {
    if (file.error() != ENOENT || PathExists(path)) throw ZxError(IoErrorText(file.error()));
    // A folder the user may not write (a standard user's program folder under Program Files)
    // holds no log yet: that is the empty log the creation would have given.
    const int error = BinaryFile::CreateEmpty(path);
    if (error != 0 && !IsAccessDenied(error)) throw ZxError(IoErrorText(error));
    return;
  }

  std::uint64_t size = file.Size();
  if (size < kSmallestLog) return;

  file.ReadExact(&log.LogHead, sizeof log.LogHead);
  const std::uint16_t vehicles = log.LogHead.VehicleCount;
  const std::uint16_t refuels = log.LogHead.RefuelCount;
  log.VehicleCount = std::min<std::uint16_t>(vehicles, kTableCapacity);
  log.RefuelCount = std::min<std::uint16_t>(refuels, kTableCapacity);

  // Each kind in one read: the records lie one after the other, as in the tables.
  file.ReadExact(&log.Vehicles[1], log.VehicleCount * sizeof(TVehicleRecord));
  SkipRecords(file, size, vehicles - log.VehicleCount, sizeof(TVehicleRecord));

  const bool older = IsOlderVersion(log.LogHead.Signature);
  try {
    file.ReadExact(&log.Refuels[1], log.RefuelCount * sizeof(TRefuelRecord));
  } catch (const ZxError&) {
    ClearOwnBytes(log, log.RefuelCount, older);  // what was read stays, as it is loaded
    throw;
  }
  ClearOwnBytes(log, log.RefuelCount, older);
  SkipRecords(file, size, refuels - log.RefuelCount, sizeof(TRefuelRecord));
}

}  // namespace zx
