// zxdata build's input: any text is either refused with a message or gives files that the
// programs' readers take back as a dump.
#include <filesystem>

#include "DataJson.h"
#include "FuzzFile.h"
#include "Tool.h"
#include "ZxError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nlohmann::json input = nlohmann::json::parse(data, data + size, nullptr, false);
  if (input.is_discarded()) return 0;
  std::vector<std::pair<std::string, std::string>> files;
  try {
    files = zx::tool::BuildFiles(input);
  } catch (const zx::tool::UsageError& e) {
    if (e.message.empty()) __builtin_trap();
    return 0;
  }
  const auto dir = zx::fuzz::InputFile("x").parent_path() / "build";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : files) {
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  try {
    zx::tool::DumpDirectory(dir);
  } catch (const zx::ZxError&) {
    __builtin_trap();  // what build writes, the readers must take
  }
  return 0;
}
