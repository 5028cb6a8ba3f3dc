#pragma once
// The largest data files the programs read: 5000 vehicles, 5000 refuels and 5000 reminders (never
// due, so no balloon takes part in a measurement), and a 16 MB text store of 65,535 entries; and
// the export's largest case, the whole refuel table of one vehicle.

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Consumption.h"
#include "DataWriter.h"
#include "MainProgram.h"
#include "TConst.h"
#include "TestFiles.h"

namespace zx::test {

inline void WriteMaximalFiles(const std::filesystem::path& folder) {
  std::vector<TVehicleRecord> vehicles;
  std::vector<TRefuelRecord> refuels;
  std::vector<TReminderRecord> reminders;
  for (int i = 0; i < kTableCapacity; ++i) {
    const std::string key = "K" + std::to_string(i);
    vehicles.push_back(MakeVehicle("Vozidlo " + std::to_string(i), key));
    refuels.push_back(MakeRefuel(key, static_cast<std::uint32_t>(i), 40, 1500, 1, 1, 2024, 1));
    reminders.push_back(MakeReminder(key, ReminderTrigger::ByOdometer, 2000000000, 0, 1));
  }
  std::vector<std::string> entries;
  for (int i = 1; i <= 65535; ++i) entries.push_back(std::to_string(i) + ";" + std::string(250, 'x'));
  WriteFile(folder / kLogFile, WriteLog(ProgramSignature, vehicles, refuels));
  WriteFile(folder / kReminderFile, WriteReminders(ProgramSignature, reminders));
  WriteFile(folder / kTextStoreFile, WriteTextStore(ProgramSignature, kScrambleKey, 1, entries));
}

// n refuels of one vehicle, numbered from 1 as the host's table: readings about 500 km apart in
// shuffled table order (table order is not odometer order), litres, prices and dates varied.
struct OneVehicleLog {
  TVehicleRecord vehicle = MakeVehicle("Octavia Combi", "OCT");
  std::vector<TRefuelRecord> refuels{TRefuelRecord{}};

  explicit OneVehicleLog(int n) {
    std::mt19937 random(1);
    std::vector<std::uint32_t> readings;
    for (int i = 1; i <= n; ++i) readings.push_back(static_cast<std::uint32_t>(i) * 500 + random() % 400);
    std::shuffle(readings.begin(), readings.end(), random);
    int day = 0;
    for (std::uint32_t r : readings) {
      refuels.push_back(MakeRefuel("OCT", r, 30 + random() % 2000 / 100.0, 1000 + random() % 80000 / 100.0,
                                   1 + day % 28, 1 + day / 28 % 12, 2000 + day / 336));
      ++day;
    }
  }
  RefuelTable Table() const { return {refuels.data(), static_cast<std::uint16_t>(refuels.size() - 1)}; }
};

}  // namespace zx::test
