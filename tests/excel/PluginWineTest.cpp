// The plug-in under Wine, loaded by the stand-in host, driving the stand-in Excel: what a user's
// Excel would receive, what the host sees, and that no failure reaches the host.

#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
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
#include "ScopedWin_win.h"
#include "StandInExcel.h"
#include "TConst.h"
#include "TestFiles.h"
#include "VehicleLog.h"
#include "StandInTray_win.h"
#include "Windows_win.h"

namespace zx {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path kPlugin = fs::u8path(ZX_PLUGIN_DLL);
const fs::path kHost = fs::u8path(ZX_STAND_IN_HOST);
const fs::path kStandIn = fs::u8path(ZX_STAND_IN_EXCEL);
const fs::path kStandInServer = fs::u8path(ZX_STAND_IN_EXCEL_SERVER);

void SetRegistryText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
  RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

// "Excel.Application" names the class of one of the two servers.
void UseStandIn(const wchar_t* clsidText) {
  SetRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Excel.Application\\CLSID", nullptr, clsidText);
}

// Both servers' classes, under HKLM\Software\Classes: from a 32-bit process that is right in a 32-bit
// prefix and in a 64-bit one alike. "Excel.Application" names the in-process one.
void RegisterStandIn() {
  UseStandIn(kStandInExcelClsidText);
  std::wstring server = std::wstring(L"Software\\Classes\\CLSID\\") + kStandInExcelClsidText + L"\\InprocServer32";
  SetRegistryText(HKEY_LOCAL_MACHINE, server, nullptr, fs::absolute(kStandIn).wstring());
  SetRegistryText(HKEY_LOCAL_MACHINE, server, L"ThreadingModel", L"Apartment");
  SetRegistryText(HKEY_LOCAL_MACHINE,
                  std::wstring(L"Software\\Classes\\CLSID\\") + kStandInExcelServerClsidText + L"\\LocalServer32",
                  nullptr, L"\"" + fs::absolute(kStandInServer).make_preferred().wstring() + L"\"");
}

void UnregisterStandIn() {
  std::wstring server = std::wstring(L"Software\\Classes\\CLSID\\") + kStandInExcelClsidText;
  std::wstring localServer = std::wstring(L"Software\\Classes\\CLSID\\") + kStandInExcelServerClsidText;
  for (const std::wstring& key : {L"Software\\Classes\\Excel.Application\\CLSID" + std::wstring(),
                                  L"Software\\Classes\\Excel.Application" + std::wstring(),
                                  server + L"\\InprocServer32", server, localServer + L"\\LocalServer32", localServer})
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
}

// An automation call as the host saw it cross the IDispatch proxy: "call N KIND HRESULT RESULT".
struct ProxyCall {
  std::string call;  // GetIDsOfNames or Invoke
  HRESULT hr = S_OK;
  std::string result;  // of an Invoke: none (no VARIANT passed), EMPTY, DISPATCH, ...
};

// A file's lines without their line ends; none for a missing file.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::optional<json> ReadJson(const fs::path& file) {
  std::ifstream in(file);
  return in ? std::optional<json>(json::parse(in)) : std::nullopt;
}

// Deletes a folder of any path length with everything in it.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(test::LongPathSafe(folder + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path);
      else
        DeleteFileW(test::LongPathSafe(path).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(test::LongPathSafe(folder).c_str());
}

BOOL CALLBACK CollectStaticText(HWND child, LPARAM lParam) {
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  if (_wcsicmp(cls, L"Static") == 0) *reinterpret_cast<std::wstring*>(lParam) += test::WindowText(child);
  return TRUE;
}

// A message box's text: its static controls (the icon's is empty).
std::wstring BoxMessage(HWND box) {
  std::wstring text;
  EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&text));
  return text;
}

