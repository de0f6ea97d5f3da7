#pragma once
// The texts and figures of shifts, schedules and holidays that the working-hours screen shows and the audit
// rows carry: times of day as text and back, a shift's planned minutes, the day number inside a schedule's
// cycle and the two holidays that fall on the same Gregorian date every year. Plain functions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hr/attendance/attendance_records.h"

namespace tesvar {

// HH:MM of the minutes taken modulo 1440 (−5 gives 23:55).
std::string formatMinuteOfDay(std::int64_t minutes);
// One or two digits of hour, ":" or ".", two digits of minute, blanks around allowed; hour at most 24, minute
// at most 59; the result modulo 1440 (24:00 reads as 0). None for anything else.
std::optional<std::int64_t> parseTimeOfDay(std::string_view text);
// The planned minutes of a shift as the shifts list shows them, never negative.
std::int64_t shiftScheduledMinutes(const WorkShift& shift);
// The list's time column: "08:00 — 17:00", a split shift's two periods joined by " ، ", or the hours of a shift
// measured by minutes ("8.0 س", "—" for none).
std::string shiftTimeText(const WorkShift& shift);
// The audit form: "08:00–12:00 · 16:00–20:00", "22:00–06:00", "7.5 س".
std::string shiftSummaryText(const WorkShift& shift);
// Whole hours, ":" and two-digit minutes (8:00, 7:30), or "—" for 0.
std::string minutesAsHoursText(std::int64_t minutes);
// Shift id → "code — name", for every shift given.
std::map<std::int64_t, std::string> shiftNamesById(const std::vector<WorkShift>& shifts);

// The day number of a date inside a cycle of n days. Without a start: the weekday (Sunday 0 … Saturday 6) for
// a week, day 0 for any other length. With one: the whole days since the start modulo n, never negative.
// Dates are given as days since 1970-01-01.
std::int64_t cycleDayIndex(std::int64_t day, std::optional<std::int64_t> start, std::int64_t cycleDays);
// The type text of the schedules list, each word translated: "أسبوعي: 6 أيام عمل", "دوّار 14 يوماً من ⁦2025-01-05⁩".
std::string scheduleKindText(const WorkSchedule& schedule);

// Founding Day (Y-02-22) and National Day (Y-09-23), both national.
std::vector<Holiday> fixedHolidaysOfYear(int year);
// Days from day_from to day_to, both included (0 when either is no date).
std::int64_t holidayDayCount(const Holiday& holiday);

}  // namespace tesvar
