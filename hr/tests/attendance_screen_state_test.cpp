/*
 * Checks the data side of the attendance screen without building a widget. The first test fills a
 * company, computes its days and opens the state, then takes a load through its steps: beginLoad
 * hands out a number, fetch reads the rows for the current filters, and finishLoad accepts them
 * only under the newest number. Counts are read from the accepted load. The second test compares
 * the text shown after a punch import.
 */
#include <gtest/gtest.h>

#include "hr/attendance/attendance_screen_state.h"
#include "hr/testing/attendance_fixture.h"

using namespace tesvar;

TEST(AttendanceScreenState, OpensOnTheMonthAndLoadsTheLatestOnly) {
    tesvar::testing::AttendanceCompany company;
    company.setNow("2026-03-17 09:00:00");
    const std::int64_t e = company.addWorker("E1", "5", "2025-01-01");
    const std::int64_t shift = company.addShift({.code = "D"});
    company.assign(e, company.addWeeklySchedule("W", {{0, shift}, {1, shift}, {2, shift}, {3, shift}, {4, shift}}), "2025-01-01");
    company.addPunches(e, {"2026-03-01 07:58", "2026-03-01 17:00", "2026-03-02 08:30"});
    company.db().execute("INSERT INTO hr_punches (device_sn, pin, punch_time) VALUES ('DEV', '99', '2026-03-03 08:00:00')");
    AttendanceRepository(company.context()).computeAttendanceDays("2026-03-01", "2026-03-03");

    AttendanceScreenState state(company.context());
    state.open();
    EXPECT_EQ(state.fromField, "2026-03-01");
    EXPECT_EQ(state.toField, "2026-03-17");
    // An empty start does not open the range without limit; it reads as 2026-03-17, here both
    // today and the end date.
    state.fromField.clear();
    EXPECT_EQ(state.filters().from, "2026-03-17");
    state.fromField = "2026-03-01";
    state.toField = "2026-03-03";
    EXPECT_TRUE(state.loading());

    const std::uint64_t old = state.beginLoad();
    const std::uint64_t latest = state.beginLoad();
    EXPECT_TRUE(state.finishLoad(latest, AttendanceScreenState::fetch(state.context(), state.filters())));
    // The older load ends last and is refused, so its empty result cannot replace the rows already
    // shown.
    EXPECT_FALSE(state.finishLoad(old, AttendanceLoad{}));
    EXPECT_FALSE(state.loading());
    const std::vector<std::size_t> counts = state.tabCounts();
    EXPECT_EQ(counts[0], state.loaded().days.size());
    // Three punches of the worker and the one from number 99, which alone makes up the unmatched
    // tab.
    EXPECT_EQ(counts[1], 4u);
    EXPECT_EQ(counts[2], 1u);
    std::size_t total = 0;
    for (const auto& [code, n] : state.statusCounts()) total += n;
    EXPECT_EQ(total, state.loaded().days.size());
    EXPECT_EQ(state.loaded().shiftNames.size(), 1u);
}

// The lines a punch file held that were not understood are counted with their noun agreeing, the verb first.
TEST(AttendanceScreenState, TheImportToastCountsTheLinesNotUnderstood) {
    struct Case {
        std::int64_t read, added, notUnderstood;
        std::string text;
    };
    // One and two lines are written as words without a digit, 3 takes the plural and 12 the
    // singular form; zero drops the tail altogether.
    for (const Case& c : std::vector<Case>{{4, 4, 0, "قُرئ 4 وأُضيف 4 جديداً"},
                                           {4, 0, 1, "قُرئ 4 وأُضيف 0 جديداً — لم يُفهم سطر واحد"},
                                           {4, 2, 2, "قُرئ 4 وأُضيف 2 جديداً — لم يُفهم سطران"},
                                           {4, 2, 3, "قُرئ 4 وأُضيف 2 جديداً — لم يُفهم 3 أسطر"},
                                           {40, 20, 12, "قُرئ 40 وأُضيف 20 جديداً — لم يُفهم 12 سطراً"}})
        EXPECT_EQ(AttendanceScreenState::importToast(c.read, c.added, c.notUnderstood), c.text);
}
