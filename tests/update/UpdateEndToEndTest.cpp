// update.exe end to end under Wine: stand-in windows of the product's programs, stand-in
// installers and a stand-in main program in a folder whose path holds blanks; the test answers the
// warning box and observes only what a user or a peer program could see.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ScopedWin_win.h"
#include "TestFiles.h"
#include "VirtualStore_win.h"
#include "Windows_win.h"

namespace {

namespace fs = std::filesystem;
using zx::win::ScopedHandle;

constexpr DWORD kDeadlineMs = 30000;
const wchar_t* const kClasses[] = {L"TZXPlug_Update", L"ZX_Main", L"TForm1"};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> LinesStartingWith(const std::string& text, std::vector<std::string> prefixes) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(text))
    for (const std::string& p : prefixes)
      if (line.rfind(p, 0) == 0) out.push_back(line);
  return out;
}

std::string Narrow(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The line for a start that failed with `error`: the system's own text for it, without the blanks,
// control characters and full stops at its end, then CR LF.
std::string SystemErrorLine(DWORD error) {
  char text[256];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  EXPECT_GT(length, 0u) << "the system has no text for " << error;
  while (length > 0 &&
         (static_cast<unsigned char>(text[length - 1]) <= ' ' || text[length - 1] == '.' || text[length - 1] == 0x7F))
    --length;
  return std::string(text, length) + "\r\n";
}

// Polls the condition until it holds or the deadline passes.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = kDeadlineMs) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(10);
  }
  return true;
}

fs::path ModuleDir() {
  wchar_t module[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH * 2);
  return fs::path(module).parent_path();
}

