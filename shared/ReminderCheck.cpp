/*
 * Decides which reminders are due and announces them one balloon at a time. CheckReminders pairs
 * each vehicle with each reminder of the same key. It asks IsReminderDue, passing the vehicle's
 * highest odometer reading from CurrentOdometer. For a due reminder it pauses, shows a balloon,
 * and blocks in WaitForBalloon until a click, the timeout, or the release of the text store. The
 * notifier's BalloonClicked flag is shared state: it is cleared before each balloon and read while
 * waiting.
 */
#include "ReminderCheck.h"

#include <string>

namespace zx {

std::uint32_t CurrentOdometer(const VehicleLogTables& log, const TVehicleRecord& vehicle) {
  std::uint32_t result = 0;
  for (int k = 1; k <= log.RefuelCount; ++k) {
    const TRefuelRecord& refuel = log.Refuels[k];
    // SameText also compares the length bytes, so a key matches only a key of the same length.
    if (SameText(refuel.VehicleKey, vehicle.Key) && refuel.Odometer > result) result = refuel.Odometer;
  }
  return result;
}

bool IsReminderDue(const TReminderRecord& reminder, std::uint32_t odometer, ReminderClock& clock) {
  // An unsigned reading against a signed limit, compared exactly.
  const bool odometerReached = std::int64_t{odometer} >= std::int64_t{reminder.OdometerLimit};
  switch (reminder.Trigger) {
    case static_cast<std::uint8_t>(ReminderTrigger::ByOdometer):
      return odometerReached;
    case static_cast<std::uint8_t>(ReminderTrigger::ByDate):
      return clock.Now() >= reminder.DateLimit;  // false for a DateLimit that is not a number
    case static_cast<std::uint8_t>(ReminderTrigger::ByOdometerOrDate):
      return odometerReached || clock.Now() >= reminder.DateLimit;
    // Any other Trigger byte, such as 3, never makes a reminder due.
    default:
      return false;
  }
}

void WaitForBalloon(ReminderNotifier& notifier, std::uint8_t seconds, const std::function<bool()>& stop) {
  // At most 255 seconds, that is 255000 ms, so the product cannot overflow.
  const std::uint32_t limit = seconds * 1000u;
  const std::uint32_t start = notifier.TickCount();
  for (;;) {
    notifier.ProcessMessages();
    // Unsigned subtraction stays correct across the 32-bit tick wrap: start 0xFFFFFF00 and now
    // 0x100 give 0x200.
    const std::uint32_t elapsed = notifier.TickCount() - start;
    if (elapsed > limit) return;
    if (notifier.BalloonClicked) return;
    if (stop && stop()) return;
    // The extra millisecond carries the wait past the limit; at elapsed 10000 with limit 10000 it
    // waits 1 ms, and the next round sees elapsed above the limit.
    notifier.WaitForMessage(limit - elapsed + 1);
  }
}

void CheckReminders(const VehicleLogTables& log, const ReminderTables& reminders,
                    const std::unique_ptr<TIDStrings>& store, ReminderClock& clock, ReminderNotifier& notifier) {
  try {
    if (reminders.ReminderCount <= 0 || log.VehicleCount == 0) return;
    // The store is captured by reference, so a release during message processing is seen at the
    // next call.
    const auto released = [&store] { return !store; };
    for (int v = 1; v <= log.VehicleCount; ++v) {
      const TVehicleRecord& vehicle = log.Vehicles[v];
      for (int r = 1; r <= reminders.ReminderCount; ++r) {
        const TReminderRecord& reminder = reminders.Reminders[r];
        if (!SameText(reminder.VehicleKey, vehicle.Key)) continue;
        if (!IsReminderDue(reminder, CurrentOdometer(log, vehicle), clock)) continue;
        // Checked before the store is used for the text, because the text is read through the
        // store's pointer.
        if (released()) return;
        notifier.Pause(kBalloonPauseMs);
        notifier.BalloonClicked = false;
        const std::string text = store->TextOf(reminder.TextId);
        notifier.ShowBalloonNotice(vehicle.Name.view(), text, BalloonKind::Information, kBalloonTimeoutSeconds);
        // The wait ends early once the store is released, and the next due reminder then returns
        // at the check above.
        WaitForBalloon(notifier, kBalloonTimeoutSeconds, released);
      }
    }
  } catch (...) {
    // The check shows nothing of its own; whatever went wrong ends it quietly.
  }
}

}  // namespace zx
