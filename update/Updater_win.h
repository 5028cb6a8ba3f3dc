#pragma once
// The update installer's steps on the platform: closing the product's windows, the warning box,
// reading the update list, running installers and restarting the main program.

#include <windows.h>

#include <string>
#include <string_view>

#include "Profile.h"
#include "UpdateList.h"
#include "VirtualStore.h"

namespace zx::update {

// Posts WM_CLOSE to the first top-level window of the class, without waiting; whether one was found.
bool CloseWindowOfClass(std::string_view className);

// The update plug-in's window, the main program's and the agent's, in that order.
void CloseRunningPrograms();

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
