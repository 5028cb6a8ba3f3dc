#include "AgentCommandLine.h"

namespace zx {

namespace {

// Only A to Z are lowered, as the agent has always read "install": no locale decides a switch.
std::wstring AsciiLower(std::wstring word) {
  for (auto& c : word)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return word;
}

}  // namespace

bool IsInstallRequest(const std::vector<std::wstring>& parameters) {
  return parameters.size() >= 2 && AsciiLower(parameters[1]) == L"install";
}

std::optional<bool> AutostartRequest(const std::vector<std::wstring>& parameters) {
  if (parameters.size() < 3 || AsciiLower(parameters[1]) != L"autostart") return std::nullopt;
  const std::wstring state = AsciiLower(parameters[2]);
  if (state == L"on") return true;
  if (state == L"off") return false;
  return std::nullopt;
}

std::wstring AutostartParameters(bool enabled) { return enabled ? L"autostart on" : L"autostart off"; }

std::wstring AutostartValueData(std::wstring_view programPath) {
  if (programPath.find(L' ') == std::wstring_view::npos) return std::wstring(programPath);
  return L"\"" + std::wstring(programPath) + L"\"";
}

std::wstring AutostartValuePath(std::wstring_view data) {
  std::wstring path;
  for (wchar_t c : data)
    if (c != L'"') path += c;
  return path;
}

}  // namespace zx
