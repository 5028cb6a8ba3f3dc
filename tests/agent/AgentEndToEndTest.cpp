// The real zx_agent.exe, started from a folder of its own, observed only as a user or a peer
// program could: a stand-in notification area, a stand-in main program, files, the registry and
// windows.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Autostart.h"
#include "Cp1250.h"
#include "DataWriter.h"
#include "MainProgram.h"
#include "PopupMenu_win.h"
#include "RunKeyGuard_win.h"
#include "ScopedWin_win.h"
#include "StandInTray_win.h"
#include "TConst.h"
#include "TestFiles.h"
#include "VirtualStore_win.h"
#include "Windows_win.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

constexpr UINT kCallbackMessage = 0x0800;
constexpr double kPast = 40000;  // 2009
using test::kRunKey, test::kView32, test::kView64, test::RunKeyGuard;
// Where 64-bit Windows keeps the 32-bit programs' view of the Run key, as its own view names it.
constexpr wchar_t kWow6432NodeRunKey[] = L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";

// A visible top-level window of the given class that belongs to the process, or null.
HWND FindWindowOf(DWORD pid, const wchar_t* className) {
  const auto windows = test::VisibleWindowsOf(pid, className);
  return windows.empty() ? nullptr : windows.front();
}

using test::StandInTray;
using test::TrayCall;
using test::WaitUntil;
using test::WindowsPath;
using test::WindowText;

BOOL CALLBACK CollectStaticText(HWND child, LPARAM lParam) {
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  if (_wcsicmp(cls, L"Static") == 0) *reinterpret_cast<std::wstring*>(lParam) += WindowText(child);
  return TRUE;
}

// The message of a message box: the text of its static controls.
std::wstring BoxMessage(HWND box) {
  std::wstring text;
  EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&text));
  return text;
}

void PressCtrlQ() {
  INPUT keys[4] = {};
  const WORD vks[4] = {VK_CONTROL, 'Q', 'Q', VK_CONTROL};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = vks[i];
    keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
  }
  SendInput(4, keys, sizeof(INPUT));
}

// A running zx_agent.exe; ended by WM_CLOSE (or, failing that, killed) when the test is over. It
// runs in a job of its own, which counts every process it starts; with a token, as that user.
class Agent {
 public:
  Agent(const fs::path& exe, const std::wstring& parameters, const fs::path& currentDir, DWORD creationFlags = 0,
        HANDLE token = nullptr)
      : job_(CreateJobObjectW(nullptr, nullptr)) {
    std::wstring commandLine = L"\"" + exe.wstring() + L"\"" + (parameters.empty() ? L"" : L" " + parameters);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    const DWORD flags = creationFlags | CREATE_SUSPENDED;  // in the job before it can start anything
    const BOOL started = token ? CreateProcessAsUserW(token, exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                                      flags, nullptr, currentDir.c_str(), &si, &pi_)
                               : CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                                                nullptr, currentDir.c_str(), &si, &pi_);
    if (!started) {
      ADD_FAILURE() << "the agent did not start: " << GetLastError();
      return;
    }
    if (!AssignProcessToJobObject(job_.get(), pi_.hProcess)) ADD_FAILURE() << "no job: " << GetLastError();
    if (!(creationFlags & CREATE_SUSPENDED)) Resume();
  }
  ~Agent() {
    if (!pi_.hProcess) return;
    if (Running()) {
      Close();
      if (!WaitForExit(5000)) TerminateProcess(pi_.hProcess, 99);
    }
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // The processes started in the agent's job so far, the agent itself included.
  DWORD ProcessesStarted() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(job_.get(), JobObjectBasicAccountingInformation, &info, sizeof info, nullptr))
      ADD_FAILURE() << "the job's count: " << GetLastError();
    return info.TotalProcesses;
  }
  DWORD Pid() const { return pi_.dwProcessId; }
  // Lets an agent started with CREATE_SUSPENDED run.
  void Resume() const { ResumeThread(pi_.hThread); }
  HANDLE Process() const { return pi_.hProcess; }
  bool Running() const { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
  // Waits for the end while the stand-in tray keeps answering the agent's calls.
  bool WaitForExit(DWORD timeoutMs = 5000) const {
    return WaitUntil([this] { return !Running(); }, timeoutMs);
  }
  DWORD ExitCode() const {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(pi_.hProcess, &code);
    return code;
  }
  HWND MainWindow() const {
    HWND found = nullptr;
    WaitUntil([&] {
      for (HWND w = FindWindowW(L"TForm1", nullptr); w; w = FindWindowExW(nullptr, w, L"TForm1", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == Pid()) found = w;
      }
      return found != nullptr;
    });
    return found;
  }
  // What the update installer does.
  void Close() const { PostMessageW(MainWindow(), WM_CLOSE, 0, 0); }
  // Waits for a message box of the agent and gives its caption and message.
  HWND WaitForBox(std::wstring& caption, std::wstring& message, DWORD timeoutMs = 8000) const {
    HWND box = nullptr;
    WaitUntil(
        [&] {
          box = FindWindowOf(Pid(), L"#32770");
          if (!box) return false;
          caption = WindowText(box);
          message = BoxMessage(box);
          return !caption.empty() && !message.empty();
        },
        timeoutMs);
    return box;
  }
  // The CPU time of the agent's one thread, the one that waits on a balloon. Wine's own threads in
  // the process cost up to 0.2 s in some 10 s and would hide what the agent does.
  double CpuSeconds() const {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(pi_.hThread, &created, &exited, &kernel, &user);
    auto seconds = [](FILETIME t) {
      return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
  }

 private:
  win::ScopedHandle job_;
  PROCESS_INFORMATION pi_{};
};

// What the stand-in shell target in the folder recorded, one start a line: its command line, a
// tab, the show state.
std::vector<std::wstring> Opened(const fs::path& folder) {
  const std::string text = test::ReadFile(folder / "opened.txt");
  const std::wstring lines(reinterpret_cast<const wchar_t*>(text.data()), text.size() / sizeof(wchar_t));
  std::vector<std::wstring> opened;
  for (std::size_t at = 0, end; (end = lines.find(L"\r\n", at)) != std::wstring::npos; at = end + 2)
    opened.push_back(lines.substr(at, end - at));
  return opened;
}

// The autostart value the agent writes for its copy in the folder.
std::optional<std::wstring> AutostartData(const fs::path& folder) {
  const std::wstring path = (folder / "zx_agent.exe").wstring();
  return path.find(L' ') == std::wstring::npos ? path : L"\"" + path + L"\"";
}

class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunKeyGuard::EnsureKey();
    RunKeyGuard::Delete();
  }

  // A program folder holding a copy of the agent; `name` may hold a blank.
  fs::path MakeFolder(const std::wstring& name = L"agent folder") { return MakeFolder(name, root.path()); }
  static fs::path MakeFolder(const std::wstring& name, const fs::path& base) {
    fs::path folder = base / name;
    fs::create_directories(folder);
    fs::copy_file(WindowsPath(ZX_AGENT_EXE), folder / "zx_agent.exe", fs::copy_options::overwrite_existing);
    return folder;
  }
  static void PutStub(const fs::path& folder) {
    fs::copy_file(WindowsPath(ZX_STUB_EXE), folder / "Zavrometix.exe", fs::copy_options::overwrite_existing);
  }
  // One vehicle with a reading of 1000 and the given reminders (key "OCT").
  static void WriteData(const fs::path& folder, const std::vector<TReminderRecord>& reminders,
                        std::string_view vehicleName = Ansi("Škoda Octavia"), bool rightCode = true) {
    test::WriteFile(folder / "data.zxt",
                    WriteLog(ProgramSignature, {MakeVehicle(vehicleName, "OCT")}, {MakeRefuel("OCT", 1000, 40, 1500)}));
    test::WriteFile(folder / "data.zxu", WriteReminders(ProgramSignature, reminders));
    test::WriteFile(folder / "data.zxi",
                    WriteTextStore(ProgramSignature, kScrambleKey, 1,
                                   {"1;" + Ansi("Výměna oleje – Škoda").str(), "2;" + std::string(300, 'x'), "3;STK"},
                                   rightCode ? IdentCode : std::string_view("WRONG")));
  }
  static TReminderRecord Due(std::uint16_t textId) {
    return MakeReminder("OCT", ReminderTrigger::ByDate, 0, kPast, textId);
  }
  static int Starts(const fs::path& folder) {
    const std::string text = test::ReadFile(folder / "starts.txt");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  // Waits for the agent's message box, checks its caption and text, and answers OK.
  static void AnswerBox(const Agent& agent, const wchar_t* caption, const wchar_t* message) {
    std::wstring shownCaption, shownMessage;
    HWND box = agent.WaitForBox(shownCaption, shownMessage);
    ASSERT_TRUE(box) << "no message box";
    EXPECT_EQ(shownCaption, caption);
    EXPECT_EQ(shownMessage, message);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  }
  // Opens the agent's menu as a button press on the icon does, and chooses by keys.
  bool ChooseFromMenu(UINT button, const std::vector<WORD>& keys) {
    tray.IconEvent(button);
    HWND menu = nullptr;
    if (!WaitUntil([&] { return (menu = FindWindowW(L"#32768", nullptr)) != nullptr && IsWindowVisible(menu); }))
      return false;
    for (WORD key : keys) PostMessageW(menu, WM_KEYDOWN, key, 0);
    return WaitUntil([&] { return !IsWindowVisible(menu); });
  }

  test::TempDir root{test::ProgramFilesFolder()};
  StandInTray tray;
  RunKeyGuard registry;
};

