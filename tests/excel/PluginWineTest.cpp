// The plug-in under Wine, loaded by the stand-in host, driving the stand-in Excel: what a user's
// Excel would receive, what the host sees, and that no failure reaches the host.

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Cp1250.h"
#include "DataJson.h"
#include "IDString.h"
#include "MainProgram.h"
#include "RefuelExport.h"
#include "StandInExcel.h"
#include "TConst.h"
#include "TestFiles.h"
#include "VehicleLog.h"

namespace zx {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path kPlugin = fs::u8path(ZX_PLUGIN_DLL);
const fs::path kHost = fs::u8path(ZX_STAND_IN_HOST);
const fs::path kStandIn = fs::u8path(ZX_STAND_IN_EXCEL);

void SetRegistryText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
  RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

void RegisterStandIn() {
  SetRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Excel.Application\\CLSID", nullptr, kStandInExcelClsidText);
  std::wstring server = std::wstring(L"Software\\Classes\\CLSID\\") + kStandInExcelClsidText + L"\\InprocServer32";
  SetRegistryText(HKEY_LOCAL_MACHINE, server, nullptr, fs::absolute(kStandIn).wstring());
  SetRegistryText(HKEY_LOCAL_MACHINE, server, L"ThreadingModel", L"Apartment");
}

void UnregisterStandIn() {
  std::wstring server = std::wstring(L"Software\\Classes\\CLSID\\") + kStandInExcelClsidText;
  for (const std::wstring& key :
       {L"Software\\Classes\\Excel.Application\\CLSID" + std::wstring(),
        L"Software\\Classes\\Excel.Application" + std::wstring(), server + L"\\InprocServer32", server})
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
}

struct HostRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::vector<std::string> report;
  std::optional<json> record;

  bool Reported(const std::string& line) const { return std::find(report.begin(), report.end(), line) != report.end(); }
  bool OpenedAnything() const {
    for (const auto& line : report)
      if (line.rfind("open ", 0) == 0 || line.rfind("profile ", 0) == 0) return true;
    return false;
  }
};

class PluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterStandIn();
    // The user's decimal separator, which the plug-in must take.
    SetRegistryText(HKEY_CURRENT_USER, L"Control Panel\\International", L"sDecimal", L",");
  }

  void SetUp() override {
    std::ifstream in(fs::u8path(std::getenv("ZX_SOURCE_DIR")) / "demo" / "demo.json");
    ASSERT_TRUE(in) << "ZX_SOURCE_DIR must name the source tree";
    for (const auto& [name, bytes] : tool::BuildFiles(json::parse(in))) test::WriteFile(dir / name, bytes);
    ASSERT_TRUE(CopyFileW(kHost.wstring().c_str(), (dir / "stand_in_host.exe").wstring().c_str(), FALSE));
  }

  HostRun Run(std::vector<std::wstring> args = {}, int failAt = 0) {
    fs::path record = dir / "record.json";
    fs::path report = dir / "report.txt";
    fs::remove(record);
    fs::remove(report);
    SetEnvironmentVariableW(kRecordVariable, record.wstring().c_str());
    SetEnvironmentVariableW(kFailAtVariable, failAt ? std::to_wstring(failAt).c_str() : nullptr);
    std::wstring command = L"\"" + (dir / "stand_in_host.exe").wstring() + L"\" \"" + fs::absolute(kPlugin).wstring() +
                           L"\" \"" + report.wstring() + L"\"";
    for (const auto& a : args) command += L" \"" + a + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    HostRun run;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.path().wstring().c_str(), &si,
                        &pi)) {
      ADD_FAILURE() << "host did not start";
      return run;
    }
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
      TerminateProcess(pi.hProcess, 99);
      ADD_FAILURE() << "host did not end within 60 s";
    }
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::ifstream lines(report);
    for (std::string line; std::getline(lines, line);) run.report.push_back(line);
    std::ifstream in(record);
    if (in) run.record = json::parse(in);
    return run;
  }

  std::string HostDir() const { return fs::absolute(dir.path()).u8string() + "\\"; }

  // The sheet the export makes of the files in dir, by the portable code.
  SheetGrid ExpectedSheet(std::uint16_t count = 0) const {
    auto log = std::make_unique<VehicleLogTables>();
    LoadVehicleLog(*log, dir / kLogFile);
    TIDStrings notes(dir / kTextStoreFile, kScrambleKey, true, ProgramSignature);
    ExportSettings settings = ReadExportSettings(IniFile(dir / kSettingsFile));
    RefuelExportInput input;
    input.table = {log->Refuels.data(), count ? count : log->RefuelCount};
    input.vehicle = CurrentVehicle(log->Vehicles.data(), settings.actual);
    input.method = settings.tankMethod;
    input.notes = &notes;
    input.decimalSeparator = ',';
    SheetGrid grid;
    ExportRefuels(input, grid);
    return grid;
  }

  static std::map<std::pair<int, int>, json> Cells(const json& record) {
    std::map<std::pair<int, int>, json> cells;
    for (const auto& c : record["cells"]) cells[{c["row"].get<int>(), c["column"].get<int>()}] = c;
    return cells;
  }

  static json At(std::map<std::pair<int, int>, json>& cells, int row, int column) {
    return cells[{row, column}]["value"];
  }

  static void ExpectSheet(const json& record, const SheetGrid& expected) {
    auto cells = Cells(record);
    EXPECT_EQ(cells.size(), expected.cells.size());
    for (const auto& [at, value] : expected.cells) {
      SCOPED_TRACE(testing::Message() << "row " << at.first << " column " << at.second);
      ASSERT_TRUE(cells.count(at));
      const json& got = cells[at];
      switch (value.kind) {
        case CellValue::Kind::Text:
          EXPECT_EQ(got["type"], "BSTR");
          EXPECT_EQ(got["value"], Cp1250ToUtf8(value.text));
          break;
        case CellValue::Kind::Integer:
          EXPECT_EQ(got["type"], "I4");
          EXPECT_EQ(got["value"], value.integer);
          break;
        case CellValue::Kind::Double:
          EXPECT_EQ(got["type"], "R8");
          EXPECT_EQ(got["value"], value.number);
          break;
      }
    }
    for (int c = 1; c <= 7; ++c) EXPECT_EQ(record["widths"][std::to_string(c)], 15.0);
    EXPECT_EQ(record["bold"], "A1:G1");
    EXPECT_EQ(record["visible"], true);
    EXPECT_EQ(record["workbooks"], 1);
  }

  test::TempDir dir;
};

