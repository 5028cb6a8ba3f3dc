#include "VirtualStore.h"

#include <algorithm>
#include <cctype>

namespace zx {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Windows compares file names without case; the letters of the Latin code pages are enough here,
// where the names compared are the system's own folders.
wchar_t FoldCase(wchar_t c) {
  if (c >= L'a' && c <= L'z') return c - (L'a' - L'A');
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Latin Extended-A pairs capital and small letters; the pairing shifts by one at 0x139-0x148
    // and 0x179-0x17E, where the capital is the odd one.
    const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddCapitals ? (c % 2 == 0) : (c % 2 == 1)) return c - 1;
  }
  return c;
}

// A long-path prefix "\\?\" before a drive names the same file.
std::wstring_view WithoutLongPrefix(std::wstring_view path) {
  if (path.size() >= 6 && path.substr(0, 4) == L"\\\\?\\" && path[5] == L':') path.remove_prefix(4);
  return path;
}

bool HasDrive(std::wstring_view path) {
  return path.size() >= 2 && path[1] == L':' &&
         ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

// The components of a path with a drive, the drive first; empty ones (doubled or trailing
// separators) dropped. None for any other path.
std::optional<std::vector<std::wstring_view>> Components(std::wstring_view path) {
  path = WithoutLongPrefix(path);
  if (!HasDrive(path)) return std::nullopt;
  std::vector<std::wstring_view> parts{path.substr(0, 2)};
  std::size_t at = 2;
  while (at < path.size()) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return FoldCase(x) == FoldCase(y); });
}

// The manifest's text as ASCII: UTF-16 (either order, with or without a byte-order mark) drops its
// zero bytes; anything outside ASCII becomes a character that no element name holds.
std::string AsciiOf(std::string_view bytes) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  int wide = -1;  // -1 narrow, else the offset of the low byte in each pair
  if (bytes.size() >= 2) {
    if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == '<' && at(1) == 0)) wide = 0;
    if ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0 && at(1) == '<')) wide = 1;
  }
  std::string out;
  if (wide < 0) {
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) out.push_back(at(i) < 0x80 ? static_cast<char>(at(i)) : '?');
    return out;
  }
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned char low = at(i + wide), high = at(i + 1 - wide);
    out.push_back(high == 0 && low < 0x80 ? static_cast<char>(low) : '?');
  }
  return out;
}

// A name ends at the next markup character too, so that each scan stops where the next one
// begins and a text of any size is read in one pass.
bool IsNameChar(char c) {
  return c != '\0' && !std::isspace(static_cast<unsigned char>(c)) && c != '/' && c != '>' && c != '<';
}

bool InProtectedFolder(const VirtualisationFacts& facts, std::wstring_view path) {
  return std::any_of(facts.protectedFolders.begin(), facts.protectedFolders.end(),
                     [&](const std::wstring& f) { return IsUnderFolder(path, f); });
}

}  // namespace

bool IsUnderFolder(std::wstring_view path, std::wstring_view folder) {
  const auto p = Components(path), f = Components(folder);
  if (!p || !f || f->size() > p->size()) return false;
  for (std::size_t i = 0; i < f->size(); ++i)
    if (!SameName((*p)[i], (*f)[i])) return false;
  return true;
}

std::optional<std::wstring> VirtualStorePath(std::wstring_view path, std::wstring_view localAppData) {
  const auto parts = Components(path);
  if (!parts || parts->size() < 2) return std::nullopt;
  while (!localAppData.empty() && IsSeparator(localAppData.back())) localAppData.remove_suffix(1);
  std::wstring out(localAppData);
  out += L"\\VirtualStore";
  for (std::size_t i = 1; i < parts->size(); ++i) {
    out += L'\\';
    out += (*parts)[i];
  }
  return out;
}

bool ManifestRequestsExecutionLevel(std::string_view manifest) {
  static constexpr std::string_view kElement = "requestedExecutionLevel";
  const std::string text = AsciiOf(manifest);
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    const std::string_view rest = std::string_view(text).substr(at + 1);
    // Comments, CDATA and processing instructions hold no elements; unclosed, they end the text.
    std::string_view closing;
    if (rest.substr(0, 3) == "!--")
      closing = "-->";
    else if (rest.substr(0, 8) == "![CDATA[")
      closing = "]]>";
    else if (rest.substr(0, 1) == "?")
      closing = "?>";
    if (!closing.empty()) {
      const std::size_t end = text.find(closing, at + 1);
      if (end == std::string::npos) return false;
      at = end + closing.size();
      continue;
    }
    std::size_t end = 0;
    while (end < rest.size() && IsNameChar(rest[end])) ++end;
    std::string_view name = rest.substr(0, end);
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    if (name == kElement) return true;
    ++at;
  }
  return false;
}

