#pragma once
// A click on the agent's autostart mark, decided without the platform. The agent first changes the
// value itself. Where Windows refuses that for want of rights (UAC: the agent never runs elevated),
// it asks for an elevated copy of itself to take the one step, which Windows confirms with its
// prompt, and the mark then shows what came of it.

#include <cstdint>

namespace zx {

// The Windows error codes the decision tells apart.
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorCancelled = 1223;  // the user declined the elevation prompt

// How the elevated step went.
struct ElevatedStep {
  enum class Kind {
    kEnded,       // it ran to its end; code is its exit code
    kNotStarted,  // it could not be started; code is the launcher's error
    kAbandoned,   // the agent was closed while it ran
  };
  Kind kind;
  std::uint32_t code;
};

// What a click needs from the platform.
class AutostartActions {
 public:
  virtual ~AutostartActions() = default;
  // The agent's own write (enabled) or removal of the value: 0, or the error of the refused call.
  virtual std::uint32_t Change(bool enabled) = 0;
  // Starts the elevated copy for the same change and waits for it while the agent's messages are
  // handled.
  virtual ElevatedStep ChangeElevated(bool enabled) = 0;
  // Whether the value holds exactly what the agent would write.
  virtual bool ValueIsTheAgents() = 0;
};

// What the agent shows after the click.
struct MarkAfterClick {
  bool on;             // the mark's state
  bool reportFailure;  // the failure's message, once ("Failed to set data for…" / "Failed to delete…")
};

// The click that sets the mark to `enabled`.
MarkAfterClick SwitchAutostart(bool enabled, AutostartActions& actions);

}  // namespace zx
