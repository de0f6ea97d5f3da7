/*
 * Holds the arithmetic and wording for shifts, schedules and holidays. Times are minutes after
 * midnight, and the formatting functions share formatMinuteOfDay for clock times and oneDecimal
 * for hours. Shifts fall into three forms that the functions tell apart by countsMinutesOnly and
 * isSplitShift: measured by minutes, split in two periods, or one plain period. Nothing here keeps
 * state or reads the clock.
 */
#include "hr/attendance/shift_rules.h"

#include <cmath>
#include <cstdio>

#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "hr/attendance/day_evaluation.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An end at or before the start belongs to the next day: 22:00 to 06:00 is 360 + 1440 - 1320 =
// 480, and equal times make a full 1440.
std::int64_t spanMinutes(std::int64_t start, std::int64_t end) { return end > start ? end - start : end + 1440 - start; }

// Must name the same kinds as measuredByMinimum in day_evaluation.cpp, or the planned minutes
// shown would follow another rule than the evaluated day.
bool countsMinutesOnly(const WorkShift& shift) {
    return shift.kind == "open" || shift.kind == "flexible" || shift.kind == "remote";
}

std::string oneDecimal(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

}  // namespace

std::string formatMinuteOfDay(std::int64_t minutes) {
    // The remainder of a negative number is negative in C++, so 1440 is added and the remainder
    // taken again. The result stays within 0 to 1439, which keeps the text at five characters and
    // inside the buffer.
    const std::int64_t m = ((minutes % 1440) + 1440) % 1440;
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", static_cast<int>(m / 60), static_cast<int>(m % 60));
    return buffer;
}

std::optional<std::int64_t> parseTimeOfDay(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && isBlank(text[a])) ++a;
    while (b > a && isBlank(text[b - 1])) --b;
    const std::string_view t = text.substr(a, b - a);
    // Up to three digits are scanned so that a third one is noticed and refused: "123:00" stops
    // with i at 3. "8:30" stops at 1 and gives 8 * 60 + 30 = 510.
    std::size_t i = 0;
    while (i < t.size() && i < 3 && isDigit(t[i])) ++i;
    if (i < 1 || i > 2 || i >= t.size() || (t[i] != ':' && t[i] != '.')) return std::nullopt;
    const std::string_view minute = t.substr(i + 1);
    if (minute.size() != 2 || !isDigit(minute[0]) || !isDigit(minute[1])) return std::nullopt;
    // One or two digits are certain by now, so the conversion cannot throw.
    const int h = std::stoi(std::string(t.substr(0, i)));
    const int m = (minute[0] - '0') * 10 + (minute[1] - '0');
    if (h > 24 || m > 59) return std::nullopt;
    // Hour 24 wraps with its minutes: 24:30 is 1470 and becomes 30.
    return (h * 60 + m) % 1440;
}

std::int64_t shiftScheduledMinutes(const WorkShift& shift) {
    if (countsMinutesOnly(shift)) return shift.min_minutes;
    std::int64_t minutes = spanMinutes(shift.start_min, shift.end_min);
    // break_min applies to a single period only; in a split shift the pause already lies outside
    // both spans. 08:00–12:00 with 16:00–20:00 gives 240 + 240 = 480.
    if (isSplitShift(shift)) minutes += spanMinutes(*shift.start2_min, *shift.end2_min);
    else minutes -= shift.break_min;
    // A break longer than the shift would give a negative figure.
    return minutes < 0 ? 0 : minutes;
}

std::string shiftTimeText(const WorkShift& shift) {
    if (countsMinutesOnly(shift)) {
        if (shift.min_minutes == 0) return "—";
        return oneDecimal(static_cast<double>(shift.min_minutes) / 60.0) + " س";
    }
    std::string text = formatMinuteOfDay(shift.start_min) + " — " + formatMinuteOfDay(shift.end_min);
    if (isSplitShift(shift))
        text += " ، " + formatMinuteOfDay(*shift.start2_min) + " — " + formatMinuteOfDay(*shift.end2_min);
    return text;
}

