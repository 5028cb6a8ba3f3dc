#pragma once
// The largest data files the programs read: 5000 vehicles, 5000 refuels and 5000 reminders (never
// due, so no balloon takes part in a measurement), and a 16 MB text store of 65,535 entries.

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace zx::test