// One automation call of the expected sequence, as the stand-in records an Invoke.
std::string Invoke(const std::string& object, const std::string& member, const std::string& kind,
                   const std::string& args, const std::string& value = "") {
  return object + " " + member + " " + kind + " (" + args + ")" + (value.empty() ? "" : " = " + value);
}

std::string Describe(const json& call) {
  std::string args;
  for (const auto& a : call["args"]) args += (args.empty() ? "" : ",") + a["type"].get<std::string>();
  return Invoke(call["object"], call["member"], call["kind"], args,
                call.contains("value") ? call["value"]["type"].get<std::string>() : "");
}

TEST_F(PluginTest, DemoDataReachExcelCallByCallInTheSheetsOrder) {
  HostRun run = Run();
  EXPECT_EQ(run.exitCode, 0u);
  for (const char* line :
       {"exports found", "ordinals same", "GetDLLInfo removed 4", "RunDLL removed 52", "tables unchanged", "returned"})
    EXPECT_TRUE(run.Reported(line)) << line;
  // The store and the settings come from the host's program directory.
  EXPECT_TRUE(run.Reported("open " + HostDir() + "data.zxi"));
  EXPECT_TRUE(run.Reported("profile " + HostDir() + "data.ini [Common] Actual"));
  EXPECT_TRUE(run.Reported("profile " + HostDir() + "data.ini [Common] TankMethod"));
  ASSERT_TRUE(run.record);
  const json& record = *run.record;
  EXPECT_EQ(record["live"], 0);

  SheetGrid expected = ExpectedSheet();
  ExpectSheet(record, expected);
  auto cells = Cells(record);
  EXPECT_EQ(At(cells, 3, 5), "38,00");
  EXPECT_EQ(At(cells, 4, 6), "6,06");
  EXPECT_EQ(At(cells, 3, 7), "Plná nádrž, dálnice Praha–Brno");
  EXPECT_EQ(At(cells, 9, 1), "Zavrometix - Škoda Octavia Combi");
  EXPECT_EQ(At(cells, 1, 3), "Počet Litrů");

  // The Invoke sequence, step by step.
  std::vector<std::string> want = {
      Invoke("application", "Visible", "put", "", "BOOL"),
      Invoke("application", "Workbooks", "method+get", ""),
      Invoke("workbooks", "Add", "method", ""),
      Invoke("application", "Workbooks", "get", "I4"),
      Invoke("workbook 1", "Worksheets", "get", "I4"),
      Invoke("worksheet 1", "Columns", "method+get", ""),
  };
  for (int c = 1; c <= 7; ++c) {
    want.push_back(Invoke("columns", "Columns", "get", "I4"));
    want.push_back(Invoke("column " + std::to_string(c), "ColumnWidth", "put", "", "I4"));
    want.push_back(Invoke("application", "Cells", "put", "I4,I4", "BSTR"));
  }
  for (const auto& [at, value] : expected.cells)
    if (at.first > 1)
      want.push_back(Invoke("application", "Cells", "put", "I4,I4",
                            value.kind == CellValue::Kind::Text      ? "BSTR"
                            : value.kind == CellValue::Kind::Integer ? "I4"
                                                                     : "R8"));
  want.insert(want.end(),
              {Invoke("application", "Workbooks", "get", "I4"), Invoke("workbook 1", "Worksheets", "get", "I4"),
               Invoke("worksheet 1", "Range", "get", "BSTR"), Invoke("range A1:G1", "Font", "method+get", ""),
               Invoke("font", "Bold", "put", "", "BOOL")});
  std::vector<std::string> got;
  std::set<std::pair<int, std::string>> resolved;
  int rowRoundTrips = 0;
  for (const auto& call : record["calls"]) {
    EXPECT_EQ(call["result"], "ok") << call.dump();
    if (call["call"] == "GetIDsOfNames") {
      // Each member resolved once per object.
      EXPECT_TRUE(resolved.insert({call["instance"].get<int>(), call["member"].get<std::string>()}).second)
          << call.dump();
    } else {
      got.push_back(Describe(call));
    }
    const json& args = call["args"];
    if (call["member"] == "Cells" && args.is_array() && args.size() == 2 && args[0]["value"].get<int>() >= 3 &&
        args[0]["value"].get<int>() <= 6)
      ++rowRoundTrips;
  }
  EXPECT_EQ(got, want);
  // Four refuel rows: 7 + 6 + 7 + 6 cells, one round trip each, no name lookups among them.
  EXPECT_EQ(rowRoundTrips, 26);
}

