#pragma once
// The evaluation of one employee-day: from the day's plan (a shift to work, a rest day, a holiday, a leave, or
// no schedule), the employee's punches and the bounds the run sets where neighbouring days' windows overlap,
// the status, the first and last counted punch and the worked, late, early and overtime minutes. Pure: no
// database, no clock. Durations are whole minutes truncated toward zero (59 seconds count as none).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hr/attendance/attendance_records.h"

namespace tesvar {

struct PlannedDay {
    LocalSeconds day = 0;             // local midnight at the start of the day
    std::optional<WorkShift> shift;   // set only when kind is "work"
    std::string kind = "unscheduled"; // "work", "rest", "holiday", "leave" or "unscheduled"
    // False for a work day before its schedule was assigned (unless the clerk counted those days): without
    // punches it is a day without a schedule, not an absence.
    bool absenceCounts = true;
};

struct DayEvaluation {
    std::string status;
    std::optional<LocalSeconds> firstIn;
    std::optional<LocalSeconds> lastOut;
    std::int64_t worked = 0;
    std::int64_t late = 0;
    std::int64_t early = 0;
    std::int64_t overtime = 0;
    bool operator==(const DayEvaluation&) const = default;
};

struct TimeSpan {
    LocalSeconds from = 0;
    LocalSeconds to = 0;
    bool operator==(const TimeSpan&) const = default;
};

// Whole minutes from one moment to another, truncated toward zero.
std::int64_t minutesBetween(LocalSeconds from, LocalSeconds to);
// Kind split with both second-period times set.
bool isSplitShift(const WorkShift& shift);
// The end of the shift in minutes after the day's midnight; past 1440 when it ends on the next day, and a
// shift whose end equals its start lasts 24 hours.
std::int64_t shiftEndMinute(const WorkShift& shift);
// The moments between which punches count for a work day with this shift (both ends included).
TimeSpan punchWindow(LocalSeconds day, const WorkShift& shift);
// The moments the planned day itself occupies; none for leave, unscheduled, and work without a shift.
std::optional<TimeSpan> shiftSpan(const PlannedDay& plan);
// The window the run uses when it settles overlaps: the punch window of a work day, else the span.
std::optional<TimeSpan> dayWindow(const PlannedDay& plan);
// Sorted, keeping a time only when it lies at least two whole minutes after the last one kept.
std::vector<LocalSeconds> dedupePunches(std::vector<LocalSeconds> times);

// The punch list may hold punches of other days; only those inside the day's window count.
DayEvaluation evaluateAttendanceDay(const PlannedDay& plan, std::span<const LocalSeconds> punches,
                                    std::optional<LocalSeconds> lower = std::nullopt,
                                    std::optional<LocalSeconds> upper = std::nullopt);

}  // namespace tesvar