template <typename F>
F NtdllFunction(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// Starts `exe` with `commandLine` in `currentDir`. CreateProcess refuses a program path of MAX_PATH
// characters or more (Wine 8; Windows too unless long paths are enabled), although such a program
// runs well once started: ntdll's RtlCreateUserProcess starts it from its NT path, with this
// process's environment.
bool StartProcess(const std::wstring& exe, std::wstring commandLine, const std::wstring& currentDir,
                  PROCESS_INFORMATION& pi) {
  if (exe.size() < MAX_PATH) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    return CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, currentDir.c_str(), &si,
                          &pi);
  }
  struct UserProcessInformation {
    ULONG length;
    HANDLE process;
    HANDLE thread;
    CLIENT_ID clientId;
    BYTE imageInformation[64];  // SECTION_IMAGE_INFORMATION, not used
  };
  using CreateParameters =
      NTSTATUS(NTAPI*)(PRTL_USER_PROCESS_PARAMETERS*, PUNICODE_STRING, PUNICODE_STRING, PUNICODE_STRING,
                       PUNICODE_STRING, PVOID, PUNICODE_STRING, PUNICODE_STRING, PUNICODE_STRING, PUNICODE_STRING);
  using DestroyParameters = NTSTATUS(NTAPI*)(PRTL_USER_PROCESS_PARAMETERS);
  using CreateUserProcess =
      NTSTATUS(NTAPI*)(PUNICODE_STRING, ULONG, PRTL_USER_PROCESS_PARAMETERS, PSECURITY_DESCRIPTOR, PSECURITY_DESCRIPTOR,
                       HANDLE, BOOLEAN, HANDLE, HANDLE, UserProcessInformation*);
  auto createParameters = NtdllFunction<CreateParameters>("RtlCreateProcessParameters");
  auto destroyParameters = NtdllFunction<DestroyParameters>("RtlDestroyProcessParameters");
  auto createUserProcess = NtdllFunction<CreateUserProcess>("RtlCreateUserProcess");
  if (!createParameters || !destroyParameters || !createUserProcess) return false;
  auto text = [](const std::wstring& s) {
    UNICODE_STRING u;
    u.Buffer = const_cast<PWSTR>(s.c_str());
    u.Length = static_cast<USHORT>(s.size() * sizeof(wchar_t));
    u.MaximumLength = static_cast<USHORT>(u.Length + sizeof(wchar_t));
    return u;
  };
  std::wstring ntPath = L"\\??\\" + exe, directory = currentDir;
  if (directory.back() != L'\\') directory += L'\\';
  UNICODE_STRING image = text(exe), ntImage = text(ntPath), command = text(commandLine), current = text(directory);
  PRTL_USER_PROCESS_PARAMETERS parameters = nullptr;
  LPWCH environment = GetEnvironmentStringsW();
  NTSTATUS status = createParameters(&parameters, &image, nullptr, &current, &command, environment, nullptr, nullptr,
                                     nullptr, nullptr);
  FreeEnvironmentStringsW(environment);
  if (status != 0) return false;
  UserProcessInformation info{};
  info.length = sizeof info;
  status = createUserProcess(&ntImage, OBJ_CASE_INSENSITIVE, parameters, nullptr, nullptr, nullptr, FALSE, nullptr,
                             nullptr, &info);
  destroyParameters(parameters);
  if (status != 0) return false;
  ResumeThread(info.thread);  // its first thread is made suspended
  pi.hProcess = info.process;
  pi.hThread = info.thread;
  pi.dwProcessId = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(info.clientId.UniqueProcess));
  return true;
}

// A process's exit code that is an exception code (an NTSTATUS of warning or error severity): the
// system ended it for an exception nobody handled.
bool IsExceptionCode(DWORD code) { return code >= 0x80000000u && code != 0xFFFFFFFFu; }

// A call number for the stand-in Excel; 0 unsets the variable.
void SetCallVariable(const wchar_t* name, int call) {
  SetEnvironmentVariableW(name, call ? std::to_wstring(call).c_str() : nullptr);
}

struct HostRun {
  DWORD exitCode = 0xFFFFFFFF;
  DWORD processId = 0;
  DWORD milliseconds = 0;  // from its start to its end
  std::string crash;       // "crashed with exception 0x…" when it crashed
  std::vector<std::string> report;
  std::optional<json> record;
  // Out of process: the calls through the proxy, the server log, the record as RunDLL returned.
  std::vector<ProxyCall> proxyCalls;
  std::vector<std::string> serverLog;
  std::optional<json> snapshot;
  // The message boxes the host showed, each answered with OK: caption and message.
  std::vector<std::pair<std::wstring, std::wstring>> boxes;

  bool Reported(const std::string& line) const { return std::find(report.begin(), report.end(), line) != report.end(); }
  // The first line that begins with `prefix`; empty when there is none.
  std::string LineStartingWith(const std::string& prefix) const {
    for (const auto& line : report)
      if (line.rfind(prefix, 0) == 0) return line;
    return {};
  }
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

