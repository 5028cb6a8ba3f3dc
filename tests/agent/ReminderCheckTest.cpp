/*
 * Tests CheckReminders against vehicle and refuel tables, reminder tables, a text store read from
 * a written file, a fixed clock and a tray that keeps its own tick count. Time moves only when the
 * check pauses or waits, so the expected event lists carry exact tick stamps. The cases cover
 * which reminders are due (odometer, date, either), the order and spacing of the balloons, a click
 * ending a wait, and a store released mid-wait ending the check. WaitForBalloon's message loop and
 * the DateTimeToDays conversion get tests of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cp1250.h"
#include "DataWriter.h"
#include "MainProgram.h"
#include "ReminderCheck.h"
#include "TConst.h"
#include "TestFiles.h"

namespace zx {
namespace {

// Days since 1899-12-30, as DateTimeToDays counts them; the .5 is half a day.
constexpr double kNow = 45444.5;  // 2024-06-01 12:00
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Always returns `now`, and `reads` counts how often the check asked.
class FixedClock : public ReminderClock {
 public:
  double Now() override {
    ++reads;
    return now;
  }
  double now = kNow;
  int reads = 0;
};

// A tray with its own tick count: time passes only in pauses and waits. A click can be scheduled
// a given time after each balloon; it arrives as a message, so a wait ends when it comes.
class FakeTray : public ReminderNotifier {
 public:
  // The event is stamped before the tick advances, so "pause 1000 @100000" is followed by a show
  // at 101000.
  void Pause(std::uint32_t ms) override {
    events.push_back("pause " + std::to_string(ms) + " @" + std::to_string(tick));
    tick += ms;
  }
  // Records title|text|kind|timeout with the current tick and, when `clickAfter` is set, schedules
  // a click: a show at 101000 with clickAfter 2500 sets clickAt to 103500.
  bool ShowBalloonNotice(std::string_view title, std::string_view text, BalloonKind kind,
                         std::uint8_t timeout) override {
    events.push_back("show " + std::string(title) + "|" + std::string(text) + "|" +
                     std::to_string(static_cast<int>(kind)) + "|" + std::to_string(timeout) + " @" +
                     std::to_string(tick));
    if (clickAfter) clickAt = tick + *clickAfter;
    return true;
  }
  std::uint32_t TickCount() override { return tick; }
  // Delivers a scheduled click only once the tick has reached it, and only once, then runs
  // `onMessages`, through which a test can act in the middle of a wait.
  void ProcessMessages() override {
    ++processed;
    if (clickAt && tick >= *clickAt) {
      clickAt.reset();
      BalloonClicked = true;
    }
    if (onMessages) onMessages();
  }
  // Jumps the tick to the earliest of the wait's end, a pending click and a `wakeAt` still ahead:
  // waiting 10001 from 101000 with a click at 103500 ends at 103500.
  void WaitForMessage(std::uint32_t ms) override {
    ++sleeps;
    std::uint32_t until = tick + ms;
    if (clickAt && *clickAt < until) until = *clickAt;
    if (wakeAt && *wakeAt > tick && *wakeAt < until) until = *wakeAt;
    tick = until;
  }

  std::vector<std::string> events;
  // Starting at 100000 makes every stamp in the expected lists an offset that can be read off
  // directly.
  std::uint32_t tick = 100000;
  std::optional<std::uint32_t> clickAfter;
  std::optional<std::uint32_t> clickAt;
  std::optional<std::uint32_t> wakeAt;  // another message arrives then
  std::function<void()> onMessages;
  int processed = 0;
  int sleeps = 0;
};

struct CheckFixture : ::testing::Test {
  test::TempDir dir;
  std::unique_ptr<VehicleLogTables> log = std::make_unique<VehicleLogTables>();
  std::unique_ptr<ReminderTables> reminders = std::make_unique<ReminderTables>();
  std::unique_ptr<TIDStrings> store;
  FixedClock clock;
  FakeTray tray;

  // Texts 1 to 4 go into the store; each reminder refers to one of them by its textId, and 2
  // ("STK") is the one most cases expect.
  CheckFixture() {
    test::WriteFile(dir / "data.zxi", WriteTextStore(ProgramSignature, kScrambleKey, 1,
                                                     {"1;" + Ansi("Výměna oleje").str(), "2;STK", "3;Pneumatiky",
                                                      "4;" + Ansi("Dálniční známka").str()}));
    store = std::make_unique<TIDStrings>(dir / "data.zxi", kScrambleKey, true, ProgramSignature);
  }
  void Vehicle(std::string_view name, std::string_view key) {
    // The pre-increment fills the tables from index 1, so after each call the count equals the
    // last index used.
    log->Vehicles[++log->VehicleCount] = MakeVehicle(name, key);
  }
  void Refuel(std::string_view key, std::uint32_t odometer) {
    log->Refuels[++log->RefuelCount] = MakeRefuel(key, odometer, 40, 1500);
  }
  void Reminder(std::string_view key, std::uint8_t trigger, std::int32_t limit, double date, std::uint16_t textId) {
    // MakeReminder is built with ByOdometer and the trigger is then overwritten, so raw values
    // such as 3 or 255 can be tested.
    TReminderRecord r = MakeReminder(key, ReminderTrigger::ByOdometer, limit, date, textId);
    r.Trigger = trigger;
    reminders->Reminders[++reminders->ReminderCount] = r;
  }
  // The check receives `store` itself, not `*store`, which
  // AStoreReleasedDuringAWaitEndsTheCheckAtOnce relies on when it resets it.
  void Check() { CheckReminders(*log, *reminders, store, clock, tray); }
  // Keeps only "title|text|kind|timeout" from each show event, dropping the "show " prefix and the
  // " @tick" suffix.
  std::vector<std::string> Shows() const {
    std::vector<std::string> out;
    for (const auto& e : tray.events)
      if (e.rfind("show ", 0) == 0) out.push_back(e.substr(5, e.find(" @") - 5));
    return out;
  }
};

constexpr std::uint8_t kOdo = 0, kDate = 1, kEither = 2;

struct DueCase {
  const char* name;
  std::vector<std::uint32_t> readings;  // refuels of the vehicle, in log order
  std::uint8_t trigger;
  std::int32_t odometerLimit;
  double dateLimit;
  bool due;
};

// Each case rebuilds both tables and clears the events; Fabia's reading of 4000000000 would make
// every odometer reminder due if another vehicle's refuels counted.
TEST_F(CheckFixture, DecidesWhichRemindersAreDue) {
  const DueCase cases[] = {
      {"odometer above the limit", {1000}, kOdo, 999, kNaN, true},
      {"odometer equal to the limit", {1000}, kOdo, 1000, kNaN, true},
      {"odometer below the limit", {1000}, kOdo, 1001, kNaN, false},
      {"the highest reading counts, not the last", {5000, 9000, 7000}, kOdo, 8000, kNaN, true},
      {"no refuels: reading 0 reaches limit 0", {}, kOdo, 0, kNaN, true},
      {"no refuels: reading 0 reaches a negative limit", {}, kOdo, -5, kNaN, true},
      {"no refuels: reading 0 misses limit 1", {}, kOdo, 1, kNaN, false},
      {"reading above 2^31 against a large limit", {3000000000u}, kOdo, 2000000000, kNaN, true},
      {"reading above 2^31 is the highest", {3000000000u, 5}, kOdo, 2147483647, kNaN, true},
      {"date in the past", {}, kDate, 1 << 30, kNow - 1, true},
      {"date equal to the moment", {}, kDate, 1 << 30, kNow, true},
      {"date in the future", {}, kDate, 0, kNow + 1.0 / 86400000, false},
      {"date not a number", {}, kDate, 0, kNaN, false},
      {"either: odometer reached, date NaN", {500}, kEither, 500, kNaN, true},
      {"either: odometer reached, date in the future", {500}, kEither, 400, kNow + 100, true},
      {"either: odometer below, date reached", {500}, kEither, 501, kNow, true},
      {"either: odometer below, date in the future", {500}, kEither, 501, kNow + 0.5, false},
      {"either: odometer below, date NaN", {500}, kEither, 501, kNaN, false},
      {"trigger 3 is never due", {500}, 3, 0, kNow - 1, false},
      {"trigger 255 is never due", {500}, 255, 0, kNow - 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log = std::make_unique<VehicleLogTables>();
    reminders = std::make_unique<ReminderTables>();
    tray.events.clear();
    Vehicle("Octavia", "OCT");
    Vehicle("Fabia", "FAB");
    Refuel("FAB", 4000000000u);  // another vehicle's reading never counts
    for (auto reading : c.readings) Refuel("OCT", reading);
    Reminder("OCT", c.trigger, c.odometerLimit, c.dateLimit, 2);
    Check();
    EXPECT_EQ(Shows(), c.due ? std::vector<std::string>{"Octavia|STK|1|10"} : std::vector<std::string>{});
  }
}

// Octavia's two due reminders come before Fabia's even though Fabia's was added first. Text 99
// gives an empty text, and the XYZ reminder and the 60000 one show nothing. Each balloon waits
// 10001 ticks: shown at 101000, the wait ends at 111001, and a 1000 pause later the next balloon
// shows at 112001.
TEST_F(CheckFixture, AnnouncesVehiclesOuterRemindersInnerEachAfterAPauseAndAFullWait) {
  Vehicle("Octavia", "OCT");
  Vehicle("Fabia", "FAB");
  Refuel("OCT", 50000);
  Refuel("FAB", 20000);
  Reminder("FAB", kOdo, 10000, kNaN, 3);
  Reminder("OCT", kDate, 0, kNow - 10, 1);
  Reminder("XYZ", kOdo, 0, kNaN, 2);          // matches no vehicle
  Reminder("OCT", kOdo, 60000, kNaN, 2);      // not due
  Reminder("OCT", kEither, 40000, kNaN, 99);  // no such text
  Check();
  const std::string first = "show Octavia|" + Ansi("Výměna oleje").str() + "|1|10";
  EXPECT_EQ(tray.events, (std::vector<std::string>{"pause 1000 @100000", first + " @101000", "pause 1000 @111001",
                                                   "show Octavia||1|10 @112001", "pause 1000 @122002",
                                                   "show Fabia|Pneumatiky|1|10 @123002"}));
  // 123002 plus the last 10001-tick wait.
  EXPECT_EQ(tray.tick, 133003u) << "each wait runs a little over its 10 s";
  EXPECT_FALSE(tray.BalloonClicked);
}

TEST_F(CheckFixture, AReminderIsAnnouncedForEveryVehicleWithItsKeyWithTheSameReading) {
  Vehicle("Octavia", "OCT");
  Vehicle("Octavia II", "OCT");
  Vehicle("Octavia III", "OCTA");  // a longer key is another key
  Refuel("OCT", 1200);
  Reminder("OCT", kOdo, 1200, kNaN, 2);
  Check();
  EXPECT_EQ(Shows(), (std::vector<std::string>{"Octavia|STK|1|10", "Octavia II|STK|1|10"}));
}

// Each click comes 2500 after its balloon, so the shows fall at 101000, 104500 and 108000, and the
// last wait ends at the click at 110500.
TEST_F(CheckFixture, AClickEndsTheWaitAndTheNextBalloonFollowsAfterThePause) {
  Vehicle("Octavia", "OCT");
  Reminder("OCT", kOdo, 0, kNaN, 2);
  Reminder("OCT", kOdo, 0, kNaN, 3);
  Reminder("OCT", kOdo, 0, kNaN, 4);
  tray.clickAfter = 2500;
  Check();
  EXPECT_EQ(tray.events,
            (std::vector<std::string>{"pause 1000 @100000", "show Octavia|STK|1|10 @101000", "pause 1000 @103500",
                                      "show Octavia|Pneumatiky|1|10 @104500", "pause 1000 @107000",
                                      "show Octavia|" + Ansi("Dálniční známka").str() + "|1|10 @108000"}));
  EXPECT_EQ(tray.tick, 110500u);
}

// In neither case, reminders without vehicles nor vehicles without reminders, are messages
// processed at all.
TEST_F(CheckFixture, WithoutRemindersOrVehiclesNothingIsShownAndNothingPaused) {
  Vehicle("Octavia", "OCT");
  Check();
  EXPECT_TRUE(tray.events.empty());
  log = std::make_unique<VehicleLogTables>();
  Reminder("OCT", kOdo, 0, kNaN, 2);
  Check();
  EXPECT_TRUE(tray.events.empty());
  EXPECT_EQ(tray.processed, 0);
}

// `wakeAt` ends the first wait at 104000, where `onMessages` releases the store, so the Fabia
// balloon never shows.
TEST_F(CheckFixture, AStoreReleasedDuringAWaitEndsTheCheckAtOnce) {
  Vehicle("Octavia", "OCT");
  Vehicle("Fabia", "FAB");
  Reminder("OCT", kOdo, 0, kNaN, 2);
  Reminder("FAB", kOdo, 0, kNaN, 3);
  tray.wakeAt = 104000;
  tray.onMessages = [this] {
    if (tray.tick >= 104000) store.reset();  // "Konec" chosen three seconds into the first balloon
  };
  Check();
  EXPECT_EQ(Shows(), (std::vector<std::string>{"Octavia|STK|1|10"}));
  EXPECT_LT(tray.tick, 105000u) << "the wait does not run on to its end";
}

// The numbers show the wait is given in seconds: 10 becomes one sleep of 10001 ticks, and 0
// becomes a 1-tick sleep between two rounds of processing.
TEST(WaitForBalloon, ProcessesMessagesAtLeastOnceAndSleepsRatherThanSpins) {
  FakeTray tray;
  WaitForBalloon(tray, 0);
  EXPECT_EQ(tray.processed, 2);  // once, then once more after the 1 ms sleep shows the time is up
  EXPECT_EQ(tray.sleeps, 1);

  FakeTray clicked;
  clicked.BalloonClicked = true;
  WaitForBalloon(clicked, 10);
  EXPECT_EQ(clicked.processed, 1);
  EXPECT_EQ(clicked.sleeps, 0);

  FakeTray full;
  WaitForBalloon(full, 10);
  EXPECT_EQ(full.sleeps, 1) << "one sleep covers the whole wait when no message comes";
  EXPECT_EQ(full.tick - 100000, 10001u);
}

// Day 0 is 1899-12-30 and hour 9 adds 0.375; the step from 45351 on 29 February to 45352 on 1
// March shows the leap day counted.
TEST(ReminderDates, DaysCountFrom1899) {
  struct Case {
    int year, month, day, hour;
    double days;
  } cases[] = {
      {1899, 12, 30, 0, 0.0},
      {2024, 6, 1, 9, 45444.375},
      // January and February count in their own year, not in the one before.
      {2024, 1, 31, 0, 45322},
      {2024, 2, 15, 0, 45337},
      {2024, 2, 29, 0, 45351},
      {2024, 3, 1, 0, 45352},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    EXPECT_EQ(DateTimeToDays(c.year, c.month, c.day, c.hour, 0, 0, 0), c.days);
  }
  // Milliseconds count too: 23:59:59.999 is 86399.999 seconds into the day.
  EXPECT_DOUBLE_EQ(DateTimeToDays(2024, 6, 1, 23, 59, 59, 999), 45444 + 86399.999 / 86400);
}

}  // namespace
}  // namespace zx
