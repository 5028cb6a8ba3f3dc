#include <gtest/gtest.h>

#include <memory>

#include "DataWriter.h"
#include "ReminderFile.h"
#include "TConst.h"
#include "TestFiles.h"

namespace zx {
namespace {

using test::Bytes;
using test::HeadBytes;
using test::TempDir;
using test::WriteFile;

struct ReminderFixture : ::testing::Test {
  TempDir dir;
  std::filesystem::path file = dir / "data.zxu";
  std::unique_ptr<ReminderTables> table = std::make_unique<ReminderTables>();

  int Load(std::string_view bytes) {
    WriteFile(file, bytes);
    LoadReminders(*table, file);
    return table->ReminderCount;
  }
};

void PutReminder(Bytes& b, std::size_t at, std::uint16_t textId, std::int32_t odometer, std::string_view key,
                 double date, std::uint8_t trigger) {
  b.u16(at + 2, textId).u32(at + 4, static_cast<std::uint32_t>(odometer)).pstr(at + 17, key);
  b.f64(at + 32, date).u8(at + 40, trigger).u8(at + 71, 0);
}

TEST_F(ReminderFixture, ReadsAHandMadeFileInFileOrder) {
  Bytes b = HeadBytes("2.6");
  PutReminder(b, 88, 3, -5, "OCT", 45000.75, 2);
  PutReminder(b, 160, 4, 150000, "FAB", 0, 0);
  ASSERT_EQ(Load(b), 2);
  const TReminderRecord& r = table->Reminders[1];
  EXPECT_EQ(r.TextId, 3);
  EXPECT_EQ(r.OdometerLimit, -5);
  EXPECT_EQ(r.VehicleKey.view(), "OCT");
  EXPECT_EQ(r.DateLimit, 45000.75);
  EXPECT_EQ(r.Trigger, 2);
  EXPECT_EQ(table->Reminders[2].VehicleKey.view(), "FAB");
  EXPECT_EQ(table->Reminders[2].OdometerLimit, 150000);
}

TEST_F(ReminderFixture, SizeThresholdsAndAPartialLastRecord) {
  Bytes head = HeadBytes("2.6");
  EXPECT_EQ(Load(head), 0);                                     // 88 bytes
  EXPECT_EQ(Load(Bytes(head).append(std::string(144, 1))), 2);  // 88 + 144
  EXPECT_EQ(Load(Bytes(head).append(std::string(72, 1))), 1);   // 88 + 72

  // 89 bytes: one reminder, zero but its first byte.
  ASSERT_EQ(Load(Bytes(head).append("\x7F")), 1);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&table->Reminders[1]);
  EXPECT_EQ(bytes[0], 0x7F);
  for (std::size_t i = 1; i < sizeof(TReminderRecord); ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(table->Reminders[1].Trigger, 0);
  EXPECT_EQ(table->Reminders[1].VehicleKey.view(), "");
}

TEST_F(ReminderFixture, OlderVersionsGiveNoReminders) {
  for (std::string_view version : {"2.4", "2.10", "2.5", "2.6"}) {
    SCOPED_TRACE(std::string(version));
    bool older = version == "2.4" || version == "2.10";
    EXPECT_EQ(Load(HeadBytes(version).append(std::string(144, 0))), older ? 0 : 2);
  }
}

TEST_F(ReminderFixture, MissingOrUnreadableFilesGiveNoReminders) {
  table->ReminderCount = 9;
  LoadReminders(*table, file);  // missing
  EXPECT_EQ(table->ReminderCount, 0);
  std::filesystem::create_directory(file);  // not a file
  LoadReminders(*table, file);
  EXPECT_EQ(table->ReminderCount, 0);
}

TEST_F(ReminderFixture, MoreThan5000RecordsKeepTheFirst5000) {
  std::vector<TReminderRecord> reminders;
  for (int i = 1; i <= 5002; ++i)
    reminders.push_back(MakeReminder("K", ReminderTrigger::ByOdometer, i, 0, static_cast<std::uint16_t>(i)));
  EXPECT_EQ(Load(WriteReminders(ProgramSignature, reminders)), 5000);
  EXPECT_EQ(table->Reminders[5000].OdometerLimit, 5000);
}

TEST_F(ReminderFixture, TheWriterAndTheHandMadeImageAgree) {
  Bytes hand = HeadBytes("2.6");
  hand.raw(0, std::string(reinterpret_cast<const char*>(&ProgramSignature), 88));
  PutReminder(hand, 88, 3, -5, "OCT", 45000.75, 2);
  EXPECT_EQ(WriteReminders(ProgramSignature, {MakeReminder("OCT", ReminderTrigger::ByOdometerOrDate, -5, 45000.75, 3)}),
            hand.str());
}

}  // namespace
}  // namespace zx