  // Runs the host copied into hostFolder. A crash is a failure, reported with its exception code,
  // unless the caller expects one; so is a message box, unless the test expects them.
  HostRun Run(std::vector<std::wstring> args = {}, int failAt = 0, bool crashExpected = false) {
    fs::path record = dir / "record.json";
    fs::path report = dir / "report.txt";
    fs::remove(record);
    fs::remove(report);
    SetEnvironmentVariableW(kRecordVariable, record.wstring().c_str());
    SetCallVariable(kFailAtVariable, failAt);
    const std::wstring host = (hostFolder / "stand_in_host.exe").wstring();
    std::wstring command =
        L"\"" + host + L"\" \"" + fs::absolute(kPlugin).wstring() + L"\" \"" + report.wstring() + L"\"";
    for (const auto& a : args) command += L" \"" + a + L"\"";
    PROCESS_INFORMATION pi{};
    HostRun run;
    const DWORD start = GetTickCount();
    if (!StartProcess(host, command, dir.path().wstring(), pi)) {
      ADD_FAILURE() << "host did not start";
      return run;
    }
    // The programs the host starts (the one that opens a workbook) belong to its job: the run ends
    // when they have ended too.
    zx::win::ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
    AssignProcessToJobObject(job.get(), pi.hProcess);
    // A message box of the host is read and answered as a user would.
    std::set<HWND> answered;
    const bool ended = test::WaitUntil(
        [&] {
          for (HWND box : test::VisibleWindowsOf(pi.dwProcessId, L"#32770")) {
            if (answered.count(box)) continue;
            std::wstring caption, message;
            // Caption and text are set after the window exists.
            test::WaitUntil(
                [&] {
                  caption = test::WindowText(box);
                  message = BoxMessage(box);
                  return !caption.empty() && !message.empty();
                },
                5000);
            run.boxes.emplace_back(caption, message);
            answered.insert(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
          }
          return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
        },
        60000);
    if (!ended) {
      TerminateProcess(pi.hProcess, 99);
      ADD_FAILURE() << "host did not end within 60 s";
    }
    if (!test::WaitUntil([&] { return test::JobProcessIds(job.get()).empty(); }, 10000))
      ADD_FAILURE() << "a program the host started did not end within 10 s";
    if (!expectBoxes)
      for (const auto& [caption, message] : run.boxes)
        ADD_FAILURE() << "a message box: " << fs::path(caption).u8string() << ": " << fs::path(message).u8string();
    run.milliseconds = GetTickCount() - start;
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    if (IsExceptionCode(run.exitCode)) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(run.exitCode));
      run.crash = std::string("crashed with exception ") + code;
      if (!crashExpected) ADD_FAILURE() << "host " << run.crash;
    }
    run.processId = pi.dwProcessId;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    run.report = ReadLines(report);
    for (const std::string& line : run.report) {
      std::istringstream words(line);
      std::string word, hr;
      int n = 0;
      ProxyCall call;
      if (words >> word >> n >> call.call >> hr >> call.result && word == "call") {
        EXPECT_EQ(n, static_cast<int>(run.proxyCalls.size()) + 1) << line;
        call.hr = static_cast<HRESULT>(std::stoul(hr, nullptr, 16));
        run.proxyCalls.push_back(call);
      }
    }
    run.record = ReadJson(record);
    return run;
  }

  std::string HostDir() const { return fs::absolute(hostFolder).u8string() + "\\"; }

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
  fs::path hostFolder = dir.path();  // where the host runs from, with the main program's files
  bool expectBoxes = false;          // a message box of the host is a failure unless the test reads them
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
  for (const char* line : {"exports found", "ordinals same", "string cache off", "GetDLLInfo removed 4",
                           "RunDLL removed 52", "task allocations left 0", "tables unchanged", "returned"})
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
  // Excel converts what Invoke hands it (a date text, a number) by the locale that Invoke names:
  // always 0, the neutral one. Names are looked up in the locale of the host's thread.
  const std::string threadLocale = run.LineStartingWith("thread locale ");
  ASSERT_FALSE(threadLocale.empty());
  const unsigned long hostLocale = std::stoul(threadLocale.substr(std::string("thread locale ").size()));
  std::vector<std::string> got;
  std::set<std::pair<int, std::string>> resolved;
  int rowRoundTrips = 0;
  for (const auto& call : record["calls"]) {
    EXPECT_EQ(call["result"], "ok") << call.dump();
    EXPECT_EQ(call["locale"], call["call"] == "Invoke" ? 0 : hostLocale) << call.dump();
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

// The main program may be installed on a path of MAX_PATH characters or more: the plug-in finds its
// folder all the same and takes the data files from there. The host's program path has MAX_PATH
// characters (one more than a MAX_PATH buffer holds with its terminating zero), or over twice as many.
TEST_F(PluginTest, TheHostsFolderIsFoundOnAPathOfMaxPathOrMore) {
  const std::wstring base = fs::absolute(dir.path()).wstring();
  const std::wstring program = L"\\stand_in_host.exe";
  for (std::size_t length : {std::size_t{MAX_PATH}, std::size_t{2 * MAX_PATH + 100}}) {
    SCOPED_TRACE(testing::Message() << "host program path of " << length << " characters");
    // Nested folders of at most 200 characters each fill the path to the length wanted.
    std::wstring folder = base + L"\\long " + std::to_wstring(length);
    ASSERT_TRUE(CreateDirectoryW(test::LongPathSafe(folder).c_str(), nullptr));
    struct RemovedAtEnd {
      std::wstring folder;
      ~RemovedAtEnd() { RemoveTree(folder); }  // past MAX_PATH, not left to std::filesystem
    } removedAtEnd{folder};
    ASSERT_LT(folder.size() + program.size(), length);
    while (folder.size() + program.size() < length) {
      std::size_t left = length - program.size() - folder.size();
      std::size_t name = left > 201 ? std::min<std::size_t>(200, left - 3) : left - 1;
      folder += L"\\" + std::wstring(name, L'x');
      ASSERT_TRUE(CreateDirectoryW(test::LongPathSafe(folder).c_str(), nullptr)) << GetLastError();
    }
    ASSERT_EQ(folder.size() + program.size(), length);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.is_regular_file()) {
        ASSERT_TRUE(CopyFileW(test::LongPathSafe(entry.path().wstring()).c_str(),
                              test::LongPathSafe(folder + L"\\" + entry.path().filename().wstring()).c_str(), FALSE));
      }
    }
    hostFolder = folder;

    HostRun run = Run();
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.Reported("returned")) << "RunDLL did not return";
    EXPECT_TRUE(run.Reported("open " + HostDir() + "data.zxi"));
    EXPECT_TRUE(run.Reported("profile " + HostDir() + "data.ini [Common] Actual"));
    EXPECT_TRUE(run.Reported("profile " + HostDir() + "data.ini [Common] TankMethod"));
    ASSERT_TRUE(run.record);
    auto cells = Cells(*run.record);
    EXPECT_EQ(At(cells, 3, 7), "Plná nádrž, dálnice Praha–Brno") << "no note from that folder's data.zxi";
    EXPECT_EQ(run.record->at("bold"), "A1:G1");
  }
}

