#include "AgentCommandLine.h"

namespace zx {

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> parameters;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] <= L' ') ++i;
    if (i >= line.size()) break;
    std::wstring parameter;
    bool quoted = false;
    for (; i < line.size() && (quoted || line[i] > L' '); ++i) {
      if (line[i] == L'"')
        quoted = !quoted;
      else
        parameter += line[i];
    }
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

bool IsInstallRequest(const std::vector<std::wstring>& parameters) {
  if (parameters.size() < 2) return false;
  std::wstring first = parameters[1];
  for (auto& c : first)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return first == L"install";
}

std::wstring ProgramDirOf(std::wstring_view modulePath) {
  const auto cut = modulePath.find_last_of(L"\\:");
  return std::wstring(cut == std::wstring_view::npos ? std::wstring_view{} : modulePath.substr(0, cut + 1));
}

std::wstring AutostartValueData(std::wstring_view programPath) {
  if (programPath.find(L' ') == std::wstring_view::npos) return std::wstring(programPath);
  return L"\"" + std::wstring(programPath) + L"\"";
}

}  // namespace zx