// The updater, from the Unix path CTest gives (drive Z: is the Unix root under Wine).
std::wstring UpdateExe() {
  const char* unixPath = std::getenv("ZX_UPDATE_EXE");
  if (unixPath == nullptr) return L"";
  std::wstring path = L"Z:";
  for (const char* p = unixPath; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return path;
}

struct Box {
  std::wstring caption, text;
  bool hasOk = false, hasCancel = false;
  std::string recordWhenShown;
};

struct UpdateResult {
  DWORD exitCode = 0xFFFFFFFF;
  std::vector<Box> boxes;
  std::string standardOutput;
  DWORD processesStarted = 0;  // the updater and everything it started
  double seconds = 0;          // from the updater's start to its end
};

class UpdateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    updateExe_ = UpdateExe();
    ASSERT_FALSE(updateExe_.empty()) << "ZX_UPDATE_EXE is not set";
    fs::create_directories(root_ / L"Updates");
    fs::copy_file(updateExe_, root_ / L"update.exe");
    updateExe_ = (root_ / L"update.exe").wstring();
    record_ = root_ / L"record.txt";
    SetEnvironmentVariableW(L"ZX_UPDATE_RECORD", record_.c_str());

    const fs::path stub = ModuleDir() / L"stub_program.exe";
    fs::copy_file(stub, root_ / L"Zavrometix.exe");
    for (const wchar_t* name : {L"setup1.exe", L"setup2.exe", L"setup3.exe"}) fs::copy_file(stub, Updates(name));
    std::ofstream(Updates(L"broken.zxq")) << "no program opens this";

    // The list is a Unicode INI file (UTF-16 with its byte-order mark), which the platform's
    // profile functions read as they read an ANSI one, so that it can name these paths.
    list_ = Updates(L"~install.ini");
    const std::wstring list =
        L"\uFEFF[Common]\r\nCount=5\r\n"
        L"[File1]\r\nFullName=" +
        Updates(L"setup1.exe").wstring() +
        L"\r\nInstall=0\r\n"
        L"[File2]\r\nFullName=" +
        Updates(L"setup2.exe").wstring() +
        L"\r\nInstall=1\r\n"
        L"[File3]\r\nFullName=" +
        Updates(L"broken.zxq").wstring() +
        L"\r\n"
        L"[File4]\r\nFullName=" +
        Updates(L"setup3.exe").wstring() +
        L"\r\n"
        L"[File5]\r\nFullName=" +
        Updates(L"missing.exe").wstring() + L"\r\n";
    std::ofstream(list_, std::ios::binary)
        .write(reinterpret_cast<const char*>(list.data()), static_cast<std::streamsize>(list.size() * sizeof(wchar_t)));
  }

  void TearDown() override {
    for (ScopedHandle& p : stubWindows_) TerminateProcess(p.get(), 1);
    stubWindows_.clear();
  }

  fs::path Updates(const wchar_t* name) const { return root_ / L"Updates" / name; }
  std::string Record() const { return ReadAll(record_); }

  // One stand-in window per class, each in its own process, found by class before the test goes on.
  // Each ends a second after the first close request, or with `ignoring` stays; `program` is the
  // stand-in's program file (the agent's may be a zx_agent.exe of the folder).
  void StartStubWindows(const std::vector<const wchar_t*>& classes = {std::begin(kClasses), std::end(kClasses)},
                        bool ignoring = false, const fs::path& program = ModuleDir() / L"stub_window.exe") {
    for (const wchar_t* className : classes) {
      std::wstring command = L"\"" + program.wstring() + L"\" " + className + L" \"" + record_.wstring() + L"\"" +
                             (ignoring ? L" ignore" : L"");
      STARTUPINFOW si{};
      si.cb = sizeof si;
      PROCESS_INFORMATION pi{};
      ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
      CloseHandle(pi.hThread);
      stubWindows_.emplace_back(pi.hProcess);
      HWND window = nullptr;
      ASSERT_TRUE(WaitFor([&] {
        window = FindWindowW(className, nullptr);
        DWORD pid = 0;
        if (window) GetWindowThreadProcessId(window, &pid);
        return window != nullptr && pid == pi.dwProcessId;
      })) << Narrow(className);
      stubWindowHandles_.push_back(window);
    }
  }

  // After the updater: each stand-in still running records "done" and ends; its close requests came
  // before.
  void FinishStubWindows() {
    for (HWND window : stubWindowHandles_)
      if (IsWindow(window)) PostMessageW(window, WM_APP, 0, 0);
    for (ScopedHandle& p : stubWindows_) EXPECT_EQ(WaitForSingleObject(p.get(), kDeadlineMs), WAIT_OBJECT_0);
    stubWindows_.clear();
    stubWindowHandles_.clear();
  }

  // Runs the updater with the text after its own quoted name, answering every box it shows;
  // returns when it and everything it started have ended.
  UpdateResult RunUpdate(
      const std::wstring& parameters, const fs::path& workingDir,
      const std::function<void()>& beforeAnsweringWarning = [] {}, DWORD deadlineMs = kDeadlineMs) {
    UpdateResult result;
    const fs::path outPath = root_ / L"stdout.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    ScopedHandle out(CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(out);
    ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
    EXPECT_TRUE(job);

    std::wstring command = L"\"" + updateExe_ + L"\"" + parameters;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out.get();
    si.hStdError = out.get();
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, workingDir.c_str(),
                        &si, &pi)) {
      ADD_FAILURE() << "update.exe does not start: " << GetLastError();
      return result;
    }
    ScopedHandle process(pi.hProcess), thread(pi.hThread);
    EXPECT_TRUE(AssignProcessToJobObject(job.get(), process.get()));
    ResumeThread(thread.get());

    std::set<HWND> answered;
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(process.get(), 20) == WAIT_TIMEOUT) {
      if (GetTickCount() - start > deadlineMs) {
        ADD_FAILURE() << "update.exe did not end";
        TerminateProcess(process.get(), 99);
        break;
      }
      for (HWND box : VisibleBoxesOf(pi.dwProcessId)) {
        if (answered.count(box)) continue;
        Box b;
        b.caption = zx::test::WindowText(box);
        b.text = zx::test::WindowText(GetDlgItem(box, 0xFFFF));
        if (b.caption.empty() || b.text.empty()) continue;  // not filled in yet: next round
        b.hasOk = GetDlgItem(box, IDOK) != nullptr;
        b.hasCancel = GetDlgItem(box, IDCANCEL) != nullptr;
        b.recordWhenShown = Record();
        if (result.boxes.empty()) beforeAnsweringWarning();
        result.boxes.push_back(b);
        answered.insert(box);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      }
    }
    GetExitCodeProcess(process.get(), &result.exitCode);
    result.seconds = (GetTickCount() - start) / 1000.0;

    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    EXPECT_TRUE(WaitFor([&] {
      QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                nullptr);
      return accounting.ActiveProcesses == 0;
    })) << "a program started by update.exe is still running";
    result.processesStarted = accounting.TotalProcesses;
    out.reset();
    result.standardOutput = ReadAll(outPath);
    return result;
  }

  // The dialog boxes (message boxes) the process shows.
  static std::vector<HWND> VisibleBoxesOf(DWORD pid) { return zx::test::VisibleWindowsOf(pid, L"#32770"); }

  // The main program's folder where an installer puts it ("C:\\Program Files (x86)\\..." on 64-bit
  // Windows), with blanks and characters that no ANSI code page holds: every path must travel
  // wide, and the updater's own path arrives split at more blanks. update.exe lives there too.
  const zx::test::TempDir folder_{zx::test::ProgramFilesFolder()};
  const fs::path& root_ = folder_.path();
  std::wstring updateExe_;
  fs::path record_, list_;
  std::vector<ScopedHandle> stubWindows_;
  std::vector<HWND> stubWindowHandles_;
};

