#include <gtest/gtest.h>

#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "DataWriter.h"
#include "IDString.h"
#include "ReminderFile.h"
#include "TConst.h"
#include "TestFiles.h"
#include "VehicleLog.h"
#include "ZxError.h"

namespace zx {
namespace {

using test::Bytes;
using test::HeadBytes;
using test::TempDir;
using test::WriteFile;

constexpr std::size_t kVehicle = 104, kRefuel = 56, kHead = 92;

// A log image made by hand from the documented offsets.
Bytes LogBytes(std::string_view version, std::uint16_t refuels, std::uint16_t vehicles) {
  Bytes b = HeadBytes(version);
  b.u16(88, refuels).u16(90, vehicles);
  return b;
}
void PutVehicle(Bytes& b, std::size_t at, std::string_view name, std::string_view key) {
  b.pstr(at, name).pstr(at + 92, key);
  if (b.size() < at + kVehicle) b.u8(at + kVehicle - 1, 0);
}
void PutRefuel(Bytes& b, std::size_t at, std::string_view key, std::uint32_t odometer, std::uint16_t note) {
  b.u8(at, 5).u8(at + 1, 3).u16(at + 2, 2007).f64(at + 8, 40.5).f64(at + 16, 1234.25).u32(at + 24, odometer);
  b.pstr(at + 28, key).u16(at + 36, note);
  for (std::size_t i = 38; i < kRefuel; ++i) b.u8(at + i, 0xEE);  // main program's own bytes
}

struct LogFixture : ::testing::Test {
  TempDir dir;
  std::filesystem::path file = dir / "data.zxt";
  std::unique_ptr<VehicleLogTables> log = std::make_unique<VehicleLogTables>();
};

TEST_F(LogFixture, ReadsAHandMadeLogVehiclesFirstThenRefuels) {
  Bytes b = LogBytes("2.6", 3, 2);  // three refuels, two vehicles
  PutVehicle(b, kHead, "\x8Akoda Octavia", "OCT");
  PutVehicle(b, kHead + kVehicle, "Fabia", "FAB");
  const std::size_t r = kHead + 2 * kVehicle;
  PutRefuel(b, r, "OCT", 1000, 4);
  PutRefuel(b, r + kRefuel, "FAB", 500, 0);
  PutRefuel(b, r + 2 * kRefuel, "NONE", 7, 9);  // belongs to no vehicle, loaded all the same
  b.append("trailing data of the main program");
  WriteFile(file, b);

  LoadVehicleLog(*log, file);
  ASSERT_EQ(log->VehicleCount, 2);
  ASSERT_EQ(log->RefuelCount, 3);
  EXPECT_EQ(log->Vehicles[1].Name.view(), "\x8Akoda Octavia");
  EXPECT_EQ(log->Vehicles[1].Key.view(), "OCT");
  EXPECT_EQ(log->Vehicles[2].Key.view(), "FAB");
  const TRefuelRecord& first = log->Refuels[1];
  EXPECT_EQ(first.Day, 5);
  EXPECT_EQ(first.Month, 3);
  EXPECT_EQ(first.Year, 2007);
  EXPECT_EQ(first.Litres, 40.5);
  EXPECT_EQ(first.Price, 1234.25);
  EXPECT_EQ(first.Odometer, 1000u);
  EXPECT_EQ(first.NoteId, 4);
  EXPECT_EQ(log->Refuels[3].VehicleKey.view(), "NONE");
  for (int k = 1; k <= 3; ++k)
    for (auto byte : log->Refuels[k].Reserved) EXPECT_EQ(byte, 0) << "refuel " << k;
  EXPECT_EQ(log->LogHead.Signature.Version.view(), "2.6");
  EXPECT_EQ(log->Vehicles[0].Name.length, 0);  // tables are numbered from 1
}

TEST_F(LogFixture, SizeThresholds) {
  Bytes b = LogBytes("2.6", 1, 1);
  PutVehicle(b, kHead, "A", "A");
  PutRefuel(b, kHead + kVehicle, "A", 10, 0);
  ASSERT_EQ(b.size(), 252u);

  WriteFile(file, b.str().substr(0, 251));
  LoadVehicleLog(*log, file);
  EXPECT_EQ(log->VehicleCount, 0);
  EXPECT_EQ(log->RefuelCount, 0);

  WriteFile(file, b);
  LoadVehicleLog(*log, file);
  EXPECT_EQ(log->VehicleCount, 1);
  EXPECT_EQ(log->RefuelCount, 1);

  WriteFile(file, LogBytes("2.6", 0, 0).append(std::string(300, 'x')));  // both counts 0
  EXPECT_NO_THROW(LoadVehicleLog(*log, file));
  EXPECT_EQ(log->VehicleCount + log->RefuelCount, 0);
}

TEST_F(LogFixture, OlderVersionsLoseTheirNoteIds) {
  for (std::string_view version : {"2.4", "2.10", "2.5", "2.6"}) {
    SCOPED_TRACE(std::string(version));
    Bytes b = LogBytes(version, 1, 1);
    PutVehicle(b, kHead, "A", "A");
    PutRefuel(b, kHead + kVehicle, "A", 10, 321);
    WriteFile(file, b);
    LoadVehicleLog(*log, file);
    ASSERT_EQ(log->RefuelCount, 1);
    bool older = version == "2.4" || version == "2.10";
    EXPECT_EQ(log->Refuels[1].NoteId, older ? 0 : 321);
  }
}

TEST_F(LogFixture, AMissingFileIsCreatedEmpty) {
  LoadVehicleLog(*log, file);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  EXPECT_EQ(log->VehicleCount + log->RefuelCount, 0);
}

TEST_F(LogFixture, AMissingFileThatCannotBeCreatedRaises) {
  EXPECT_THROW(LoadVehicleLog(*log, dir / "no such folder" / "data.zxt"), ZxError);
}

// A standard user's program folder: the log that may not be created is the empty log, no error.
TEST_F(LogFixture, AMissingFileInAFolderThatMayNotBeWrittenLoadsNothing) {
  namespace fs = std::filesystem;
  WriteFile(file, WriteLog(ProgramSignature, {MakeVehicle("A", "A")}, {MakeRefuel("A", 10, 1, 1)}));
  LoadVehicleLog(*log, file);
  ASSERT_EQ(log->RefuelCount, 1);
  fs::remove(file);
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  struct Writable {  // TempDir must be able to clean up
    ~Writable() { fs::permissions(path, fs::perms::owner_all); }
    fs::path path;
  } restore{dir.path()};
  const fs::path probe = dir / "probe";
  if (BinaryFile::CreateEmpty(probe) == 0) {
    fs::remove(probe);
    GTEST_SKIP() << "this user may write a read-only folder (root, or an administrator under Wine)";
  }

  EXPECT_NO_THROW(LoadVehicleLog(*log, file));
  EXPECT_EQ(log->VehicleCount + log->RefuelCount, 0);
  EXPECT_FALSE(fs::exists(file));
}

// A folder the user may not search: the log in it can be neither opened nor seen to exist. That is
// a log that cannot be read, not a missing one.
TEST_F(LogFixture, ALogInAFolderThatMayNotBeSearchedRaisesFileAccessDenied) {
  namespace fs = std::filesystem;
  WriteFile(file, WriteLog(ProgramSignature, {MakeVehicle("A", "A")}, {MakeRefuel("A", 10, 1, 1)}));
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_write);  // TempDir gives them back
  if (BinaryFile(file)) GTEST_SKIP() << "this user may search any folder (root, or an administrator under Wine)";

