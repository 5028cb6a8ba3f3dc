#pragma once
// The agent's "install" switch and autostart value, decided without the platform. The command line
// is split and the program folder taken by the rules of CommandLine.h.

#include <string>
#include <string_view>
#include <vector>

namespace zx {

// Whether the first parameter after the program is "install", in any case of A to Z.
bool IsInstallRequest(const std::vector<std::wstring>& parameters);

// The autostart value's data: the program path, in double quotes when it holds a blank, so that
// Windows cannot take the part before the blank for the program.
std::wstring AutostartValueData(std::wstring_view programPath);

}  // namespace zx
