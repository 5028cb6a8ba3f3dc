#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AgentCommandLine.h"
#include "CommandLine.h"

namespace zx {
namespace {

TEST(AgentCommandLine, OnlyTheFirstParameterInAnyCaseOfAsciiLettersMeansInstall) {
  struct Case {
    const wchar_t* line;
    bool install;
  };
  const Case cases[] = {
      {L"zx install", true},   {L"zx INSTALL", true},       {L"zx Install extra", true},  {L"zx \"install\"", true},
      {L"zx /install", false}, {L"zx -install", false},     {L"zx other install", false}, {L"zx", false},
      {L"zx installs", false}, {L"zx \x0130nstall", false},  // only A to Z are lowered
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    EXPECT_EQ(IsInstallRequest(SplitParameters(c.line)), c.install);
  }
}

TEST(AgentCommandLine, AutostartDataIsQuotedOnlyWhenThePathHasABlank) {
  EXPECT_EQ(AutostartValueData(L"C:\\ZX\\zx_agent.exe"), L"C:\\ZX\\zx_agent.exe");
  EXPECT_EQ(AutostartValueData(L"C:\\Program Files\\ZX\\zx_agent.exe"), L"\"C:\\Program Files\\ZX\\zx_agent.exe\"");
}

}  // namespace
}  // namespace zx
