#pragma once
// The agent's command line, program folder and autostart value, decided without the platform.
// Wide texts: the platform's W functions deliver and take them.

#include <string>
#include <string_view>
#include <vector>

namespace zx {

// The parameters of a command line, the program itself first: split at blanks and control
// characters; double quotes group a stretch with blanks and are dropped.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// Whether the first parameter after the program is "install", in any case of A to Z.
bool IsInstallRequest(const std::vector<std::wstring>& parameters);

// The program's folder: its path cut after the last '\' or ':'.
std::wstring ProgramDirOf(std::wstring_view modulePath);

// The autostart value's data: the program path, in double quotes when it holds a blank, so that
// Windows cannot take the part before the blank for the program.
std::wstring AutostartValueData(std::wstring_view programPath);

}  // namespace zx
