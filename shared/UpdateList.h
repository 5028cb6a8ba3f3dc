#pragma once
// The update list "Updates\~install.ini" that the main program writes next to itself: section
// "Common" with "Count", and sections "File1" ... "FileN" with "FullName" and "Install". The walk
// runs every pending installer, one after the other; it never writes the list.

#include <cstdint>
#include <string>
#include <string_view>

#include "Profile.h"

namespace zx {

// What the walk does to the outside world; on Windows the file system and the shell.
// Paths are the list's "FullName" texts as the reader gives them.
class InstallerRunner {
 public:
  virtual ~InstallerRunner() = default;
  // True for an existing file; a directory or a missing path is false.
  virtual bool IsExistingFile(const std::string& path) const = 0;
  // Starts the installer and returns when its process has ended.
  virtual void RunAndWait(const std::string& path) = 0;
};

// The file check of the platform's file system: an existing path that is not a directory. The
// paths are UTF-8.
class FileCheckingRunner : public InstallerRunner {
 public:
  bool IsExistingFile(const std::string& path) const override;
};

// "Count" of section "Common": only its low 16 bits, unsigned, so -1 is 65535; absent or not a
// number is 0.
std::uint16_t UpdateCount(const ProfileReader& list);

// "File" followed by n in decimal.
std::string UpdateSection(unsigned n);

// Runs, in the list's order, every entry whose "FullName" is an existing file and whose "Install"
// is false (0, absent or not a number).
void InstallUpdates(const ProfileReader& list, InstallerRunner& runner);

// The line written for a failed start: the system's message text without its trailing blanks,
// control characters and full stops, ended by CR LF.
std::string ErrorLine(std::string_view systemText);

}  // namespace zx