constexpr WORD kDown = VK_DOWN, kRight = VK_RIGHT, kReturn = VK_RETURN, kEscape = VK_ESCAPE;
constexpr wchar_t kSetFailed[] = L"Failed to set data for 'Zavrometix Agent'";
constexpr wchar_t kDeleteFailed[] = L"Failed to delete 'Zavrometix Agent'";

// The 64-bit run must really run the agent under WoW64, where its folder and registry views differ.
TEST(AgentPlatform, RunsOnTheKindOfWindowsTheRunAskedFor) {
  EXPECT_EQ(test::RunsOnWow64(), test::Wow64Asked());
  const std::wstring folder = test::ProgramFilesFolder().wstring();
  EXPECT_EQ(folder.find(L"\\Program Files (x86)\\") != std::wstring::npos, test::RunsOnWow64()) << folder;
}

TEST_F(AgentTest, AddsItsIconAndAnnouncesDueRemindersOneAfterAnotherAClickMovesOn) {
  const fs::path folder = MakeFolder();
  WriteData(folder, {Due(1), Due(2), MakeReminder("OCT", ReminderTrigger::ByOdometer, 5000, kPast, 3)},
            std::string(80, 'N'));
  Agent agent(folder / "zx_agent.exe", L"", root.path());
  ASSERT_TRUE(WaitUntil([&] { return !tray.Balloons().empty(); })) << "no balloon within 8 s";

  ASSERT_GE(tray.calls.size(), 4u);
  const TrayCall& add = tray.calls[0];
  EXPECT_EQ(add.operation, 0u);
  EXPECT_EQ(add.flags, 7u) << "message, icon and tip";
  EXPECT_EQ(add.callbackMessage, kCallbackMessage);
  EXPECT_EQ(add.tip, L"") << "no tool-tip";
  EXPECT_EQ(tray.calls[1].operation, 4u);
  EXPECT_EQ(tray.calls[1].timeoutOrVersion, 0u) << "version 0";
  EXPECT_EQ(tray.calls[2].operation, 1u);
  EXPECT_EQ(tray.calls[2].info, L"") << "the old balloon is taken away first";

  const TrayCall first = tray.Balloons()[0];
  EXPECT_EQ(first.flags, 0x17u);
  EXPECT_EQ(first.id, add.id);
  EXPECT_EQ(first.infoTitle, std::wstring(63, L'N')) << "the title is cut to 63 characters";
  EXPECT_EQ(first.info, L"Výměna oleje – Škoda");
  EXPECT_EQ(first.timeoutOrVersion, 10000u);
  EXPECT_EQ(first.infoFlags, 1u) << "information icon";

  const DWORD click = GetTickCount();
  tray.IconEvent(0x0405);  // NIN_BALLOONUSERCLICK
  ASSERT_TRUE(WaitUntil([&] { return tray.Balloons().size() == 2; }, 5000));
  const TrayCall second = tray.Balloons()[1];
  EXPECT_GE(second.tick - click, 950u) << "the next follows the 1 s pause";
  EXPECT_LT(second.tick - click, 3000u) << "the click ended the 10 s wait";
  EXPECT_EQ(second.info, std::wstring(255, L'x')) << "the text is cut to 255 characters";

  // A close request during the check takes effect when the check is over.
  agent.Close();
  tray.IconEvent(0x0405);
  ASSERT_TRUE(agent.WaitForExit(3000));
  EXPECT_EQ(agent.ExitCode(), 0u);
  EXPECT_EQ(tray.Balloons().size(), 2u) << "the odometer reminder (limit 5000, reading 1000) is not due";
  EXPECT_EQ(tray.calls.back().operation, 2u) << "the icon is deleted at the end";
  EXPECT_FALSE(RunKeyGuard::Read()) << "WM_CLOSE leaves the autostart entry alone";
}

TEST_F(AgentTest, ABalloonWaitOfTenSecondsCostsUnderOnePercentOfACore) {
  const fs::path folder = MakeFolder();
  WriteData(folder, {Due(3), Due(3)});
  Agent agent(folder / "zx_agent.exe", L"", root.path());
  ASSERT_TRUE(WaitUntil([&] { return tray.Balloons().size() == 1; }));
  const double cpuBefore = agent.CpuSeconds();
  ASSERT_GT(cpuBefore, 0.0) << "the start-up alone costs some CPU time: the measurement works";
  const DWORD start = tray.Balloons()[0].tick;
  ASSERT_TRUE(WaitUntil([&] { return tray.Balloons().size() == 2; }, 15000));
  const double cpu = agent.CpuSeconds() - cpuBefore;
  const double wall = (tray.Balloons()[1].tick - start) / 1000.0;
  EXPECT_GE(wall, 10.5) << "the wait runs its 10 s, then the 1 s pause";
  EXPECT_LT(cpu / wall, 0.01);
  RecordProperty("agent_cpu_seconds", std::to_string(cpu));
  std::printf("agent CPU during one balloon wait: %.3f s over %.1f s (%.2f %%)\n", cpu, wall, 100 * cpu / wall);
}

