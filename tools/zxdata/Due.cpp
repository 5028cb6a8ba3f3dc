// zxdata due: the balloons that the agent would show for the files of a folder at a given local
// time, in order, one line each: title, a tab, text (UTF-8). The agent's own check runs, with a
// notifier that prints instead of showing and lets no time pass.

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "Cp1250.h"
#include "DataJson.h"
#include "IDString.h"
#include "MainProgram.h"
#include "ReminderCheck.h"
#include "TConst.h"
#include "Tool.h"

namespace zx::tool {

namespace {

class FixedClock : public ReminderClock {
 public:
  explicit FixedClock(double now) : now_(now) {}
  double Now() override { return now_; }

 private:
  double now_;
};

class LocalClock : public ReminderClock {
 public:
  double Now() override {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm local = *std::localtime(&seconds);
    return DateTimeToDays(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<int>(ms));
  }
};

// Prints each balloon; the pauses and waits take no time, so every wait runs out at once.
class PrintingNotifier : public ReminderNotifier {
 public:
  void Pause(std::uint32_t milliseconds) override { tick_ += milliseconds; }
  bool ShowBalloonNotice(std::string_view title, std::string_view text, BalloonKind, std::uint8_t) override {
    Print(Cp1250ToUtf8(title) + "\t" + Cp1250ToUtf8(text) + "\n");
    return true;
  }
  std::uint32_t TickCount() override { return tick_; }
  void ProcessMessages() override {}
  void WaitForMessage(std::uint32_t milliseconds) override { tick_ += milliseconds; }

 private:
  std::uint32_t tick_ = 0;
};

}  // namespace

int Due(const Args& args) {
  std::string dir;
  std::unique_ptr<ReminderClock> clock;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--now") {
      if (i + 1 >= args.size()) throw UsageError{"due: --now needs YYYY-MM-DDTHH:MM:SS"};
      auto now = ParseDateTime(args[++i]);
      if (!now) throw UsageError{"due: --now " + args[i] + ": a date and time YYYY-MM-DDTHH:MM:SS is expected"};
      clock = std::make_unique<FixedClock>(*now);
    } else if (dir.empty() && args[i].rfind("--", 0) != 0) {
      dir = args[i];
    } else {
      throw UsageError{"due: unexpected argument " + args[i]};
    }
  }
  if (dir.empty()) throw UsageError{"due: DIR is missing"};
  if (!clock) clock = std::make_unique<LocalClock>();

  const auto folder = PathArg(dir);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) throw UsageError{"due: " + dir + ": no such directory"};
  // Program-wide in the agent; too large for the stack.
  static VehicleLogTables log;
  static ReminderTables reminders;
  auto store = std::make_unique<TIDStrings>(folder / std::string(kTextStoreFile), kScrambleKey, true, ProgramSignature);
  // The agent creates a missing log; the tool only reads, so a missing log gives no vehicles.
  if (std::filesystem::exists(folder / std::string(kLogFile))) LoadVehicleLog(log, folder / std::string(kLogFile));
  LoadReminders(reminders, folder / std::string(kReminderFile));

  PrintingNotifier notifier;
  CheckReminders(log, reminders, store, *clock, notifier);
  return 0;
}

}  // namespace zx::tool
