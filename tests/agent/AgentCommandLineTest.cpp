#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AgentCommandLine.h"

namespace zx {
namespace {

TEST(AgentCommandLine, SplitsAtBlanksAndControlCharactersQuotesGroupAndAreDropped) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> parameters;
  };
  const Case cases[] = {
      {L"zx_agent.exe", {L"zx_agent.exe"}},
      {L"  \"C:\\Program Files\\ZX\\zx_agent.exe\"  install  ", {L"C:\\Program Files\\ZX\\zx_agent.exe", L"install"}},
      {L"a\tb\r\nc", {L"a", L"b", L"c"}},
      {L"a \"in\"st\"all\" b", {L"a", L"install", L"b"}},
      {L"a \"two words\"x", {L"a", L"two wordsx"}},
      {L"a \"\" b", {L"a", L"", L"b"}},
      {L"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    EXPECT_EQ(SplitCommandLine(c.line), c.parameters);
  }
}

TEST(AgentCommandLine, OnlyTheFirstParameterInAnyCaseOfAsciiLettersMeansInstall) {
  struct Case {
    const wchar_t* line;
    bool install;
  };
  const Case cases[] = {
      {L"zx install", true},       {L"zx INSTALL", true},     {L"zx Install extra", true},
      {L"zx \"install\"", true},   {L"zx /install", false},   {L"zx -install", false},
      {L"zx other install", false}, {L"zx", false},           {L"zx installs", false},
      {L"zx \x0130nstall", false},  // only A to Z are lowered
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    EXPECT_EQ(IsInstallRequest(SplitCommandLine(c.line)), c.install);
  }
}

TEST(AgentCommandLine, ProgramDirEndsWithItsSeparator) {
  EXPECT_EQ(ProgramDirOf(L"C:\\Program Files\\ZX\\zx_agent.exe"), L"C:\\Program Files\\ZX\\");
  EXPECT_EQ(ProgramDirOf(L"C:zx_agent.exe"), L"C:");
  EXPECT_EQ(ProgramDirOf(L"zx_agent.exe"), L"");
}

TEST(AgentCommandLine, AutostartDataIsQuotedOnlyWhenThePathHasABlank) {
  EXPECT_EQ(AutostartValueData(L"C:\\ZX\\zx_agent.exe"), L"C:\\ZX\\zx_agent.exe");
  EXPECT_EQ(AutostartValueData(L"C:\\Program Files\\ZX\\zx_agent.exe"), L"\"C:\\Program Files\\ZX\\zx_agent.exe\"");
}

}  // namespace
}  // namespace zx