std::string shiftSummaryText(const WorkShift& shift) {
    if (isSplitShift(shift))
        return formatMinuteOfDay(shift.start_min) + "–" + formatMinuteOfDay(shift.end_min) + " · " +
               formatMinuteOfDay(*shift.start2_min) + "–" + formatMinuteOfDay(*shift.end2_min);
    if (countsMinutesOnly(shift)) {
        // Whole hours drop the decimal here, unlike in shiftTimeText: 480 minutes read as 8 and
        // 450 as 7.5.
        const std::string hours = shift.min_minutes % 60 == 0 ? std::to_string(shift.min_minutes / 60)
                                                              : oneDecimal(static_cast<double>(shift.min_minutes) / 60.0);
        return hours + " س";
    }
    return formatMinuteOfDay(shift.start_min) + "–" + formatMinuteOfDay(shift.end_min);
}

std::string minutesAsHoursText(std::int64_t minutes) {
    if (minutes == 0) return "—";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02d", static_cast<long long>(minutes / 60), static_cast<int>(minutes % 60));
    return buffer;
}

std::map<std::int64_t, std::string> shiftNamesById(const std::vector<WorkShift>& shifts) {
    std::map<std::int64_t, std::string> names;
    // A shift without an id has no key and is left out; of two with the same id the later one
    // stays.
    for (const WorkShift& s : shifts)
        if (s.id) names[*s.id] = s.code + " — " + s.name;
    return names;
}

std::int64_t cycleDayIndex(std::int64_t day, std::optional<std::int64_t> start, std::int64_t cycleDays) {
    // A length of zero or less falls back to a week, which also keeps the remainders below from
    // dividing by zero.
    const std::int64_t n = cycleDays <= 0 ? 7 : cycleDays;
    if (!start) {
        if (n != 7) return 0;
        // 1970-01-01 was a Thursday (4 when Sunday is 0).
        return (((day + 4) % 7) + 7) % 7;
    }
    // Days before the start count backwards through the cycle: three days before it, in a cycle of
    // 14, k is -3 and the index 11.
    const std::int64_t k = day - *start;
    return ((k % n) + n) % n;
}

std::string scheduleKindText(const WorkSchedule& schedule) {
    if (isWeeklySchedule(schedule)) {
        std::int64_t working = 0;
        // A day may be listed without a shift; that is a rest day and not counted.
        for (const auto& [day, shift] : schedule.days)
            if (shift) ++working;
        return tesvar::tr("أسبوعي") + ": " + std::to_string(working) + " " + tesvar::tr("أيام عمل");
    }
    std::string text = tesvar::tr("دوّار") + " " + std::to_string(schedule.cycle_days) + " " + tesvar::tr("يوماً");
    // The date is isolated as left-to-right text so that its parts keep their order inside the
    // Arabic sentence.
    if (schedule.start_date && !schedule.start_date->empty())
        text += " " + tesvar::tr("من") + " " + isolateLeftToRight(*schedule.start_date);
    return text;
}

// The entries carry no id because they are not stored rows yet; each starts and ends on the same
// day.
std::vector<Holiday> fixedHolidaysOfYear(int year) {
    const std::string y = std::to_string(year);
    return {Holiday{std::nullopt, y + "-02-22", y + "-02-22", "يوم التأسيس", "national"},
            Holiday{std::nullopt, y + "-09-23", y + "-09-23", "اليوم الوطني", "national"}};
}

std::int64_t holidayDayCount(const Holiday& holiday) {
    // The difference leaves out one end, so a one-day holiday has difference 0 and count 1.
    const std::optional<std::int64_t> days = daysBetweenDates(holiday.day_from, holiday.day_to);
    return days ? *days + 1 : 0;
}

}  // namespace tesvar
