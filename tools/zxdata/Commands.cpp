// zxdata dump and zxdata build.

#include <fstream>
#include <iterator>
#include <system_error>

#include "DataJson.h"
#include "Tool.h"

namespace zx::tool {

namespace fs = std::filesystem;

int Dump(const Args& args) {
  if (args.size() != 1) throw UsageError{"usage: zxdata dump DIR"};
  Print(FormatJson(DumpDirectory(PathArg(args[0]))));
  return 0;
}

int Build(const Args& args) {
  bool force = false;
  std::vector<std::string> positional;
  for (const auto& a : args) {
    if (a == "--force")
      force = true;
    else
      positional.push_back(a);
  }
  if (positional.size() != 2) throw UsageError{"usage: zxdata build FILE.json DIR [--force]"};
  const fs::path input = PathArg(positional[0]), dir = PathArg(positional[1]);

  std::ifstream in(input, std::ios::binary);
  if (!in) throw UsageError{positional[0] + ": cannot be read"};
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  } catch (const nlohmann::json::parse_error& e) {
    throw UsageError{positional[0] + ": malformed JSON: " + e.what()};
  }

  // Everything is checked and made before the first byte is written.
  auto files = BuildFiles(json);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw UsageError{positional[1] + ": no such directory"};
  if (!force)
    for (const auto& [name, bytes] : files)
      if (fs::exists(dir / name, ec)) throw UsageError{(dir / name).u8string() + " exists; --force replaces it"};

  std::vector<std::pair<fs::path, fs::path>> staged;
  auto discard = [&] {
    for (const auto& s : staged) fs::remove(s.first, ec);
  };
  for (const auto& [name, bytes] : files) {
    fs::path temp = dir / (name + ".zxdata-new");
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    staged.emplace_back(temp, dir / name);
    if (!out) {
      discard();
      throw UsageError{temp.u8string() + ": cannot be written"};
    }
  }
  for (const auto& [temp, target] : staged) {
    fs::rename(temp, target, ec);
    if (ec) {
      discard();
      throw UsageError{target.u8string() + ": " + ec.message()};
    }
  }
  return 0;
}

}  // namespace zx::tool
