/*
 * Turns the shift settings into daily windows and works out when a shift opened at a given moment
 * must end. posShiftWindows builds the schedule, shiftWindowAt finds a window by minute of day,
 * and shiftWindowEnd puts its end on a calendar date. isShiftCloseDue and shiftTimeLeft both
 * follow that path from the opening moment. Comparisons run on local calendar milliseconds, and
 * nothing is kept between calls.
 */
#include "pos/shifts/shift_windows.h"

#include <algorithm>
#include <cstdio>

#include "core/format/numbers.h"

namespace tesvar {

namespace {
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kDayMs = 86'400'000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A missing key reads as empty text, which parseClockTime refuses, so an unset window is skipped
// like a malformed one.
std::string shiftWindowsSettingText(const LedgerSettings& settings, const std::string& key) {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
}

int minuteOfDay(const DateTime& m) { return m.hour * 60 + m.minute; }
}  // namespace

DateTime ShiftTime::localNow() const {
    const auto moment = now ? now() : std::chrono::system_clock::now();
    return toLocal ? toLocal(moment) : localDateTime(moment);
}

ShiftTime fixedZoneShiftTime(std::function<std::chrono::system_clock::time_point()> now, int offsetMinutes) {
    ShiftTime t;
    t.now = std::move(now);
    // Moves the UTC count by the offset before splitting it into a date: with +180, 21:30 becomes
    // 00:30 of the next day.
    t.toLocal = [offsetMinutes](std::chrono::system_clock::time_point moment) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
        return localFromMillis(ms + offsetMinutes * kMinuteMs);
    };
    return t;
}

std::optional<int> parseClockTime(std::string_view text) {
    const std::string_view t = trimmed(text);
    const auto colon = t.find(':');
    // Settles the shape before the digits are indexed: "8:05" has its colon at 1 and size 4, while
    // "8:5" is refused.
    if (colon == std::string_view::npos || colon < 1 || colon > 2 || t.size() != colon + 3) return std::nullopt;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (i != colon && !isDigit(t[i])) return std::nullopt;
    int hours = 0;
    for (std::size_t i = 0; i < colon; ++i) hours = hours * 10 + (t[i] - '0');
    const int minutes = (t[colon + 1] - '0') * 10 + (t[colon + 2] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

ShiftSchedule posShiftWindows(const LedgerSettings& settings) {
    ShiftSchedule s;
    for (int n = 1; n <= 3; ++n) {
        const std::string prefix = "pos.shift" + std::to_string(n);
        const auto start = parseClockTime(shiftWindowsSettingText(settings, prefix + "_start"));
        const auto end = parseClockTime(shiftWindowsSettingText(settings, prefix + "_end"));
        // With equal ends the past-midnight test in shiftWindowAt would hold at every minute, so
        // such a window is dropped.
        if (!start || !end || *start == *end) continue;
        s.windows.push_back({*start, *end});
    }
    const auto delay = parseIntOrNull(shiftWindowsSettingText(settings, "pos.shift_auto_close_after"));
    // Clamped while still 64-bit, so a huge setting can't overflow the cast to int.
    s.autoCloseDelayMinutes = static_cast<int>(std::clamp<std::int64_t>(delay.value_or(0), 0, 1440));
    s.enabled = shiftWindowsSettingText(settings, "pos.shifts_enabled") == "1" && !s.windows.empty();
    return s;
}

std::optional<ShiftWindow> shiftWindowAt(const ShiftSchedule& schedule, const DateTime& moment) {
    const int t = minuteOfDay(moment);
    for (const ShiftWindow& w : schedule.windows) {
        // 22:00 to 06:00 is 1320 to 360: 23:30 (1410) passes the first half, 05:00 (300) the
        // second, and 06:00 itself is outside.
        if (w.start < w.end ? (t >= w.start && t < w.end) : (t >= w.start || t < w.end)) return w;
    }
    return std::nullopt;
}

DateTime shiftWindowEnd(const ShiftWindow& window, const DateTime& moment) {
    const std::int64_t midnight = daysFromCivil(moment.year, moment.month, moment.day) * kDayMs;
    std::int64_t end = midnight + window.end * kMinuteMs;
    // For 22:00 to 06:00, a moment at 23:30 gets the next day's end; one at 02:00 is already on
    // the closing day.
    if (window.end < window.start && minuteOfDay(moment) >= window.start) end += kDayMs;
    return localFromMillis(end);
}

bool isShiftCloseDue(const ShiftSchedule& schedule, const DateTime& now, const DateTime& openedAt) {
    if (!schedule.enabled) return false;
    // The opening moment picks the window, not now; otherwise a shift running into the next window
    // would get a later deadline.
    const auto window = shiftWindowAt(schedule, openedAt);
    if (!window) return false;
    const std::int64_t due = localMillis(shiftWindowEnd(*window, openedAt)) + schedule.autoCloseDelayMinutes * kMinuteMs;
    return localMillis(now) > due;
}

std::optional<std::chrono::seconds> shiftTimeLeft(const ShiftSchedule& schedule, const DateTime& now, const DateTime& openedAt) {
    if (!schedule.enabled) return std::nullopt;
    const auto window = shiftWindowAt(schedule, openedAt);
    if (!window) return std::nullopt;
    const std::int64_t due = localMillis(shiftWindowEnd(*window, openedAt)) + schedule.autoCloseDelayMinutes * kMinuteMs;
    // The division drops part seconds, so zero already shows in the last 999 ms and at the due
    // moment, when isShiftCloseDue is still false.
    return std::chrono::seconds(std::max<std::int64_t>(0, (due - localMillis(now)) / 1000));
}

std::int64_t localMillis(const DateTime& m) {
    return daysFromCivil(m.year, m.month, m.day) * kDayMs + ((m.hour * 60 + m.minute) * 60 + m.second) * 1000LL + m.millisecond;
}

DateTime localFromMillis(std::int64_t millis) {
    std::int64_t days = millis / kDayMs;
    std::int64_t rest = millis % kDayMs;
    // Division truncates toward zero, so -1 gives day 0 and rest -1; this makes it day -1 at
    // 23:59:59.999.
    if (rest < 0) {
        rest += kDayMs;
        --days;
    }
    DateTime d = civilFromDays(days);
    d.hour = static_cast<int>(rest / 3'600'000);
    d.minute = static_cast<int>(rest / kMinuteMs % 60);
    d.second = static_cast<int>(rest / 1000 % 60);
    d.millisecond = static_cast<int>(rest % 1000);
    return d;
}

// Zero padding keeps the width fixed, so for four-digit years text order is time order.
std::string shiftMomentText(const DateTime& m) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", m.year, m.month, m.day, m.hour, m.minute, m.second,
                  m.millisecond);
    return buf;
}

}  // namespace tesvar
