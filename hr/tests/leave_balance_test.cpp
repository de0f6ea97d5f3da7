/*
 * Checks how annual leave is earned, and how a balance at a given date is put together from
 * accrual, adjustments and leave taken, against a real company database. Each database test builds
 * its own BalanceCompany, whose seeded rows supply most of the expected numbers, so a change to
 * that seed shifts them. Balances are compared as one line of text, accrued, adjustments and taken
 * followed by what remains. The later tests hold the brief of active employees to the single
 * balances and check that saving or deleting an adjustment keeps rights, audit and balance in
 * step.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/leave/leave_balance.h"
#include "hr/testing/attendance_fixture.h"

using namespace tesvar;
using namespace std::chrono;
using tesvar::testing::AttendanceCompany;

namespace {

year_month_day ymd(int y, unsigned m, unsigned d) { return year{y} / month{m} / day{d}; }

// One employee who joined on 2019-03-15, with leave rows chosen so that a forgotten filter shows.
// The draft of 3 days and the sick leave of 10 must never reach an annual balance; the approved 20
// and 5 days must.
struct BalanceCompany {
    AttendanceCompany company;
    std::int64_t annual = 0;
    std::int64_t sick = 0;
    std::int64_t employee = 0;

    BalanceCompany() {
        DataGateway& db = company.db();
        // Types already in the company are removed, so that the annual type created next is the
        // only one with that rule and its id is known.
        db.execute("DELETE FROM hr_leave_types");
        annual = db.execute("INSERT INTO hr_leave_types (code, name, rule, days) VALUES ('ANNUAL', 'سنوية', 'annual', 21)");
        sick = db.execute("INSERT INTO hr_leave_types (code, name, rule, days) VALUES ('SICK', 'مرضية', 'sick', 120)");
        employee = company.addWorker("E1", std::nullopt, "2019-03-15");
        db.execute("INSERT INTO hr_contracts (employee_id, status, start_date, leave_days) VALUES (?, 'active', '2019-03-15', 21)",
                   {employee});
        // One adjustment lies before and one after the middle of 2024, so a June balance must show
        // 10 and one from July on 15.
        adjust(employee, annual, "2024-01-01", 10);
        adjust(employee, annual, "2024-07-01", 5);
        leave(employee, annual, "2024-02-04", "2024-02-23", 20, "approved");
        leave(employee, annual, "2024-08-01", "2024-08-05", 5, "approved");
        leave(employee, annual, "2024-03-01", "2024-03-03", 3, "draft");
        leave(employee, sick, "2024-04-01", "2024-04-10", 10, "approved");
    }
    void adjust(std::int64_t e, std::int64_t type, const std::string& day, double days) {
        company.db().execute("INSERT INTO hr_leave_adjust (employee_id, type_id, day, days, note) VALUES (?, ?, ?, ?, 'x')",
                             {e, type, day, days});
    }
    // The days are stored as given and not derived from the dates, so a test can enter a leave
    // whose count is smaller than its span.
    void leave(std::int64_t e, std::int64_t type, const std::string& from, const std::string& to, double days,
               const std::string& status) {
        company.db().execute("INSERT INTO hr_leaves (employee_id, type_id, from_date, to_date, days, status) VALUES (?, ?, ?, ?, ?, ?)",
                             {e, type, from, to, days, status});
    }
    std::int64_t rows(const std::string& table) { return company.count(table); }
};

// Puts the parts and the remainder into one string, so a failed comparison shows which part is
// off. Two decimals also hide the endless fractions of a twelfth of a year.
std::string balanceText(const AnnualLeaveBalance& b) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.2f %.2f %.2f = %.2f", b.accrued, b.adjustments, b.taken,
                  annualLeaveBalanceRemaining(b));
    return buffer;
}

}  // namespace

TEST(AnnualLeaveAccrual, MonthsEndOnTheSameDayAndAMissingDayRollsForward) {
    struct Case {
        year_month_day join;
        year_month_day asOf;
        double yearly;
        double accrued;
    };
    // A month counts once its last day is reached: joined on the 1st, the 30th gives 0 and the
    // 31st gives 21 / 12 = 1.75. After 60 months the rate is 30 a year, so 61 months give 105 +
    // 2.5 = 107.50. For a join on 31 January 2023 the missing 31 February rolls to 3 March, so the
    // month is full on 2 March; in leap year 2024, on 1 March. A yearly figure of 15 is raised to
    // 21, and a date before joining earns nothing.
    const Case cases[] = {
        {ymd(2020, 1, 1), ymd(2020, 1, 30), 21, 0},       {ymd(2020, 1, 1), ymd(2020, 1, 31), 21, 1.75},
        {ymd(2020, 1, 1), ymd(2020, 12, 31), 21, 21.00},  {ymd(2020, 1, 1), ymd(2024, 12, 31), 21, 105.00},
        {ymd(2020, 1, 1), ymd(2025, 1, 31), 21, 107.50},  {ymd(2019, 3, 15), ymd(2024, 6, 13), 21, 110.00},
        {ymd(2019, 3, 15), ymd(2024, 6, 14), 21, 112.50}, {ymd(2023, 1, 31), ymd(2023, 3, 1), 21, 0},
        {ymd(2023, 1, 31), ymd(2023, 3, 2), 21, 1.75},    {ymd(2024, 1, 31), ymd(2024, 2, 29), 21, 0},
        {ymd(2024, 1, 31), ymd(2024, 3, 1), 21, 1.75},    {ymd(2022, 7, 10), ymd(2023, 1, 9), 25, 12.50},
        {ymd(2022, 7, 10), ymd(2023, 7, 9), 15, 21.00},   {ymd(2018, 2, 28), ymd(2023, 2, 27), 30, 150.00},
        {ymd(2018, 2, 28), ymd(2023, 3, 27), 30, 152.50}, {ymd(2024, 5, 1), ymd(2024, 4, 30), 21, 0},
        {ymd(2020, 1, 1), ymd(2020, 12, 31), 25, 25.00},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(accruedAnnualLeaveDays(c.join, c.asOf, c.yearly), c.accrued)
            << static_cast<int>(c.join.year()) << "-" << static_cast<unsigned>(c.join.month()) << "-"
            << static_cast<unsigned>(c.join.day()) << " at " << static_cast<int>(c.asOf.year()) << "-"
            << static_cast<unsigned>(c.asOf.month()) << "-" << static_cast<unsigned>(c.asOf.day());
    }
}

TEST(AnnualLeaveBalanceAtADate, ApprovalCountsEveryApprovedLeaveAndAsOfCountsOnlyDaysTaken) {
    BalanceCompany s;
    const LeaveBalanceService service(s.company.context());
    struct Case {
        std::string date;
        LeaveTakenCount taken;
        std::string expected;
    };
    // On 2024-06-14 the 63rd month is complete: 60 × 1.75 + 3 × 2.5 = 112.50; a day earlier it is
    // 110.00. Adjustments stop at the date under both ways of counting, so July's 5 days are
    // absent in June even where the August leave counts. On 3 August three of its five days have
    // passed, giving 23. An adjustment dated on the day itself counts, and a date written day
    // first is read too.
    const Case cases[] = {
        // The August leave is approved but not taken in June: an as-of balance leaves it out.
        {"2024-06-14", LeaveTakenCount::AllApproved, "112.50 10.00 25.00 = 97.50"},
        {"2024-06-13", LeaveTakenCount::AllApproved, "110.00 10.00 25.00 = 95.00"},
        {"2024-06-14", LeaveTakenCount::UpToDate, "112.50 10.00 20.00 = 102.50"},
        // Half way through the February leave: ten of its days are behind.
        {"2024-02-13", LeaveTakenCount::UpToDate, "101.50 10.00 10.00 = 101.50"},
        {"2024-08-03", LeaveTakenCount::UpToDate, "115.00 15.00 23.00 = 107.00"},
        {"2024-12-31", LeaveTakenCount::UpToDate, "127.50 15.00 25.00 = 117.50"},
        {"2024-01-01", LeaveTakenCount::UpToDate, "99.75 10.00 0.00 = 109.75"},
        {"31/12/2023", LeaveTakenCount::UpToDate, "99.75 0.00 0.00 = 99.75"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(balanceText(service.annualLeaveEntitlement(s.employee, c.date, c.taken)), c.expected)
            << c.date << (c.taken == LeaveTakenCount::UpToDate ? " as of" : " for approval");
    }
    // Today (the fixture's clock, 2025-06-10): 74 months.
    EXPECT_EQ(balanceText(service.annualLeaveEntitlement(s.employee, std::nullopt, LeaveTakenCount::AllApproved)),
              "140.00 15.00 25.00 = 130.00");
    // A day that does not exist is an error here; it is not rolled forward the way a missing month
    // end is in the accrual.
    EXPECT_THROW(service.annualLeaveEntitlement(s.employee, std::string("2024-02-30"), LeaveTakenCount::UpToDate),
                 ValidationError);
}

TEST(AnnualLeaveBalanceAtADate, WithoutJoinDateContractOrAnnualType) {
    BalanceCompany s;
    const LeaveBalanceService service(s.company.context());
    // With no join date nothing accrues, but adjustments and leave still count and the result may
    // go below zero: 0 + 4 - 6 = -2. It is not cut off at 0.
    const std::int64_t noJoin = s.company.addWorker("E2");
    s.adjust(noJoin, s.annual, "2024-01-01", 4);
    s.leave(noJoin, s.annual, "2024-02-01", "2024-02-06", 6, "approved");
    EXPECT_EQ(balanceText(service.annualLeaveEntitlement(noJoin, std::string("2024-06-14"), LeaveTakenCount::UpToDate)),
              "0.00 4.00 6.00 = -2.00");
    // A contract of 15 days still earns 21 a year; no contract earns 21.
    const std::int64_t low = s.company.addWorker("E3", std::nullopt, "2023-01-01");
    s.company.db().execute("INSERT INTO hr_contracts (employee_id, status, start_date, leave_days) VALUES (?, 'active', '2023-01-01', 15)",
                           {low});
    const std::int64_t none = s.company.addWorker("E4", std::nullopt, "2023-01-01");
    for (std::int64_t e : {low, none}) {
        EXPECT_DOUBLE_EQ(service.annualLeaveEntitlement(e, std::string("2023-12-31"), LeaveTakenCount::UpToDate).accrued, 21.0);
    }
    // An unknown employee id gives an empty accrual and no exception.
    EXPECT_DOUBLE_EQ(service.annualLeaveEntitlement(999, std::string("2023-12-31"), LeaveTakenCount::UpToDate).accrued, 0.0);

    // Without an annual type there is nothing to match adjustments or leave against, so both
    // become 0. The accrual stays at 112.50, as it rests on the join date and contract alone.
    s.company.db().execute("UPDATE hr_leave_types SET rule = 'other' WHERE rule = 'annual'");
    EXPECT_FALSE(service.annualTypeId());
    EXPECT_EQ(balanceText(service.annualLeaveEntitlement(s.employee, std::string("2024-06-14"), LeaveTakenCount::AllApproved)),
              "112.50 0.00 0.00 = 112.50");
}

TEST(AnnualLeaveBalanceAtADate, TheBriefOfActiveEmployeesAgreesWithEachBalance) {
    BalanceCompany s;
    const LeaveBalanceService service(s.company.context());
    const std::int64_t second = s.company.addWorker("E2", std::nullopt, "2022-07-10");
    // The ended contract grants more days than the active one, so picking the wrong contract, or
    // the largest figure, would change the result.
    s.company.db().execute("INSERT INTO hr_contracts (employee_id, status, start_date, leave_days) VALUES (?, 'ended', '2022-07-10', 40)",
                           {second});
    s.company.db().execute("INSERT INTO hr_contracts (employee_id, status, start_date, leave_days) VALUES (?, 'active', '2023-07-10', 25)",
                           {second});
    s.leave(second, s.annual, "2024-06-10", "2024-06-20", 9, "approved");
    const std::int64_t gone = s.company.addWorker("E3", std::nullopt, "2020-01-01");
    // A terminated employee must be missing from the brief, which leaves two of the three.
    s.company.db().execute("UPDATE hr_employees SET status = 'terminated' WHERE id = ?", {gone});

    const std::vector<EmployeeLeaveBalance> brief = service.activeEmployeesBrief(std::string("2024-06-14"));
    ASSERT_EQ(brief.size(), 2u);
    EXPECT_EQ(brief[0].code, "E1");
    EXPECT_EQ(brief[1].code, "E2");
    for (const EmployeeLeaveBalance& e : brief) {
        EXPECT_EQ(balanceText(e.balance),
                  balanceText(service.annualLeaveEntitlement(e.id, std::string("2024-06-14"), LeaveTakenCount::UpToDate)))
            << e.code;
    }
    // 23 full months at 25 a year give 47.92. Of the leave from 10 to 20 June, entered as 9 days,
    // five calendar days have passed by the 14th and count as 5, not as a share of the nine.
    EXPECT_EQ(balanceText(brief[1].balance), "47.92 0.00 5.00 = 42.92");
}

TEST(LeaveAdjustments, SavedWithAReasonAndAnAuditRowRefusedOtherwiseWithNothingWritten) {
    BalanceCompany s;
    const std::int64_t before = s.rows("hr_leave_adjust");
    const std::int64_t auditBefore = s.rows("audit_log");
    struct Refusal {
        std::string date;
        std::string reason;
        std::optional<std::set<std::string>> rights;
        std::string message;
    };
    // A reason of blanks counts as none, a thirteenth month is no date, and the last case has good
    // input but only the right to view.
    const Refusal refusals[] = {
        {"2024-05-01", "   ", std::nullopt, "سبب التسوية مطلوب"},
        {"2024-13-01", "رصيد افتتاحي", std::nullopt, "التاريخ غير صحيح: 2024-13-01"},
        {"2024-05-01", "رصيد افتتاحي", std::set<std::string>{"hr.view"}, ""},
    };
    for (const Refusal& r : refusals) {
        try {
            LeaveBalanceService(s.company.context(r.rights)).saveLeaveAdjustment(s.employee, s.annual, r.date, r.reason, 3);
            ADD_FAILURE() << r.date << " " << r.reason;
        } catch (const ValidationError& e) {
            // Where no message is given, the thrown type alone is checked.
            if (!r.message.empty()) EXPECT_EQ(std::string(e.what()), r.message);
        }
    }
    // Compared after all three refusals: neither an adjustment nor an audit row may be left behind
    // by a save that failed.
    EXPECT_EQ(s.rows("hr_leave_adjust"), before);
    EXPECT_EQ(s.rows("audit_log"), auditBefore);

    const LeaveBalanceService service(s.company.context());
    // Arabic digits in day-first order are stored as 2024-05-15, the reason is trimmed, and a
    // negative number of days is allowed, since an adjustment can also take days away.
    const std::int64_t id = service.saveLeaveAdjustment(s.employee, s.annual, "١٥/٠٥/٢٠٢٤", "  رصيد افتتاحي ", -2.5);
    EXPECT_GT(id, 0);
    EXPECT_EQ(s.rows("audit_log"), auditBefore + 1);
    // The audit row points to the employee, not to the id of the new adjustment.
    EXPECT_EQ(queryInt(s.company.db(), "SELECT COUNT(*) FROM audit_log WHERE action = 'hr_leave_adjust' AND entity_id = ?",
                       {s.employee}),
              1);
    const std::vector<LeaveAdjustment> list = service.listLeaveAdjustments(s.employee);
    ASSERT_EQ(list.size(), 3u);
    // The list runs from the newest day to the oldest, so the new entry of May lands between the
    // seeded ones of July and January.
    EXPECT_EQ(list[0].day, "2024-07-01");
    EXPECT_EQ(list[1].day, "2024-05-15");
    EXPECT_DOUBLE_EQ(list[1].days, -2.5);
    EXPECT_EQ(list[1].note.value_or(""), "رصيد افتتاحي");
    EXPECT_EQ(list[1].typeName, "سنوية");
    // The adjustments up to June are now 10 - 2.5 = 7.50, so 112.50 + 7.50 - 20 leaves 100.
    EXPECT_EQ(balanceText(service.annualLeaveEntitlement(s.employee, std::string("2024-06-14"), LeaveTakenCount::UpToDate)),
              "112.50 7.50 20.00 = 100.00");
}

TEST(LeaveAdjustments, ADeleteIsAuditedAndNeedsTheRight) {
    BalanceCompany s;
    const LeaveBalanceService service(s.company.context());
    const std::int64_t id = service.listLeaveAdjustments(s.employee).front().id;
    // The id exists, so the refusal can only come from the missing right; the count after it shows
    // the row is still there.
    EXPECT_THROW(LeaveBalanceService(s.company.context(std::set<std::string>{"hr.view"})).deleteLeaveAdjustment(id), ValidationError);
    EXPECT_EQ(s.rows("hr_leave_adjust"), 2);
    service.deleteLeaveAdjustment(id);
    // Deleting the same id again neither throws nor removes another row, and it writes no second
    // audit entry, hence the single one expected below.
    service.deleteLeaveAdjustment(id);
    EXPECT_EQ(s.rows("hr_leave_adjust"), 1);
    EXPECT_EQ(s.company.count("audit_log", "action = 'hr_leave_adjust_delete'"), 1);
}
