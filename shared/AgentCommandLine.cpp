#include "AgentCommandLine.h"

namespace zx {

bool IsInstallRequest(const std::vector<std::wstring>& parameters) {
  if (parameters.size() < 2) return false;
  std::wstring first = parameters[1];
  for (auto& c : first)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return first == L"install";
}

std::wstring AutostartValueData(std::wstring_view programPath) {
  if (programPath.find(L' ') == std::wstring_view::npos) return std::wstring(programPath);
  return L"\"" + std::wstring(programPath) + L"\"";
}

}  // namespace zx
