// Times of day, planned minutes and texts of shifts, the cycle day of schedules, the row builders of the
// attendance, leave, loan and payroll records, and the establishment documents list.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/attendance/shift_rules.h"
#include "hr/repository/hr_repository.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

// Times of day are minutes after midnight. The parser answers with no value for a text it can't
// read, while the formatter takes any of the numbers tried here and wraps it into one day.
TEST(ShiftRules, TimesOfDay) {
    // A dot or a colon parts hour and minute, so "8.30" is 8 * 60 + 30 = 510. Hour 24 is accepted
    // and wraps, which makes "24:30" read as 30, but 25 is refused. The minute needs two digits
    // ("8:3" fails) and stays below 60, a third hour digit is refused, and blanks around the text
    // are dropped while letters after it are not.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"8.30", 510}, {"08:30", 510}, {" 8:30 ", 510}, {"24:00", 0}, {"24:30", 30}, {"0:05", 5},
        {"25:00", std::nullopt}, {"8:60", std::nullopt}, {"0830", std::nullopt}, {"8:3", std::nullopt},
        {"123:00", std::nullopt}, {"", std::nullopt}, {"8:30 ص", std::nullopt}};
    for (const auto& [text, minutes] : cases) EXPECT_EQ(parseTimeOfDay(text), minutes) << text;
    // Minutes outside the day wrap both ways: -5 + 1440 = 1435 is 23:55, and 1440 itself is
    // midnight again.
    EXPECT_EQ(formatMinuteOfDay(-5), "23:55");
    EXPECT_EQ(formatMinuteOfDay(485), "08:05");
    EXPECT_EQ(formatMinuteOfDay(1440), "00:00");
}

TEST(ShiftRules, PlannedMinutesAndTexts) {
    // An end below the start crosses midnight: 360 + 1440 - 1320 = 480 minutes. The 420 expected
    // below is an hour less, taken off by the default fields, as no break is given here.
    WorkShift night{.code = "N", .name = "ليلي", .start_min = 1320, .end_min = 360};
    // The two parts add up, 240 + 240 = 480, and here nothing is taken off although no break is
    // given either.
    WorkShift split{.code = "S", .name = "مقسم", .kind = "split", .start_min = 480, .end_min = 720, .start2_min = 960, .end2_min = 1200};
    // Without fixed hours the planned time is min_minutes itself.
    WorkShift flexible{.code = "F", .name = "مرن", .kind = "flexible", .min_minutes = 450};
    WorkShift open{.code = "O", .name = "مفتوح", .kind = "open", .min_minutes = 0};
    // Whole hours show where the two texts differ: shiftTimeText keeps one decimal ("8.0"),
    // shiftSummaryText drops a zero one ("8").
    WorkShift eight = flexible;
    eight.min_minutes = 480;
    EXPECT_EQ(shiftScheduledMinutes(night), 420);
    EXPECT_EQ(shiftScheduledMinutes(split), 480);
    EXPECT_EQ(shiftScheduledMinutes(flexible), 450);
    // With zero minutes the time text is a dash, whereas the summary of the same shift still says
    // zero hours.
    EXPECT_EQ(shiftTimeText(open), "—");
    EXPECT_EQ(shiftTimeText(eight), "8.0 س");
    EXPECT_EQ(shiftTimeText(flexible), "7.5 س");
    EXPECT_EQ(shiftTimeText(split), "08:00 — 12:00 ، 16:00 — 20:00");
    EXPECT_EQ(shiftTimeText(night), "22:00 — 06:00");
    EXPECT_EQ(shiftSummaryText(split), "08:00–12:00 · 16:00–20:00");
    EXPECT_EQ(shiftSummaryText(flexible), "7.5 س");
    EXPECT_EQ(shiftSummaryText(eight), "8 س");
    EXPECT_EQ(shiftSummaryText(open), "0 س");
    EXPECT_EQ(shiftSummaryText(night), "22:00–06:00");
    EXPECT_EQ(minutesAsHoursText(480), "8:00");
    EXPECT_EQ(minutesAsHoursText(450), "7:30");
    EXPECT_EQ(minutesAsHoursText(0), "—");
    // The map is keyed by shift id, so the shift needs one before it can be looked up.
    night.id = 4;
    EXPECT_EQ(shiftNamesById({night}).at(4), "N — ليلي");
}