TEST_F(UpdateRun, ClosesWarnsWaitsRunsPendingInstallersInTurnAndRestarts) {
  fs::copy_file(ModuleDir() / L"stub_program.exe", root_ / L"zx_agent.exe");
  StartStubWindows();
  const std::string listBefore = ReadAll(list_);

  // As the main program passes its path: unquoted, so split at the blanks of the folder's name.
  const UpdateResult r = RunUpdate(L" " + (root_ / L"Zavrometix.exe").wstring(), ModuleDir(), [&] {
    // The close requests are posted before the box: the stand-ins record them while it is up.
    EXPECT_TRUE(WaitFor([&] { return LinesStartingWith(Record(), {"close "}).size() >= 3; })) << Record();
  });
  FinishStubWindows();
  const std::string record = Record();

  EXPECT_EQ(r.exitCode, 0u);
  ASSERT_FALSE(r.boxes.empty()) << "no warning box";
  const Box& warning = r.boxes.front();
  EXPECT_EQ(warning.caption, L"Info");
  EXPECT_EQ(warning.text, L"Uzav\u0159ete, pros\u00edm, program Zavrometix.\r\n\r\nPot\u00e9 stiskn\u011bte OK")
      << Narrow(warning.text);
  EXPECT_TRUE(warning.hasOk);
  EXPECT_FALSE(warning.hasCancel);
  EXPECT_TRUE(LinesStartingWith(warning.recordWhenShown, {"start "}).empty())
      << "an installer ran before the box was answered:\n"
      << warning.recordWhenShown;

  for (const wchar_t* className : kClasses) {
    SCOPED_TRACE(Narrow(className));
    // One request, WM_CLOSE with both parameters 0.
    EXPECT_EQ(LinesStartingWith(record, {"close " + Narrow(className) + " "}),
              (std::vector<std::string>{"close " + Narrow(className) + " WM_CLOSE 0 0"}))
        << record;
  }

  // The closed programs end first (each takes a second after the request); then the installers,
  // one after the other, each to its end; the installed one and the unstartable one never run; the
  // closed agent is started again, and the main program comes last.
  const auto sequence = LinesStartingWith(record, {"start ", "end "});
  const auto firstInstaller = std::find(sequence.begin(), sequence.end(), "start setup1.exe");
  for (const wchar_t* className : kClasses)
    EXPECT_NE(std::find(sequence.begin(), firstInstaller, "end " + Narrow(className)), firstInstaller)
        << Narrow(className) << " had not ended when the first installer started:\n"
        << record;
  const std::vector<std::string> afterClose(firstInstaller, sequence.end());
  ASSERT_EQ(afterClose.size(), 8u) << record;
  EXPECT_EQ(std::vector<std::string>(afterClose.begin(), afterClose.begin() + 4),
            (std::vector<std::string>{"start setup1.exe", "end setup1.exe", "start setup3.exe", "end setup3.exe"}))
      << record;
  // The agent and the main program, started one right after the other, run side by side.
  EXPECT_EQ(std::multiset<std::string>(afterClose.begin() + 4, afterClose.end()),
            (std::multiset<std::string>{"start zx_agent.exe", "end zx_agent.exe", "start Zavrometix.exe",
                                        "end Zavrometix.exe"}))
      << record;
  EXPECT_LT(r.seconds, 20.0) << "the wait ends when the closed programs end, not at its limit";
  EXPECT_EQ(r.processesStarted, 5u);

  // The entry that cannot be started: one line of the system's text on standard output.
  const std::string& out = r.standardOutput;
  ASSERT_GE(out.size(), 3u) << "no error line";
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  const std::string text = out.substr(0, out.size() - 2);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << out;
  EXPECT_NE(text.back(), '.');
  EXPECT_NE(text.back(), ' ');
  // No program opens that file: the system's own text for the missing association, trimmed.
  EXPECT_EQ(out, SystemErrorLine(ERROR_NO_ASSOCIATION));
  // If the system shows its own error box for that entry, it comes between the two installers.
  for (std::size_t i = 1; i < r.boxes.size(); ++i) {
    SCOPED_TRACE(Narrow(r.boxes[i].caption) + ": " + Narrow(r.boxes[i].text));
    EXPECT_EQ(LinesStartingWith(r.boxes[i].recordWhenShown, {"start setup", "end setup"}),
              (std::vector<std::string>{"start setup1.exe", "end setup1.exe"}));
  }
  EXPECT_LE(r.boxes.size(), 2u);
  std::printf("error line: %s\nboxes shown: %u\n", text.c_str(), static_cast<unsigned>(r.boxes.size()));

  EXPECT_EQ(ReadAll(list_), listBefore) << "the update list was written";
}

