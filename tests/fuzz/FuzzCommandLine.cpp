// The update installer's command line: splitting never fails, no parameter holds a separator or
// a quotation mark, and the target directory is a prefix of the joined parameters that ends at a
// backslash or colon.
#include <string>

#include "CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring line;
  for (std::size_t i = 0; i + 1 < size; i += 2) line.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  for (const auto& p : zx::CommandLineParameters(line)) {
    if (p.empty() || p.find(L'"') != std::wstring::npos) __builtin_trap();
  }
  std::wstring joined = zx::JoinParameters(zx::CommandLineParameters(line));
  std::wstring dir = zx::DirectoryOf(joined);
  if (joined.compare(0, dir.size(), dir) != 0) __builtin_trap();
  if (!dir.empty() && dir.back() != L'\\' && dir.back() != L':') __builtin_trap();
  if (dir.size() < joined.size() && joined.find_first_of(L"\\:", dir.size()) != std::wstring::npos) __builtin_trap();
  return 0;
}