TEST_F(AgentTest, KonecDuringTheCheckDropsTheRestAndEnds) {
  const fs::path folder = MakeFolder();
  WriteData(folder, {Due(1), Due(3)});
  Agent agent(folder / "zx_agent.exe", L"", root.path());
  ASSERT_TRUE(WaitUntil([&] { return tray.Balloons().size() == 1; }));
  ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kDown, kDown, kDown, kDown, kReturn}));
  ASSERT_TRUE(agent.WaitForExit(3000)) << "the agent ends without waiting out the balloon";
  EXPECT_EQ(agent.ExitCode(), 0u);
  EXPECT_EQ(tray.Balloons().size(), 1u);
  EXPECT_EQ(RunKeyGuard::Read(), AutostartData(folder)) << "the mark is on, so Konec writes the entry";
}

TEST_F(AgentTest, CtrlQAndTheMenuItemStartTheMainProgramAMissingOneNothing) {
  const fs::path folder = MakeFolder();
  WriteData(folder, {});
  Agent agent(folder / "zx_agent.exe", L"", root.path());
  ASSERT_TRUE(WaitUntil([&] { return !tray.Of(0).empty(); }));

  PressCtrlQ();
  // The menu opens after the hot key's message has been handled: the queue keeps their order.
  ASSERT_TRUE(ChooseFromMenu(WM_LBUTTONDOWN, {kEscape}));
  std::wstring caption, message;
  EXPECT_FALSE(agent.WaitForBox(caption, message, 0)) << "a missing main program shows nothing";
  EXPECT_FALSE(fs::exists(folder / "starts.txt"));

  PutStub(folder);
  PressCtrlQ();
  ASSERT_TRUE(WaitUntil([&] { return Starts(folder) == 1; })) << "Ctrl+Q";
  ASSERT_TRUE(ChooseFromMenu(WM_LBUTTONDOWN, {kDown, kReturn}));
  ASSERT_TRUE(WaitUntil([&] { return Starts(folder) == 2; })) << "the menu item \"Zavrometix\"";
  tray.IconEvent(WM_LBUTTONDBLCLK);
  ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kDown, kReturn}));
  ASSERT_TRUE(WaitUntil([&] { return Starts(folder) == 3; }));
  EXPECT_EQ(Starts(folder), 3) << "a double click starts nothing";
  const std::string record = test::ReadFile(folder / "starts.txt");
  const std::wstring firstLine(reinterpret_cast<const wchar_t*>(record.data()), record.find('\r') / 2);
  EXPECT_TRUE(fs::equivalent(firstLine, folder)) << "the main program starts in the agent's folder";
}

TEST_F(AgentTest, TheAutostartMarkRemovesAndWritesTheEntryKonecFollowsTheMark) {
  const fs::path folder = MakeFolder(L"Program Files Zavrometix");
  WriteData(folder, {});
  RunKeyGuard::Write(L"an older entry");
  {
    Agent agent(folder / "zx_agent.exe", L"", root.path());
    ASSERT_TRUE(WaitUntil([&] { return !tray.Of(0).empty(); }));
    EXPECT_EQ(RunKeyGuard::Read(), L"an older entry") << "a start without parameters leaves the registry alone";
    ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kDown, kDown, kReturn}));
    ASSERT_TRUE(WaitUntil([&] { return !RunKeyGuard::Read(); })) << "mark off removes the entry";
    ASSERT_TRUE(ChooseFromMenu(WM_LBUTTONDOWN, {kDown, kDown, kReturn}));
    ASSERT_TRUE(WaitUntil([&] { return RunKeyGuard::Read() == AutostartData(folder); })) << "mark on writes it";
    ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kDown, kDown, kReturn}));
    ASSERT_TRUE(WaitUntil([&] { return !RunKeyGuard::Read(); }));
    EXPECT_EQ(agent.ProcessesStarted(), 1u) << "an elevated step although the agent may write itself";
    ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kDown, kDown, kDown, kDown, kReturn}));
    ASSERT_TRUE(agent.WaitForExit());
    EXPECT_EQ(agent.ExitCode(), 0u);
    EXPECT_FALSE(RunKeyGuard::Read()) << "Konec with the mark off leaves the entry away";
  }
  tray.calls.clear();
  {
    Agent agent(folder / "zx_agent.exe", L"", root.path());
    ASSERT_TRUE(WaitUntil([&] { return !tray.Of(0).empty(); }));
    ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kDown, kDown, kDown, kDown, kReturn}));
    ASSERT_TRUE(agent.WaitForExit());
    EXPECT_EQ(RunKeyGuard::Read(), AutostartData(folder)) << "Konec with the mark on writes the entry again";
  }
}

TEST_F(AgentTest, InstallInAnyCaseWritesTheEntryWmCloseLeavesIt) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* parameters;
    bool writes;
  };
  const Case cases[] = {
      {L"agent", L"install", true},   {L"with blank", L"INSTALL", true}, {L"agent", L"Install more", true},
      {L"agent", L"/install", false}, {L"agent", L"-install", false},    {L"agent", L"more install", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.folder) + L": " + c.parameters));
    const fs::path folder = MakeFolder(c.folder);
    WriteData(folder, {});
    RunKeyGuard::Delete();
    tray.calls.clear();
    Agent agent(folder / "zx_agent.exe", c.parameters, root.path());
    ASSERT_TRUE(WaitUntil([&] { return !tray.Of(0).empty(); }));
    const auto written = RunKeyGuard::Read();
    EXPECT_EQ(written, c.writes ? AutostartData(folder) : std::nullopt);
    if (test::RunsOnWow64()) {
      EXPECT_EQ(RunKeyGuard::Read(kWow6432NodeRunKey, kView64), written) << "the 32-bit view is Wow6432Node";
      EXPECT_EQ(RunKeyGuard::Read(kRunKey, kView64), std::nullopt) << "the 64-bit programs' Run key stays untouched";
    }
    agent.Close();
    ASSERT_TRUE(agent.WaitForExit());
    EXPECT_EQ(agent.ExitCode(), 0u);
    EXPECT_EQ(RunKeyGuard::Read(), written);
  }
}

TEST_F(AgentTest, AFailedInstallIsFatalBeforeAnyIcon) {
  const fs::path folder = MakeFolder();
  WriteData(folder, {});
  RunKeyGuard::Delete();
  registry.LockKey();
  Agent agent(folder / "zx_agent.exe", L"install", root.path());
  AnswerBox(agent, L"Application Error", L"Failed to set data for 'Zavrometix Agent'");
  ASSERT_TRUE(agent.WaitForExit());
  EXPECT_EQ(agent.ExitCode(), 1u);
  EXPECT_TRUE(tray.calls.empty());
}

