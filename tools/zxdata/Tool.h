#pragma once
// The inspector tool's commands and what they share.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zx::tool {

using Args = std::vector<std::string>;  // the command's arguments, UTF-8

// A wrong use or bad input: main prints "zxdata: <message>" and exits with 2.
struct UsageError {
  std::string message;
};

std::filesystem::path PathArg(std::string_view utf8);
// Writes UTF-8 bytes to standard output unchanged (no line-end translation on Windows).
void Print(std::string_view utf8);

int Dump(const Args& args);   // Commands.cpp
int Build(const Args& args);  // Commands.cpp
int Due(const Args& args);    // Due.cpp: the balloons the agent would show
int Sheet(const Args& args);  // Sheet.cpp: the sheet the export plug-in would fill
int Where(const Args& args);  // Where.cpp: which copy of the main program's files the programs read

}  // namespace zx::tool
