// update.exe: started by the main program with its own path when installers wait in the update
// list. Closes the product's programs, asks the user to close the main program, waits for the
// closed programs to end, runs the pending installers one after another, and starts the agent (when
// it closed one) and the main program again.

#include <windows.h>

#include <objbase.h>

#include "CommandLine.h"
#include "Cp1250.h"
#include "MainProgram.h"
#include "Updater_win.h"
#include "VirtualStore_win.h"

namespace {

// The shell may hand a start to extensions that need COM on this thread.
class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (ok_) CoUninitialize();
  }

 private:
  bool ok_;
};

int Run() {
  using namespace zx;
  const std::wstring joined = JoinParameters(CommandLineParameters(GetCommandLineW()));
  if (joined.empty()) return 0;
  const std::wstring targetDir = DirectoryOf(joined);
  // Decided once: the main program's files where it sees them, its VirtualStore copies when
  // Windows virtualises it. Without a directory, the main program is the current directory's.
  const MainProgramFiles files = win::MainProgramFilesIn(update::FullPath(targetDir.empty() ? L".\\" : targetDir));

  const update::ClosedPrograms closed = update::CloseRunningPrograms();
  update::ShowCloseWarning();
  // An installer cannot replace a program that still runs: the closed ones end first.
  update::WaitForClosedPrograms(closed, update::kCloseWaitMs);

  ComApartment com;
  update::ShellRunner runner(files);
  // A relative list path (no directory on the command line) is taken from the current directory.
  InstallUpdates(update::ProfileFile(files.Read(update::FullPath(targetDir + Cp1250ToWide(kUpdateList)))), runner);
  update::RestartAgent(closed, update::FullPath(targetDir + Cp1250ToWide(kAgentFile)));
  update::StartMainProgram(targetDir + Cp1250ToWide(kMainProgramFile));
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    return Run();
  } catch (...) {
    return 1;
  }
}
