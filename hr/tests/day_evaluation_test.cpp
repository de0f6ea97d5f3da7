// The evaluation of one day against its plan: the worked examples of fixed, split, night, flexible, remote,
// rest, holiday, leave and unscheduled days, with the truncation, repeat and window rules pinned.
#include <gtest/gtest.h>

#include "hr/attendance/day_evaluation.h"

namespace tesvar {
namespace {

// Takes "2025-03-03 08:00" or the same with seconds; 16 characters means the seconds are missing.
// The result is dereferenced unchecked, so test data must be readable.
LocalSeconds at(const std::string& text) { return *parsePunchTime(text.size() == 16 ? text + ":00" : text); }

// The defaults pinned by the examples below: 08:00 to 17:00, 60 minutes of break, 15 minutes of
// grace on entry and overtime counted from 30 minutes.
WorkShift fixedShift() { return WorkShift{.id = 1, .code = "D", .name = "نهاري"}; }
// The periods are 08:00 to 12:00 and 16:00 to 20:00. Without the second one the shift keeps its
// kind but runs to 17:00, and is then evaluated like a fixed shift with its break.
WorkShift splitShift(bool withSecond = true) {
    WorkShift s = fixedShift();
    s.kind = "split";
    s.end_min = 720;
    if (withSecond) {
        s.start2_min = 960;
        s.end2_min = 1200;
    } else {
        s.end_min = 1020;
    }
    return s;
}
// 22:00 to 06:00. An end below the start means the next morning, so shiftEndMinute gives 360 +
// 1440 = 1800.
WorkShift nightShift() {
    WorkShift s = fixedShift();
    s.start_min = 1320;
    s.end_min = 360;
    return s;
}
// For kinds judged by time worked instead of by start and end; a minimum of 0 means there is
// nothing to fall short of or exceed.
WorkShift measuredShift(const std::string& kind, int minimum) {
    WorkShift s = fixedShift();
    s.kind = kind;
    s.min_minutes = minimum;
    return s;
}

PlannedDay work(const WorkShift& shift, const std::string& day = "2025-03-03") {
    return PlannedDay{*parseDayStart(day), shift, "work"};
}
PlannedDay off(const std::string& kind, const std::string& day = "2025-03-03") {
    return PlannedDay{*parseDayStart(day), std::nullopt, kind};
}

struct Case {
    const char* name;
    PlannedDay plan;
    std::vector<std::string> punches;  // on 2025-03-03 unless a full date is given
    std::optional<std::string> lower;
    std::optional<std::string> upper;
    std::string status;
    std::optional<std::string> first;
    std::optional<std::string> last;
    std::int64_t worked, late, early, overtime;
};

// Up to 8 characters is a time alone, such as 08:15:59, and gets the default date. Longer text
// already carries its own, which the night shifts need for the following morning.
std::string onDay(const std::string& t) { return t.size() <= 8 ? "2025-03-03 " + t : t; }

TEST(DayEvaluation, TheWorkedExamples) {
    // The last four numbers are worked, late, early and overtime minutes. In the first row 07:55
    // to 17:40 is 585, less the 60 of break, so 525, with 40 after 17:00. The split shift loses
    // its gap instead: 720 - 240 = 480. Flexible shifts lose no break: 09:00 to 16:00 is 420, and
    // the 60 missing from 480 count as early.
    const std::vector<Case> cases = {
        {"early in, late out", work(fixedShift()), {"07:55", "17:40"}, {}, {}, "present", "07:55", "17:40", 525, 0, 0, 40},
        {"late and early", work(fixedShift()), {"08:20", "16:50"}, {}, {}, "present", "08:20", "16:50", 450, 20, 10, 0},
        {"inside the grace", work(fixedShift()), {"08:15", "17:29"}, {}, {}, "present", "08:15", "17:29", 494, 0, 0, 0},
        {"over the grace counts in full", work(fixedShift()), {"08:16", "17:30"}, {}, {}, "present", "08:16", "17:30", 494, 16, 0, 30},
        {"seconds are truncated", work(fixedShift()), {"08:15:59", "17:00"}, {}, {}, "present", "08:15:59", "17:00", 464, 0, 0, 0},
        {"a repeat within two minutes counts once", work(fixedShift()), {"08:00:00", "08:01:59", "17:00"}, {}, {}, "present", "08:00", "17:00", 480, 0, 0, 0},
        {"two punches thirty seconds apart", work(fixedShift()), {"08:00:00", "08:00:30"}, {}, {}, "missing", "08:00", {}, 0, 0, 0, 0},
        {"outside the window", work(fixedShift()), {"05:59", "12:00"}, {}, {}, "missing", "12:00", {}, 0, 0, 0, 0},
        {"no punch", work(fixedShift()), {}, {}, {}, "absent", {}, {}, 0, 0, 0, 0},
        {"split shift deducts its gap", work(splitShift()), {"08:00", "20:00"}, {}, {}, "present", "08:00", "20:00", 480, 0, 0, 0},
        {"split without a second period", work(splitShift(false)), {"08:00", "17:00"}, {}, {}, "present", "08:00", "17:00", 480, 0, 0, 0},
        {"night shift with the next day's cut", work(nightShift()), {"21:50", "2025-03-04 06:45", "2025-03-04 07:55"}, {}, "2025-03-04 06:59:59", "present", "21:50", "06:45", 475, 0, 0, 45},
        {"night shift without a cut", work(nightShift()), {"21:50", "2025-03-04 06:45", "2025-03-04 07:55"}, {}, {}, "present", "21:50", "07:55", 545, 0, 0, 115},
        {"flexible short", work(measuredShift("flexible", 480)), {"09:00", "16:00"}, {}, {}, "present", "09:00", "16:00", 420, 0, 60, 0},
        {"flexible long", work(measuredShift("flexible", 480)), {"09:00", "18:00"}, {}, {}, "present", "09:00", "18:00", 540, 0, 0, 60},
        {"flexible overtime below its threshold", work(measuredShift("flexible", 480)), {"09:00", "17:20"}, {}, {}, "present", "09:00", "17:20", 500, 0, 0, 0},
        {"flexible without a minimum", work(measuredShift("flexible", 0)), {"09:00", "20:00"}, {}, {}, "present", "09:00", "20:00", 660, 0, 0, 0},
        {"remote without punches", work(measuredShift("remote", 480)), {}, {}, {}, "present", {}, {}, 0, 0, 0, 0},
        {"remote with one punch", work(measuredShift("remote", 480)), {"09:00"}, {}, {}, "missing", "09:00", {}, 0, 0, 0, 0},
        {"rest day worked", off("rest"), {"10:00", "14:30"}, {}, {}, "rest", "10:00", "14:30", 270, 0, 0, 270},
        {"holiday with one punch", off("holiday"), {"10:00"}, {}, {}, "holiday", {}, {}, 0, 0, 0, 0},
        {"leave ignores punches", off("leave"), {"08:00", "17:00"}, {}, {}, "leave", {}, {}, 0, 0, 0, 0},
        {"unscheduled shows its punches", off("unscheduled"), {"08:00", "17:00"}, {}, {}, "unscheduled", "08:00", "17:00", 540, 0, 0, 0},
        {"unscheduled with one punch has it as the entry", off("unscheduled"), {"09:10"}, {}, {}, "unscheduled", "09:10", {}, 0, 0, 0, 0},
        {"unscheduled without punches", off("unscheduled"), {}, {}, {}, "unscheduled", {}, {}, 0, 0, 0, 0},
        {"unscheduled keeps to its own day", off("unscheduled"), {"2025-03-04 08:00"}, {}, {}, "unscheduled", {}, {}, 0, 0, 0, 0},
        {"a lower bound drops earlier punches", work(fixedShift()), {"06:30", "08:05", "17:00"}, "07:00", {}, "present", "08:05", "17:00", 475, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LocalSeconds> punches;
        for (const std::string& p : c.punches) punches.push_back(at(onDay(p)));
        const std::optional<LocalSeconds> lower = c.lower ? std::optional(at(onDay(*c.lower))) : std::nullopt;
        const std::optional<LocalSeconds> upper = c.upper ? std::optional(at(onDay(*c.upper))) : std::nullopt;
        const DayEvaluation e = evaluateAttendanceDay(c.plan, punches, lower, upper);
        EXPECT_EQ(e.status, c.status);
        // The first 11 characters are the date and its space. The cut follows the length of the
        // expected text, so a case can state seconds, as 08:15:59 does, or leave them out.
        EXPECT_EQ(e.firstIn ? std::optional(formatPunchTime(*e.firstIn).substr(11, c.first ? c.first->size() : 5)) : std::nullopt, c.first);
        // The date is cut off here too, so a night shift's exit on 4 March is compared as plain
        // 06:45.
        EXPECT_EQ(e.lastOut ? std::optional(formatPunchTime(*e.lastOut).substr(11, 5)) : std::nullopt, c.last);
        EXPECT_EQ(e.worked, c.worked);
        EXPECT_EQ(e.late, c.late);
        EXPECT_EQ(e.early, c.early);
        EXPECT_EQ(e.overtime, c.overtime);
    }
}

TEST(DayEvaluation, WindowsSpansAndRepeats) {
    EXPECT_EQ(shiftEndMinute(nightShift()), 1800);
    // An end equal to the start is read as a full day and not as an empty shift: 480 + 1440 =
    // 1920.
    WorkShift allDay = fixedShift();
    allDay.end_min = 480;
    EXPECT_EQ(shiftEndMinute(allDay), 1920);
    const LocalSeconds day = *parseDayStart("2025-03-03");
    // The window opens two hours before the shift and closes four hours after it. For the night
    // shift that is 20:00 to 10:00, so its end falls on the next date.
    EXPECT_EQ(punchWindow(day, fixedShift()), (TimeSpan{at("2025-03-03 06:00"), at("2025-03-03 21:00")}));
    EXPECT_EQ(punchWindow(day, nightShift()), (TimeSpan{at("2025-03-03 20:00"), at("2025-03-04 10:00")}));
    EXPECT_FALSE(shiftSpan(off("leave")));
    EXPECT_FALSE(shiftSpan(off("unscheduled")));
    EXPECT_EQ(shiftSpan(off("rest")), (TimeSpan{day, day + 86400}));
    EXPECT_EQ(minutesBetween(100, 41), 0);  // minus 59 seconds is no minute either

    // Input is sorted first, then each punch is measured against the last one kept. 08:01:59 is
    // 119 seconds after 08:00:00 and is dropped; 08:02:00 is exactly 120 after it and stays,
    // though only a second after the dropped one.
    const std::vector<LocalSeconds> kept = dedupePunches({at("2025-03-03 08:02:00"), at("2025-03-03 08:00:00"),
                                                          at("2025-03-03 08:01:59"), at("2025-03-03 08:04:00")});
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(formatPunchTime(kept[1]), "2025-03-03 08:02:00");

    // A punch at midnight lies in both neighbouring flexible days' closed windows.
    const std::vector<LocalSeconds> punches = {at("2025-03-03 16:00"), at("2025-03-04 00:00"), at("2025-03-04 08:00")};
    EXPECT_EQ(formatPunchTime(*evaluateAttendanceDay(work(measuredShift("flexible", 60)), punches).lastOut),
              "2025-03-04 00:00:00");
    EXPECT_EQ(formatPunchTime(*evaluateAttendanceDay(work(measuredShift("flexible", 60), "2025-03-04"), punches).firstIn),
              "2025-03-04 00:00:00");
    // A day off ends before the next midnight.
    EXPECT_EQ(evaluateAttendanceDay(off("rest"), punches).worked, 0);
}

}  // namespace
}  // namespace tesvar