// An uninstaller that emptied the Run key may have removed it: writing the value makes it again.
TEST_F(AgentTest, WithoutARunKeyInstallAndTheMarkMakeTheKeyAndWriteTheValue) {
  const fs::path folder = MakeFolder();
  WriteData(folder, {});
  for (const wchar_t* parameters : {L"install", L""}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(parameters)));
    registry.RemoveKey();
    tray.calls.clear();
    Agent agent(folder / "zx_agent.exe", parameters, root.path());
    ASSERT_TRUE(WaitUntil([&] { return !tray.Of(0).empty(); }));
    if (*parameters == L'\0') {
      EXPECT_FALSE(RunKeyGuard::KeyExists()) << "a start without install leaves the registry alone";
      ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kDown, kDown, kReturn}));  // mark off: nothing to remove
      EXPECT_FALSE(RunKeyGuard::KeyExists());
      ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kDown, kDown, kReturn}));  // mark on: key and value
      EXPECT_TRUE(WaitUntil([&] { return RunKeyGuard::Read().has_value(); }));
    }
    EXPECT_EQ(RunKeyGuard::Read(), AutostartData(folder));
    agent.Close();
    ASSERT_TRUE(agent.WaitForExit(3000));
    EXPECT_EQ(agent.ExitCode(), 0u) << "no failure box held the agent";
    registry.RestoreKey();
  }
}

// What the autostart value holds before a case: nothing, what the installer wrote, another program.
enum class Value { Absent, Installers, Other };

// Puts the value of that kind for the agent in the folder; what it now holds.
std::optional<std::wstring> PutValue(Value kind, const fs::path& folder) {
  std::optional<std::wstring> value;
  if (kind == Value::Installers) value = AutostartData(folder);
  if (kind == Value::Other) value = L"C:\\Program Files\\Elsewhere\\zx_agent.exe";
  if (value)
    RunKeyGuard::Write(*value);
  else
    RunKeyGuard::Delete();
  return value;
}

// How the agent was started: by the path the installer wrote, or by another spelling of it that
// Windows takes for the same file (a shortcut in other letter case, an 8.3 short path).
enum class Spelling { AsInstalled, Capitals, Short };

fs::path Spelled(Spelling spelling, const fs::path& program) {
  if (spelling == Spelling::Capitals) {
    std::wstring upper = program.wstring();
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
  }
  if (spelling == Spelling::Short) {
    wchar_t shortPath[MAX_PATH * 2] = {};
    EXPECT_NE(GetShortPathNameW(program.c_str(), shortPath, MAX_PATH * 2), 0u);
    EXPECT_NE(std::wstring(shortPath), program.wstring()) << "no short name";
    return shortPath;
  }
  return program;
}

// A Run key that nobody may write, not even the elevated step: whatever needs no write goes
// through, a needed write or removal is reported once, and the user can always quit with the mark
// off. The value names the agent however the agent's path was spelled at its start.
TEST_F(AgentTest, WithTheRunKeyReadOnlyOnlyANeededChangeFailsAndTheMarkOffAlwaysQuits) {
  struct Case {
    const char* name;
    Value value;
    bool markOff;             // the mark clicked off before Konec
    const wchar_t* markBox;   // the message of that click, or none
    const wchar_t* konecBox;  // the message of Konec, or none: then the agent ends
    Spelling started = Spelling::AsInstalled;
  };
  const Case cases[] = {
      {"the installer's value", Value::Installers, false, nullptr, nullptr},
      {"the installer's value, started in capitals", Value::Installers, false, nullptr, nullptr, Spelling::Capitals},
      {"the installer's value, started by the short path", Value::Installers, false, nullptr, nullptr, Spelling::Short},
      {"no value", Value::Absent, false, nullptr, kSetFailed},
      {"another program path", Value::Other, false, nullptr, kSetFailed},
      {"another program path, started in capitals", Value::Other, false, nullptr, kSetFailed, Spelling::Capitals},
      {"mark off, a value: the mark back on", Value::Installers, true, kDeleteFailed, nullptr},
      {"mark off, no value", Value::Absent, true, nullptr, nullptr},
  };
  const fs::path folder = MakeFolder();
  WriteData(folder, {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::wstring> value = PutValue(c.value, folder);
    registry.LockKey();
    tray.calls.clear();
    Agent agent(Spelled(c.started, folder / "zx_agent.exe"), L"", root.path());
    ASSERT_TRUE(WaitUntil([&] { return !tray.Of(0).empty(); }));
    if (c.markOff) {
      ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kDown, kDown, kReturn}));
      if (c.markBox) AnswerBox(agent, L"Zavrometix Agent", c.markBox);
      // A box of the click would exist before the agent opens its menu again.
      ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kEscape}));
      EXPECT_FALSE(FindWindowOf(agent.Pid(), L"#32770")) << "a box after the click on the mark";
    }
    ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kDown, kDown, kDown, kDown, kReturn}));  // Konec
    if (c.konecBox) {
      AnswerBox(agent, L"Zavrometix Agent", c.konecBox);
      EXPECT_FALSE(agent.WaitForExit(500)) << "a failed write at Konec keeps the agent running";
    } else {
      ASSERT_TRUE(agent.WaitForExit()) << "Konec did not end the agent";
      EXPECT_EQ(agent.ExitCode(), 0u);
    }
    EXPECT_EQ(RunKeyGuard::Read(), value) << "the value stays as it was";
    if (agent.Running()) {
      agent.Close();
      ASSERT_TRUE(agent.WaitForExit(3000));
    }
    registry.UnlockKey();
  }
}

// The elevated step the agent asks Windows for: the value alone, changed as the mark changes it,
// nothing shown, and the refused call's error as exit code. Wine elevates nothing: the refused step
// runs as a limited process, with the key writable only by Administrators.
TEST_F(AgentTest, TheAutostartStepChangesOnlyTheValueShowsNothingAndEndsWithTheRefusedCallsError) {
  const fs::path folder = MakeFolder();
  WriteData(folder, {});
  const std::optional<std::wstring> none, agents = AutostartData(folder),
                                          other = L"C:\\Program Files\\Elsewhere\\zx_agent.exe";
  const win::ScopedHandle limited(test::LimitedToken());
  ASSERT_TRUE(limited) << "no limited token";
  struct Case {
    const wchar_t* parameters;
    bool limited;
    const std::optional<std::wstring>& before;
    const std::optional<std::wstring>& after;
    DWORD exitCode;
  };
  const Case cases[] = {
      {L"autostart on", false, none, agents, 0},
      {L"autostart on", false, agents, agents, 0},  // nothing to change
      {L"AUTOSTART On", false, other, agents, 0},
      {L"autostart off", false, agents, none, 0},
      {L"autostart off", false, none, none, 0},
      {L"autostart on", true, none, none, ERROR_ACCESS_DENIED},
      {L"autostart off", true, agents, agents, ERROR_ACCESS_DENIED},
      {L"autostart on", true, agents, agents, 0},  // the installer's value needs no right
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.parameters) + (c.limited ? L", limited" : L"")));
    if (c.before)
      RunKeyGuard::Write(*c.before);
    else
      RunKeyGuard::Delete();
    if (c.limited) registry.LockKey(RunKeyGuard::Lock::kAdministratorsOnly);
    tray.calls.clear();
    Agent step(folder / "zx_agent.exe", c.parameters, root.path(), 0, c.limited ? limited.get() : nullptr);
    // A box, or a step that went on as the agent, would keep it running.
    ASSERT_TRUE(step.WaitForExit()) << "the step did not end by itself";
    EXPECT_EQ(step.ExitCode(), c.exitCode);
    EXPECT_EQ(RunKeyGuard::Read(), c.after);
    EXPECT_TRUE(tray.calls.empty()) << "no icon";
    EXPECT_EQ(step.ProcessesStarted(), 1u);
    registry.UnlockKey();
  }
}

