// The update setup end to end under Wine, as the main program's user meets it: the setup in the
// main program's Updates folder, run by the real update.exe while the real agent announces its
// reminders; run by hand or silently; a program it cannot replace, a Run key it may not write; its
// uninstaller, and Wine's restart after both. Observed only through files, the registry (the
// restart list included), processes and windows.

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AgentCommandLine.h"
#include "Cp1250.h"
#include "DataWriter.h"
#include "MainProgram.h"
#include "PendingOperations.h"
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
using test::RunKeyGuard;
using test::WaitUntil;
using win::ScopedHandle;

const wchar_t* const kPrograms[] = {L"zx_agent.exe", L"zx_excel.dll", L"update.exe"};
const wchar_t* const kDataFiles[] = {L"data.zxt", L"data.zxu", L"data.zxi", L"data.ini"};
constexpr double kPast = 40000;  // 2009: every date limit is due

// A file of the build, from the Unix path CTest gives in the variable.
fs::path BuildFile(const char* variable) {
  const char* unixPath = std::getenv(variable);
  return unixPath ? test::WindowsPath(unixPath) : fs::path();
}

std::map<std::wstring, std::string> NewPrograms() {
  return {{L"zx_agent.exe", test::ReadFile(BuildFile("ZX_AGENT_EXE"))},
          {L"zx_excel.dll", test::ReadFile(BuildFile("ZX_PLUGIN_DLL"))},
          {L"update.exe", test::ReadFile(BuildFile("ZX_UPDATE_EXE"))}};
}

// An older release of each program: the same program with other bytes at its end, which Windows
// does not load, so that it runs as the new one does and is told apart byte for byte.
std::map<std::wstring, std::string> OldPrograms() {
  auto programs = NewPrograms();
  for (auto& [name, bytes] : programs) bytes += "an older release";
  return programs;
}

std::map<std::wstring, std::string> ProgramsIn(const fs::path& folder) {
  std::map<std::wstring, std::string> found;
  for (const wchar_t* name : kPrograms)
    found[name] = fs::exists(folder / name) ? test::ReadFile(folder / name) : "<missing>";
  return found;
}

struct ProcessEntry {
  DWORD pid, parentPid;
};

// The running processes whose program file is `program`.
std::vector<ProcessEntry> ProcessesOf(const fs::path& program) {
  std::vector<ProcessEntry> found;
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    wchar_t image[MAX_PATH * 4];
    DWORD length = MAX_PATH * 4;
    if (process && QueryFullProcessImageNameW(process.get(), 0, image, &length) &&
        CompareStringOrdinal(image, static_cast<int>(length), program.c_str(), -1, TRUE) == CSTR_EQUAL)
      found.push_back({entry.th32ProcessID, entry.th32ParentProcessID});
  }
  return found;
}

// Asks every agent of the program file to close and waits for them.
void EndAgents(const fs::path& program) {
  for (const ProcessEntry& agent : ProcessesOf(program)) {
    ScopedHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, agent.pid));
    for (HWND w = FindWindowW(L"TForm1", nullptr); w; w = FindWindowExW(nullptr, w, L"TForm1", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == agent.pid) PostMessageW(w, WM_CLOSE, 0, 0);
    }
    if (!WaitUntil([&] { return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0; }, 60000))
      TerminateProcess(process.get(), 99);
  }
}

// A process started with a command line of its own, in a job that holds everything it starts, and
// what it showed: every visible top-level window of the job's processes (and of the processes named
// in `alsoWatched`), with the update warning answered with OK.
struct Watched {
  DWORD exitCode = STILL_ACTIVE;
  DWORD pid = 0;
  double seconds = 0;
  int warnings = 0;                // update.exe's warning boxes, answered
  std::set<std::wstring> boxes;    // any other message box: its caption and text
  std::set<std::wstring> windows;  // any other window: class and caption
};

struct WindowScan {
  std::set<DWORD> pids;
  std::vector<HWND> found;
  static BOOL CALLBACK Visit(HWND window, LPARAM param) {
    auto* scan = reinterpret_cast<WindowScan*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (IsWindowVisible(window) && scan->pids.count(owner)) scan->found.push_back(window);
    return TRUE;
  }
};

