// zxdata: the data-file inspector for the people who support and test the companion programs.

#include <cstdio>
#include <filesystem>
#include <exception>
#include <iostream>

#include "Cp1250.h"
#include "Tool.h"
#include "ZxError.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace zx::tool {

namespace {

struct Command {
  std::string_view name;
  std::string_view usage;
  int (*run)(const Args&);
};

const Command kCommands[] = {
    {"dump", "dump DIR                      the data files in DIR as JSON", Dump},
    {"build", "build FILE.json DIR [--force] writes the data files of FILE.json into DIR", Build},
    {"due", "due DIR [--now YYYY-MM-DDTHH:MM:SS]  the reminder balloons the agent would show", Due},
    {"sheet",
     "sheet DIR [--vehicle N] [--method M] [--decimal-separator C] [--format csv|json]\n"
     "                              the sheet the export would fill\n"
     "  zxdata sheet DIR [...] --format xlsx -o FILE [--force]\n"
     "                              the same as a workbook with a consumption chart (native build)",
     Sheet},
    {"where",
     "where DIR [--local-app-data DIR] [--protected DIR]... [--main-program legacy|requests-level|64-bit|none]\n"
     "            [--enable-lua N] [--enable-virtualization N] [--run-as-admin]\n"
     "                              whether Windows virtualises the main program in DIR and which copy of\n"
     "                              each of its files the programs read; the options replace the facts",
     Where},
};

int Usage() {
  std::string text = "usage: zxdata COMMAND ...\n";
  for (const auto& c : kCommands) text += "  zxdata " + std::string(c.usage) + "\n";
  std::fputs(text.c_str(), stderr);
  return 2;
}

int Run(const Args& all) {
  if (all.empty()) return Usage();
  for (const auto& c : kCommands)
    if (all[0] == c.name) return c.run(Args(all.begin() + 1, all.end()));
  return Usage();
}

}  // namespace

std::filesystem::path PathArg(std::string_view utf8) { return std::filesystem::u8path(utf8); }

void Print(std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stdout); }

}  // namespace zx::tool

namespace {

int Main(const zx::tool::Args& args) {
  try {
    return zx::tool::Run(args);
  } catch (const zx::tool::UsageError& e) {
    std::fprintf(stderr, "zxdata: %s\n", e.message.c_str());
  } catch (const zx::ZxError& e) {
    std::fprintf(stderr, "zxdata: %s\n", zx::Cp1250ToUtf8(e.what()).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zxdata: %s\n", e.what());
  }
  return 2;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  zx::tool::Args args;
  // Wide arguments, so that any file name reaches the tool; inside they are UTF-8.
  for (int i = 1; i < argc; ++i) args.push_back(std::filesystem::path(argv[i]).u8string());
  return Main(args);
}
#else
int main(int argc, char** argv) { return Main(zx::tool::Args(argv + 1, argv + argc)); }
#endif