// The agent runs as every program from the Run key runs under UAC, not elevated: its own change
// is refused, so a click on the mark starts the elevated step, which Windows would confirm in its
// prompt. Wine shows no prompt, and the step inherits the agent's limits and fails too: one box,
// and the mark shows what the value still holds, so the next click asks for the same change again
// or for the other one.
TEST_F(AgentTest, NotElevatedTheMarkAsksForTheElevatedStepAndAfterItFailedShowsWhatTheValueHolds) {
  struct Case {
    const char* name;
    Value value;
    std::vector<const wchar_t*> clicks;  // the message each click on the mark shows, or none
    DWORD steps;                         // the elevated steps started
  };
  const Case cases[] = {
      // The mark is back on, so the second click is "off" again.
      {"the installer's value", Value::Installers, {kDeleteFailed, kDeleteFailed}, 2},
      // Nothing to remove needs no step; the write then does, and the mark is back off.
      {"no value", Value::Absent, {nullptr, kSetFailed}, 1},
      // Another program's value: the mark shows off, so the second click is "on".
      {"another program path", Value::Other, {kDeleteFailed, kSetFailed}, 2},
  };
  const fs::path folder = MakeFolder();
  WriteData(folder, {});
  const win::ScopedHandle limited(test::LimitedToken());
  ASSERT_TRUE(limited) << "no limited token";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::wstring> value = PutValue(c.value, folder);
    registry.LockKey(RunKeyGuard::Lock::kAdministratorsOnly);
    tray.calls.clear();
    Agent agent(folder / "zx_agent.exe", L"", root.path(), 0, limited.get());
    ASSERT_TRUE(WaitUntil([&] { return !tray.Of(0).empty(); }));
    for (const wchar_t* box : c.clicks) {
      SCOPED_TRACE(testing::PrintToString(std::wstring(box ? box : L"no box")));
      ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kDown, kDown, kReturn}));
      if (box) AnswerBox(agent, L"Zavrometix Agent", box);
      // A second box of the click would exist before the agent opens its menu again.
      ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kEscape}));
      EXPECT_FALSE(FindWindowOf(agent.Pid(), L"#32770")) << "another box after the click";
    }
    EXPECT_EQ(agent.ProcessesStarted(), 1 + c.steps);
    ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kDown, kDown, kDown, kDown, kReturn}));  // Konec
    std::wstring caption, message;
    EXPECT_FALSE(agent.WaitForBox(caption, message, 500)) << "Konec reported: " << testing::PrintToString(message);
    ASSERT_TRUE(agent.WaitForExit()) << "Konec did not end the agent";
    EXPECT_EQ(agent.ExitCode(), 0u);
    EXPECT_EQ(RunKeyGuard::Read(), value) << "the value stays as it was";
    registry.UnlockKey();
  }
}

// The launcher of the elevated step, in this process, with a stand-in for the agent's copy: the
// shell is asked for "<program>" autostart on|off, the messages are handled while the copy runs
// (the stand-in waits until a posted message has been handled), its exit code is the outcome, and a
// close request gives the wait up.
TEST(ElevatedAutostartStep, RunsTheStepWhileMessagesAreHandledAndGivesItsExitCode) {
  test::TempDir folder;
  const fs::path target = folder.path() / "shell_target.exe";
  fs::copy_file(WindowsPath(ZX_SHELL_TARGET_EXE), target);
  const win::ScopedHandle hold(CreateEventW(nullptr, TRUE, FALSE, L"ZxShellTargetHold"));
  ASSERT_TRUE(hold);
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZX_SHELL_TARGET_EXIT", L"5"));
  struct Case {
    bool enabled;
    bool keepWaiting;  // what the agent's message handling answers: false once it is to end
    ElevatedStep::Kind kind;
    DWORD code;
  };
  const Case cases[] = {
      {true, true, ElevatedStep::Kind::kEnded, 5},
      {false, false, ElevatedStep::Kind::kAbandoned, 0},
  };
  std::size_t records = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.enabled ? "on" : "off");
    ResetEvent(hold.get());
    constexpr UINT kPosted = WM_APP + 7;
    PostThreadMessageW(GetCurrentThreadId(), kPosted, 0, 0);
    bool handled = false;
    const ElevatedStep step = agent::ChangeAutostartElevated(nullptr, c.enabled, target.wstring(), [&] {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == kPosted) handled = true;
      if (handled) SetEvent(hold.get());  // only now may the stand-in end
      return c.keepWaiting;
    });
    EXPECT_TRUE(handled) << "no message handled while the step ran";
    EXPECT_EQ(static_cast<int>(step.kind), static_cast<int>(c.kind)) << "0 ended, 2 abandoned";
    EXPECT_EQ(step.code, c.code);
    // The stand-in records its command line as it ends.
    std::vector<std::wstring> opened;
    ASSERT_TRUE(WaitUntil([&] { return (opened = Opened(folder.path())).size() == records + 1; }));
    ++records;
    const std::wstring& last = opened.back();
    EXPECT_EQ(last.substr(0, last.find(L'\t')),
              L"\"" + target.wstring() + L"\" " + (c.enabled ? L"autostart on" : L"autostart off"));
  }
  SetEnvironmentVariableW(L"ZX_SHELL_TARGET_EXIT", nullptr);
}

// A click on the mark whose change needs the elevated step, with the stand-in for the agent's
// copy: while the step has not ended, the item is greyed and shows the new state (read from the
// menu as the agent builds it), and a second click starts no second step.
TEST(ElevatedAutostartStep, WhileItRunsTheItemIsGreyedShowsTheNewStateAndASecondClickStartsNone) {
  test::TempDir folder;
  const fs::path target = folder.path() / "shell_target.exe";
  fs::copy_file(WindowsPath(ZX_SHELL_TARGET_EXE), target);
  const win::ScopedHandle hold(CreateEventW(nullptr, TRUE, FALSE, L"ZxShellTargetHold"));
  ASSERT_TRUE(hold);
  const agent::PopupMenuCommands ids{201, 202, 203, 204, 205, 206, 207, 208};
  HMENU menu = agent::CreatePopupMenu1(ids);
  ASSERT_TRUE(menu);
  auto state = [&] { return GetMenuState(menu, ids.start, MF_BYCOMMAND); };

  // The agent's own change is refused; the elevated step is the stand-in, which ends with 0.
  struct Actions : AutostartActions {
    std::function<bool()> whileRunning;
    fs::path target;
    int steps = 0;
    std::uint32_t Change(bool) override { return kErrorAccessDenied; }
    ElevatedStep ChangeElevated(bool enabled) override {
      ++steps;
      return agent::ChangeAutostartElevated(nullptr, enabled, target.wstring(), whileRunning);
    }
    bool ValueIsTheAgents() override { return false; }
  } actions;
  actions.target = target;
  std::size_t records = 0;
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "on to off" : "off to on");
    ResetEvent(hold.get());
    agent::AutostartMark mark(menu, ids.start, before);
    ASSERT_EQ(state() & (MF_CHECKED | MF_GRAYED), before ? MF_CHECKED : 0u);
    bool seen = false;
    actions.whileRunning = [&] {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      }
      if (seen) return true;
      seen = true;
      EXPECT_EQ(state() & MF_GRAYED, static_cast<UINT>(MF_GRAYED)) << "the item is not greyed";
      EXPECT_EQ((state() & MF_CHECKED) != 0, !before) << "the new state is not shown";
      EXPECT_FALSE(mark.Click(actions, [] { return true; })) << "the second click";
      EXPECT_EQ(actions.steps, static_cast<int>(records) + 1) << "a second step";
      SetEvent(hold.get());  // only now may the stand-in end
      return true;
    };
    // A message for the agent while the step runs: its wait hands it back, as for a click.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 7, 0, 0);
    EXPECT_FALSE(mark.Click(actions, [] { return true; })) << "a failure reported";
    EXPECT_TRUE(seen) << "no message handled while the step ran";
    EXPECT_EQ(mark.On(), !before);
    EXPECT_EQ(state() & (MF_CHECKED | MF_GRAYED), before ? 0u : MF_CHECKED) << "greyed or wrong after the step";
    std::vector<std::wstring> opened;
    ASSERT_TRUE(WaitUntil([&] { return (opened = Opened(folder.path())).size() >= records + 1; }));
    ++records;
    EXPECT_EQ(opened.size(), records) << "the stand-in started twice";
  }
  EXPECT_EQ(actions.steps, 2);
  DestroyMenu(menu);
}