Watched RunWatched(std::wstring commandLine, const fs::path& currentDir, DWORD deadlineMs,
                   const std::set<DWORD>& alsoWatched = {}) {
  Watched result;
  ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      currentDir.c_str(), &si, &pi)) {
    ADD_FAILURE() << "did not start: " << GetLastError();
    return result;
  }
  ScopedHandle process(pi.hProcess), thread(pi.hThread);
  EXPECT_TRUE(AssignProcessToJobObject(job.get(), process.get()));
  result.pid = pi.dwProcessId;
  const DWORD start = GetTickCount();
  ResumeThread(thread.get());
  std::set<HWND> answered;
  const bool ended = WaitUntil(
      [&] {
        WindowScan scan{test::JobProcessIds(job.get()), {}};
        scan.pids.insert(alsoWatched.begin(), alsoWatched.end());
        EnumWindows(WindowScan::Visit, reinterpret_cast<LPARAM>(&scan));
        for (HWND window : scan.found) {
          wchar_t className[64] = {};
          GetClassNameW(window, className, 64);
          std::wstring caption = test::WindowText(window);
          caption.erase(caption.find_last_not_of(L' ') + 1);  // a caption as a user reads it
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner == pi.dwProcessId && std::wstring(className) == L"#32770" && caption == L"Info") {
            if (answered.insert(window).second) {
              ++result.warnings;
              PostMessageW(window, WM_COMMAND, IDOK, 0);
            }
          } else if (HWND text = GetDlgItem(window, 0xFFFF); text && std::wstring(className) == L"#32770") {
            result.boxes.insert(caption + L": " + test::WindowText(text));
          } else {
            result.windows.insert(std::wstring(className) + L" \"" + caption + L"\"");
          }
        }
        return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
      },
      deadlineMs);
  result.seconds = (GetTickCount() - start) / 1000.0;
  if (!ended) {
    ADD_FAILURE() << "did not end within " << deadlineMs / 1000 << " s";
    TerminateJobObject(job.get(), 99);
  }
  GetExitCodeProcess(process.get(), &result.exitCode);
  return result;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::string Describe(const std::set<std::wstring>& windows) {
  std::string out;
  for (const auto& w : windows) out += Narrow(w) + "\n";
  return out;
}

// The operations left for the next restart, as Windows stores them.
std::string PendingValue() {
  win::ScopedRegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                    key.receive()) != ERROR_SUCCESS)
    return {};
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return {};
  std::string value(size, '\0');
  RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()),
                   &size);
  value.resize(size);
  return value;
}

