#include "AutostartSwitch.h"

namespace zx {

MarkAfterClick SwitchAutostart(bool enabled, AutostartActions& actions) {
  const std::uint32_t refused = actions.Change(enabled);
  if (refused == 0) return {enabled, false};
  // Only a missing right is worth a prompt: whatever else refused the agent refuses the elevated
  // copy as well.
  if (refused == kErrorAccessDenied) {
    const ElevatedStep step = actions.ChangeElevated(enabled);
    switch (step.kind) {
      case ElevatedStep::Kind::kEnded:
        if (step.code == 0) return {enabled, false};
        break;
      case ElevatedStep::Kind::kNotStarted:
        // The user said no at the prompt: nothing happened, and the user knows it.
        if (step.code == kErrorCancelled) return {!enabled, false};
        break;
      case ElevatedStep::Kind::kAbandoned:
        return {enabled, false};  // the agent ends: nothing left to show
    }
  }
  // The value may have changed or not: the mark says whether the agent starts at the next log-on.
  return {actions.ValueIsTheAgents(), true};
}

}  // namespace zx