// The programs the shell starts for web addresses and mail, replaced in the prefix by one stand-in
// and put back afterwards. Wine 8 reads the classes of the machine only (HKCU's are not merged).
class UrlHandlerGuard {
 public:
  explicit UrlHandlerGuard(const fs::path& handler) {
    const std::wstring command = L"\"" + handler.wstring() + L"\" \"%1\"";
    for (const wchar_t* scheme : kSchemes) {
      const std::wstring key = Key(scheme);
      saved_.push_back(Read(key));
      Write(key, command);
    }
  }
  ~UrlHandlerGuard() {
    for (std::size_t i = 0; i < std::size(kSchemes); ++i) {
      if (saved_[i])
        Write(Key(kSchemes[i]), *saved_[i]);
      else
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, Key(kSchemes[i]).c_str());
    }
  }
  UrlHandlerGuard(const UrlHandlerGuard&) = delete;
  UrlHandlerGuard& operator=(const UrlHandlerGuard&) = delete;

 private:
  static constexpr const wchar_t* kSchemes[] = {L"http", L"https", L"mailto"};
  static std::wstring Key(const wchar_t* scheme) {
    return std::wstring(L"Software\\Classes\\") + scheme + L"\\shell\\open\\command";
  }
  static std::optional<std::wstring> Read(const std::wstring& key) {
    wchar_t data[1024] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
      return std::nullopt;
    return std::wstring(data);
  }
  static void Write(const std::wstring& key, const std::wstring& command) {
    win::ScopedRegKey opened;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, opened.receive(),
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(opened.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  std::vector<std::optional<std::wstring>> saved_;
};

// Each item of "Web" end to end: the shell is asked to open its address (web pages maximised, the
// mail normally), and the program registered for it gets that address as it stands.
TEST_F(AgentTest, TheWebItemsAndTheMailItemOpenTheirAddresses) {
  const fs::path folder = MakeFolder();
  WriteData(folder, {});
  const fs::path handler = root.path() / "shell_target.exe";
  fs::copy_file(WindowsPath(ZX_SHELL_TARGET_EXE), handler);
  UrlHandlerGuard handlers(handler);
  struct Case {
    const char* item;
    int downs;  // from the submenu's first item
    const wchar_t* address;
    int show;
  };
  const Case cases[] = {
      {"Stránky programu", 0, L"http://www.zavrometix.test", SW_SHOWMAXIMIZED},
      {"Diskuzní fórum", 1, L"http://forum.zavrometix.test", SW_SHOWMAXIMIZED},
      {"Konsumetrix", 2, L"http://www.konsumetrix.test", SW_SHOWMAXIMIZED},
      {"On-line objednávka", 3, L"http://www.zavrometix.test/index.php?akce=objednavka&id=1", SW_SHOWMAXIMIZED},
      {"Poslat e-mail", 4, L"mailto:info@zavrometix.test?Subject=Odkaz z programu Zavrometix Agent", SW_SHOWNORMAL},
  };
  Agent agent(folder / "zx_agent.exe", L"", root.path());
  ASSERT_TRUE(WaitUntil([&] { return !tray.Of(0).empty(); }));
  std::vector<std::wstring> opened;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    std::vector<WORD> keys = {kDown, kDown, kDown, kRight};  // "Web", opened at its first item
    keys.insert(keys.end(), c.downs, kDown);
    keys.push_back(kReturn);
    ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, keys));
    const std::size_t before = opened.size();
    ASSERT_TRUE(WaitUntil([&] { return (opened = Opened(root.path())).size() > before; })) << "nothing opened";
    EXPECT_EQ(opened.back(), L"\"" + handler.wstring() + L"\" \"" + c.address + L"\"\t" + std::to_wstring(c.show));
  }
  std::wstring caption, message;
  EXPECT_FALSE(agent.WaitForBox(caption, message, 0));
  EXPECT_EQ(opened.size(), std::size(cases)) << "one start per item";
}

// The folder of the program file is gone before the agent makes it current: the system's own
// text for that error, before any icon.
TEST_F(AgentTest, AFolderThatCannotBeMadeCurrentIsFatalWithTheSystemsText) {
  const fs::path folder = MakeFolder();
  Agent agent(folder / "zx_agent.exe", L"", root.path(), CREATE_SUSPENDED);
  fs::rename(folder, root.path() / L"moved away");
  ASSERT_FALSE(SetCurrentDirectoryW((folder.wstring() + L"\\").c_str()));
  const DWORD error = GetLastError();
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring expected(buffer, length);
  LocalFree(buffer);
  while (!expected.empty() && std::wcschr(L"\r\n ", expected.back())) expected.pop_back();
  ASSERT_FALSE(expected.empty()) << "the system has no text for error " << error;

  agent.Resume();
  AnswerBox(agent, L"Application Error", expected.c_str());
  ASSERT_TRUE(agent.WaitForExit());
  EXPECT_EQ(agent.ExitCode(), 1u);
  EXPECT_TRUE(tray.calls.empty()) << "no icon";
}