TEST_F(PluginTest, SettingsAreReadFromDataIni) {
  test::WriteFile(dir / kSettingsFile, "[Common]\r\nActual=2\r\nTankMethod=1x\r\n");
  HostRun run = Run();
  ASSERT_TRUE(run.record);
  SheetGrid expected = ExpectedSheet();
  ExpectSheet(*run.record, expected);
  auto cells = Cells(*run.record);
  EXPECT_EQ(At(cells, 3, 2), 12020);
  EXPECT_EQ(At(cells, 4, 6), "6,17");  // method 0: "1x" is not an integer
  EXPECT_EQ(At(cells, 7, 1), "Zavrometix - Fabia – služební");
}

TEST_F(PluginTest, CountZeroDoesNothing) {
  HostRun run = Run({L"--count", L"0"});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.Reported("RunDLL removed 52"));
  EXPECT_TRUE(run.Reported("returned"));
  EXPECT_FALSE(run.record) << "Excel was started";
  EXPECT_FALSE(run.OpenedAnything());
}

TEST_F(PluginTest, CountTakesItsLow16Bits) {
  HostRun run = Run({L"--count", L"65537"});
  EXPECT_TRUE(run.Reported("returned"));
  ASSERT_TRUE(run.record);
  ExpectSheet(*run.record, ExpectedSheet(1));
  auto cells = Cells(*run.record);
  EXPECT_EQ(At(cells, 3, 2), 41250);
  EXPECT_EQ(At(cells, 6, 1), "Zavrometix - Škoda Octavia Combi");
  EXPECT_EQ(cells.count({4, 1}), 0u);
}

TEST_F(PluginTest, WithoutExcelNothingIsOpened) {
  UnregisterStandIn();
  HostRun run = Run();
  RegisterStandIn();
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.Reported("returned"));
  EXPECT_FALSE(run.record);
  EXPECT_FALSE(run.OpenedAnything());
}

TEST_F(PluginTest, AFailureAtAnyCallStopsTheExportAndTheHostGoesOn) {
  HostRun full = Run();
  ASSERT_TRUE(full.record);
  int calls = static_cast<int>((*full.record)["calls"].size());
  ASSERT_GT(calls, 60);
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE(k);
    HostRun run = Run({}, k);
    ASSERT_EQ(run.exitCode, 0u);
    ASSERT_TRUE(run.Reported("returned"));
    ASSERT_TRUE(run.record);
    const json& record = *run.record;
    EXPECT_EQ(record["live"], 0) << "references left";
    ASSERT_EQ(record["calls"].size(), static_cast<std::size_t>(k)) << "calls after the failure";
    EXPECT_EQ(record["calls"].back()["result"], "failed");
  }
}

TEST_F(PluginTest, DescriptionTouchesOnlyItsValues) {
  const std::pair<std::size_t, std::string> written[] = {
      {2, "Aurel Tenvask"}, {53, "Export do MS Excel"}, {310, "Excel"}, {341, "Export dat do MS Excel"}};
  for (int fill : {0x00, 0xCC}) {
    SCOPED_TRACE(fill);
    HostRun run = Run({L"--count", L"0", L"--fill", std::to_wstring(fill), L"--info", (dir / "info.bin").wstring()});
    ASSERT_TRUE(run.Reported("returned"));
    std::string info = test::ReadFile(dir / "info.bin");
    ASSERT_EQ(info.size(), 400u);
    std::string expected(400, static_cast<char>(fill));
    expected[0] = 1;
    expected[1] = 3;
    expected[309] = 1;
    for (const auto& [at, text] : written) {
      expected[at] = static_cast<char>(text.size());
      expected.replace(at + 1, text.size(), text);
    }
    EXPECT_EQ(info, expected);
    if (fill == 0) {
      EXPECT_EQ(info[72], 0);
    }
  }
}

}  // namespace
}  // namespace zx
