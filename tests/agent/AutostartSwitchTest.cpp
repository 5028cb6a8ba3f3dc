// A click on the autostart mark through a stand-in for the registry and the elevated launcher:
// every outcome of the elevated step, the declined prompt among them, which Wine cannot produce.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AutostartSwitch.h"

namespace zx {
namespace {

using Kind = ElevatedStep::Kind;

class StandInActions : public AutostartActions {
 public:
  StandInActions(std::uint32_t own, std::optional<ElevatedStep> step, bool valueIsTheAgents)
      : own_(own), step_(step), valueIsTheAgents_(valueIsTheAgents) {}

  std::uint32_t Change(bool enabled) override {
    calls.push_back(enabled ? "change on" : "change off");
    return own_;
  }
  ElevatedStep ChangeElevated(bool enabled) override {
    calls.push_back(enabled ? "elevated on" : "elevated off");
    return step_.value_or(ElevatedStep{Kind::kNotStarted, 0xDEAD});
  }
  bool ValueIsTheAgents() override {
    calls.push_back("value");
    return valueIsTheAgents_;
  }

  std::vector<std::string> calls;

 private:
  std::uint32_t own_;
  std::optional<ElevatedStep> step_;
  bool valueIsTheAgents_;
};

TEST(AutostartSwitch, TheElevatedStepOnlyAfterAccessDeniedAndTheMarkShowsWhatCameOfIt) {
  constexpr std::uint32_t kFileNotFound = 2;
  struct Case {
    const char* name;
    bool enabled;
    std::uint32_t own;                 // the agent's own change
    std::optional<ElevatedStep> step;  // the elevated copy, when asked for
    bool valueIsTheAgents;
    bool mark, report;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"own write", true, 0, {}, false, true, false, {"change on"}},
      {"own removal", false, 0, {}, true, false, false, {"change off"}},
      {"elevated write", true, 5, ElevatedStep{Kind::kEnded, 0}, false, true, false, {"change on", "elevated on"}},
      {"elevated removal", false, 5, ElevatedStep{Kind::kEnded, 0}, true, false, false, {"change off", "elevated off"}},
      {"prompt declined, on",
       true,
       5,
       ElevatedStep{Kind::kNotStarted, 1223},
       true,
       false,
       false,
       {"change on", "elevated on"}},
      {"prompt declined, off",
       false,
       5,
       ElevatedStep{Kind::kNotStarted, 1223},
       false,
       true,
       false,
       {"change off", "elevated off"}},
      {"removal refused to the copy, the agent's value stays",
       false,
       5,
       ElevatedStep{Kind::kEnded, 5},
       true,
       true,
       true,
       {"change off", "elevated off", "value"}},
      {"removal refused to the copy, another program's value stays",
       false,
       5,
       ElevatedStep{Kind::kEnded, 5},
       false,
       false,
       true,
       {"change off", "elevated off", "value"}},
      {"write refused to the copy",
       true,
       5,
       ElevatedStep{Kind::kEnded, 5},
       false,
       false,
       true,
       {"change on", "elevated on", "value"}},
      {"the copy ended with 1223 itself",
       true,
       5,
       ElevatedStep{Kind::kEnded, 1223},
       false,
       false,
       true,
       {"change on", "elevated on", "value"}},
      {"the copy wrote and then failed",
       true,
       5,
       ElevatedStep{Kind::kEnded, 1},
       true,
       true,
       true,
       {"change on", "elevated on", "value"}},
      {"the copy not found",
       true,
       5,
       ElevatedStep{Kind::kNotStarted, kFileNotFound},
       false,
       false,
       true,
       {"change on", "elevated on", "value"}},
      {"a start that failed without an error code",
       false,
       5,
       ElevatedStep{Kind::kNotStarted, 0},
       true,
       true,
       true,
       {"change off", "elevated off", "value"}},
      {"another refusal: no prompt", false, kFileNotFound, {}, true, true, true, {"change off", "value"}},
      {"the agent closed while the copy ran",
       true,
       5,
       ElevatedStep{Kind::kAbandoned, 0},
       false,
       true,
       false,
       {"change on", "elevated on"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInActions actions(c.own, c.step, c.valueIsTheAgents);
    const MarkAfterClick after = SwitchAutostart(c.enabled, actions);
    EXPECT_EQ(after.on, c.mark);
    EXPECT_EQ(after.reportFailure, c.report);
    EXPECT_EQ(actions.calls, c.calls);
  }
}

}  // namespace
}  // namespace zx
