#include <gtest/gtest.h>

#include <optional>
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

TEST(AgentCommandLine, AutostartOnOrOffInAnyCaseOfAsciiLettersIsTheElevatedStep) {
  struct Case {
    const wchar_t* line;
    std::optional<bool> request;
  };
  const Case cases[] = {
      {L"zx autostart on", true},
      {L"zx AUTOSTART OFF", false},
      {L"zx Autostart On more", true},
      {L"zx \"autostart\" \"off\"", false},
      {L"zx autostart", std::nullopt},
      {L"zx autostart yes", std::nullopt},
      {L"zx autostart \x0130n", std::nullopt},  // only A to Z are lowered
      {L"zx /autostart on", std::nullopt},
      {L"zx install autostart on", std::nullopt},
      {L"zx on autostart", std::nullopt},
      {L"zx", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    EXPECT_EQ(AutostartRequest(SplitParameters(c.line)), c.request);
  }
  // What the agent passes to its elevated copy is read back as the same step.
  for (bool enabled : {true, false})
    EXPECT_EQ(AutostartRequest(SplitParameters(L"\"C:\\Program Files\\zx_agent.exe\" " + AutostartParameters(enabled))),
              enabled);
}

TEST(AgentCommandLine, AutostartDataIsQuotedOnlyWhenThePathHasABlank) {
  EXPECT_EQ(AutostartValueData(L"C:\\ZX\\zx_agent.exe"), L"C:\\ZX\\zx_agent.exe");
  EXPECT_EQ(AutostartValueData(L"C:\\Program Files\\ZX\\zx_agent.exe"), L"\"C:\\Program Files\\ZX\\zx_agent.exe\"");
}

}  // namespace
}  // namespace zx
