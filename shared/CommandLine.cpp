#include "CommandLine.h"

#include <algorithm>

namespace zx {

namespace {

bool IsSeparator(wchar_t c) { return c <= L' '; }

}  // namespace

std::vector<std::wstring> SplitParameters(std::wstring_view line) {
  std::vector<std::wstring> parameters;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSeparator(line[i])) ++i;
    if (i == line.size()) break;
    std::wstring parameter;
    while (i < line.size() && !IsSeparator(line[i])) {
      if (line[i] == L'"') {
        ++i;
        while (i < line.size() && line[i] != L'"') parameter += line[i++];
        if (i < line.size()) ++i;  // the closing quotation mark
      } else {
        parameter += line[i++];
      }
    }
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

std::vector<std::wstring> CommandLineParameters(std::wstring_view commandLine) {
  std::vector<std::wstring> all = SplitParameters(commandLine);
  if (!all.empty()) all.erase(all.begin());
  all.erase(std::remove_if(all.begin(), all.end(), [](const std::wstring& p) { return p.empty(); }), all.end());
  return all;
}

std::wstring JoinParameters(const std::vector<std::wstring>& parameters) {
  std::wstring joined;
  for (const std::wstring& p : parameters) {
    joined += p;
    joined += L' ';
  }
  return joined;
}

std::wstring DirectoryOf(std::wstring_view path) {
  std::size_t last = path.find_last_of(L"\\:");
  return last == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, last + 1));
}

}  // namespace zx