// A standard user's program folder under Program Files, before the main program ever ran: no log
// and no right to create one. The test agent.read_only_folder mounts such a folder read-only, puts
// the agent into it and names it in ZX_READONLY_AGENT_FOLDER.
TEST_F(AgentTest, InAFolderThatMayNotBeWrittenAMissingLogIsNoErrorAndKonecEnds) {
  const char* named = std::getenv("ZX_READONLY_AGENT_FOLDER");
  if (!named) GTEST_SKIP() << "run by the test agent.read_only_folder, which makes the folder read-only";
  const fs::path folder = fs::u8path(named);
  ASSERT_TRUE(fs::exists(folder / "zx_agent.exe"));
  ASSERT_FALSE(fs::exists(folder / "data.zxt"));
  {
    win::ScopedHandle probe(CreateFileW((folder / "probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    const DWORD error = GetLastError();
    ASSERT_FALSE(probe) << "the folder may be written";
    ASSERT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }

  Agent agent(folder / "zx_agent.exe", L"", root.path());
  ASSERT_TRUE(WaitUntil([&] { return !tray.Of(0).empty(); }));
  // Start-up shows any box before the agent's message loop opens the menu.
  ASSERT_TRUE(ChooseFromMenu(WM_RBUTTONDOWN, {kEscape}));
  EXPECT_FALSE(FindWindowOf(agent.Pid(), L"#32770")) << "a box at start-up";
  ASSERT_TRUE(ChooseFromMenu(WM_LBUTTONDOWN, {kDown, kDown, kDown, kDown, kReturn}));  // Konec, the key writable
  ASSERT_TRUE(agent.WaitForExit());
  EXPECT_EQ(agent.ExitCode(), 0u);
  EXPECT_EQ(RunKeyGuard::Read(), AutostartData(folder));
  EXPECT_FALSE(fs::exists(folder / "data.zxt"));
}

TEST_F(AgentTest, AMissingLogIsCreatedEmptyAWrongStoreCodeIsReportedAndTheAgentGoesOnWithoutTexts) {
  const fs::path folder = MakeFolder();
  WriteData(folder, {Due(1)}, Ansi("Škoda Octavia"), false);
  {
    Agent agent(folder / "zx_agent.exe", L"", root.path());
    AnswerBox(agent, L"Zavrometix Agent", L"Chyba.Identifikační kód není správný.");
    ASSERT_TRUE(WaitUntil([&] { return !tray.Balloons().empty(); }));
    EXPECT_EQ(tray.Balloons()[0].infoTitle, L"Škoda Octavia");
    EXPECT_EQ(tray.Balloons()[0].info, L"") << "no texts";
  }
  const fs::path empty = MakeFolder(L"empty");
  tray.calls.clear();
  Agent agent(empty / "zx_agent.exe", L"", root.path());
  ASSERT_TRUE(WaitUntil([&] { return !tray.Of(0).empty() && fs::exists(empty / "data.zxt"); }));
  EXPECT_EQ(fs::file_size(empty / "data.zxt"), 0u);
  // The store is opened before the log is loaded, so a box about it would show by now.
  std::wstring caption, message;
  EXPECT_FALSE(agent.WaitForBox(caption, message, 0)) << "missing files are no error";
}

TEST_F(AgentTest, ALogThatEndsEarlyIsReportedAndNoCheckRunsButTheAgentStays) {
  const fs::path folder = MakeFolder();
  WriteData(folder, {Due(1)});
  const std::string log = WriteLog(ProgramSignature, {MakeVehicle("Octavia", "OCT")},
                                   {MakeRefuel("OCT", 1000, 40, 1500), MakeRefuel("OCT", 2000, 40, 1500)});
  test::WriteFile(folder / "data.zxt", log.substr(0, log.size() - 1));  // the last refuel cut short
  Agent agent(folder / "zx_agent.exe", L"", root.path());
  AnswerBox(agent, L"Zavrometix Agent", L"Read beyond end of file");
  // The check would announce the due reminder 2 s after start-up; it must not run at all.
  EXPECT_FALSE(WaitUntil([&] { return !tray.Balloons().empty(); }, 3500)) << "a check ran after a failed load";
  EXPECT_EQ(tray.Of(0).size(), 1u) << "the icon stays";
  EXPECT_FALSE(agent.WaitForExit(0)) << "the agent goes on";
  agent.Close();
  ASSERT_TRUE(agent.WaitForExit(3000));
  EXPECT_EQ(agent.ExitCode(), 0u);
}

TEST_F(AgentTest, ATaskbarCreatedBroadcastBringsTheIconBack) {
  const fs::path folder = MakeFolder();
  WriteData(folder, {});
  Agent agent(folder / "zx_agent.exe", L"", root.path());
  ASSERT_TRUE(WaitUntil([&] { return tray.Of(0).size() == 1 && tray.Of(4).size() == 1; }));
  PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return tray.Of(0).size() == 2; }));
  EXPECT_EQ(tray.Of(0)[1].flags, 7u);
  EXPECT_EQ(tray.Of(0)[1].id, tray.Of(0)[0].id);
  EXPECT_EQ(tray.Of(4).size(), 1u) << "no new version call";
}

// The notification area draws its icons at its small-icon size, and an image of another size comes
// out blurred or blocky (at 150 %, 32 pixels shrunk to 24). The prefix runs at Wine's 96 dpi unless
// the run names another size: tests/agent/dpi_test.sh restarts it at 144 dpi and asks for 24.
TEST_F(AgentTest, TheTrayGetsTheSmallIconOfTheScreensScaleAlsoAfterTaskbarCreated) {
  const char* asked = std::getenv("ZX_EXPECTED_SMALL_ICON");
  const UINT expected = asked ? static_cast<UINT>(std::atoi(asked)) : 16;
  ASSERT_EQ(static_cast<UINT>(GetSystemMetrics(SM_CXSMICON)), expected) << "the prefix is not at the scale asked for";
  const fs::path folder = MakeFolder();
  WriteData(folder, {});
  Agent agent(folder / "zx_agent.exe", L"", root.path());
  ASSERT_TRUE(WaitUntil([&] { return tray.Of(0).size() == 1; }));
  PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return tray.Of(0).size() == 2; }));
  for (const TrayCall& add : tray.Of(0)) {
    EXPECT_EQ(add.iconWidth, expected);
    EXPECT_EQ(add.iconHeight, expected);
    EXPECT_EQ(add.iconBpp, 32u) << "colours with an alpha channel";
  }

  // The monitor's scale changes while the agent runs (WM_DPICHANGED to its tray window): the icon
  // is handed to the shell again at the new scale's size. Each row changes the size.
  constexpr UINT kDpiChanged = 0x02E0;
  struct Change {
    UINT dpi, size;
  };
  for (const Change& c : {Change{120, 20}, Change{144, 24}, Change{96, 16}}) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi");
    const std::size_t before = tray.Of(1).size();
    PostMessageW(tray.Of(0)[0].wnd, kDpiChanged, MAKEWPARAM(c.dpi, c.dpi), 0);
    ASSERT_TRUE(WaitUntil([&] { return tray.Of(1).size() > before; })) << "the icon was not handed again";
    const TrayCall modify = tray.Of(1).back();
    EXPECT_EQ(modify.iconWidth, c.size);
    EXPECT_EQ(modify.iconHeight, c.size);
    EXPECT_EQ(modify.id, tray.Of(0)[0].id);
  }
}