// A crash inside RunDLL ends the host at once (no debugger holds it in the test prefixes), and the
// run is reported as a crash with the exception's own code.
TEST_F(PluginTest, ACrashEndsTheHostAtOnceAndIsReportedWithItsCode) {
  const std::pair<const wchar_t*, const char*> crashes[] = {
      {L"write", "crashed with exception 0xC0000005"},
      {L"divide", "crashed with exception 0xC0000094"},
  };
  for (const auto& [kind, crash] : crashes) {
    SCOPED_TRACE(crash);
    HostRun run = Run({L"--crash-at-open", kind}, 0, true);
    EXPECT_EQ(run.crash, crash);
    EXPECT_TRUE(run.Reported("host crashes"));
    EXPECT_FALSE(run.Reported("returned"));
    EXPECT_LT(run.milliseconds, 10000u) << "the crashed host was held";
  }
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
    // A rejected Invoke hands over the exception's three strings: freed like everything else.
    ASSERT_TRUE(run.Reported("string cache off"));
    EXPECT_EQ(run.LineStartingWith("task allocations left "), "task allocations left 0");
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

// The files of a folder and below, by their path relative to it, with their bytes.
std::map<std::wstring, std::string> FilesBelow(const fs::path& folder) {
  std::map<std::wstring, std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
    files[fs::relative(entry.path(), folder).wstring()] = entry.is_regular_file() ? test::ReadFile(entry.path()) : "/";
  return files;
}

std::wstring Wide(const std::string& utf8) { return fs::u8path(utf8).wstring(); }

// Without Excel the plug-in saves the sheet as a workbook in Documents\Zavrometix and opens it with
// the program registered for .xlsx, here the stand-in that records its starts. Documents is a folder
// of the test run (the prefix's own is a link to the Unix home), given to the plug-in through the
// user's shell folders as a redirected Documents folder is on Windows.
class WithoutExcelTest : public PluginTest {
 protected:
  static constexpr const wchar_t* kShellFolders =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

  static void SetUpTestSuite() {
    PluginTest::SetUpTestSuite();
    std::error_code ec;
    fs::remove_all(WorkbooksOut(), ec);  // what the comparison reads comes from this run only
  }

  void SetUp() override {
    PluginTest::SetUp();
    expectBoxes = true;  // each case reads the boxes it expects
    UnregisterStandIn();
    ASSERT_TRUE(fs::create_directory(documents));
    SetRegistryText(HKEY_CURRENT_USER, kShellFolders, L"Personal", documents.wstring());
    RegisterOpener();
    SetEnvironmentVariableW(L"ZX_OPENER_RECORD", (dir / "opened.txt").wstring().c_str());
    dataFiles = {{"data.zxt", test::ReadFile(dir / "data.zxt")},
                 {"data.zxi", test::ReadFile(dir / "data.zxi")},
                 {"data.ini", test::ReadFile(dir / "data.ini")}};
  }

  void TearDown() override {
    for (const auto& [name, bytes] : dataFiles) EXPECT_EQ(test::ReadFile(dir / name), bytes) << name << " changed";
    UnregisterOpener();
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      const std::wstring home = L"%USERPROFILE%\\Documents";
      RegSetValueExW(key, L"Personal", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(home.c_str()),
                     static_cast<DWORD>((home.size() + 1) * sizeof(wchar_t)));
      RegCloseKey(key);
    }
    SetEnvironmentVariableW(L"ZX_OPENER_RECORD", nullptr);
    RegisterStandIn();
  }

  static void RegisterOpener() {
    SetRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.xlsx", nullptr, L"ZxTest.Workbook");
    SetRegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\ZxTest.Workbook\\shell\\open\\command", nullptr,
                    L"\"" + fs::absolute(fs::u8path(ZX_STAND_IN_OPENER)).make_preferred().wstring() + L"\" \"%1\"");
  }
  static void UnregisterOpener() {
    for (const wchar_t* key : {L"Software\\Classes\\.xlsx", L"Software\\Classes\\ZxTest.Workbook"})
      SHDeleteKeyW(HKEY_LOCAL_MACHINE, key);
  }

  static fs::path WorkbooksOut() {
    return fs::u8path(std::string(ZX_WORKBOOKS_OUT) + (test::Wow64Asked() ? "-win64" : "-win32"));
  }

  // Keeps the workbook and the stand-in Excel's record of the same export for the comparison.
  static void KeepForComparison(const std::string& name, const fs::path& workbook, const json& record) {
    fs::create_directories(WorkbooksOut());
    fs::copy_file(workbook, WorkbooksOut() / (name + ".xlsx"), fs::copy_options::overwrite_existing);
    std::ofstream(WorkbooksOut() / (name + ".record.json")) << record.dump(1);
  }

  // The workbook's name for the vehicle today (the local date), copy 1, 2, …
  static std::wstring WorkbookName(const std::string& vehicleUtf8, int copy = 1) {
    SYSTEMTIME today;
    GetLocalTime(&today);
    wchar_t date[16];
    swprintf(date, 16, L"%04d-%02d-%02d", today.wYear, today.wMonth, today.wDay);
    return L"Tankov\u00E1n\u00ED " + Wide(vehicleUtf8) + L" " + date +
           (copy > 1 ? L" (" + std::to_wstring(copy) + L")" : L"") + L".xlsx";
  }

  // The stand-in program's starts: the file's size at the start, and the file as named.
  struct Opened {
    long long size;
    std::wstring file;
  };
  // Complete once Run has returned: the host's run waits for the programs it started.
  std::vector<Opened> OpenedFiles() const {
    std::vector<Opened> opened;
    for (const std::string& line : ReadLines(dir / "opened.txt")) {
      std::size_t tab = line.find('\t');
      std::size_t second = line.find('\t', tab + 1);
      opened.push_back({std::stoll(line.substr(0, tab)), Wide(line.substr(tab + 1, second - tab - 1))});
    }
    return opened;
  }

  // The demo export with the stand-in Excel: the cells the Excel path sends for the same data.
  json ExcelRecord() {
    RegisterStandIn();
    HostRun run = Run();
    UnregisterStandIn();
    EXPECT_TRUE(run.record);
    EXPECT_TRUE(FilesBelow(documents).empty()) << "the Excel path wrote a file";
    return run.record ? *run.record : json();
  }

  fs::path documents = dir / "Documents";
  fs::path folder = documents / "Zavrometix";
  std::map<std::string, std::string> dataFiles;
};

