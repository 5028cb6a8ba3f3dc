// A click on the autostart mark through a stand-in for the registry and the elevated launcher:
// every outcome of the elevated step, the declined prompt among them, which Wine cannot produce.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AutostartSwitch.h"

namespace zx {
namespace {

using Kind = ElevatedStep::Kind;

// Answers each action with the values fixed at construction and appends every call to `calls`, so
// a case checks both the mark it gets and which steps the switch took, in order.
class StandInActions : public AutostartActions {
 public:
  StandInActions(std::uint32_t own, std::optional<ElevatedStep> step, bool valueIsTheAgents)
      : own_(own), step_(step), valueIsTheAgents_(valueIsTheAgents) {}

  std::uint32_t Change(bool enabled) override {
    Call(enabled ? "change on" : "change off");
    return own_;
  }
  // With no step given, an unexpected elevated call still returns a NotStarted result, and its
  // "elevated" entry in `calls` makes that case's comparison fail.
  ElevatedStep ChangeElevated(bool enabled) override {
    Call(enabled ? "elevated on" : "elevated off");
    return step_.value_or(ElevatedStep{Kind::kNotStarted, 0xDEAD});
  }
  bool ValueIsTheAgents() override {
    Call("value");
    return valueIsTheAgents_;
  }

  std::string calls;  // in order, separated by ", "

 private:
  // The separator goes only between entries: the first call gives "change on", the second turns it
  // into "change on, elevated on".
  void Call(const char* what) { calls += (calls.empty() ? "" : ", ") + std::string(what); }
  std::uint32_t own_;
  std::optional<ElevatedStep> step_;
  bool valueIsTheAgents_;
};

// The helpers keep the table rows short; kOn and kOff read as the expected state of the mark as
// well as the requested one.
constexpr ElevatedStep Ended(std::uint32_t exitCode) { return {Kind::kEnded, exitCode}; }
constexpr ElevatedStep NotStarted(std::uint32_t error) { return {Kind::kNotStarted, error}; }
constexpr bool kOn = true, kOff = false;

TEST(AutostartSwitch, TheElevatedStepOnlyAfterAccessDeniedAndTheMarkShowsWhatCameOfIt) {
  constexpr std::uint32_t kFileNotFound = 2;
  struct Case {
    const char* name;
    bool enabled;
    std::uint32_t own;                 // the agent's own change
    std::optional<ElevatedStep> step;  // the elevated copy, when asked for
    bool valueIsTheAgents;             // what the value holds afterwards
    bool mark, report;
    const char* calls;
  };
  // Each row gives the agent's own result, the elevated outcome and what the value holds, then the
  // expected mark, failure report and call order; "value" shows up only where the outcome alone
  // does not settle the mark, as in "removal refused, the agent's value", where the mark stays on
  // because the value is still the agent's.
  const Case cases[] = {
      {"own write", kOn, 0, {}, false, kOn, false, "change on"},
      {"own removal", kOff, 0, {}, true, kOff, false, "change off"},
      {"elevated write", kOn, 5, Ended(0), false, kOn, false, "change on, elevated on"},
      {"elevated removal", kOff, 5, Ended(0), true, kOff, false, "change off, elevated off"},
      {"prompt declined, on", kOn, 5, NotStarted(1223), true, kOff, false, "change on, elevated on"},
      {"prompt declined, off", kOff, 5, NotStarted(1223), false, kOn, false, "change off, elevated off"},
      {"removal refused, the agent's value", kOff, 5, Ended(5), true, kOn, true, "change off, elevated off, value"},
      {"removal refused, another value", kOff, 5, Ended(5), false, kOff, true, "change off, elevated off, value"},
      {"write refused", kOn, 5, Ended(5), false, kOff, true, "change on, elevated on, value"},
      {"the copy ended with 1223", kOn, 5, Ended(1223), false, kOff, true, "change on, elevated on, value"},
      {"the copy wrote, then failed", kOn, 5, Ended(1), true, kOn, true, "change on, elevated on, value"},
      {"the copy not found", kOn, 5, NotStarted(kFileNotFound), false, kOff, true, "change on, elevated on, value"},
      {"no start, no error code", kOff, 5, NotStarted(0), true, kOn, true, "change off, elevated off, value"},
      {"another refusal: no prompt", kOff, kFileNotFound, {}, true, kOn, true, "change off, value"},
      {"closed while the copy ran", kOn, 5, ElevatedStep{Kind::kAbandoned, 0}, false, kOn, false,
       "change on, elevated on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object per case keeps `calls` from carrying entries over from the previous row.
    StandInActions actions(c.own, c.step, c.valueIsTheAgents);
    const MarkAfterClick after = SwitchAutostart(c.enabled, actions);
    EXPECT_EQ(after.on, c.mark);
    EXPECT_EQ(after.reportFailure, c.report);
    EXPECT_EQ(actions.calls, c.calls);
  }
}

}  // namespace
}  // namespace zx
