#pragma once
// The agent's reminder check: which reminders are due, and the run of balloons that announces
// them. The tray and the clock are reached through small interfaces, so that the agent and the
// inspector tool take the same path.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "DateTime.h"
#include "IDString.h"
#include "Records.h"
#include "ReminderFile.h"
#include "VehicleLog.h"

namespace zx {

inline constexpr std::uint32_t kCheckStartDelayMs = 1000;  // Timer1
inline constexpr std::uint32_t kBalloonPauseMs = 1000;     // before each balloon
inline constexpr std::uint8_t kBalloonTimeoutSeconds = 10;

enum class BalloonKind : std::uint8_t { None = 0, Information = 1, Warning = 2, Error = 3 };

// The local date and time on the scale of DateLimit: days since 1899-12-30 00:00, the fraction
// being the time of day.
class ReminderClock {
 public:
  virtual ~ReminderClock() = default;
  virtual double Now() = 0;
};

// What the check needs of the tray icon and the message loop.
class ReminderNotifier {
 public:
  virtual ~ReminderNotifier() = default;
  // A plain pause: no window messages are processed during it.
  virtual void Pause(std::uint32_t milliseconds) = 0;
  // Replaces any balloon showing; returns whether the shell took it.
  virtual bool ShowBalloonNotice(std::string_view title, std::string_view text, BalloonKind kind,
                                 std::uint8_t timeoutSeconds) = 0;
  virtual std::uint32_t TickCount() = 0;
  // Handles the messages already waiting; does not wait for new ones.
  virtual void ProcessMessages() = 0;
  // Sleeps until a message arrives or the time is up, whichever comes first.
  virtual void WaitForMessage(std::uint32_t milliseconds) = 0;

  // Set when the user clicks a balloon (TrayIconBalloonHintClick).
  bool BalloonClicked = false;
};

// The highest odometer reading among the vehicle's refuels, 0 without any. Readings are unsigned
// in the log, so the highest is taken as unsigned.
std::uint32_t CurrentOdometer(const VehicleLogTables& log, const TVehicleRecord& vehicle);

// Whether the reminder is due at the odometer reading; the clock is read at each date comparison.
bool IsReminderDue(const TReminderRecord& reminder, std::uint32_t odometer, ReminderClock& clock);

// Processes messages until the balloon is clicked, more than `seconds` have passed, or stop()
// says so; in between it sleeps until a message arrives.
void WaitForBalloon(ReminderNotifier& notifier, std::uint8_t seconds, const std::function<bool()>& stop = {});

// Announces every due reminder: vehicles outer, reminders inner, each after a pause, then waits
// on it. The store may be released while a balloon is waited on ("Konec"); the check then stops
// and the remaining reminders are not announced. Raises nothing.
void CheckReminders(const VehicleLogTables& log, const ReminderTables& reminders,
                    const std::unique_ptr<TIDStrings>& store, ReminderClock& clock, ReminderNotifier& notifier);

}  // namespace zx