// Excel not registered at all, or registered with a server that does not start: both end in the
// workbook, saved once under the vehicle's name and the date and opened when complete.
TEST_F(WithoutExcelTest, TheWorkbookIsSavedInDocumentsAndOpenedWhenComplete) {
  json reference = ExcelRecord();
  const std::wstring name = WorkbookName("Škoda Octavia Combi");
  for (bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "Excel's server does not start" : "Excel not registered");
    fs::remove_all(folder);
    fs::remove(dir / "opened.txt");
    const std::wstring noServer = L"{5D8A1F2E-7C3B-4E6A-9B1D-2F4E6A8C0B13}";  // a class no server serves
    const std::wstring noServerKey = L"Software\\Classes\\CLSID\\" + noServer;
    if (registered) {
      UseStandIn(noServer.c_str());
      SetRegistryText(HKEY_LOCAL_MACHINE, noServerKey + L"\\LocalServer32", nullptr,
                      (dir.path() / L"no such excel.exe").wstring());
    }
    HostRun run = Run();
    if (registered) {
      UnregisterStandIn();
      SHDeleteKeyW(HKEY_LOCAL_MACHINE, noServerKey.c_str());
    }
    EXPECT_EQ(run.exitCode, 0u);
    for (const char* line : {"RunDLL removed 52", "tables unchanged", "returned"})
      EXPECT_TRUE(run.Reported(line)) << line;
    EXPECT_TRUE(run.boxes.empty()) << "a message box";
    EXPECT_FALSE(run.record) << "the stand-in Excel was used";

    // Exactly the one workbook, nothing else left in Documents.
    auto files = FilesBelow(documents);
    ASSERT_EQ(files.size(), 2u) << "Documents holds more than Zavrometix\\the workbook";
    const fs::path workbook = folder / name;
    ASSERT_TRUE(fs::is_regular_file(workbook)) << "no " << workbook.u8string();
    const std::string bytes = test::ReadFile(workbook);
    EXPECT_EQ(bytes.substr(0, 2), "PK");

    // Opened once, by its full path, when it already had all its bytes.
    auto opened = OpenedFiles();
    ASSERT_EQ(opened.size(), 1u) << "the spreadsheet program was not started once";
    EXPECT_EQ(opened[0].file, workbook.wstring());
    EXPECT_EQ(opened[0].size, static_cast<long long>(bytes.size())) << "opened before it was complete";
    if (!registered) KeepForComparison("demo", workbook, reference);
  }
}

