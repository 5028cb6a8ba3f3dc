#pragma once
// Writes the main program's data files byte for byte. The companion programs never write them:
// this serves the inspector tool and the tests, which need files the way the main program makes them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "IDString.h"
#include "Records.h"

namespace zx {

// Our signature with another Version text (at most 3 characters).
TProgramSignature SignatureWithVersion(std::string_view version);

std::string WriteLog(const TProgramSignature& head, const std::vector<TVehicleRecord>& vehicles,
                     const std::vector<TRefuelRecord>& refuels);
std::string WriteReminders(const TProgramSignature& head, const std::vector<TReminderRecord>& reminders);
// Each entry is scrambled with key; an entry longer than 65535 bytes raises ZxError.
std::string WriteTextStore(const TProgramSignature& head, int key, std::int32_t headerValue,
                           const std::vector<std::string>& entries, std::string_view identCode = IdentCode);

TVehicleRecord MakeVehicle(std::string_view name, std::string_view key);
TRefuelRecord MakeRefuel(std::string_view vehicleKey, std::uint32_t odometer, double litres, double price, int day = 1,
                         int month = 1, int year = 2024, std::uint16_t noteId = 0);
TReminderRecord MakeReminder(std::string_view vehicleKey, ReminderTrigger trigger, std::int32_t odometerLimit,
                             double dateLimit, std::uint16_t textId);

}  // namespace zx