// Where Windows virtualises the main program, the agent reads its files as the main program sees
// them. Wine virtualises nothing: the test places the VirtualStore copies where Windows would.
class AgentVirtualStoreTest : public AgentTest {
 protected:
  enum class MainProgram {
    kLegacy,
    kAsInvokerEmbedded,
    kAsInvokerBeside,
    k64Bit,
    kRunAsAdministrator,        // marked for the user
    kRunAsAdministratorForAll,  // marked for all users
  };
  void PutMainProgram(const fs::path& folder, MainProgram kind) {
    const char* exe = kind == MainProgram::kAsInvokerEmbedded ? ZX_STUB_INVOKER_EXE : ZX_STUB_EXE;
    const fs::path program = folder / "Zavrometix.exe";
    fs::copy_file(WindowsPath(exe), program, fs::copy_options::overwrite_existing);
    if (kind == MainProgram::kAsInvokerBeside)
      test::WriteFile(folder / "Zavrometix.exe.manifest",
                      test::ReadFile(fs::path(WindowsPath(ZX_SOURCE_DIR)) / "tests/agent/StubInvoker.manifest"));
    if (kind == MainProgram::k64Bit) {  // the PE header's machine field says x64
      std::string bytes = test::ReadFile(program);
      std::uint32_t pe = 0;
      std::memcpy(&pe, &bytes[0x3C], 4);
      bytes[pe + 4] = '\x64', bytes[pe + 5] = '\x86';
      test::WriteFile(program, bytes);
    }
    // As the compatibility tab marks it: for the user in HKCU, for all users in HKLM, in the
    // machine's own view.
    if (kind == MainProgram::kRunAsAdministrator || kind == MainProgram::kRunAsAdministratorForAll) {
      const Layers where = kind == MainProgram::kRunAsAdministrator ? UsersLayers() : MachinesLayers();
      win::ScopedRegKey key;
      ASSERT_EQ(RegCreateKeyExW(where.root, kLayersKey, 0, nullptr, 0, KEY_SET_VALUE | where.view, nullptr,
                                key.receive(), nullptr),
                ERROR_SUCCESS);
      const std::wstring layers = L"~ RUNASADMIN";
      RegSetValueExW(key.get(), program.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(layers.c_str()),
                     static_cast<DWORD>((layers.size() + 1) * sizeof(wchar_t)));
      marked_.push_back(program);
    }
  }
  ~AgentVirtualStoreTest() override {
    for (const Layers& where : {UsersLayers(), MachinesLayers()}) {
      win::ScopedRegKey key;
      if (RegOpenKeyExW(where.root, kLayersKey, 0, KEY_SET_VALUE | where.view, key.receive()) == ERROR_SUCCESS)
        for (const auto& program : marked_) RegDeleteValueW(key.get(), program.c_str());
    }
  }
  // The agent's one balloon, or none within the time the check needs (it starts after 1 s and
  // pauses 1 s before the first balloon).
  std::wstring OnlyBalloon(Agent& agent) {
    const bool shown = WaitUntil([&] { return !tray.Balloons().empty(); }, 3500);
    const std::wstring text = shown ? tray.Balloons()[0].info : L"<none>";
    agent.Close();
    if (shown) tray.IconEvent(0x0405);  // ends the balloon's wait, so the close takes effect
    EXPECT_TRUE(agent.WaitForExit(3000));
    return text;
  }

  struct Layers {
    HKEY root;
    REGSAM view;
  };
  static Layers UsersLayers() { return {HKEY_CURRENT_USER, 0}; }
  static Layers MachinesLayers() { return {HKEY_LOCAL_MACHINE, test::RunsOnWow64() ? KEY_WOW64_64KEY : 0u}; }

  static constexpr wchar_t kLayersKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
  test::UacPolicyGuard policy;
  test::VirtualStoreCleanup store{root.path()};
  // Program Files is not the only folder Windows protects.
  test::TempDir programData{test::ProgramDataFolder()};
  test::VirtualStoreCleanup programDataStore{programData.path()};
  std::vector<fs::path> marked_;
};

TEST_F(AgentVirtualStoreTest, TheMainProgramsFilesAreReadWhereItSeesThem) {
  const std::wstring kFolders = L"Výměna oleje – Škoda", kStore = L"STK", kNone = L"<none>";
  struct Case {
    const wchar_t* name;
    MainProgram program;
    std::optional<DWORD> lua, virtualization;
    bool inFolder, inStore;
    const std::wstring& balloon;
    bool underProgramData = false;
  };
  const Case cases[] = {
      {L"UAC off, as Wine has it", MainProgram::kLegacy, std::nullopt, std::nullopt, false, true, kNone},
      {L"legacy, only in the store", MainProgram::kLegacy, 1, std::nullopt, false, true, kStore},
      {L"asInvoker, only in the store", MainProgram::kAsInvokerEmbedded, 1, std::nullopt, false, true, kNone},
      {L"legacy, in both", MainProgram::kLegacy, 1, 1, true, true, kStore},
      {L"asInvoker beside, in both", MainProgram::kAsInvokerBeside, 1, std::nullopt, true, true, kFolders},
      {L"policy off, in both", MainProgram::kLegacy, 1, 0, true, true, kFolders},
      {L"64-bit, in both", MainProgram::k64Bit, 1, std::nullopt, true, true, kFolders},
      {L"run as administrator, in both", MainProgram::kRunAsAdministrator, 1, std::nullopt, true, true, kFolders},
      {L"run as administrator for all users, in both", MainProgram::kRunAsAdministratorForAll, 1, std::nullopt, true,
       true, kFolders},
      {L"under ProgramData, only in the store", MainProgram::kLegacy, 1, std::nullopt, false, true, kStore, true},
  };
  ASSERT_EQ(test::UacPolicyGuard::Read(L"EnableLUA"), 0u) << "Wine's own prefix has UAC off";
  ASSERT_EQ(programData.path().parent_path(), fs::path(L"C:\\ProgramData")) << "where Windows keeps it";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
    if (c.lua) test::UacPolicyGuard::Write(L"EnableLUA", c.lua);
    test::UacPolicyGuard::Write(L"EnableVirtualization", c.virtualization);
    const fs::path folder = MakeFolder(c.name, c.underProgramData ? programData.path() : root.path());
    PutMainProgram(folder, c.program);
    const fs::path copy = test::VirtualStoreCopy(folder);
    fs::create_directories(copy);
    if (c.inFolder) WriteData(folder, {Due(1)});
    if (c.inStore) WriteData(copy, {Due(3)});
    tray.calls.clear();
    Agent agent(folder / "zx_agent.exe", L"", root.path());
    EXPECT_EQ(OnlyBalloon(agent), c.balloon);
    // A log in neither place was made where this main program looks for it.
    if (!c.inFolder) {
      EXPECT_EQ(fs::exists(folder / "data.zxt"), c.balloon == kNone);
    }
  }
}

TEST_F(AgentVirtualStoreTest, AMissingLogIsCreatedInTheStoreWhenTheMainProgramIsVirtualised) {
  test::UacPolicyGuard::Write(L"EnableLUA", 1);
  const fs::path folder = MakeFolder();
  PutMainProgram(folder, MainProgram::kLegacy);
  const fs::path copy = test::VirtualStoreCopy(folder);
  ASSERT_FALSE(fs::exists(copy));
  Agent agent(folder / "zx_agent.exe", L"", root.path());
  ASSERT_TRUE(WaitUntil([&] { return !tray.Of(0).empty() && fs::exists(copy / "data.zxt"); }))
      << "the folders up to the copy are made";
  EXPECT_EQ(fs::file_size(copy / "data.zxt"), 0u);
  EXPECT_FALSE(fs::exists(folder / "data.zxt"));
  std::wstring caption, message;
  EXPECT_FALSE(agent.WaitForBox(caption, message, 0));
}

}  // namespace
}  // namespace zx
