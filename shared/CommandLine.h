#pragma once
// The update installer's command line: the main program passes its own path, which arrives split
// into several parameters when it holds blanks and was not quoted. These functions split the
// platform's command line, join the parameters back and take the directory part.

#include <string>
#include <string_view>
#include <vector>

namespace zx {

// Every parameter of a command line, the program's own name first. Blanks and control characters
// separate parameters; double quotation marks group blanks into a parameter and are removed; a
// backslash is an ordinary character. A bare "" gives an empty parameter.
std::vector<std::wstring> SplitParameters(std::wstring_view commandLine);

// Parameters 1 to n of a command line, all of them: the program's own name is dropped, and so are
// empty parameters, which carry nothing of a path.
std::vector<std::wstring> CommandLineParameters(std::wstring_view commandLine);

// The parameters, each followed by exactly one space, which rebuilds a path split at its blanks.
std::wstring JoinParameters(const std::vector<std::wstring>& parameters);

// The directory part of a path: all characters up to and including the last backslash or colon;
// empty when there is neither. The updater's target directory and the agent's program folder.
std::wstring DirectoryOf(std::wstring_view path);

}  // namespace zx
