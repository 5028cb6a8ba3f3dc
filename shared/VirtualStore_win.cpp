#include "VirtualStore_win.h"

#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "Cp1250.h"
#include "MainProgram.h"
#include "PathCompare_win.h"
#include "ScopedWin_win.h"

namespace zx::win {

namespace {

constexpr wchar_t kPolicyKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr wchar_t kLayersKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
// The process manifest of a program is its RT_MANIFEST resource 1 (CREATEPROCESS_MANIFEST_RESOURCE_ID);
// Windows looks for a manifest file beside it only when that resource is missing.
constexpr WORD kProcessManifestId = 1;
// Far beyond any real manifest; a larger file is read only this far.
constexpr DWORD kManifestFileLimit = 4u << 20;

bool RunsOnWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The machine's own registry view: on 64-bit Windows the 32-bit programs' view would hide the
// values that Windows itself reads.
REGSAM NativeView() { return RunsOnWow64() ? KEY_WOW64_64KEY : 0; }

// Up to limit bytes from the start of a file; empty when it cannot be read.
std::string ReadHead(const std::wstring& path, DWORD limit) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  std::string bytes(limit, '\0');
  DWORD got = 0, total = 0;
  while (total < limit && ReadFile(file.get(), &bytes[total], limit - total, &got, nullptr) && got > 0) total += got;
  bytes.resize(total);
  return bytes;
}

// The embedded process manifest, if the program has one.
std::optional<std::string> EmbeddedManifest(const std::wstring& program) {
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  // Windows before Vista does not know the second flag.
  if (!module) module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return std::nullopt;
  std::optional<std::string> manifest;
  if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kProcessManifestId), RT_MANIFEST)) {
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    manifest = data ? std::string(static_cast<const char*>(data), size) : std::string();
  }
  FreeLibrary(module);
  return manifest;
}

std::optional<std::uint32_t> ReadDword(HKEY root, const wchar_t* subkey, const wchar_t* name, REGSAM view) {
  ScopedRegKey key;
  if (RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE | view, key.receive()) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  return value;
}

bool LayersSayRunAsAdmin(HKEY root, const std::wstring& program, REGSAM view) {
  ScopedRegKey key;
  if (RegOpenKeyExW(root, kLayersKey, 0, KEY_QUERY_VALUE | view, key.receive()) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), program.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size > 65536)
    return false;
  std::wstring layers(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key.get(), program.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(layers.data()), &size) !=
      ERROR_SUCCESS)
    return false;
  layers.resize(std::min<std::size_t>(wcsnlen(layers.c_str(), layers.size()), size / sizeof(wchar_t)));
  return LayersRunAsAdministrator(layers);
}

std::wstring KnownFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) ? path : L"";
}

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH * 2] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
  return length == 0 || length >= MAX_PATH * 2 ? L"" : value;
}

bool UacExists() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExW(&version) && version.dwMajorVersion >= 6;
}

}  // namespace

VirtualisationFacts ReadVirtualisationFacts(const std::wstring& folder) {
  VirtualisationFacts facts;
  facts.folder = FullLongPath(folder);
  if (!facts.folder.empty() && facts.folder.back() != L'\\') facts.folder += L'\\';
  const std::wstring program = facts.folder + Cp1250ToWide(kMainProgramFile);

  facts.uacExists = UacExists();
  const auto machine = PeMachine(ReadHead(program, 4096));
  facts.mainProgramFound = machine.has_value();
  facts.mainProgram32Bit = machine == kMachineI386;
  // A manifest that cannot be read counts as none: Windows, which reads it with the same user's
  // rights, then runs the program as one without a manifest.
  auto manifest = EmbeddedManifest(program);
  if (!manifest) manifest = ReadHead(program + L".manifest", kManifestFileLimit);
  facts.executionLevelRequested = ManifestRequestsExecutionLevel(*manifest);

  // From a 32-bit program on 64-bit Windows, CSIDL_PROGRAM_FILES is the (x86) folder; the other
  // one comes from the environment that Windows gives such programs.
  for (const std::wstring& known :
       {KnownFolder(CSIDL_PROGRAM_FILES), KnownFolder(CSIDL_PROGRAM_FILESX86), Environment(L"ProgramW6432"),
        KnownFolder(CSIDL_COMMON_APPDATA), KnownFolder(CSIDL_WINDOWS)})
    if (!known.empty() && std::none_of(facts.protectedFolders.begin(), facts.protectedFolders.end(),
                                       [&](const std::wstring& f) { return IsUnderFolder(f, known); }))
      facts.protectedFolders.push_back(known);

  const REGSAM native = NativeView();
  facts.enableLua = ReadDword(HKEY_LOCAL_MACHINE, kPolicyKey, L"EnableLUA", native);
  facts.enableVirtualization = ReadDword(HKEY_LOCAL_MACHINE, kPolicyKey, L"EnableVirtualization", native);
  // The compatibility tab writes the user's marks and the marks for all users in the machine's
  // own view; a 32-bit tool may have written the other one.
  facts.runAsAdministrator = LayersSayRunAsAdmin(HKEY_CURRENT_USER, program, 0) ||
                             LayersSayRunAsAdmin(HKEY_LOCAL_MACHINE, program, native) ||
                             (native != 0 && LayersSayRunAsAdmin(HKEY_LOCAL_MACHINE, program, KEY_WOW64_32KEY));

  facts.localAppData = KnownFolder(CSIDL_LOCAL_APPDATA);
  if (facts.localAppData.empty()) facts.localAppData = Environment(L"LOCALAPPDATA");
  return facts;
}

MainProgramFiles MainProgramFilesIn(const std::wstring& folder) {
  return MainProgramFiles(ReadVirtualisationFacts(folder), IsExistingFileW);
}

bool IsExistingFileW(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFoldersFor(const std::wstring& file) {
  const std::size_t last = file.find_last_of(L"\\/");
  if (last == std::wstring::npos) return true;
  // Each folder from the drive down; the ones that exist already refuse and are passed by.
  for (std::size_t at = file.find_first_of(L"\\/", 3); at != std::wstring::npos && at <= last;
       at = file.find_first_of(L"\\/", at + 1))
    CreateDirectoryW(file.substr(0, at).c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(file.substr(0, last).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace zx::win
