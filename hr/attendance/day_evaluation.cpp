/*
 * Turns one planned day and a list of punches into a status and minute counts.
 * evaluateAttendanceDay first sets apart the days without a shift to work. For a shift it takes
 * the span from punchWindow, narrows it by the caller's bounds, thins the punches inside through
 * dedupePunches and measures the first and last one kept against the shift. shiftSpan and
 * dayWindow give the spans by which days can be compared. Nothing is stored between calls. Moments
 * are in seconds and shift settings in minutes, hence the factors of 60.
 */
#include "hr/attendance/day_evaluation.h"

#include <algorithm>

namespace tesvar {

namespace {

constexpr LocalSeconds kDay = 86400;

// These kinds have no start to be late for, so the whole calendar day is their window and
// min_minutes their measure. countsMinutesOnly in shift_rules.cpp holds the same list; a new kind
// has to go into both.
bool measuredByMinimum(const WorkShift& shift) {
    return shift.kind == "open" || shift.kind == "flexible" || shift.kind == "remote";
}

DayEvaluation bare(std::string status) {
    DayEvaluation e;
    e.status = std::move(status);
    return e;
}

}  // namespace

std::int64_t minutesBetween(LocalSeconds from, LocalSeconds to) { return (to - from) / 60; }

bool isSplitShift(const WorkShift& shift) {
    return shift.kind == "split" && shift.start2_min.has_value() && shift.end2_min.has_value();
}

std::int64_t shiftEndMinute(const WorkShift& shift) {
    const bool split = isSplitShift(shift);
    const std::int64_t end = split ? *shift.end2_min : shift.end_min;
    // A split shift must also end after its second start, or an end past midnight could pass for
    // the same day. 22:00 to 06:00 is 1320 and 360, and gives 360 + 1440 = 1800.
    const bool sameDay = end > shift.start_min && (!split || end > *shift.start2_min);
    return sameDay ? end : end + 1440;
}

TimeSpan punchWindow(LocalSeconds day, const WorkShift& shift) {
    if (measuredByMinimum(shift)) return {day, day + kDay};
    return {day + (shift.start_min - shift.window_before) * 60, day + (shiftEndMinute(shift) + shift.window_after) * 60};
}

std::optional<TimeSpan> shiftSpan(const PlannedDay& plan) {
    if (plan.kind == "work" && plan.shift) {
        if (plan.shift->kind == "fixed" || plan.shift->kind == "split")
            return TimeSpan{plan.day + plan.shift->start_min * 60, plan.day + shiftEndMinute(*plan.shift) * 60};
        // Kinds measured by a minimum have no planned hours, so they occupy the whole day.
        return TimeSpan{plan.day, plan.day + kDay};
    }
    if (plan.kind == "rest" || plan.kind == "holiday") return TimeSpan{plan.day, plan.day + kDay};
    return std::nullopt;
}

std::optional<TimeSpan> dayWindow(const PlannedDay& plan) {
    if (plan.kind == "work" && plan.shift) return punchWindow(plan.day, *plan.shift);
    return shiftSpan(plan);
}

std::vector<LocalSeconds> dedupePunches(std::vector<LocalSeconds> times) {
    std::sort(times.begin(), times.end());
    std::vector<LocalSeconds> kept;
    kept.reserve(times.size());
    // The distance is taken from the last time kept, not from the last one seen. After 08:00:00,
    // 08:01:59 is one whole minute away and dropped, while 08:02:30 is two and kept.
    for (LocalSeconds t : times)
        if (kept.empty() || minutesBetween(kept.back(), t) >= 2) kept.push_back(t);
    return kept;
}

DayEvaluation evaluateAttendanceDay(const PlannedDay& plan, std::span<const LocalSeconds> punches,
                                    std::optional<LocalSeconds> lower, std::optional<LocalSeconds> upper) {
    if (plan.kind != "work" || !plan.shift) {
        const std::string status = plan.kind == "holiday"       ? "holiday"
                                   : plan.kind == "leave"       ? "leave"
                                   : plan.kind == "unscheduled" ? "unscheduled"
                                                                : "rest";
        const bool unscheduled = status == "unscheduled";
        // What is left here is leave: punches made on it are ignored.
        if (status != "rest" && status != "holiday" && !unscheduled) return bare(status);
        // A day off counts what was worked on it as overtime; its window ends before the next midnight.
        const LocalSeconds from = lower.value_or(plan.day), to = upper.value_or(plan.day + kDay);
        std::vector<LocalSeconds> inside;
        for (LocalSeconds t : punches)
            if (t >= from && t < to) inside.push_back(t);
        const std::vector<LocalSeconds> kept = dedupePunches(std::move(inside));
        DayEvaluation e = bare(status);
        if (unscheduled) {
            // No schedule to measure against: the day keeps its status and shows the punches as they came, a
            // single one as the entry; nothing is late, early or overtime without a shift.
            if (kept.empty()) return e;
            e.firstIn = kept.front();
            if (kept.size() < 2) return e;
            e.lastOut = kept.back();
            e.worked = minutesBetween(kept.front(), kept.back());
            return e;
        }
        // A lone punch on a rest day or holiday gives no duration and is not shown, unlike on an
        // unscheduled day.
        if (kept.size() < 2) return e;
        e.firstIn = kept.front();
        e.lastOut = kept.back();
        e.worked = minutesBetween(kept.front(), kept.back());
        e.overtime = e.worked;
        return e;
    }

    const WorkShift& shift = *plan.shift;
    TimeSpan window = punchWindow(plan.day, shift);
    // The caller's bounds can narrow a work day's window but not widen it.
    if (lower) window.from = std::max(window.from, *lower);
    if (upper) window.to = std::min(window.to, *upper);
    std::vector<LocalSeconds> inside;
    for (LocalSeconds t : punches)
        if (t >= window.from && t <= window.to) inside.push_back(t);
    const std::vector<LocalSeconds> kept = dedupePunches(std::move(inside));

    // A remote day counts as present without a punch, with zero minutes worked.
    if (kept.empty()) return bare(shift.kind == "remote" ? "present" : plan.absenceCounts ? "absent" : "unscheduled");
    if (kept.size() == 1) {
        DayEvaluation e = bare("missing");
        e.firstIn = kept.front();
        return e;
    }
    DayEvaluation e = bare("present");
    const LocalSeconds first = kept.front(), last = kept.back();
    e.firstIn = first;
    e.lastOut = last;
    const std::int64_t worked = minutesBetween(first, last);
    if (measuredByMinimum(shift)) {
        const std::int64_t minimum = shift.min_minutes;
        e.worked = worked;
        // With a minimum of 480 and ot_after 30, 450 worked minutes are 30 early and 520 are 40
        // overtime. A minimum of 0 yields neither.
        e.early = minimum > 0 && worked < minimum ? minimum - worked : 0;
        e.overtime = minimum > 0 && worked - minimum >= shift.ot_after ? worked - minimum : 0;
        return e;
    }
    const LocalSeconds start = plan.day + shift.start_min * 60;
    const LocalSeconds end = plan.day + shiftEndMinute(shift) * 60;
    const std::int64_t late = minutesBetween(start, first);
    // Grace is a threshold, not a deduction: with grace_in 10, arriving 10 minutes late counts 0
    // and 15 minutes late counts 15.
    e.late = late > shift.grace_in ? late : 0;
    const std::int64_t early = minutesBetween(last, end);
    e.early = early > shift.grace_out ? early : 0;
    std::int64_t net = worked;
    if (isSplitShift(shift)) {
        // The pause between the periods replaces break_min. For 08:00–12:00 and 16:00–20:00 it is
        // 240, so 720 minutes of presence leave 480. The second branch serves a second period that
        // starts after midnight: 23:00 to 01:00 is 60 + 1440 - 1380 = 120.
        const std::int64_t gap = *shift.start2_min > shift.end_min ? *shift.start2_min - shift.end_min
                                                                   : *shift.start2_min + 1440 - shift.end_min;
        net -= gap;
    } else {
        net -= shift.break_min;
    }
    // A stay shorter than the break would otherwise give negative work.
    e.worked = std::max<std::int64_t>(net, 0);
    // Overtime runs from the planned end, so arriving early raises worked but not overtime.
    // Reaching ot_after exactly is enough, and then the whole time counts.
    const std::int64_t overtime = minutesBetween(end, last);
    e.overtime = overtime >= shift.ot_after && overtime > 0 ? overtime : 0;
    return e;
}

}  // namespace tesvar