// The same export again and again: each under the next free name, none touching the ones before;
// a folder of a name takes it as a file does.
TEST_F(WithoutExcelTest, AnEarlierExportIsNeverOverwritten) {
  std::vector<std::wstring> names;
  for (int copy = 1; copy <= 4; ++copy) names.push_back(WorkbookName("Škoda Octavia Combi", copy));
  std::map<std::wstring, std::string> kept;
  const std::pair<int, bool> runs[] = {{0, false}, {1, false}, {3, true}};  // the name expected; (3) a folder
  for (std::size_t k = 0; k < std::size(runs); ++k) {
    const auto& [expected, folderBefore] = runs[k];
    SCOPED_TRACE(testing::Message() << "export " << k + 1);
    if (folderBefore) {
      ASSERT_TRUE(fs::create_directory(folder / names[2]));
    }
    HostRun run = Run();
    EXPECT_TRUE(run.boxes.empty());
    auto opened = OpenedFiles();
    ASSERT_EQ(opened.size(), k + 1);
    EXPECT_EQ(opened[k].file, (folder / names[expected]).wstring());
    for (const auto& [name, bytes] : kept)
      EXPECT_EQ(test::ReadFile(folder / name), bytes) << "an earlier export changed";
    kept[names[expected]] = test::ReadFile(folder / names[expected]);
    ASSERT_FALSE(kept[names[expected]].empty());
  }
  EXPECT_EQ(FilesBelow(folder).size(), 4u);  // three workbooks and the folder
}

// A vehicle's name holds every character that a file name may not: the file has "_" for each, the
// footer the name as it is.
TEST_F(WithoutExcelTest, CharactersNoFileNameMayHoldAreReplaced) {
  const std::string odd = "Dod\xC3\xA1vka 1/2 \\ a:b*c?\"d\"<e>|f\x01g";
  std::ifstream in(fs::u8path(std::getenv("ZX_SOURCE_DIR")) / "demo" / "demo.json");
  json demo = json::parse(in);
  demo["data.zxt"]["vehicles"][0]["name"] = odd;
  for (const auto& [file, bytes] : tool::BuildFiles(demo)) test::WriteFile(dir / file, bytes);
  dataFiles["data.zxt"] = test::ReadFile(dir / "data.zxt");

  json reference = ExcelRecord();
  auto cells = Cells(reference);
  EXPECT_EQ(At(cells, 9, 1), "Zavrometix - " + odd);
  HostRun run = Run();
  EXPECT_TRUE(run.boxes.empty());
  const fs::path workbook = folder / WorkbookName("Dod\xC3\xA1vka 1_2 _ a_b_c__d__e__f_g");
  EXPECT_TRUE(fs::is_regular_file(workbook)) << workbook.u8string();
  EXPECT_EQ(FilesBelow(documents).size(), 2u);
  auto opened = OpenedFiles();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].file, workbook.wstring());
  if (fs::is_regular_file(workbook)) KeepForComparison("odd-name", workbook, reference);
}

// When nothing can be saved, one message names the file and the system's reason; nothing is left
// behind and nothing is opened.
TEST_F(WithoutExcelTest, AFailureIsToldOnceAndLeavesNothing) {
  struct Case {
    const char* name;
    bool documentsThere;  // else the user's Documents folder does not exist
    bool fileAsFolder;    // a file named Zavrometix where the folder should be
  };
  const Case cases[] = {{"a file where the folder should be", true, true}, {"no Documents folder", false, false}};
  const std::wstring name = WorkbookName("Škoda Octavia Combi");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(documents);
    if (c.documentsThere) fs::create_directory(documents);
    if (c.fileAsFolder) test::WriteFile(folder, "not a folder");
    // The test folder but for the host's report.
    auto testFiles = [&] {
      auto files = FilesBelow(dir.path());
      files.erase(L"report.txt");
      files.erase(L"record.json");
      return files;
    };
    const auto before = testFiles();
    HostRun run = Run();
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.Reported("returned"));
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].first, L"Zavrometix");
    const std::wstring& message = run.boxes[0].second;
    EXPECT_NE(message.find(L"Zavrometix\\" + name), std::wstring::npos) << fs::path(message).u8string();
    if (c.documentsThere) {
      EXPECT_NE(message.find((folder / name).wstring()), std::wstring::npos) << fs::path(message).u8string();
    }
    const std::size_t reason = message.find(L"D\u016Fvod: ");
    ASSERT_NE(reason, std::wstring::npos) << "no reason given";
    EXPECT_GT(message.size(), reason + 8) << "an empty reason";
    // Nothing written, nothing left.
    EXPECT_EQ(testFiles(), before);
    EXPECT_TRUE(OpenedFiles().empty()) << "something was opened";
  }
}

TEST_F(WithoutExcelTest, WithNoProgramForWorkbooksOneMessageSaysWhereItIs) {
  UnregisterOpener();
  HostRun run = Run();
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.Reported("returned"));
  const fs::path workbook = folder / WorkbookName("Škoda Octavia Combi");
  EXPECT_TRUE(fs::is_regular_file(workbook));
  EXPECT_EQ(FilesBelow(documents).size(), 2u);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].first, L"Zavrometix");
  EXPECT_NE(run.boxes[0].second.find(workbook.wstring()), std::wstring::npos)
      << fs::path(run.boxes[0].second).u8string();
  EXPECT_TRUE(OpenedFiles().empty());
}