std::wstring Upper(std::wstring text) {
  CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// The files the pending operations would delete or move, by their paths in capitals.
std::vector<std::wstring> PendingSources(const std::string& value = PendingValue()) {
  std::vector<std::wstring> sources;
  for (const PendingOperation& operation : ParsePendingOperations(value)) {
    const std::u16string_view path = PendingSourcePath(operation.source);
    sources.push_back(Upper(std::wstring(path.begin(), path.end())));
  }
  return sources;
}

// A file of its own that some other program leaves for deletion at the next restart.
fs::path LeaveForRestart(const fs::path& file) {
  test::WriteFile(file, "unrelated");
  EXPECT_TRUE(MoveFileExW(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  return file;
}

// Wine's restart: wineboot -r carries out the pending operations as Windows does at its start.
// It also starts what the Run key names: the autostart value is taken away first (the test's
// guard puts it back), so that no agent runs its reminder check into the next case.
void Restart() {
  RunKeyGuard::Delete();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring commandLine = L"wineboot.exe -r";
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ScopedHandle process(pi.hProcess), thread(pi.hThread);
  ASSERT_EQ(WaitForSingleObject(process.get(), 90000), WAIT_OBJECT_0) << "wineboot -r did not end";
}

std::vector<std::wstring> NamesIn(const fs::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().wstring());
  std::sort(names.begin(), names.end());
  return names;
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_ = BuildFile("ZX_SETUP_EXE");
    ASSERT_TRUE(fs::exists(setup_)) << "ZX_SETUP_EXE";
    fs::create_directories(folder_ / L"Updates");
    fs::copy_file(BuildFile("ZX_MAIN_STUB_EXE"), folder_ / L"Zavrometix.exe");
  }
  void TearDown() override { EndAgents(folder_ / L"zx_agent.exe"); }

  // The main program's files: one vehicle with a reading of 1000 and `due` reminders due by date.
  void WriteData(int due) const {
    test::WriteFile(folder_ / L"data.zxt", WriteLog(ProgramSignature, {MakeVehicle(Ansi("Škoda Octavia"), "OCT")},
                                                    {MakeRefuel("OCT", 1000, 40, 1500)}));
    std::vector<TReminderRecord> reminders;
    for (int i = 1; i <= due; ++i)
      reminders.push_back(MakeReminder("OCT", ReminderTrigger::ByDate, 0, kPast, static_cast<std::uint16_t>(i)));
    test::WriteFile(folder_ / L"data.zxu", WriteReminders(ProgramSignature, reminders));
    test::WriteFile(folder_ / L"data.zxi",
                    WriteTextStore(ProgramSignature, kScrambleKey, 1,
                                   {"1;" + Ansi("Výměna oleje").str(), "2;STK", "3;Pneu"}, IdentCode));
    test::WriteFile(folder_ / L"data.ini", "[Common]\r\nActual=1\r\nTankMethod=0\r\n");
  }
  std::map<std::wstring, std::string> DataFiles() const {
    std::map<std::wstring, std::string> files;
    for (const wchar_t* name : kDataFiles) files[name] = test::ReadFile(folder_ / name);
    return files;
  }
  void Install(const std::map<std::wstring, std::string>& programs) const {
    for (const auto& [name, bytes] : programs) test::WriteFile(folder_ / name, bytes);
  }
  // The setup with its switches, from where it lies.
  Watched RunSetup(const fs::path& setup, const std::wstring& switches, DWORD deadlineMs = 90000) const {
    return RunWatched(L"\"" + setup.wstring() + L"\" " + switches, setup.parent_path(), deadlineMs);
  }
  // The installed uninstaller as the main program's uninstaller calls it, in place; the folder may
  // be spelled otherwise than the setup spelled it.
  Watched RunUninstaller(const std::wstring& folderSpelling) const {
    return RunWatched(L"\"" + (folder_ / L"zx_uninstall.exe").wstring() + L"\" /S _?=" + folderSpelling, folder_,
                      90000);
  }
  fs::path Agent() const { return folder_ / L"zx_agent.exe"; }
  std::wstring ExpectedAutostart() const { return AutostartValueData(Agent().wstring()); }

  // The installed agent, started as Windows starts it at log-on.
  PROCESS_INFORMATION StartAgent() const {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring commandLine = L"\"" + Agent().wstring() + L"\"";
    EXPECT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    return pi;
  }

  const test::TempDir root_{test::ProgramFilesFolder()};
  const fs::path folder_ = root_.path() / L"Zavrometix";
  fs::path setup_;
  test::StandInTray tray_;
  RunKeyGuard autostart_;
};

// Where the setup installs, and what it leaves there: the programs, the autostart value in the
// 32-bit programs' view only, the uninstaller; silently, without any window.
TEST_F(SetupTest, AFreshSilentInstallPutsTheProgramsTheValueAndTheUninstaller) {
  const fs::path programFilesDefault = test::ProgramFilesFolder();
  struct Case {
    const char* name;
    fs::path setupFolder;
    std::wstring switches;
    fs::path installed;
  };
  const fs::path elsewhere = root_.path() / L"Stažené";
  // A main program that Windows virtualises downloads into the VirtualStore's copy of its folder.
  const test::VirtualStoreCleanup store(folder_);
  // The same copy in the profile of the user whose main program downloaded the setup, where the
  // setup runs as the administrator who confirmed the prompt.
  wchar_t ownProfile[MAX_PATH] = {};
  GetEnvironmentVariableW(L"USERPROFILE", ownProfile, MAX_PATH);
  const test::TempDir otherUser(fs::path(ownProfile).parent_path());
  const fs::path otherStore = otherUser.path() / L"AppData" / L"Local" / L"VirtualStore" / folder_.wstring().substr(3);
  fs::create_directories(folder_);
  wchar_t shortName[MAX_PATH * 2] = {};
  GetShortPathNameW(folder_.c_str(), shortName, MAX_PATH * 2);
  const Case cases[] = {
      {"/D= names the folder", root_.path(), L"/S /D=" + folder_.wstring(), folder_},
      {"/D= names it by its short name", root_.path(), L"/S /D=" + std::wstring(shortName), folder_},
      {"from the Updates folder beside Zavrometix.exe", folder_ / L"Updates", L"/S", folder_},
      {"from the VirtualStore's copy of that Updates folder", store.path() / L"Updates", L"/S", folder_},
      {"from another account's VirtualStore copy of it (the setup elevated as an administrator)",
       otherStore / L"Updates", L"/S", folder_},
      {"from anywhere else", elsewhere, L"/S", programFilesDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(c.setupFolder);
    const fs::path setup = c.setupFolder / L"zavrometix-setup.exe";
    fs::copy_file(setup_, setup, fs::copy_options::overwrite_existing);
    RunKeyGuard::Delete();

    const Watched run = RunSetup(setup, c.switches);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.windows.empty() && run.boxes.empty()) << Describe(run.windows) << Describe(run.boxes);
    EXPECT_TRUE(ProgramsIn(c.installed) == NewPrograms()) << "the programs are not the setup's";
    EXPECT_TRUE(fs::is_regular_file(c.installed / L"zx_uninstall.exe"));
    EXPECT_EQ(RunKeyGuard::Read(), AutostartValueData((c.installed / L"zx_agent.exe").wstring()));
    if (test::RunsOnWow64()) {
      EXPECT_EQ(RunKeyGuard::Read(test::kRunKey, test::kView64), std::nullopt)
          << "the 64-bit programs' Run key stays untouched";
    }
    EXPECT_TRUE(ProcessesOf(c.installed / L"zx_agent.exe").empty()) << "the setup starts no agent";
    if (c.installed != programFilesDefault) {
      EXPECT_FALSE(fs::exists(programFilesDefault / L"zx_agent.exe")) << "a second copy in the default folder";
    }
    for (const wchar_t* name : {L"zx_agent.exe", L"zx_excel.dll", L"update.exe", L"zx_uninstall.exe"})
      fs::remove(c.installed / name);  // each case a fresh install; the default is every test's base
  }
}

// The main program starts update.exe while the agent shows its reminders (or idles): afterwards
// every program is the new one, one agent runs, the new one, started by update.exe, and nothing
// but update.exe's own warning was shown.
TEST_F(SetupTest, AnUpdateReplacesEveryProgramAlsoWhileTheAgentAnnouncesItsReminders) {
  struct Case {
    const char* name;
    int due;
  };
  for (const Case& c : {Case{"during the reminder check", 3}, Case{"the agent idle", 0}}) {
    SCOPED_TRACE(c.name);
    Install(OldPrograms());
    WriteData(c.due);
    fs::copy_file(setup_, folder_ / L"Updates" / L"setup-1.0.exe", fs::copy_options::overwrite_existing);
    // The list as the main program writes it (Unicode, for the folder's name); the installer's
    // mark is the main program's affair.
    const std::wstring list = L"\uFEFF[Common]\r\nCount=1\r\n[File1]\r\nFullName=" +
                              (folder_ / L"Updates" / L"setup-1.0.exe").wstring() + L"\r\n";
    test::WriteFile(folder_ / L"Updates" / L"~install.ini",
                    std::string(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(wchar_t)));
    const auto dataBefore = DataFiles();
    fs::remove(folder_ / L"starts.txt");
    tray_.calls.clear();

    PROCESS_INFORMATION old = StartAgent();
    ScopedHandle oldProcess(old.hProcess), oldThread(old.hThread);
    if (c.due > 0)
      ASSERT_TRUE(WaitUntil([&] { return !tray_.Balloons().empty(); })) << "the old agent shows no reminder";
    else
      ASSERT_TRUE(WaitUntil([&] { return !tray_.Of(0).empty(); })) << "the old agent adds no icon";

    // As the main program starts it: its own path, unquoted, split at the blanks.
    const Watched update =
        RunWatched(L"\"" + (folder_ / L"update.exe").wstring() + L"\" " + (folder_ / L"Zavrometix.exe").wstring(),
                   folder_, 150000, {old.dwProcessId});
    std::printf("%s: update.exe from its start to its end %.1f s\n", c.name, update.seconds);

    EXPECT_EQ(update.exitCode, 0u);
    EXPECT_EQ(update.warnings, 1);
    EXPECT_TRUE(update.boxes.empty()) << "boxes besides the warning:\n" << Describe(update.boxes);
    // Started without switches, the setup shows its progress, in Czech, and closes itself.
    EXPECT_EQ(update.windows,
              (std::set<std::wstring>{L"#32770 \"Zavrometix \u2013 doprovodn\u00e9 programy " ZX_VERSION L"\""}))
        << Describe(update.windows);
    EXPECT_EQ(WaitForSingleObject(oldProcess.get(), 0), WAIT_OBJECT_0) << "the old agent still runs";
    EXPECT_TRUE(ProgramsIn(folder_) == NewPrograms()) << "not every program is the new one";
    ASSERT_TRUE(WaitUntil([&] { return !ProcessesOf(Agent()).empty(); }, 10000)) << "no agent runs afterwards";
    const auto agents = ProcessesOf(Agent());
    ASSERT_EQ(agents.size(), 1u) << "exactly one agent runs";
    EXPECT_EQ(agents[0].parentPid, update.pid) << "the agent was not started by update.exe";
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(folder_ / L"starts.txt"); }, 10000)) << "no main program";
    EXPECT_EQ(DataFiles(), dataBefore) << "the main program's files changed";
    EXPECT_EQ(RunKeyGuard::Read(), ExpectedAutostart());
    EndAgents(Agent());

    // Of the old copies only the running update.exe's is left, and it is left for the restart.
    std::vector<std::wstring> oldCopies;
    for (const std::wstring& name : NamesIn(folder_))
      if (name.find(L".old") != std::wstring::npos) oldCopies.push_back(name);
    ASSERT_EQ(oldCopies.size(), 1u) << "old copies of programs that no longer run are kept";
    EXPECT_EQ(oldCopies[0].rfind(L"update.exe.old", 0), 0u);
    const auto pending = PendingSources();
    EXPECT_EQ(std::count(pending.begin(), pending.end(), Upper((folder_ / oldCopies[0]).wstring())), 1);
    auto namesAfter = NamesIn(folder_);
    namesAfter.erase(std::find(namesAfter.begin(), namesAfter.end(), oldCopies[0]));
    if (c.due > 0) {
      Restart();
      EXPECT_EQ(NamesIn(folder_), namesAfter) << "the restart took more than the old copy, or not it";
      EXPECT_TRUE(ProgramsIn(folder_) == NewPrograms());
    } else {
      // The uninstall right after the update, before any restart, takes the old copy too.
      const Watched uninstall = RunUninstaller(folder_.wstring());
      EXPECT_EQ(uninstall.exitCode, 0u);
      EXPECT_EQ(NamesIn(folder_),
                (std::vector<std::wstring>{L"Updates", L"Zavrometix.exe", L"data.ini", L"data.zxi", L"data.zxt",
                                           L"data.zxu", L"starts.txt", L"zx_uninstall.exe"}));
    }
  }
}