TEST_F(UpdateRun, WithoutParametersNothingIsClosedShownOrStarted) {
  // The folder holds a list and a main program relative to the current directory: only the
  // missing parameters keep the updater from using them.
  for (const wchar_t* parameters : {L"", L"   \"\" "}) {
    SCOPED_TRACE(Narrow(parameters));
    StartStubWindows();
    const UpdateResult r = RunUpdate(parameters, root_);
    FinishStubWindows();
    const std::string record = Record();

    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_TRUE(r.boxes.empty()) << Narrow(r.boxes.empty() ? L"" : r.boxes.front().caption);
    EXPECT_EQ(r.processesStarted, 1u);
    EXPECT_TRUE(LinesStartingWith(record, {"close ", "start "}).empty()) << record;
    EXPECT_TRUE(r.standardOutput.empty());
  }
}

TEST_F(UpdateRun, WithoutAListTheMainProgramIsStillStartedAndWithoutItNothing) {
  fs::remove(list_);
  UpdateResult r = RunUpdate(L" " + (root_ / L"Zavrometix.exe").wstring(), ModuleDir());
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(LinesStartingWith(Record(), {"start "}), (std::vector<std::string>{"start Zavrometix.exe"}));

  fs::remove(root_ / L"Zavrometix.exe");
  r = RunUpdate(L" " + (root_ / L"Zavrometix.exe").wstring(), ModuleDir());
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.processesStarted, 1u);
  EXPECT_TRUE(r.standardOutput.empty());
}