// What stays as it was without Excel: no refuels, or no COM on the host's thread, is no export.
TEST_F(WithoutExcelTest, NoRefuelsOrNoComIsNoExport) {
  const std::pair<const char*, std::vector<std::wstring>> cases[] = {
      {"refuel count 0", {L"--count", L"0"}},
      {"COM not initialised", {L"--no-com"}},
  };
  for (const auto& [name, args] : cases) {
    SCOPED_TRACE(name);
    HostRun run = Run(args);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.Reported("returned"));
    EXPECT_FALSE(run.OpenedAnything()) << "a file was opened";
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(FilesBelow(documents).empty());
    EXPECT_TRUE(OpenedFiles().empty());
  }
}

// Excel is a local server: every call crosses processes through COM's IDispatch marshaling, and the
// failure users meet is Excel closed or crashed during the export. The same export, driven into the
// stand-in's local server (about 1 s per start under Wine, so only the cases that need it).
class OutOfProcessTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    UseStandIn(kStandInExcelServerClsidText);
  }
  void TearDown() override { UseStandIn(kStandInExcelClsidText); }

  // The demo export in process: the record every out-of-process run is held against.
  json Reference() {
    UseStandIn(kStandInExcelClsidText);
    HostRun run = Run();
    UseStandIn(kStandInExcelServerClsidText);
    EXPECT_TRUE(run.record);
    return run.record ? *run.record : json();
  }

  // endBefore/endAfter: the server ends itself before answering / right after answering that call.
  HostRun RunOutOfProcess(std::vector<std::wstring> args = {}, int endBefore = 0, int endAfter = 0) {
    fs::path log = dir / "server.log";
    fs::path snapshot = dir / "record-at-return.json";
    fs::remove(log);
    fs::remove(snapshot);
    SetEnvironmentVariableW(kServerLogVariable, log.wstring().c_str());
    SetCallVariable(kEndBeforeAnswerVariable, endBefore);
    SetCallVariable(kEndAfterAnswerVariable, endAfter);
    args.insert(args.end(), {L"--snapshot", snapshot.wstring()});
    HostRun run = Run(args);
    for (const wchar_t* name : {kServerLogVariable, kEndBeforeAnswerVariable, kEndAfterAnswerVariable})
      SetEnvironmentVariableW(name, nullptr);

    // Every server started must end by itself; its last words are in the log once it has.
    for (DWORD server : ServersStarted(ReadLines(log))) {
      HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, server);
      if (process == nullptr) continue;  // already gone
      EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0) << "server " << server << " still runs";
      CloseHandle(process);
    }
    run.serverLog = ReadLines(log);
    run.record = ReadJson(dir / "record.json");  // as the servers left it
    run.snapshot = ReadJson(snapshot);
    return run;
  }

  static std::vector<DWORD> ServersStarted(const std::vector<std::string>& log) {
    std::vector<DWORD> servers;
    for (const auto& line : log) {
      std::istringstream words(line);
      std::string word;
      DWORD pid = 0;
      if (words >> word >> pid && word == "start") servers.push_back(pid);
    }
    return servers;
  }

  // The one server of a run: started by the host, ended for the reason given.
  static void ExpectOneServer(const HostRun& run, const std::string& why) {
    std::vector<DWORD> servers = ServersStarted(run.serverLog);
    ASSERT_EQ(servers.size(), 1u) << "Excel started again";
    std::string pid = std::to_string(servers[0]);
    EXPECT_EQ(run.serverLog.front(), "start " + pid + " client " + std::to_string(run.processId));
    EXPECT_EQ(run.serverLog.back(), "end " + pid + " " + why);
  }

  // The cells that the reference's calls up to call `last` put: row and column to type and value.
  static std::map<std::pair<int, int>, json> CellsPutUpTo(const json& reference, int last) {
    std::map<std::pair<int, int>, json> cells;
    for (const auto& call : reference["calls"])
      if (call["n"].get<int>() <= last && call["call"] == "Invoke" && call["member"] == "Cells" &&
          call["kind"] == "put")
        cells[{call["args"][0]["value"].get<int>(), call["args"][1]["value"].get<int>()}] = call["value"];
    return cells;
  }

  static std::map<std::pair<int, int>, json> RecordedCells(const json& record) {
    std::map<std::pair<int, int>, json> cells = Cells(record);
    for (auto& [at, cell] : cells) {
      cell.erase("row");
      cell.erase("column");
    }
    return cells;
  }
};