// A program that cannot be replaced (here: opened by another program without leave to delete or
// rename it, which Wine enforces as Windows does) leaves all three as they were.
TEST_F(SetupTest, AProgramThatCannotBeReplacedLeavesAllThreeOld) {
  Install(OldPrograms());
  for (const wchar_t* held : {L"update.exe", L"zx_agent.exe"}) {
    SCOPED_TRACE(Narrow(held));
    ScopedHandle holder(CreateFileW((folder_ / held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    const Watched run = RunSetup(setup_, L"/S /D=" + folder_.wstring());
    holder.reset();
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_TRUE(run.windows.empty() && run.boxes.empty()) << Describe(run.windows) << Describe(run.boxes);
    EXPECT_TRUE(ProgramsIn(folder_) == OldPrograms()) << "mixed or new programs left";
    EXPECT_EQ(NamesIn(folder_), (std::vector<std::wstring>{L"Updates", L"Zavrometix.exe", L"update.exe",
                                                           L"zx_agent.exe", L"zx_excel.dll"}))
        << "files left behind";
  }
}

// A locked-down machine, the Run key readable only: the setup replaces the programs, and its exit
// code says that the autostart value could not be written; the uninstaller's, that it could not be
// removed.
TEST_F(SetupTest, ARunKeyThatMayOnlyBeReadGivesItsOwnExitCode) {
  Install(OldPrograms());
  RunKeyGuard::Delete();
  autostart_.LockKey();
  const Watched setup = RunSetup(setup_, L"/S /D=" + folder_.wstring());
  EXPECT_EQ(setup.exitCode, 4u);
  EXPECT_TRUE(setup.windows.empty() && setup.boxes.empty()) << Describe(setup.windows) << Describe(setup.boxes);
  EXPECT_EQ(RunKeyGuard::Read(), std::nullopt);
  EXPECT_TRUE(ProgramsIn(folder_) == NewPrograms());
  EXPECT_TRUE(fs::is_regular_file(folder_ / L"zx_uninstall.exe"));

  autostart_.UnlockKey();
  RunKeyGuard::Write(ExpectedAutostart());
  autostart_.LockKey();
  const Watched uninstall = RunUninstaller(folder_.wstring());
  EXPECT_EQ(uninstall.exitCode, 4u);
  EXPECT_EQ(RunKeyGuard::Read(), ExpectedAutostart());
  EXPECT_EQ(NamesIn(folder_), (std::vector<std::wstring>{L"Updates", L"Zavrometix.exe", L"zx_uninstall.exe"}));
}

// A copy that fails after other new programs are in place (a full disk: the folder a small tmpfs
// that full_disk.sh mounts for this case alone) takes the new ones out again: all three old, no
// copy left aside.
TEST_F(SetupTest, ACopyThatFailsOnAFullDiskLeavesAllThreeOld) {
  const char* fullDisk = std::getenv("ZX_FULL_DISK_FOLDER");
  if (!fullDisk) GTEST_SKIP() << "run by full_disk.sh, with the folder on a small file system";
  const fs::path folder = fs::path(std::wstring(fullDisk, fullDisk + std::strlen(fullDisk)));
  for (const auto& [name, bytes] : OldPrograms()) test::WriteFile(folder / name, bytes);
  ASSERT_TRUE(ProgramsIn(folder) == OldPrograms()) << "the old programs do not fit";
  const Watched run = RunSetup(setup_, L"/S /D=" + folder.wstring());
  EXPECT_EQ(run.exitCode, 3u);
  EXPECT_TRUE(run.windows.empty() && run.boxes.empty()) << Describe(run.windows) << Describe(run.boxes);
  EXPECT_TRUE(ProgramsIn(folder) == OldPrograms()) << "mixed or new programs left";
  EXPECT_EQ(NamesIn(folder), (std::vector<std::wstring>{L"update.exe", L"zx_agent.exe", L"zx_excel.dll"}));
}

// The main program's uninstaller calls zx_uninstall.exe while the agent announces a reminder: the
// agent ends first, and nothing of the programs is left but the uninstaller itself, which cannot
// delete its own running file (the caller removes it).
TEST_F(SetupTest, TheUninstallerEndsTheAgentAndLeavesTheMainProgramsFiles) {
  ASSERT_EQ(RunSetup(setup_, L"/S /D=" + folder_.wstring()).exitCode, 0u);
  WriteData(1);
  fs::create_directories(folder_ / L"Updates");
  test::WriteFile(folder_ / L"Updates" / L"~install.ini", "[Common]\r\nCount=0\r\n");
  const auto dataBefore = DataFiles();
  PROCESS_INFORMATION agent = StartAgent();
  ScopedHandle agentProcess(agent.hProcess), agentThread(agent.hThread);
  ASSERT_TRUE(WaitUntil([&] { return !tray_.Balloons().empty(); })) << "the agent shows no reminder";

  const Watched run = RunUninstaller(folder_.wstring());
  std::printf("zx_uninstall.exe during the reminder check: %.1f s\n", run.seconds);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.windows.empty() && run.boxes.empty()) << Describe(run.windows) << Describe(run.boxes);
  EXPECT_EQ(WaitForSingleObject(agentProcess.get(), 0), WAIT_OBJECT_0) << "the agent still runs";
  EXPECT_EQ(RunKeyGuard::Read(), std::nullopt);
  EXPECT_EQ(NamesIn(folder_), (std::vector<std::wstring>{L"Updates", L"Zavrometix.exe", L"data.ini", L"data.zxi",
                                                         L"data.zxt", L"data.zxu", L"zx_uninstall.exe"}));
  EXPECT_EQ(DataFiles(), dataBefore);
  EXPECT_TRUE(fs::exists(folder_ / L"Updates" / L"~install.ini"));
}

// The main program's repair runs the uninstaller and then the setup, before any restart. A program
// the uninstaller cannot delete, the plug-in in the running main program or held by a scanner, is
// not left for the restart under a name the setup writes again, and the setup clears what was left
// so: after the restart every program is there, the new one, and other programs' operations were
// carried out as they left them.
TEST_F(SetupTest, ARestartAfterAnUninstallAndAReinstallKeepsEveryProgram) {
  enum class Hold { kLoaded, kReadSharing };
  struct Case {
    const char* name;
    Hold hold;
  };
  for (const Case& c : {Case{"the plug-in loaded by the main program", Hold::kLoaded},
                        Case{"the plug-in held open with read sharing only", Hold::kReadSharing}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunSetup(setup_, L"/S /D=" + folder_.wstring()).exitCode, 0u);
    const std::string uninstaller = test::ReadFile(folder_ / L"zx_uninstall.exe");
    const fs::path before = LeaveForRestart(root_.path() / L"before.tmp");
    const fs::path plugin = folder_ / L"zx_excel.dll";
    std::string afterUninstall;
    {
      HMODULE loaded = c.hold == Hold::kLoaded ? LoadLibraryW(plugin.c_str()) : nullptr;
      ScopedHandle held(c.hold == Hold::kReadSharing
                            ? CreateFileW(plugin.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr)
                            : nullptr);
      ASSERT_TRUE(loaded || held);
      // The folder spelled otherwise than the setup spelled it: the same folder to Windows.
      const Watched run = RunUninstaller(Upper(folder_.wstring()));
      if (loaded) FreeLibrary(loaded);
      EXPECT_EQ(run.exitCode, 0u);
      afterUninstall = PendingValue();
    }
    const auto left = PendingSources(afterUninstall);
    const std::wstring real = Upper((folder_ / L"zx_excel.dll").wstring());
    EXPECT_EQ(std::count(left.begin(), left.end(), Upper((folder_ / L"zx_uninstall.exe").wstring())), 0)
        << "the uninstaller's own file is the caller's to delete";
    if (c.hold == Hold::kLoaded) {
      EXPECT_EQ(std::count(left.begin(), left.end(), real), 0) << "the plug-in's own name left for the restart";
      EXPECT_EQ(std::count(left.begin(), left.end(), real + L".OLD0"), 1) << "its copy aside not left for the restart";
    } else {
      EXPECT_EQ(std::count(left.begin(), left.end(), real), 1)
          << "a plug-in that cannot be renamed stays for the restart";
    }
    fs::remove(folder_ / L"zx_uninstall.exe");  // the caller's step
    const fs::path after = LeaveForRestart(root_.path() / L"after.tmp");
    const std::string beforeSetup = PendingValue();

    const Watched run = RunSetup(setup_, L"/S /D=" + folder_.wstring());
    EXPECT_EQ(run.exitCode, 0u);
    // Every other operation stays, byte for byte and in order: the plug-in's copy aside, which no
    // setup writes, stays; the plug-in's own name (a delete: "\\??\\" and the path, an empty
    // destination, in UTF-16) goes.
    if (c.hold == Hold::kLoaded) {
      EXPECT_EQ(PendingValue(), beforeSetup) << "other programs' operations changed";
    } else {
      EXPECT_EQ(PendingSources(), (std::vector<std::wstring>{Upper(before.wstring()), Upper(after.wstring())}));
      const std::size_t pluginsOperation = (4 + real.size() + 1 + 1) * sizeof(char16_t);
      EXPECT_EQ(PendingValue().size(), beforeSetup.size() - pluginsOperation) << "other programs' operations changed";
    }
    ASSERT_TRUE(fs::exists(before) && fs::exists(after));

    Restart();
    EXPECT_FALSE(fs::exists(before) || fs::exists(after)) << "the other operations were not carried out";
    EXPECT_TRUE(ProgramsIn(folder_) == NewPrograms()) << "a program was taken by the restart";
    ASSERT_TRUE(fs::exists(folder_ / L"zx_uninstall.exe")) << "the uninstaller was taken by the restart";
    EXPECT_EQ(test::ReadFile(folder_ / L"zx_uninstall.exe"), uninstaller);
    EXPECT_EQ(NamesIn(folder_), (std::vector<std::wstring>{L"Updates", L"Zavrometix.exe", L"update.exe",
                                                           L"zx_agent.exe", L"zx_excel.dll", L"zx_uninstall.exe"}));
    EXPECT_TRUE(PendingSources().empty());
  }
}

}  // namespace
}  // namespace zx
