#pragma once
// Where the main program sees its own files. Windows virtualises a 32-bit program from before UAC
// (its manifest asks for no execution level) that runs in a protected folder: its writes there go
// to the user's VirtualStore, and its reads take the VirtualStore's copy where one exists. The
// agent and the updater ask for an execution level, so Windows redirects nothing for them: they
// apply the same rule themselves, decided once per run from the facts that the platform file
// (VirtualStore_win) gathers. Paths are Windows paths, wide, on every platform.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

// The platform's answers about the main program and the system; everything that decides is here.
struct VirtualisationFacts {
  std::wstring folder;                                // the main program's folder, a full path
  bool uacExists = true;                              // Windows Vista or later
  bool mainProgramFound = false;                      // its PE header was read
  bool mainProgram32Bit = false;                      // PE machine i386
  bool executionLevelRequested = false;               // its manifest has a requestedExecutionLevel element
  std::vector<std::wstring> protectedFolders;         // Program Files (both), ProgramData, Windows
  std::optional<std::uint32_t> enableLua;             // absent: UAC on
  std::optional<std::uint32_t> enableVirtualization;  // absent: on
  bool runAsAdministrator = false;                    // RUNASADMIN among its compatibility layers
  std::wstring localAppData;                          // %LOCALAPPDATA%
};

// Why the main program is virtualised or not; the first condition that fails is named.
enum class Virtualisation {
  kVirtualised,
  kNoUac,
  kNoMainProgram,
  kNot32Bit,
  kExecutionLevelRequested,
  kNotProtectedFolder,
  kUacOff,
  kVirtualisationOff,
  kRunAsAdministrator,
  kNoLocalAppData,
};

Virtualisation DecideVirtualisation(const VirtualisationFacts& facts);
// A short English text for the support tool.
std::string_view VirtualisationText(Virtualisation decision);

// Whether path is folder or lies below it: whole components, case-insensitive, '\' or '/'.
bool IsUnderFolder(std::wstring_view path, std::wstring_view folder);
// The VirtualStore copy of a path with a drive: localAppData + "\VirtualStore" + the path without
// its drive. None for a path without a drive (a UNC path, a relative path).
std::optional<std::wstring> VirtualStorePath(std::wstring_view path, std::wstring_view localAppData);

// Whether a manifest (any bytes: UTF-8, UTF-16 or garbage) holds a requestedExecutionLevel
// element outside comments; a namespace prefix is allowed.
bool ManifestRequestsExecutionLevel(std::string_view manifest);
// Whether a compatibility-layer value ("~ RUNASADMIN WIN7RTM") holds RUNASADMIN.
bool LayersRunAsAdministrator(std::wstring_view layers);
// The machine field of a PE file from its first bytes (the DOS header and at least the offset
// of the PE signature + 6); none when they are not a PE file.
std::optional<std::uint16_t> PeMachine(std::string_view head);
inline constexpr std::uint16_t kMachineI386 = 0x014C;

// The decision taken once and the paths that follow from it.
class MainProgramFiles {
 public:
  using FileCheck = std::function<bool(const std::wstring&)>;
  MainProgramFiles(VirtualisationFacts facts, FileCheck isExistingFile);

  const VirtualisationFacts& facts() const { return facts_; }
  Virtualisation decision() const { return decision_; }
  bool virtualised() const { return decision_ == Virtualisation::kVirtualised; }

  // The VirtualStore copy of a path, when the main program is virtualised and the path lies in a
  // protected folder; else none.
  std::optional<std::wstring> StoreCopyOf(const std::wstring& path) const;
  // The copy the main program reads: its VirtualStore copy where one exists, else the path.
  std::wstring Read(const std::wstring& path) const;
  // Where the main program would find a file that exists in neither place, were it to create it:
  // the VirtualStore copy when virtualised, else the path.
  std::wstring Create(const std::wstring& path) const;
  // The copy to read where there is one, else where the main program would create the file.
  std::wstring ReadOrCreate(const std::wstring& path) const;

 private:
  VirtualisationFacts facts_;
  FileCheck isExistingFile_;
  Virtualisation decision_;
};

}  // namespace zx
