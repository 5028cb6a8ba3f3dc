#include "VehicleLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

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

}  // namespace

void LoadVehicleLog(VehicleLogTables& log, const std::filesystem::path& path) {
  log.RefuelCount = 0;
  log.VehicleCount = 0;

  BinaryFile file(path);
  if (!file) {
    std::error_code ec;
    if (file.error() != ENOENT || std::filesystem::exists(path, ec)) throw ZxError(IoErrorText(file.error()));
    BinaryFile::CreateEmpty(path);
    return;
  }

  std::uint64_t size = file.Size();
  if (size < kSmallestLog) return;

  file.ReadExact(&log.LogHead, sizeof log.LogHead);
  const std::uint16_t vehicles = log.LogHead.VehicleCount;
  const std::uint16_t refuels = log.LogHead.RefuelCount;
  log.VehicleCount = std::min<std::uint16_t>(vehicles, kTableCapacity);
  log.RefuelCount = std::min<std::uint16_t>(refuels, kTableCapacity);

  for (int k = 1; k <= log.VehicleCount; ++k) file.ReadExact(&log.Vehicles[k], sizeof(TVehicleRecord));
  SkipRecords(file, size, vehicles - log.VehicleCount, sizeof(TVehicleRecord));

  const bool older = IsOlderVersion(log.LogHead.Signature);
  for (int k = 1; k <= log.RefuelCount; ++k) {
    TRefuelRecord& refuel = log.Refuels[k];
    file.ReadExact(&refuel, sizeof refuel);
    std::memset(refuel.Reserved, 0, sizeof refuel.Reserved);
    if (older) refuel.NoteId = 0;
  }
  SkipRecords(file, size, refuels - log.RefuelCount, sizeof(TRefuelRecord));
}

}  // namespace zx