TEST(ShiftRules, CycleDays) {
    // Dividing the seconds of a day's start by 86400 gives a day number. The dereference needs a
    // readable date.
    const auto day = [](const char* text) { return *parseDayStart(text) / 86400; };
    // 2025-01-05 is a Sunday.
    EXPECT_EQ(cycleDayIndex(day("2025-01-05"), std::nullopt, 7), 0);
    // Without a start date a 7-day cycle begins on Sunday, so Monday is 1 and Saturday 6.
    EXPECT_EQ(cycleDayIndex(day("2025-01-06"), std::nullopt, 7), 1);
    EXPECT_EQ(cycleDayIndex(day("2025-01-11"), std::nullopt, 7), 6);
    EXPECT_EQ(cycleDayIndex(day("2025-01-10"), std::nullopt, 7), 5);  // Friday
    // With a start date the index counts days from it, modulo the cycle. 2025-01-20 is 14 days on
    // and gives 0 again; 2025-01-05 is one day before and must give 13, where a plain C++
    // remainder would give -1.
    const std::int64_t monday = day("2025-01-06");
    EXPECT_EQ(cycleDayIndex(monday, monday, 14), 0);
    EXPECT_EQ(cycleDayIndex(day("2025-01-20"), monday, 14), 0);
    EXPECT_EQ(cycleDayIndex(day("2025-01-05"), monday, 14), 13);
    EXPECT_EQ(cycleDayIndex(day("2025-01-19"), std::nullopt, 14), 0);

    // Each cycle day maps to a shift id, or to no value for a day off. Day 5 is off, so six of the
    // seven entries count as working days.
    WorkSchedule weekly = initWorkSchedule({.days = std::map<std::int64_t, std::optional<std::int64_t>>{
                                                {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, std::nullopt}, {6, 1}}});
    EXPECT_EQ(scheduleKindText(weekly), "أسبوعي: 6 أيام عمل");
    WorkSchedule rotating = initWorkSchedule({.cycle_days = 14, .start_date = "2025-01-05"});
    EXPECT_EQ(scheduleKindText(rotating), "دوّار 14 يوماً من \u2066" "2025-01-05\u2069");
    // Both ends count, also across the year's end: 30 and 31 December, 1 and 2 January make 4.
    EXPECT_EQ(holidayDayCount({std::nullopt, "2025-12-30", "2026-01-02", "x"}), 4);
}

