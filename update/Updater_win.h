#pragma once
// The update installer's steps on the platform: closing the product's windows, the warning box,
// reading the update list, running installers and restarting the main program.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "Profile.h"
#include "ScopedWin_win.h"
#include "UpdateList.h"
#include "VirtualStore.h"

namespace zx::update {

// The programs asked to close: their processes, taken before the request so that their ends can be
// awaited (a window goes long before its process: the agent's during its reminder check).
struct ClosedPrograms {
  std::vector<win::ScopedHandle> processes;
  bool agent = false;  // a window of the agent's class was among them
};

// Posts WM_CLOSE to the first top-level window of the class, without waiting, after taking its
// process into `closed` where the system lets it be waited for; whether a window was found.
bool CloseWindowOfClass(std::string_view className, ClosedPrograms& closed);

// The update plug-in's window, the main program's and the agent's, in that order.
ClosedPrograms CloseRunningPrograms();

// How long the closed programs may take to end, in all: a program that ignores the request must
// not hold the update for ever, and its files are the installer's affair then.
inline constexpr DWORD kCloseWaitMs = 60000;

// Waits until every closed program has ended, or until `limitMs` have passed in all.
void WaitForClosedPrograms(const ClosedPrograms& closed, DWORD limitMs);

// Starts the agent of the folder again, as this program runs (not elevated), when an agent was
// closed, its file exists and no agent of that file runs by now.
void RestartAgent(const ClosedPrograms& closed, const std::wstring& agentPath);

// The task-modal warning that asks the user to close the main program; returns on OK.
void ShowCloseWarning();

// The update list read through the platform's profile functions; texts come back as UTF-8.
class ProfileFile final : public ProfileReader {
 public:
  explicit ProfileFile(std::wstring path) : path_(std::move(path)) {}
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const override;

 private:
  std::wstring path_;
};

// Starts installers through the shell and waits for each; a failed start writes its error line
// to standard output. Each path is the copy the main program sees: its VirtualStore copy where
// Windows virtualises the main program and one exists.
class ShellRunner final : public InstallerRunner {
 public:
  explicit ShellRunner(const MainProgramFiles& files) : files_(files) {}
  bool IsExistingFile(const std::string& path) const override;
  void RunAndWait(const std::string& path) override;

 private:
  std::wstring Resolve(const std::string& path) const;
  const MainProgramFiles& files_;
};

// Starts the main program when the file exists; the result is not used.
void StartMainProgram(const std::wstring& path);

// The full path of a relative one, from the current directory; the path itself when that fails.
std::wstring FullPath(const std::wstring& path);

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace zx::update
