#pragma once
// The agent's command line and autostart value, decided without the platform: the "install"
// switch, and the one step "autostart on|off" that an elevated copy of the agent runs for the
// autostart mark. The command line is split and the program folder taken by the rules of
// CommandLine.h.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

// Whether the first parameter after the program is "install", in any case of A to Z.
bool IsInstallRequest(const std::vector<std::wstring>& parameters);

// "autostart on" or "autostart off" as the first two parameters, each word in any case of A to Z
// (further parameters are ignored): the state to give the autostart value. Nothing for any other
// command line, which starts the agent as ever.
std::optional<bool> AutostartRequest(const std::vector<std::wstring>& parameters);

// The parameters that ask a copy of the agent for that step.
std::wstring AutostartParameters(bool enabled);

// The autostart value's data: the program path, in double quotes when it holds a blank, so that
// Windows cannot take the part before the blank for the program.
std::wstring AutostartValueData(std::wstring_view programPath);
// The program path an autostart value names: its data without the quotes.
std::wstring AutostartValuePath(std::wstring_view data);

}  // namespace zx
