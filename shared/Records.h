#pragma once
// The fixed-layout records of the main program's data files and of the plug-in's tables.
// Little-endian, byte-aligned; every size and offset is checked at compile time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zx {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the records are little-endian");

#pragma pack(push, 1)

// A length byte followed by up to Capacity characters in Windows-1250.
template <std::size_t Capacity>
struct PString {
  std::uint8_t length;
  char chars[Capacity];

  // The text; a length byte beyond the field's capacity is held to the capacity.
  std::string_view view() const { return {chars, std::min<std::size_t>(length, Capacity)}; }

  // Writes the text, cut to the capacity; the bytes after it are left as they are.
  void assign(std::string_view text) {
    length = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    std::memcpy(chars, text.data(), length);
  }
};

// Equal when the length bytes and the characters are equal byte for byte. Characters beyond a
// field's capacity do not exist, so they take no part in the comparison.
template <std::size_t A, std::size_t B>
bool SameText(const PString<A>& a, const PString<B>& b) {
  return a.length == b.length && a.view() == b.view();
}

struct TProgramSignature {
  PString<15> ProductName;
  PString<3> Version;
  PString<15> AuthorName;
  PString<20> ContactMail;
  PString<30> WebAddress;
};

struct TLogHead {
  TProgramSignature Signature;
  std::uint16_t RefuelCount;
  std::uint16_t VehicleCount;
};

struct TVehicleRecord {
  PString<91> Name;
  PString<11> Key;  // at most 7 characters; refuels and reminders hold it in 8 bytes
};

struct TRefuelRecord {
  std::uint8_t Day;
  std::uint8_t Month;
  std::uint16_t Year;
  std::uint8_t Gap[4];
  double Litres;
  double Price;
  std::uint32_t Odometer;
  PString<7> VehicleKey;
  std::uint16_t NoteId;
  std::uint8_t Reserved[18];
};

enum class ReminderTrigger : std::uint8_t { ByOdometer = 0, ByDate = 1, ByOdometerOrDate = 2 };

struct TReminderRecord {
  std::uint8_t Reserved0[2];
  std::uint16_t TextId;
  std::int32_t OdometerLimit;
  std::uint8_t Reserved8[9];
  PString<7> VehicleKey;
  std::uint8_t Reserved25[7];
  double DateLimit;  // days since 1899-12-30 00:00 local time
  std::uint8_t Trigger;
  std::uint8_t Reserved41[31];
};

#pragma pack(pop)

static_assert(sizeof(TProgramSignature) == 88);
static_assert(offsetof(TProgramSignature, Version) == 16);
static_assert(offsetof(TProgramSignature, AuthorName) == 20);
static_assert(offsetof(TProgramSignature, ContactMail) == 36);
static_assert(offsetof(TProgramSignature, WebAddress) == 57);

static_assert(sizeof(TLogHead) == 92);
static_assert(offsetof(TLogHead, RefuelCount) == 88);
static_assert(offsetof(TLogHead, VehicleCount) == 90);

static_assert(sizeof(TVehicleRecord) == 104);
static_assert(offsetof(TVehicleRecord, Key) == 92);

static_assert(sizeof(TRefuelRecord) == 56);
static_assert(offsetof(TRefuelRecord, Year) == 2);
static_assert(offsetof(TRefuelRecord, Litres) == 8);
static_assert(offsetof(TRefuelRecord, Price) == 16);
static_assert(offsetof(TRefuelRecord, Odometer) == 24);
static_assert(offsetof(TRefuelRecord, VehicleKey) == 28);
static_assert(offsetof(TRefuelRecord, NoteId) == 36);
static_assert(offsetof(TRefuelRecord, Reserved) == 38);

static_assert(sizeof(TReminderRecord) == 72);
static_assert(offsetof(TReminderRecord, TextId) == 2);
static_assert(offsetof(TReminderRecord, OdometerLimit) == 4);
static_assert(offsetof(TReminderRecord, VehicleKey) == 17);
static_assert(offsetof(TReminderRecord, DateLimit) == 32);
static_assert(offsetof(TReminderRecord, Trigger) == 40);

// A data file of a version below this one is read as an older layout.
inline constexpr std::string_view MinimumVersion = "2.5";

// Byte-wise comparison of a head's Version with MinimumVersion: "2.4" and "2.10" are older.
inline bool IsOlderVersion(const TProgramSignature& head) {
  std::string_view version = head.Version.view();
  return std::lexicographical_compare(
      version.begin(), version.end(), MinimumVersion.begin(), MinimumVersion.end(),
      [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
}

}  // namespace zx