TEST(AttendanceRecords, RowBuildersTakeTheirDefaults) {
    testing::HrCompany company;
    DataGateway& db = company.db();
    // A stored 0 reads as 7 just like a NULL does, so a schedule read from a row has a cycle that
    // can be divided by.
    db.execute("INSERT INTO hr_schedules (code, name, cycle_days) VALUES ('A', 'a', 0)");
    EXPECT_EQ(workScheduleFromRow(db.query("SELECT * FROM hr_schedules")[0]).cycle_days, 7);
    // The row holds two columns only, so the builder must also cope with columns the query did not
    // select.
    EXPECT_EQ(workScheduleFromRow(db.query("SELECT 1 AS id, NULL AS cycle_days")[0]).cycle_days, 7);

    db.execute("INSERT INTO hr_devices (name, secret) VALUES ('gate', '')");
    // has_secret is worked out by the query, not stored; an empty secret counts as none.
    const Row device = db.query("SELECT *, CASE WHEN COALESCE(secret, '') <> '' THEN 1 ELSE 0 END AS has_secret FROM hr_devices")[0];
    EXPECT_FALSE(deviceFromRow(device).has_secret);
    EXPECT_EQ(deviceFromRow(device).brand, "zk");

    // A NULL where the column has a default reads as that default.
    const Row nulls = db.query("SELECT 1 AS id, 'X' AS code, NULL AS paid, NULL AS is_active, NULL AS kind")[0];
    EXPECT_DOUBLE_EQ(leaveTypeFromRow(nulls).paid, 1.0);
    EXPECT_TRUE(shiftFromRow(nulls).is_active);
    EXPECT_EQ(shiftFromRow(nulls).kind, "fixed");
    // The default replaces NULL only: an explicit 0 stays false, and 0.5 below stays a half.
    EXPECT_FALSE(shiftFromRow(db.query("SELECT 0 AS is_active")[0]).is_active);
    EXPECT_DOUBLE_EQ(leaveTypeFromRow(db.query("SELECT 0.5 AS paid")[0]).paid, 0.5);
    EXPECT_EQ(attendanceDayFromRow(db.query("SELECT NULL AS status")[0]).status, "absent");
    // For the holiday kind an empty text falls back to the default too.
    EXPECT_EQ(holidayFromRow(db.query("SELECT '' AS kind")[0]).kind, "national");

    // A remainder too small to pay counts as settled: 1000 - 999.996 leaves 0.004 and is closed,
    // while 0.01 is still owed.
    Loan loan;
    loan.amount = 1000;
    loan.paid_sum = 999.996;
    EXPECT_FALSE(loanIsOutstanding(loan));
    loan.paid_sum = 999.99;
    EXPECT_TRUE(loanIsOutstanding(loan));

    // parseDayStart drops the time of day but checks the calendar, so 30 February has no value.
    // parsePunchTime keeps the time to the second.
    EXPECT_EQ(parseDayStart("2026-03-05 10:00"), parseDayStart("2026-03-05"));
    EXPECT_EQ(formatPunchTime(*parseDayStart("2026-03-05 10:00")), "2026-03-05 00:00:00");
    EXPECT_FALSE(parseDayStart("2026-02-30"));
    EXPECT_EQ(formatPunchTime(*parsePunchTime("2024-03-05 07:08:09")), "2024-03-05 07:08:09");
    EXPECT_FALSE(parsePunchTime("2024-03-05 25:08:09"));
    // An unreadable punch time throws; it gets no default as the fields above do.
    EXPECT_THROW(punchFromRow(db.query("SELECT 'soon' AS punch_time")[0]), ValidationError);
}

TEST(AttendanceRecords, CompanyDocumentsByExpiryWithTheirFiles) {
    testing::HrCompany company;
    DataGateway& db = company.db();
    // The rows go in out of expiry order, so the order checked below comes from the list itself:
    // no expiry date first, then the earliest.
    const std::int64_t later = db.execute(
        "INSERT INTO hr_company_docs (kind, name, branch_id, expiry_date) VALUES ('cr', 'السجل', 0, '2027-01-01')");
    db.execute("INSERT INTO hr_company_docs (kind, name, expiry_date) VALUES ('municipal', '  ', NULL)");
    db.execute("INSERT INTO hr_company_docs (kind, name, expiry_date) VALUES ('chamber', 'الغرفة', '2026-05-01')");
    company.addFile("company_doc", later);
    company.addFile("company_doc", later, "b.pdf");
    HrRepository repository(company.context());
    const std::vector<CompanyDocument> docs = repository.listCompanyDocs();
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0].kind, "municipal");
    EXPECT_FALSE(docs[0].name);  // blank reads as absent
    EXPECT_EQ(docs[1].kind, "chamber");
    EXPECT_EQ(docs[2].files, 2);
    EXPECT_FALSE(docs[2].branch_id);  // 0 reads as absent
}

}  // namespace
}  // namespace tesvar
