#pragma once
// The shift windows of the settings and the rule that decides when an open shift is closed on its own.
// Everything here works on local wall-clock moments (the company's time zone has no summer time), taken
// from a ShiftTime so tests can put the clock and the zone where a case needs them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "core/dates/dates.h"

namespace tesvar {

// Start and end in minutes after midnight (0..1439); an end lower than the start runs past midnight.
struct ShiftWindow {
    int start = 0;
    int end = 0;
    bool operator==(const ShiftWindow&) const = default;
};

struct ShiftSchedule {
    bool enabled = false;
    std::vector<ShiftWindow> windows;  // at most three, in the order 1, 2, 3
    int autoCloseDelayMinutes = 0;     // 0..1440
};

// The clock and zone of the shift rules. Empty members take the system clock and the process's zone.
struct ShiftTime {
    std::function<std::chrono::system_clock::time_point()> now;
    std::function<DateTime(std::chrono::system_clock::time_point)> toLocal;

    DateTime localNow() const;
};
// A zone a fixed number of minutes east of UTC (Asia/Riyadh is +180 all year) and a clock the test moves.
ShiftTime fixedZoneShiftTime(std::function<std::chrono::system_clock::time_point()> now, int offsetMinutes);

// "H:MM" or "HH:MM" (trimmed, whole text), hours 0..23 and minutes 0..59 → minutes after midnight.
std::optional<int> parseClockTime(std::string_view text);
// The windows and delay of pos.shifts_enabled, pos.shiftN_start/end and pos.shift_auto_close_after.
ShiftSchedule posShiftWindows(const LedgerSettings& settings);
// The first window holding the moment's minute of day (seconds ignored).
std::optional<ShiftWindow> shiftWindowAt(const ShiftSchedule& schedule, const DateTime& moment);
// Where the window that holds `moment` ends: that day, or the next one for a window past midnight entered
// before midnight.
DateTime shiftWindowEnd(const ShiftWindow& window, const DateTime& moment);
// Due strictly after the end of the opening moment's window plus the delay; never for a shift opened
// outside every window, nor while the schedule is off.
bool isShiftCloseDue(const ShiftSchedule& schedule, const DateTime& now, const DateTime& openedAt);

// What is left of the opening moment's window (its end plus the delay, less now; 0 once past); none while the
// schedule is off or the shift was opened outside every window.
std::optional<std::chrono::seconds> shiftTimeLeft(const ShiftSchedule& schedule, const DateTime& now, const DateTime& openedAt);

// Milliseconds of a local moment on the civil calendar (comparisons and minute arithmetic).
std::int64_t localMillis(const DateTime& moment);
DateTime localFromMillis(std::int64_t millis);
// "yyyy-MM-ddTHH:mm:ss.SSS": the stored form of opened_at and closed_at.
std::string shiftMomentText(const DateTime& moment);

}  // namespace tesvar
