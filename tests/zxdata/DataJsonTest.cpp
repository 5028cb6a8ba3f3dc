#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "DataJson.h"
#include "DataWriter.h"
#include "DateTime.h"
#include "MainProgram.h"
#include "TConst.h"
#include "TestFiles.h"
#include "VehicleLog.h"
#include "Tool.h"
#include "ZxError.h"

namespace zx::tool {
namespace {

using nlohmann::json;

json RoundTrip(const json& input, const test::TempDir& dir) {
  for (const auto& [name, bytes] : BuildFiles(input)) test::WriteFile(dir / name, bytes);
  return json::parse(DumpDirectory(dir.path()).dump());
}

TEST(DateTimeText, ShowsADateLimitAsLocalDateAndTime) {
  struct Case {
    double days;
    const char* text;
  } cases[] = {
      {0, "1899-12-30T00:00:00"},
      {1.5, "1899-12-31T12:00:00"},
      {45444.375, "2024-06-01T09:00:00"},
      {-1.25, "1899-12-29T06:00:00"},
      {36526.0000115740740, "2000-01-01T00:00:01"},
      {45000.5 + 0.25 / 86400, "2023-03-15T12:00:00.250"},
      {2958465.99999, "9999-12-31T23:59:59.136"},
      {45337.0, "2024-02-15T00:00:00"},  // January and February belong to their own year
      {45322.0, "2024-01-31T00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateTimeText(c.days), c.text);
    auto back = ParseDateTime(c.text);
    ASSERT_TRUE(back.has_value());
    EXPECT_NEAR(*back, c.days, 1e-8);
  }
  // A time that rounds up to the next midnight: a valid time of that day or the next, which reads back.
  const double endOfDay = 45000.99999999999;
  auto text = DateTimeText(endOfDay);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(*text == "2023-03-15T23:59:59.999" || *text == "2023-03-16T00:00:00") << *text;
  auto back = ParseDateTime(*text);
  ASSERT_TRUE(back.has_value()) << *text;
  EXPECT_NEAR(*back, endOfDay, 1.0 / 86400000);

  EXPECT_EQ(DateTimeText(std::nan("")), std::nullopt);
  EXPECT_EQ(DateTimeText(1e300), std::nullopt);
  for (const char* bad : {"2024-13-01T00:00:00", "2024-06-01", "2024-06-01T09:00", "2024-06-01T09:00:00Z", "x",
                          "2024-06-01T24:00:00", "2024-06-01T10:60:00", "2024-06-01T10:00:60"})
    EXPECT_EQ(ParseDateTime(bad), std::nullopt) << bad;
}

TEST(DateTimeText, KnowsWhichDaysExist) {
  const struct {
    int year, month, day;
    bool exists;
  } cases[] = {
      {2024, 2, 29, true},  {2023, 2, 29, false}, {2000, 2, 29, true},  {1900, 2, 29, false}, {2024, 4, 30, true},
      {2024, 4, 31, false}, {2024, 12, 31, true}, {2024, 13, 1, false}, {2024, 1, 0, false},  {2024, 0, 10, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsCivilDate(c.year, c.month, c.day), c.exists) << c.year << "-" << c.month << "-" << c.day;
}

TEST(DataJson, KeepsWhatTheMainProgramsOwnFormDoesNotCover) {
  test::TempDir dir;
  json input = json::parse(R"({
    "data.zxu": { "version": "2.5", "reminders": [
      { "vehicleKey": "A", "trigger": 7, "odometerLimit": -3, "dateLimit": null, "dateLimitLocal": null, "textId": 65535 } ] },
    "data.zxi": { "version": "2.6", "identCodeValid": true, "headerValue": -9, "entries": [
      { "raw": "no semicolon", "id": -1, "text": "" },
      { "raw": "x;not a number", "id": 0, "text": "not a number" },
      { "raw": "$1F;hex", "id": 31, "text": "hex" },
      { "id": 2, "text": "a;b" } ] }
  })");
  json out = RoundTrip(input, dir);
  EXPECT_EQ(out["data.zxu"], input["data.zxu"]);
  EXPECT_EQ(out["data.zxi"], input["data.zxi"]);
  EXPECT_TRUE(out["data.zxt"].is_null());  // missing files are null, and the dump creates none
  EXPECT_FALSE(std::filesystem::exists(dir / "data.zxt"));
}

TEST(DataJson, AStoreWithAWrongCodeReadsAsEmpty) {
  test::TempDir dir;
  json out =
      RoundTrip(json::parse(R"({"data.zxi": {"identCodeValid": false, "entries": [{"id": 1, "text": "x"}]}})"), dir);
  EXPECT_EQ(out["data.zxi"]["identCodeValid"], false);
  EXPECT_EQ(out["data.zxi"]["entries"], json::array());
  EXPECT_EQ(out["data.zxi"]["headerValue"], 1);
}

TEST(DataJson, SettingsShowTheValuesTheProgramsUse) {
  test::TempDir dir;
  json out = RoundTrip(json::parse(R"({"data.ini": {"Actual": "12abc", "TankMethod": 2}})"), dir);
  EXPECT_EQ(out["data.ini"], json::parse(R"({"Actual": 1, "TankMethod": 2})"));
}

TEST(DataJson, OlderFilesShowWhatTheReadersKeep) {
  test::TempDir dir;
  json out = RoundTrip(json::parse(R"({
    "data.zxt": { "version": "2.4", "vehicles": [{"name": "A", "key": "A"}],
                  "refuels": [{"day": 1, "month": 2, "year": 2003, "odometer": 4, "litres": 5, "price": 6, "vehicleKey": "A", "noteId": 7}] },
    "data.zxu": { "version": "2.4", "reminders": [{"vehicleKey": "A", "trigger": "ByDate", "dateLimit": 1, "textId": 1}] }
  })"),
                       dir);
  EXPECT_EQ(out["data.zxt"]["refuels"][0]["noteId"], 0);
  EXPECT_EQ(out["data.zxu"]["reminders"], json::array());
}

TEST(DataJson, FillsTheFieldsToTheirLimits) {
  test::TempDir dir;
  const json entries = json::array({
      {{"raw", std::string(65535, 'x')}, {"id", -1}, {"text", ""}},
      {{"id", 1}, {"text", std::string(65533, 'y')}},  // "1;" and the text: 65535 bytes
  });
  json input = {{"data.zxu", {{"version", "2"}, {"reminders", json::array()}}},
                {"data.zxi", {{"version", "2.6"}, {"identCodeValid", true}, {"headerValue", 1}, {"entries", entries}}}};
  json out = RoundTrip(input, dir);
  EXPECT_EQ(out["data.zxi"], input["data.zxi"]);
  EXPECT_EQ(out["data.zxu"], input["data.zxu"]);
  // A short version is padded with blanks, as the main program pads its heads.
  EXPECT_EQ(test::ReadFile(dir / "data.zxu").substr(16, 4), std::string(1, '\x01') + "2  ");
}

// The message of the UsageError that a build raises; empty when the build is accepted.
std::string BuildError(const json& input) {
  try {
    BuildFiles(input);
  } catch (const UsageError& e) {
    return e.message;
  } catch (const std::exception& e) {
    return std::string("not a usage error: ") + e.what();
  }
  return "";
}

TEST(DataJson, RefusesWhatTheFilesCannotHoldWithOneLineNamingThePlace) {
  json manyVehicles = json::array();
  for (int i = 0; i < 65536; ++i) manyVehicles.push_back({{"name", "A"}, {"key", "A"}});
  const json refuel =
      json::parse(R"({"day": 1, "month": 1, "year": 2024, "odometer": 1, "litres": 1, "price": 1, "vehicleKey": "A"})");
  const struct {
    const char* name;
    json input;
    std::string message;
  } cases[] = {
      {"a version longer than its field",
       {{"data.zxt", {{"version", "2.10"}}}},
       "data.zxt/version: a text of 4 characters is longer than 3"},
      {"a raw entry of 65536 bytes",
       {{"data.zxi", {{"entries", json::array({{{"raw", std::string(65536, 'x')}}})}}}},
       "data.zxi/entries/0/raw: a text of 65536 characters is longer than 65535"},
      {"an entry of 65536 bytes",
       {{"data.zxi", {{"entries", json::array({{{"id", 1}, {"text", std::string(65534, 'y')}}})}}}},
       "data.zxi/entries/0: an entry holds at most 65535 characters"},
      {"65536 vehicles with one refuel",
       {{"data.zxt", {{"vehicles", manyVehicles}, {"refuels", json::array({refuel})}}}},
       "data.zxt/vehicles: more than 65535 vehicles"},
      {"a minute of 60",
       {{"data.zxu",
         {{"reminders", json::array({{{"vehicleKey", "A"},
                                      {"trigger", "ByDate"},
                                      {"textId", 1},
                                      {"dateLimitLocal", "2024-06-01T10:60:00"}}})}}}},
       "data.zxu/reminders/0/dateLimitLocal: a date and time YYYY-MM-DDTHH:MM:SS is expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildError(c.input), c.message);
  }
  // One fewer is the most the head's count holds: all of them are written.
  manyVehicles.erase(manyVehicles.begin());
  const auto files = BuildFiles({{"data.zxt", {{"vehicles", manyVehicles}, {"refuels", json::array({refuel})}}}});
  ASSERT_EQ(files.size(), 1u);
  const std::string& log = files[0].second;
  EXPECT_EQ(log.size(), 92u + 104u * 65535 + 56);
  EXPECT_EQ(static_cast<unsigned char>(log[90]) | static_cast<unsigned char>(log[91]) << 8, 65535);
  test::TempDir dir;
  test::WriteFile(dir / "data.zxt", log);
  auto tables = std::make_unique<VehicleLogTables>();
  LoadVehicleLog(*tables, (dir / "data.zxt").native());
  EXPECT_EQ(tables->VehicleCount, kTableCapacity) << "the reader keeps the first 5000";
  EXPECT_EQ(tables->RefuelCount, 1);
  EXPECT_EQ(tables->Refuels[1].VehicleKey.view(), "A") << "the refuel follows all 65535 vehicles";

  // The writer refuses the same by itself, so that no field is cut and no count wraps.
  EXPECT_THROW(SignatureWithVersion("2.10"), ZxError);
  EXPECT_THROW(WriteTextStore(ProgramSignature, kScrambleKey, 1, {std::string(65536, 'x')}), ZxError);
  EXPECT_THROW(WriteLog(ProgramSignature, std::vector<TVehicleRecord>(65536), {TRefuelRecord{}}), ZxError);
  EXPECT_THROW(WriteLog(ProgramSignature, {TVehicleRecord{}}, std::vector<TRefuelRecord>(65536)), ZxError);
}

TEST(FormatJson, PutsEachRecordOnOneLine) {
  auto v = nlohmann::ordered_json::parse(R"({"a": [{"x": 1, "y": "ž"}, {"x": 2, "y": null}], "b": {"c": 1}, "e": []})");
  EXPECT_EQ(FormatJson(v),
            "{\n"
            "  \"a\": [\n"
            "    { \"x\": 1, \"y\": \"ž\" },\n"
            "    { \"x\": 2, \"y\": null }\n"
            "  ],\n"
            "  \"b\": { \"c\": 1 },\n"
            "  \"e\": []\n"
            "}\n");
}

}  // namespace
}  // namespace zx::tool