// The agent is started again only when one was closed and its file is there; the stand-in agent
// window ends at the request, as the agent does.
TEST_F(UpdateRun, TheAgentIsStartedAgainOnlyWhenOneWasClosedAndItsFileExists) {
  struct Case {
    const char* name;
    bool agentWindow, agentFile;
    bool otherAgent;  // the agent of a second installation, in another folder, runs throughout
  };
  const Case cases[] = {{"closed, file there", true, true, false},
                        {"none running", false, true, false},
                        {"closed, no file", true, false, false},
                        {"closed, another folder's agent runs", true, true, true}};
  const fs::path otherAgent = root_ / L"second installation" / L"zx_agent.exe";
  fs::create_directories(otherAgent.parent_path());
  fs::copy_file(ModuleDir() / L"stub_window.exe", otherAgent);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(record_);
    fs::remove(root_ / L"zx_agent.exe");
    if (c.agentFile) fs::copy_file(ModuleDir() / L"stub_program.exe", root_ / L"zx_agent.exe");
    // Its window of another class: the update asks the folder's agent alone to close.
    if (c.otherAgent) StartStubWindows({L"TZxSecondAgent"}, true, otherAgent);
    if (c.agentWindow) StartStubWindows({L"TForm1"});
    const UpdateResult r = RunUpdate(L" " + (root_ / L"Zavrometix.exe").wstring(), ModuleDir());
    if (c.otherAgent) {
      EXPECT_EQ(WaitForSingleObject(stubWindows_.front().get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
          << "the other folder's agent ended";
    }
    FinishStubWindows();
    EXPECT_EQ(r.exitCode, 0u);
    const bool restarted = c.agentWindow && c.agentFile;
    EXPECT_EQ(LinesStartingWith(Record(), {"start zx_agent.exe"}).size(), restarted ? 1u : 0u) << Record();
    const auto starts = LinesStartingWith(Record(), {"start "});
    EXPECT_EQ(starts.empty() ? "" : starts.back(), "start Zavrometix.exe") << Record();
  }
}

// A program that ignores the request holds the update a minute at most; an agent of the folder
// that still runs then is not started a second time.
TEST_F(UpdateRun, AProgramThatIgnoresTheRequestHoldsTheUpdateAMinuteAtMost) {
  // The folder's own agent, a window of the agent's class that stays.
  fs::copy_file(ModuleDir() / L"stub_window.exe", root_ / L"zx_agent.exe");
  StartStubWindows({L"TForm1"}, true, root_ / L"zx_agent.exe");
  const UpdateResult r = RunUpdate(
      L" " + (root_ / L"Zavrometix.exe").wstring(), ModuleDir(), [] {}, 120000);
  FinishStubWindows();
  const std::string record = Record();
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_GE(r.seconds, 59.0) << "the wait gave up before its limit";
  EXPECT_LT(r.seconds, 75.0) << "the wait is not bounded";
  EXPECT_EQ(LinesStartingWith(record, {"start "}),
            (std::vector<std::string>{"start setup1.exe", "start setup3.exe", "start Zavrometix.exe"}))
      << record;
  std::printf("update.exe with a program that ignores WM_CLOSE: %.1f s\n", r.seconds);
}

// Where Windows virtualises the main program, its update list and the installers it names are
// read as the main program sees them: each from its VirtualStore copy where one exists. Wine
// virtualises nothing: the test places the copies where Windows would.
TEST_F(UpdateRun, AListAndInstallersOnlyInTheVirtualStoreRunWhenTheMainProgramIsVirtualised) {
  const zx::test::UacPolicyGuard policy;
  const zx::test::VirtualStoreCleanup store(root_);
  // The main program wrote them into its folder, and Windows put them into the store instead.
  const fs::path copy = zx::test::VirtualStoreCopy(root_ / L"Updates");
  fs::create_directories(copy);
  for (const wchar_t* name : {L"setup1.exe", L"setup3.exe"}) fs::rename(Updates(name), copy / name);
  fs::rename(list_, copy / L"~install.ini");
  fs::remove(Updates(L"broken.zxq"));  // the entry that fails to start is another test's
  const std::string asInvoker =
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"><trustInfo "
      "xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges><requestedExecutionLevel "
      "level=\"asInvoker\"/></requestedPrivileges></security></trustInfo></assembly>";

  struct Case {
    const char* name;
    std::optional<DWORD> lua, virtualization;
    bool asInvokerBeside;
    std::vector<std::string> starts;
  };
  const std::vector<std::string> none = {"start Zavrometix.exe"};
  const Case cases[] = {
      {"UAC off, as Wine has it", std::nullopt, std::nullopt, false, none},
      {"no manifest", 1, std::nullopt, false, {"start setup1.exe", "start setup3.exe", "start Zavrometix.exe"}},
      {"asInvoker in a manifest beside it", 1, std::nullopt, true, none},
      {"policy off", 1, 0, false, none},
  };
  ASSERT_EQ(zx::test::UacPolicyGuard::Read(L"EnableLUA"), 0u) << "Wine's own prefix has UAC off";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.lua) zx::test::UacPolicyGuard::Write(L"EnableLUA", c.lua);
    zx::test::UacPolicyGuard::Write(L"EnableVirtualization", c.virtualization);
    fs::remove(root_ / L"Zavrometix.exe.manifest");
    if (c.asInvokerBeside) std::ofstream(root_ / L"Zavrometix.exe.manifest", std::ios::binary) << asInvoker;
    fs::remove(record_);
    const UpdateResult r = RunUpdate(L" " + (root_ / L"Zavrometix.exe").wstring(), ModuleDir());
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(LinesStartingWith(Record(), {"start "}), c.starts) << Record();
    EXPECT_TRUE(r.standardOutput.empty()) << r.standardOutput;
  }
}

}  // namespace
