// zxdata where: for a program folder, whether Windows virtualises the main program there, why
// not, and which copy of each of its files the agent and the updater read. The Windows build reads
// the facts from the system; the native one applies the rule to the facts given (by default a
// legacy main program with UAC on and the usual folders), for support to reason with.

#include <filesystem>

#include "MainProgram.h"
#include "Tool.h"
#include "VirtualStore.h"

#ifdef _WIN32
#include "VirtualStore_win.h"
#endif

namespace zx::tool {

namespace {

constexpr std::string_view kUsage =
    "usage: zxdata where DIR [--local-app-data DIR] [--protected DIR]... [--main-program legacy|requests-level|"
    "64-bit|none] [--enable-lua N] [--enable-virtualization N] [--run-as-admin]";

std::wstring Wide(std::string_view utf8) { return std::filesystem::u8path(utf8).wstring(); }
std::string Utf8(const std::wstring& wide) { return std::filesystem::path(wide).u8string(); }

std::string Dword(const std::optional<std::uint32_t>& value) {
  return value ? std::to_string(*value) : std::string("absent (on)");
}

std::uint32_t Number(const std::string& text) {
  try {
    std::size_t used = 0;
    const unsigned long value = std::stoul(text, &used, 0);
    if (used == text.size()) return static_cast<std::uint32_t>(value);
  } catch (const std::exception&) {
  }
  throw UsageError{"not a number: " + text};
}

}  // namespace

int Where(const Args& args) {
  if (args.empty()) throw UsageError{std::string(kUsage)};
  const std::wstring dir = Wide(args[0]);
#ifdef _WIN32
  VirtualisationFacts facts = win::ReadVirtualisationFacts(dir);
  const MainProgramFiles::FileCheck exists = win::IsExistingFileW;
#else
  // The facts of a main program from before UAC in an installer's folder on 64-bit Windows.
  VirtualisationFacts facts;
  facts.folder = dir;
  facts.mainProgramFound = facts.mainProgram32Bit = true;
  facts.protectedFolders = {L"C:\\Program Files", L"C:\\Program Files (x86)", L"C:\\ProgramData", L"C:\\Windows"};
  facts.localAppData = L"%LOCALAPPDATA%";
  const MainProgramFiles::FileCheck exists;  // nothing to check here
#endif
  bool protectedGiven = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& option = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError{option + " needs a value"};
      return args[++i];
    };
    if (option == "--local-app-data") {
      facts.localAppData = Wide(value());
    } else if (option == "--protected") {
      if (!protectedGiven) facts.protectedFolders.clear();
      protectedGiven = true;
      facts.protectedFolders.push_back(Wide(value()));
    } else if (option == "--main-program") {
      const std::string& kind = value();
      if (kind != "legacy" && kind != "requests-level" && kind != "64-bit" && kind != "none")
        throw UsageError{"unknown main program kind: " + kind};
      facts.mainProgramFound = kind != "none";
      facts.mainProgram32Bit = kind == "legacy" || kind == "requests-level";
      facts.executionLevelRequested = kind == "requests-level";
    } else if (option == "--enable-lua") {
      facts.enableLua = Number(value());
    } else if (option == "--enable-virtualization") {
      facts.enableVirtualization = Number(value());
    } else if (option == "--run-as-admin") {
      facts.runAsAdministrator = true;
    } else {
      throw UsageError{std::string(kUsage)};
    }
  }

  const MainProgramFiles files(
      facts, exists ? exists : [](const std::wstring&) { return false; });
  std::string out = "folder: " + Utf8(facts.folder) + "\n";
  out += "main program: ";
  out += !facts.mainProgramFound         ? "not found"
         : !facts.mainProgram32Bit       ? "not a 32-bit program"
         : facts.executionLevelRequested ? "32-bit, its manifest requests an execution level"
                                         : "32-bit, requests no execution level";
  out += "\nprotected folders:";
  for (const auto& f : facts.protectedFolders) out += " \"" + Utf8(f) + "\"";
  out += "\nEnableLUA: " + Dword(facts.enableLua) + "\nEnableVirtualization: " + Dword(facts.enableVirtualization);
  out += std::string("\nRUNASADMIN: ") + (facts.runAsAdministrator ? "yes" : "no");
  out += "\nlocal application data: " + Utf8(facts.localAppData) + "\n";
  out += std::string(VirtualisationText(files.decision())) + "\n";

  std::wstring folder = facts.folder;
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  for (std::string_view name : {kLogFile, kReminderFile, kTextStoreFile, kSettingsFile, kUpdateList}) {
    const std::wstring inFolder = folder + Wide(name);
    const auto copy = files.StoreCopyOf(inFolder);
    out += std::string(name) + ": ";
    if (!copy) {
      out += Utf8(inFolder) + "\n";
    } else if (!exists) {
      out += Utf8(*copy) + " where it exists, else " + Utf8(inFolder) + "\n";
    } else if (exists(*copy)) {
      out += Utf8(*copy) + " (VirtualStore copy)\n";
    } else if (exists(inFolder)) {
      out += Utf8(inFolder) + " (no VirtualStore copy)\n";
    } else {
      out += "missing; the main program would create " + Utf8(*copy) + "\n";
    }
  }
  Print(out);
  return 0;
}

}  // namespace zx::tool