bool LayersRunAsAdministrator(std::wstring_view layers) {
  std::size_t at = 0;
  while (at < layers.size()) {
    while (at < layers.size() && layers[at] == L' ') ++at;
    std::size_t end = at;
    while (end < layers.size() && layers[end] != L' ') ++end;
    if (SameName(layers.substr(at, end - at), L"RUNASADMIN")) return true;
    at = end;
  }
  return false;
}

std::optional<std::uint16_t> PeMachine(std::string_view head) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(head[i])); };
  if (head.size() < 0x40 || head[0] != 'M' || head[1] != 'Z') return std::nullopt;
  const std::uint32_t pe = byte(0x3C) | byte(0x3D) << 8 | byte(0x3E) << 16 | byte(0x3F) << 24;
  if (pe > head.size() || head.size() - pe < 6 || head.substr(pe, 4) != std::string_view("PE\0\0", 4))
    return std::nullopt;
  return static_cast<std::uint16_t>(byte(pe + 4) | byte(pe + 5) << 8);
}

Virtualisation DecideVirtualisation(const VirtualisationFacts& facts) {
  if (!facts.uacExists) return Virtualisation::kNoUac;
  if (!facts.mainProgramFound) return Virtualisation::kNoMainProgram;
  if (!facts.mainProgram32Bit) return Virtualisation::kNot32Bit;
  if (facts.executionLevelRequested) return Virtualisation::kExecutionLevelRequested;
  if (!InProtectedFolder(facts, facts.folder)) return Virtualisation::kNotProtectedFolder;
  if (facts.enableLua.value_or(1) == 0) return Virtualisation::kUacOff;
  if (facts.enableVirtualization.value_or(1) == 0) return Virtualisation::kVirtualisationOff;
  if (facts.runAsAdministrator) return Virtualisation::kRunAsAdministrator;
  if (facts.localAppData.empty()) return Virtualisation::kNoLocalAppData;
  return Virtualisation::kVirtualised;
}

std::string_view VirtualisationText(Virtualisation decision) {
  switch (decision) {
    case Virtualisation::kVirtualised:
      return "virtualised: its files are read from the VirtualStore where a copy exists";
    case Virtualisation::kNoUac:
      return "not virtualised: this Windows has no UAC";
    case Virtualisation::kNoMainProgram:
      return "not virtualised: no readable Zavrometix.exe in the folder";
    case Virtualisation::kNot32Bit:
      return "not virtualised: Zavrometix.exe is not a 32-bit (i386) program";
    case Virtualisation::kExecutionLevelRequested:
      return "not virtualised: the manifest of Zavrometix.exe requests an execution level";
    case Virtualisation::kNotProtectedFolder:
      return "not virtualised: the folder is not under Program Files, ProgramData or Windows";
    case Virtualisation::kUacOff:
      return "not virtualised: UAC is off (EnableLUA 0)";
    case Virtualisation::kVirtualisationOff:
      return "not virtualised: switched off by policy (EnableVirtualization 0)";
    case Virtualisation::kRunAsAdministrator:
      return "not virtualised: Zavrometix.exe is marked to run as administrator (RUNASADMIN)";
    case Virtualisation::kNoLocalAppData:
      return "not virtualised: no local application data folder";
  }
  return "";
}

MainProgramFiles::MainProgramFiles(VirtualisationFacts facts, FileCheck isExistingFile)
    : facts_(std::move(facts)), isExistingFile_(std::move(isExistingFile)), decision_(DecideVirtualisation(facts_)) {}

std::optional<std::wstring> MainProgramFiles::StoreCopyOf(const std::wstring& path) const {
  if (!virtualised() || !InProtectedFolder(facts_, path)) return std::nullopt;
  return VirtualStorePath(path, facts_.localAppData);
}

std::wstring MainProgramFiles::Read(const std::wstring& path) const {
  const auto copy = StoreCopyOf(path);
  return copy && isExistingFile_(*copy) ? *copy : path;
}

std::wstring MainProgramFiles::Create(const std::wstring& path) const { return StoreCopyOf(path).value_or(path); }

std::wstring MainProgramFiles::ReadOrCreate(const std::wstring& path) const {
  const std::wstring read = Read(path);
  return read != path || isExistingFile_(path) ? read : Create(path);
}

}  // namespace zx