TEST_F(OutOfProcessTest, ExcelReceivesWhatItDoesInProcessAndNoReferenceIsLeft) {
  json reference = Reference();
  HostRun run = RunOutOfProcess();
  EXPECT_EQ(run.exitCode, 0u);
  for (const char* line : {"proxy calls watched", "RunDLL removed 52", "tables unchanged", "returned"})
    EXPECT_TRUE(run.Reported(line)) << line;
  ExpectOneServer(run, "objects gone");

  // The same calls, arguments, answers and sheet across processes as in process.
  ASSERT_TRUE(run.record);
  const json& record = *run.record;
  for (const auto& [key, value] : reference.items())
    if (key != "calls") {
      EXPECT_EQ(record[key], value) << key;
    }
  ASSERT_EQ(record["calls"].size(), reference["calls"].size());
  for (std::size_t i = 0; i < reference["calls"].size(); ++i)
    ASSERT_EQ(record["calls"][i], reference["calls"][i]) << "call " << i + 1;

  // Each of them crossed the proxy once and succeeded there.
  ASSERT_EQ(run.proxyCalls.size(), reference["calls"].size());
  for (std::size_t i = 0; i < run.proxyCalls.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i + 1);
    const json& call = reference["calls"][i];
    EXPECT_EQ(run.proxyCalls[i].call, call["call"]);
    EXPECT_EQ(run.proxyCalls[i].hr, S_OK);
    // Wine's proxy keeps an object answered into a VARIANT of its own (the caller passed none) alive
    // until CoUninitialize; Windows would not. The plug-in passes none only to property puts, which
    // answer nothing, so every object alive below is one the plug-in itself still holds.
    if (run.proxyCalls[i].result == "none") {
      EXPECT_EQ(call["kind"], "put");
    }
  }

  // Releases are synchronous: as RunDLL returns, before the host's CoUninitialize, Excel holds
  // nothing for the plug-in any more.
  ASSERT_TRUE(run.snapshot) << "no record when RunDLL returned";
  EXPECT_EQ((*run.snapshot)["calls"].size(), reference["calls"].size());
  EXPECT_EQ((*run.snapshot)["live"], 0) << "references left when RunDLL returned";
}

// Excel ends (closed by the user, or crashed) at call k: before answering it, or right after its
// answer has left. The export stops at the first failed call, the host goes on, no second Excel is
// started, and the cells written until then are in Excel's record, which is kept on disk as it goes.
TEST_F(OutOfProcessTest, ExcelEndingDuringTheExportStopsItAndTheHostGoesOn) {
  json reference = Reference();
  const int calls = static_cast<int>(reference["calls"].size());
  ASSERT_GT(calls, 60);
  struct Case {
    const char* name;
    int k;
    bool beforeAnswer;
  };
  const Case cases[] = {
      {"first, before answering", 1, true},          {"first, after answering", 1, false},
      {"middle, before answering", calls / 2, true}, {"middle, after answering", calls / 2, false},
      {"last, before answering", calls, true},       {"last, after answering", calls, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " (call " << c.k << " of " << calls << ")");
    HostRun run = RunOutOfProcess({}, c.beforeAnswer ? c.k : 0, c.beforeAnswer ? 0 : c.k);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.Reported("RunDLL removed 52"));
    EXPECT_TRUE(run.Reported("returned"));
    ASSERT_TRUE(run.Reported("proxy calls watched"));
    ExpectOneServer(run, c.beforeAnswer ? "before answering" : "after answering");

    // As the plug-in saw it: the calls Excel answered succeeded, the next one failed, none followed.
    const int answered = c.beforeAnswer ? c.k - 1 : c.k;
    ASSERT_EQ(run.proxyCalls.size(), static_cast<std::size_t>(std::min(answered + 1, calls)))
        << "calls after the first failed one";
    for (int i = 0; i < answered; ++i) EXPECT_EQ(run.proxyCalls[i].hr, S_OK) << "call " << i + 1;
    if (answered < calls) {
      EXPECT_TRUE(FAILED(run.proxyCalls.back().hr));
    }

    // As Excel recorded it, up to its end.
    ASSERT_TRUE(run.record);
    const json& record = *run.record;
    ASSERT_EQ(record["calls"].size(), static_cast<std::size_t>(c.k));
    for (int i = 0; i < c.k - 1; ++i) EXPECT_EQ(record["calls"][i], reference["calls"][i]) << "call " << i + 1;
    json last = reference["calls"][c.k - 1];
    if (c.beforeAnswer) last["result"] = "ended";
    EXPECT_EQ(record["calls"][c.k - 1], last);
    EXPECT_EQ(RecordedCells(record), CellsPutUpTo(reference, answered));
  }
}

// A host that dies during the export releases nothing: the server must notice and end by itself.
TEST_F(OutOfProcessTest, ExcelEndsWhenItsClientDies) {
  HostRun run = RunOutOfProcess({L"--end-at-call", L"20"});
  EXPECT_EQ(run.exitCode, 3u);
  EXPECT_TRUE(run.Reported("host ends before call 20"));
  ExpectOneServer(run, "client gone");
  ASSERT_TRUE(run.record);
  EXPECT_EQ((*run.record)["calls"].size(), 19u);
  EXPECT_GT((*run.record)["live"], 0) << "the dead client's objects are still held";
}

}  // namespace
}  // namespace zx
