/*
 * Checks the shift window rules without a database: reading clock times and settings, finding the
 * window a shift was opened in, and deciding when its close is due and how long is left. Settings
 * go in as text and become a schedule, which is then asked about fixed local moments. The last
 * test covers how an instant becomes local time in a given zone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pos/shifts/shift_windows.h"

namespace tesvar {
namespace {

// A text that does not parse is reported as a failure, yet the test goes on with a default
// DateTime instead of reading an empty optional.
DateTime at(const std::string& text) {
    auto m = parseIsoDateTime(text);
    EXPECT_TRUE(m) << text;
    return m.value_or(DateTime{});
}

// The delay stays text, as settings are, so tests can also pass values that are no number.
LedgerSettings twoWindows(std::string delay = "0") {
    return {{"pos.shifts_enabled", "1"}, {"pos.shift1_start", "08:00"}, {"pos.shift1_end", "16:00"},
            {"pos.shift2_start", "16:00"}, {"pos.shift2_end", "01:00"}, {"pos.shift_auto_close_after", delay}};
}

TEST(ShiftWindows, ClockTimesParseOnlyInTheirForm) {
    const struct {
        const char* text;
        // Minutes since midnight: 7:05 gives 7 * 60 + 5 = 425. An empty optional marks text that
        // must be refused.
        std::optional<int> minutes;
    } cases[] = {{"7:05", 425}, {" 08:00 ", 480}, {"23:59", 1439}, {"0:00", 0}, {"24:00", std::nullopt},
                 {"9:5", std::nullopt}, {"", std::nullopt}, {"12:60", std::nullopt}, {"123:00", std::nullopt},
                 {"12:00:00", std::nullopt}, {"a1:00", std::nullopt}, {":30", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(parseClockTime(c.text), c.minutes) << c.text;
}

TEST(ShiftWindows, BadSettingsDropOnlyTheirWindowAndTheDelayIsClamped) {
    // Window 1 starts and ends at the same time and window 2 starts at 24:00, so both are dropped.
    // Only window 3 remains, 425 to 900, and the schedule is still enabled.
    LedgerSettings s{{"pos.shifts_enabled", "1"}, {"pos.shift1_start", "09:00"}, {"pos.shift1_end", "09:00"},
                     {"pos.shift2_start", "24:00"}, {"pos.shift2_end", "02:00"}, {"pos.shift3_start", "7:05"},
                     {"pos.shift3_end", "15:00"}};
    ShiftSchedule schedule = posShiftWindows(s);
    ASSERT_EQ(schedule.windows.size(), 1u);
    EXPECT_EQ(schedule.windows[0], (ShiftWindow{425, 900}));
    EXPECT_TRUE(schedule.enabled);

    // The delay is held between 0 and 1440 minutes, one full day, and text that is no number
    // counts as 0.
    for (const auto& [delay, minutes] : std::initializer_list<std::pair<const char*, int>>{
             {"90", 90}, {"-5", 0}, {"5000", 1440}, {"abc", 0}, {"", 0}})
        EXPECT_EQ(posShiftWindows(twoWindows(delay)).autoCloseDelayMinutes, minutes) << delay;

    // Switched on without one valid window, or with the switch missing: off.
    EXPECT_FALSE(posShiftWindows({{"pos.shifts_enabled", "1"}, {"pos.shift1_start", "9:5"}}).enabled);
    LedgerSettings off = twoWindows();
    off.erase("pos.shifts_enabled");
    EXPECT_FALSE(posShiftWindows(off).enabled);
    // The switch is compared as text: "true" does not turn shifts on, though both windows are
    // valid.
    off["pos.shifts_enabled"] = "true";
    EXPECT_FALSE(posShiftWindows(off).enabled);
}

TEST(ShiftWindows, WindowsPastMidnightEndOnTheRightDay) {
    const ShiftSchedule s = posShiftWindows(twoWindows());
    const struct {
        const char* opened;
        // The start, in minutes since midnight, tells which window was found. At 16:00 sharp the
        // first window is over and the second (960) begins. An opening at 00:20 belongs to the
        // window begun the evening before, so its end is on the same date.
        std::optional<int> windowStart;
        const char* end;
    } cases[] = {
        {"2026-03-10T15:59:00", 480, "2026-03-10T16:00:00"},
        {"2026-03-10T16:00:00", 960, "2026-03-11T01:00:00"},
        {"2026-03-10T23:30:00", 960, "2026-03-11T01:00:00"},
        {"2026-03-11T00:20:00", 960, "2026-03-11T01:00:00"},
        {"2026-03-11T02:00:00", std::nullopt, nullptr},
        {"2026-03-11T07:59:59", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        const auto w = shiftWindowAt(s, at(c.opened));
        // This must stay an ASSERT: it leaves the test on a mismatch, so a case without a window
        // never hands its null end to at().
        ASSERT_EQ(w ? std::optional<int>(w->start) : std::nullopt, c.windowStart) << c.opened;
        if (w) EXPECT_EQ(shiftMomentText(shiftWindowEnd(*w, at(c.opened))), shiftMomentText(at(c.end))) << c.opened;
    }
}

TEST(ShiftWindows, ACloseIsDueOnlyStrictlyAfterTheEndAndTheDelay) {
    // With a delay of 90 the 16:00 end moves to 17:30, and that exact moment is still not due. One
    // millisecond past the limit is enough.
    const struct {
        const char* delay;
        const char* opened;
        const char* now;
        bool due;
    } cases[] = {
        {"0", "2026-03-10T15:59:00", "2026-03-10T16:00:00.000", false},
        {"0", "2026-03-10T15:59:00", "2026-03-10T16:00:00.001", true},
        {"0", "2026-03-10T23:30:00", "2026-03-11T00:59:59", false},
        {"0", "2026-03-10T23:30:00", "2026-03-11T01:00:01", true},
        {"0", "2026-03-11T00:20:00", "2026-03-11T01:00:30", true},
        {"0", "2026-03-11T02:00:00", "2026-03-12T09:00:00", false},  // outside every window: never
        {"90", "2026-03-10T09:00:00", "2026-03-10T17:30:00", false},
        {"90", "2026-03-10T09:00:00", "2026-03-10T17:30:01", true},
    };
    // The current moment comes before the opening one in this call; both have the same type, so
    // the compiler would not notice a swap.
    for (const auto& c : cases)
        EXPECT_EQ(isShiftCloseDue(posShiftWindows(twoWindows(c.delay)), at(c.now), at(c.opened)), c.due)
            << c.opened << " → " << c.now << " delay " << c.delay;
    LedgerSettings off = twoWindows();
    off["pos.shifts_enabled"] = "0";
    EXPECT_FALSE(isShiftCloseDue(posShiftWindows(off), at("2026-03-12T09:00:00"), at("2026-03-10T09:00:00")));
}

TEST(ShiftWindows, TheTimeLeftRunsToTheWindowsEndPlusTheDelay) {
    const ShiftSchedule s = posShiftWindows(twoWindows("30"));
    // The limit is 16:00 plus 30 minutes, so 90 minutes remain at 15:00. The next case runs over
    // midnight, from 00:50 to 01:30, which is 2400 seconds.
    EXPECT_EQ(shiftTimeLeft(s, at("2026-03-10T15:00:00"), at("2026-03-10T09:00:00")), std::chrono::seconds(5400));
    EXPECT_EQ(shiftTimeLeft(s, at("2026-03-11T00:50:00"), at("2026-03-10T23:30:00")), std::chrono::seconds(2400));
    // Past the limit the answer is zero, never negative. An empty result means something else: the
    // shift lies in no window and has no end.
    EXPECT_EQ(shiftTimeLeft(s, at("2026-03-11T09:00:00"), at("2026-03-10T23:30:00")), std::chrono::seconds(0));
    EXPECT_EQ(shiftTimeLeft(s, at("2026-03-11T03:00:00"), at("2026-03-11T02:00:00")), std::nullopt);
}

TEST(ShiftWindows, TheInjectedZoneDecidesTheLocalMoment) {
    // 2026-03-10 21:30 UTC is 00:30 the next day in Riyadh.
    const auto utc = std::chrono::system_clock::time_point(std::chrono::seconds(1773178200));
    // The offset is in minutes east of UTC. The same instant is read again with offset 0 below, so
    // only the zone can change the date.
    const ShiftTime riyadh = fixedZoneShiftTime([utc] { return utc; }, 180);
    EXPECT_EQ(shiftMomentText(riyadh.localNow()), "2026-03-11T00:30:00.000");
    const ShiftTime utcZone = fixedZoneShiftTime([utc] { return utc; }, 0);
    EXPECT_EQ(shiftMomentText(utcZone.localNow()), "2026-03-10T21:30:00.000");
}

}  // namespace
}  // namespace tesvar
