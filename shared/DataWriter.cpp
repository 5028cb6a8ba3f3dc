/*
 * Builds the data files as in-memory strings, byte for byte. Each writer starts with a program
 * signature and then appends records as their raw object bytes, so field layout, padding and byte
 * order are those of the record types on the host. The Make helpers fill value-initialised records
 * for the writers, and WriteTextStore produces the layout that TIDStrings::LoadFromFile reads
 * back.
 */
#include "DataWriter.h"

#include <cstring>

#include "TConst.h"
#include "ZxError.h"

namespace zx {

namespace {

// Nothing is converted: the appended bytes are exactly those of value in memory.
template <typename T>
void Append(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

TProgramSignature SignatureWithVersion(std::string_view version) {
  if (version.size() > 3) throw ZxError("a version has at most 3 characters");
  TProgramSignature s = ProgramSignature;
  // Spaces go in first, so any byte of Version that the assigned text does not cover is a space
  // rather than a byte of ProgramSignature's own version.
  std::memset(s.Version.chars, ' ', sizeof s.Version.chars);
  s.Version.assign(version);
  return s;
}

std::string WriteLog(const TProgramSignature& head, const std::vector<TVehicleRecord>& vehicles,
                     const std::vector<TRefuelRecord>& refuels) {
  // Both counts are 16-bit fields of TLogHead, so 65535 records of either kind is the limit.
  if (vehicles.size() > 0xFFFF || refuels.size() > 0xFFFF) throw ZxError("more records than a count can hold");
  // The head holds the refuel count before the vehicle count, but the records follow with the
  // vehicles first.
  TLogHead logHead{head, static_cast<std::uint16_t>(refuels.size()), static_cast<std::uint16_t>(vehicles.size())};
  std::string out;
  Append(out, logHead);
  for (const auto& v : vehicles) Append(out, v);
  for (const auto& r : refuels) Append(out, r);
  return out;
}

std::string WriteReminders(const TProgramSignature& head, const std::vector<TReminderRecord>& reminders) {
  std::string out;
  Append(out, head);
  for (const auto& r : reminders) Append(out, r);
  return out;
}

std::string WriteTextStore(const TProgramSignature& head, int key, std::int32_t headerValue,
                           const std::vector<std::string>& entries, std::string_view identCode) {
  // Only the key's low byte is used; identCode and each entry are XORed with it, while headerValue
  // and the lengths stay plain.
  const auto k = static_cast<char>(key & 0xFF);
  auto scrambled = [k](std::string_view text) {
    std::string s(text);
    for (char& c : s) c ^= k;
    return s;
  };
  std::string out;
  Append(out, head);
  out += scrambled(identCode);
  Append(out, headerValue);
  for (const auto& entry : entries) {
    if (entry.size() > 0xFFFF) throw ZxError("an entry holds at most 65535 bytes");
    // Each entry is its length as two bytes in host byte order, then that many scrambled bytes:
    // "5;Oil" gives the length 5 and then five bytes.
    Append(out, static_cast<std::uint16_t>(entry.size()));
    out += scrambled(entry);
  }
  return out;
}

TVehicleRecord MakeVehicle(std::string_view name, std::string_view key) {
  TVehicleRecord v{};
  v.Name.assign(name);
  // Only the first 7 characters of key are kept.
  v.Key.assign(key.substr(0, 7));
  return v;
}

TRefuelRecord MakeRefuel(std::string_view vehicleKey, std::uint32_t odometer, double litres, double price, int day,
                         int month, int year, std::uint16_t noteId) {
  TRefuelRecord r{};
  r.Day = static_cast<std::uint8_t>(day);
  r.Month = static_cast<std::uint8_t>(month);
  r.Year = static_cast<std::uint16_t>(year);
  r.Litres = litres;
  r.Price = price;
  r.Odometer = odometer;
  r.VehicleKey.assign(vehicleKey);
  r.NoteId = noteId;
  return r;
}

TReminderRecord MakeReminder(std::string_view vehicleKey, ReminderTrigger trigger, std::int32_t odometerLimit,
                             double dateLimit, std::uint16_t textId) {
  TReminderRecord r{};
  r.TextId = textId;
  r.OdometerLimit = odometerLimit;
  r.VehicleKey.assign(vehicleKey);
  r.DateLimit = dateLimit;
  r.Trigger = static_cast<std::uint8_t>(trigger);
  return r;
}

}  // namespace zx