  try {
    LoadVehicleLog(*log, file);
    ADD_FAILURE() << "no error";
  } catch (const ZxError& e) {
    EXPECT_STREQ(e.what(), "File access denied");
  }
  EXPECT_EQ(log->VehicleCount + log->RefuelCount, 0);
}

TEST_F(LogFixture, AFileShorterThanItsHeadAnnouncesRaisesReadBeyondEndOfFile) {
  Bytes b = LogBytes("2.6", 3, 2);
  PutVehicle(b, kHead, "A", "A");
  PutVehicle(b, kHead + kVehicle, "B", "B");
  PutRefuel(b, kHead + 2 * kVehicle, "A", 10, 0);  // one refuel of three
  WriteFile(file, b);
  try {
    LoadVehicleLog(*log, file);
    ADD_FAILURE() << "no error";
  } catch (const ZxError& e) {
    EXPECT_STREQ(e.what(), "Read beyond end of file");
  }
  // What was read stays, and the counts keep the head's values.
  EXPECT_EQ(log->VehicleCount, 2);
  EXPECT_EQ(log->RefuelCount, 3);
  EXPECT_EQ(log->Vehicles[2].Key.view(), "B");
  EXPECT_EQ(log->Refuels[1].Odometer, 10u);
}

#ifndef _WIN32
// A file that cannot be positioned: its size cannot be known, so nothing may be read as if it were.
TEST_F(LogFixture, AFileThatCannotBePositionedRaisesAnInputOutputError) {
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  // Held open for reading and writing, so that the reader's open does not wait for a writer.
  const int held = open(file.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(write(held, "data", 4), 4);
  try {
    LoadVehicleLog(*log, file);
    ADD_FAILURE() << "no error";
  } catch (const ZxError& e) {
    EXPECT_EQ(std::string_view(e.what()).substr(0, 10), "I/O error ") << e.what();
  }
  EXPECT_EQ(log->VehicleCount + log->RefuelCount, 0);
  // The position query itself reports its failure: a reader that asks it first goes no further.
  BinaryFile opened(file);
  ASSERT_TRUE(opened);
  EXPECT_THROW(opened.Position(), ZxError);
  close(held);
}
#endif

TEST_F(LogFixture, CountsAbove5000KeepTheFirst5000OfEachKind) {
  std::vector<TVehicleRecord> vehicles;
  std::vector<TRefuelRecord> refuels;
  for (int i = 1; i <= 5003; ++i) vehicles.push_back(MakeVehicle("V" + std::to_string(i), "K"));
  for (int i = 1; i <= 5002; ++i) refuels.push_back(MakeRefuel("K", static_cast<std::uint32_t>(i), 1, 1));
  const std::string whole = WriteLog(ProgramSignature, vehicles, refuels);
  WriteFile(file, whole);
  LoadVehicleLog(*log, file);
  EXPECT_EQ(log->VehicleCount, 5000);
  EXPECT_EQ(log->RefuelCount, 5000);
  EXPECT_EQ(log->Vehicles[5000].Name.view(), "V5000");
  EXPECT_EQ(log->Refuels[1].Odometer, 1u);  // refuels read from their own place, after all vehicles
  EXPECT_EQ(log->Refuels[5000].Odometer, 5000u);

  // Cut inside the refuels beyond the tables: the file still ends before its head's records.
  WriteFile(file, std::string_view(whole).substr(0, whole.size() - kRefuel));
  log = std::make_unique<VehicleLogTables>();
  try {
    LoadVehicleLog(*log, file);
    ADD_FAILURE() << "no error";
  } catch (const ZxError& e) {
    EXPECT_STREQ(e.what(), "Read beyond end of file");
  }
  EXPECT_EQ(log->VehicleCount, 5000);
  EXPECT_EQ(log->RefuelCount, 5000);
  EXPECT_EQ(log->Vehicles[5000].Name.view(), "V5000");
  EXPECT_EQ(log->Refuels[5000].Odometer, 5000u);
}

TEST_F(LogFixture, TheWriterAndTheHandMadeImageAgree) {
  Bytes hand = LogBytes("2.6", 1, 1);
  hand.raw(0, std::string(reinterpret_cast<const char*>(&ProgramSignature), 88));
  PutVehicle(hand, kHead, "Octavia", "OCT");
  PutRefuel(hand, kHead + kVehicle, "OCT", 1000, 4);
  for (std::size_t i = 38; i < kRefuel; ++i) hand.u8(kHead + kVehicle + i, 0);
  std::string written = WriteLog(ProgramSignature, {MakeVehicle("Octavia", "OCT")},
                                 {MakeRefuel("OCT", 1000, 40.5, 1234.25, 5, 3, 2007, 4)});
  EXPECT_EQ(written, hand.str());
}

// The readers never open the data files for writing: a write-protected file is read all the same.
TEST_F(LogFixture, WriteProtectedFilesAreRead) {
  namespace fs = std::filesystem;
  const fs::path store = dir / "data.zxi";
  WriteFile(file, WriteLog(ProgramSignature, {MakeVehicle("A", "A")}, {MakeRefuel("A", 10, 1, 1)}));
  WriteFile(store, WriteTextStore(ProgramSignature, kScrambleKey, 0, {"3;ok"}));
  for (const auto& p : {file, store}) fs::permissions(p, fs::perms::owner_read | fs::perms::group_read);
#ifdef _WIN32
  // Permissions do not stop an administrator, so each file is also held open by a handle that
  // refuses writers, as a write-protected medium or another program would.
  std::vector<HANDLE> holders;
  for (const auto& p : {file, store}) {
    holders.push_back(CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(holders.back(), INVALID_HANDLE_VALUE);
    std::FILE* writable = _wfopen(p.c_str(), L"r+b");
    EXPECT_EQ(writable, nullptr) << "the fixture is not write-protected";
    if (writable) std::fclose(writable);
  }
#endif

  LoadVehicleLog(*log, file);
  EXPECT_EQ(log->RefuelCount, 1);
  TIDStrings texts(store, kScrambleKey, true, ProgramSignature);
  EXPECT_EQ(texts.TextOf(3), "ok");

#ifdef _WIN32
  for (HANDLE h : holders) CloseHandle(h);
#endif
}

#ifdef _WIN32
// A file that another program holds open without sharing: the log raises, the optional files
// read as empty, and nothing waits or crashes.
TEST_F(LogFixture, FilesLockedByAnotherProgram) {
  WriteFile(file, WriteLog(ProgramSignature, {MakeVehicle("A", "A")}, {MakeRefuel("A", 10, 1, 1)}));
  WriteFile(dir / "data.zxi", WriteTextStore(ProgramSignature, kScrambleKey, 0, {"3;ok"}));
  WriteFile(dir / "data.zxu", WriteReminders(ProgramSignature, {MakeReminder("A", ReminderTrigger::ByDate, 0, 1, 3)}));
  std::vector<HANDLE> locks;
  for (const char* name : {"data.zxt", "data.zxi", "data.zxu"}) {
    locks.push_back(CreateFileW((dir / name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(locks.back(), INVALID_HANDLE_VALUE);
  }

  try {
    LoadVehicleLog(*log, file);
    ADD_FAILURE() << "a locked log loaded";
  } catch (const ZxError& e) {
    EXPECT_STREQ(e.what(), "File access denied");
  }
  EXPECT_EQ(log->RefuelCount, 0);
  EXPECT_TRUE(TIDStrings(dir / "data.zxi", kScrambleKey, true, ProgramSignature).Items().empty());
  auto reminders = std::make_unique<ReminderTables>();
  LoadReminders(*reminders, dir / "data.zxu");
  EXPECT_EQ(reminders->ReminderCount, 0);

  for (HANDLE h : locks) CloseHandle(h);
  LoadVehicleLog(*log, file);  // released: read as usual
  EXPECT_EQ(log->RefuelCount, 1);
}
#endif

}  // namespace
}  // namespace zx
