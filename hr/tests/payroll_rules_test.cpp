// The payroll rules on values, and the computation of one employee's month on a real company file: the worked
// examples of a whole month, a late join, a new-scheme insurance month and a short February; sick tiers with a
// leave that began the month before; the settings that change the lines.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hr/payroll/payroll_rules.h"
#include "hr/payroll/payroll_service.h"
#include "hr/testing/payroll_fixture.h"

using namespace tesvar;
using tesvar::testing::PayrollCompany;

namespace {

// "CODE qty amount" of every line, in order, then the totals: what a payslip shows.
std::string payrollLinesText(const PayrollEmployee& pay) {
    // The line order, the trimmed quantities and the Mudad field (left out where a line has none)
    // are all part of the text, so one string comparison covers the whole result. A line reads
    // like "BASIC 30 6,000.00 basic" and the totals close the text without a line break.
    std::string out;
    for (const PayrollLine& l : pay.lines)
        out += l.code + " " + formatNumberTrimmed(l.qty) + " " + formatAmount(l.amount) + (l.mudad_field ? " " + *l.mudad_field : "") + "\n";
    out += "days " + formatNumberTrimmed(pay.days) + " gross " + formatAmount(pay.gross) + " deductions " + formatAmount(pay.deductions) +
           " net " + formatAmount(pay.net) + " gosi " + formatAmount(pay.gosi_wage);
    return out;
}

// Turns a refusal into its message so that it can be compared like a value. Only ValidationError
// is caught; another exception escapes and fails the test, and an action that goes through gives
// "accepted", which matches no expected message.
std::string payrollRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(PayrollRules, PeriodsAndTheirRefusals) {
    const PayrollPeriod february = parsePayrollPeriod("2026-02");
    EXPECT_EQ(february.from + " " + february.to, "2026-02-01 2026-02-28");
    EXPECT_EQ(parsePayrollPeriod("2028-02").to, "2028-02-29");
    EXPECT_EQ(parsePayrollPeriod("2025-12").to, "2025-12-31");
    // Two different refusals: a text that is not four digits, a dash and two digits gets the
    // message about the form, while a well-formed month outside 01 to 12 is named in the message.
    for (const auto& [period, message] : std::vector<std::pair<std::string, std::string>>{
             {"2026-1", "الشهر بصيغة 2026-12"},
             {"26-01", "الشهر بصيغة 2026-12"},
             {"2026-1a", "الشهر بصيغة 2026-12"},
             {"2026-13", "الشهر غير صحيح: 2026-13"},
             {"2026-00", "الشهر غير صحيح: 2026-00"}})
        EXPECT_EQ(payrollRefusal([&] { parsePayrollPeriod(period); }), message) << period;
}

TEST(PayrollRules, DaysPaidUnderBothBases) {
    struct Case {
        const char* what;
        int basis;
        std::optional<std::string> join, end;
        const char* period;
        double days;
    };
    // On the 30 basis a 31-day month counts the days present, at most 30: 10 to 31 March is 22. In
    // February the missed days come off 30 instead: joining on 15 February 2028 misses 14, which
    // leaves 16. On the actual basis the days present are the answer, so joining on 2 February
    // 2026 gives 27.
    const std::vector<Case> cases{
        {"whole 31-day month", 30, {}, {}, "2026-03", 30},
        {"joined the 2nd of a 31-day month", 30, "2026-03-02", {}, "2026-03", 30},
        {"joined the 10th of a 31-day month", 30, "2026-03-10", {}, "2026-03", 22},
        {"joined the 16th of a 30-day month", 30, "2026-04-16", {}, "2026-04", 15},
        {"left on the 10th", 30, {}, "2026-03-10", "2026-03", 10},
        {"whole February", 30, {}, {}, "2026-02", 30},
        // One missed day of February costs one day's pay, not three.
        {"joined 2 February", 30, "2026-02-02", {}, "2026-02", 29},
        {"left 27 February", 30, {}, "2026-02-27", "2026-02", 29},
        {"joined 15 February of a leap year", 30, "2028-02-15", {}, "2028-02", 16},
        {"actual: whole 31-day month", 31, {}, {}, "2026-03", 31},
        {"actual: joined the 2nd", 31, "2026-03-02", {}, "2026-03", 30},
        {"actual: joined 2 February", 28, "2026-02-02", {}, "2026-02", 27},
        {"left before the month", 30, {}, "2026-02-20", "2026-03", 0},
        {"joined after the month", 30, "2026-04-01", {}, "2026-03", 0},
    };
    for (const Case& c : cases) {
        const PayrollPeriod p = parsePayrollPeriod(c.period);
        // The end comes before the join and the period's last day before its first. The end and
        // the join have the same type here, so swapping them would still compile and give wrong
        // days.
        EXPECT_EQ(payrollDays(c.basis, c.end, c.join, p.to, p.from), c.days) << c.what;
    }
}

TEST(PayrollRules, RatesGuardTheirDivisions) {
    // A basis or a day length of 0 gives a wage of 0 instead of a division by zero. The hourly
    // wage takes the basis first: 9600 ÷ 30 is 320 a day, and over 8 hours 40.
    EXPECT_DOUBLE_EQ(dailyWage(9000, 30), 300);
    EXPECT_EQ(dailyWage(9000, 0), 0);
    EXPECT_DOUBLE_EQ(hourlyWage(30, 9600, 8), 40);
    EXPECT_EQ(hourlyWage(30, 9600, 0), 0);
    EXPECT_EQ(hourlyWage(0, 9600, 8), 0);
    // The hour at the full wage plus half an hour at the basic wage.
    EXPECT_DOUBLE_EQ(overtimePay(30, 120, 9600, 4800, 8), 2 * (40 + 10));
    // An empty or unreadable setting falls back to 8 hours, but a typed 0 is kept as 0, and the
    // hourly wage then comes out as 0 through the guard tested above.
    EXPECT_EQ(payrollDayHours(""), 8);
    EXPECT_EQ(payrollDayHours("abc"), 8);
    EXPECT_EQ(payrollDayHours("0"), 0);
    EXPECT_EQ(payrollDayHours("7.5"), 7.5);
}

TEST(PayrollRules, SickLeavePayTiers) {
    struct Case {
        double used, days;
        std::string tiers;
    };
    // The days already used set the starting position; the new days are cut where they cross 30,
    // 90 and 120. With 25 used, 10 more days are 5 at full pay and 5 at three quarters. With 89
    // used, 3 more are 1 at three quarters and 2 unpaid. The cut at 120 divides two unpaid tiers,
    // so 100 + 30 gives two entries with the same ratio.
    const std::vector<Case> cases{
        {25, 10, "5@1 5@0.75"},  {0, 45, "30@1 15@0.75"}, {0, 40, "30@1 10@0.75"},
        {100, 30, "20@0 10@0"}, {120, 5, "5@0"},         {89, 3, "1@0.75 2@0"},
    };
    for (const Case& c : cases) {
        std::string text;
        // Compared as text of days@ratio, which also pins the order of the tiers and that no empty
        // tier is returned.
        for (const SickPayTier& t : sickLeavePayTiers(c.used, c.days))
            text += (text.empty() ? "" : " ") + formatNumberTrimmed(t.days) + "@" + formatNumberTrimmed(t.payRatio);
        EXPECT_EQ(text, c.tiers) << c.used << " + " << c.days;
    }
}

TEST(PayrollRules, GosiRatesAndContributoryWage) {
    struct Case {
        const char* what;
        std::optional<std::string> registered;
        const char* periodEnd;
        bool saudi;
        double employee, employer;
    };
    // The rate depends on both the registration date and the end of the period. For a registration
    // under the new scheme each side rises by half a point every July from 2025 to 2028 and then
    // stays: June 2025 still has 9.75% for the employee, July 2025 has 10.25%, and January 2030
    // has the 11.75% of July 2028.
    const std::vector<Case> cases{
        {"legacy, no registration", std::nullopt, "2026-07-31", true, 0.0975, 0.1175},
        {"registered before the new scheme", "2020-05-01", "2028-07-31", true, 0.0975, 0.1175},
        {"new scheme, June 2025", "2024-07-03", "2025-06-30", true, 0.0975, 0.1175},
        {"new scheme, July 2025", "2024-07-03", "2025-07-31", true, 0.1025, 0.1225},
        {"new scheme, July 2026", "2024-09-01", "2026-07-31", true, 0.1075, 0.1275},
        {"new scheme, July 2027", "2024-09-01", "2027-07-31", true, 0.1125, 0.1325},
        {"new scheme, July 2028 and on", "2024-09-01", "2030-01-31", true, 0.1175, 0.1375},
        {"without Saudi rates", "2024-09-01", "2026-07-31", false, 0, 0.02},
    };
    for (const Case& c : cases) {
        const GosiRates rates = gosiRatesFor(c.registered, c.periodEnd, c.saudi);
        // The tolerance is there because a rate added up from fractions in doubles need not equal
        // the written decimal exactly.
        EXPECT_NEAR(employeeGosiRate(rates), c.employee, 1e-12) << c.what;
        EXPECT_NEAR(employerGosiRate(rates), c.employer, 1e-12) << c.what;
    }
    // The floor of 1500 holds for Saudis only, the ceiling of 45000 for everyone. A wage of 0
    // stays 0 and is not lifted to the floor, so an employee without a wage gets no contribution.
    EXPECT_EQ(gosiContributoryWage(true, 1000), 1500);
    EXPECT_EQ(gosiContributoryWage(true, 50000), 45000);
    EXPECT_EQ(gosiContributoryWage(false, 1000), 1000);
    EXPECT_EQ(gosiContributoryWage(false, 50000), 45000);
    EXPECT_EQ(gosiContributoryWage(true, 0), 0);
}

// The company of the computation tests: one employee with BASIC, HOUSING and TRANSPORT from 2024.
struct PayrollMonth {
    PayrollCompany company;
    std::int64_t employee = 0;

    // The lines start on 2024-01-01, before every period computed here, so they are in force
    // whatever the join date. The default wages add up to 8000, which makes a day 266.67 on the 30
    // basis, and the insured part, BASIC and HOUSING, to 7500.
    explicit PayrollMonth(PayrollCompany::StaffRow row = {.code = "E1", .name = "علي"}, double basic = 6000, double housing = 1500,
                          double transport = 500) {
        employee = company.addStaffMember(row);
        company.addPayLine(employee, "BASIC", basic, "2024-01-01");
        company.addPayLine(employee, "HOUSING", housing, "2024-01-01");
        company.addPayLine(employee, "TRANSPORT", transport, "2024-01-01");
    }
    // Reads the employee again and builds a new service at each call, so whatever a test adds to
    // the company after construction is taken into account.
    PayrollEmployee compute(const std::string& period) { return PayrollService(company.context()).computeEmployee(company.employee(employee), period); }
};

TEST(PayrollComputation, WorkedExamplesLineByLine) {
    struct Case {
        const char* what;
        PayrollCompany::StaffRow staff;
        double basic, housing, transport;
        // Adds the month's events once the employee and the pay lines exist, and before the
        // computation.
        std::function<void(PayrollMonth&)> month;
        const char* period;
        std::string expected;
    };
    // The gross adds up the earnings and the deductions leave out GOSI_ER, which the employer
    // bears. In the first case 266.67 + 16.67 + 731.25 = 1,014.59, without the 881.25. The last
    // cases vary the insurance alone: 2% of 7500 is the 150.00 for a foreigner, and a registered
    // wage of 50000 is cut to 45000 before the rates apply.
    const std::vector<Case> cases{
        {"June 2025, registered before the new scheme",
         {.code = "E1", .name = "علي", .firstRegistration = "2020-01-01"},
         6000, 1500, 500,
         [](PayrollMonth& m) {
             m.company.addAttendanceDay(m.employee, "2025-06-03", "absent");
             // The first two numbers are added into the 30 late minutes. Of the 150 and 120
             // overtime minutes the last counts, so OT is 2 hours: an hour of the full wage is
             // 33.33 and half an hour of the basic 12.50, together 91.67.
             m.company.addAttendanceDay(m.employee, "2025-06-04", "present", 20, 10, 150, 120);
         },
         "2025-06",
         "BASIC 30 6,000.00 basic\nHOUSING 30 1,500.00 housing\nTRANSPORT 30 500.00 transport\nABSENCE 1 266.67\nLATE 30 16.67\n"
         "OT 2 91.67 other\nGOSI_EE 1 731.25\nGOSI_ER 1 881.25\n"
         "days 30 gross 8,091.67 deductions 1,014.59 net 7,077.08 gosi 7,500.00"},
        {"March 2026 with an adjustment and an instalment",
         {.code = "E1", .name = "علي"},
         6000, 1500, 500,
         [](PayrollMonth& m) {
             m.company.addAttendanceDay(m.employee, "2026-03-02", "absent");
             m.company.addAttendanceDay(m.employee, "2026-03-03", "absent");
             m.company.addAttendanceDay(m.employee, "2026-03-04", "present", 60, 30, 400, 300);
             m.company.addAdjustment(m.employee, "2026-03", "earning", "مكافأة", 250);
             // Only the instalment of the computed month becomes a LOAN line; April's is left for
             // its own month.
             m.company.addLoanRows(m.employee, "L-4", {{"2026-03", 333.33, false}, {"2026-04", 333.33, false}});
         },
         "2026-03",
         "BASIC 30 6,000.00 basic\nHOUSING 30 1,500.00 housing\nTRANSPORT 30 500.00 transport\nABSENCE 2 533.33\nLATE 90 50.00\n"
         "OT 5 229.17 other\nADJ_E 1 250.00 other\nLOAN 1 333.33\nGOSI_EE 1 731.25\nGOSI_ER 1 881.25\n"
         "days 30 gross 8,479.17 deductions 1,647.91 net 6,831.26 gosi 7,500.00"},
        {"March 2026, joined on the 16th: attendance before the join does not count",
         {.code = "E1", .name = "علي", .join = "2026-03-16"},
         6000, 1500, 500,
         [](PayrollMonth& m) {
             // The absence falls before the join on the 16th and gives no line. The adjustment is
             // paid in full though the wages are cut to 16 days. The insurance is prorated as
             // well: 7500 × 16/30 = 4000, and 9.75% of it is 390.00, while the reported insured
             // wage stays 7,500.00.
             m.company.addAttendanceDay(m.employee, "2026-03-02", "absent");
             m.company.addAdjustment(m.employee, "2026-03", "earning", "مكافأة", 250);
         },
         "2026-03",
         "BASIC 16 3,200.00 basic\nHOUSING 16 800.00 housing\nTRANSPORT 16 266.67 transport\nADJ_E 1 250.00 other\n"
         "GOSI_EE 1 390.00\nGOSI_ER 1 470.00\n"
         "days 16 gross 4,516.67 deductions 390.00 net 4,126.67 gosi 7,500.00"},
        {"July 2025, new scheme, joined on the 10th with an instalment",
         {.code = "E1", .name = "علي", .join = "2025-07-10", .scheme = "new", .firstRegistration = "2024-09-01"},
         8000, 2000, 800,
         [](PayrollMonth& m) {
             m.company.addAttendanceDay(m.employee, "2025-07-05", "absent");  // before the join
             m.company.addAttendanceDay(m.employee, "2025-07-14", "absent");
             m.company.addAttendanceDay(m.employee, "2025-07-15", "absent");
             m.company.addAttendanceDay(m.employee, "2025-07-16", "present", 45, 0, 120, 90);
             // July's instalment is taken whole in spite of the late join, and June's row adds
             // nothing to it.
             m.company.addLoanRows(m.employee, "LN-3", {{"2025-07", 500, false}, {"2025-06", 500, true}});
         },
         "2025-07",
         "BASIC 22 5,866.67 basic\nHOUSING 22 1,466.67 housing\nTRANSPORT 22 586.67 transport\nABSENCE 2 720.00\nLATE 45 33.75\n"
         "OT 1.5 92.50 other\nLOAN 1 500.00\nGOSI_EE 1 751.67\nGOSI_ER 1 898.33\n"
         "days 22 gross 8,012.51 deductions 2,005.42 net 6,007.09 gosi 10,000.00"},
        {"February 2026, joined on the 2nd: one missed day costs one day",
         {.code = "E1", .name = "علي", .join = "2026-02-02"},
         6000, 1500, 500, [](PayrollMonth&) {}, "2026-02",
         "BASIC 29 5,800.00 basic\nHOUSING 29 1,450.00 housing\nTRANSPORT 29 483.33 transport\nGOSI_EE 1 706.88\nGOSI_ER 1 851.88\n"
         "days 29 gross 7,733.33 deductions 706.88 net 7,026.45 gosi 7,500.00"},
        {"left before the month: only the adjustment and the instalment",
         {.code = "E1", .name = "علي", .end = "2026-02-20"},
         6000, 1500, 500,
         [](PayrollMonth& m) {
             // With no paid day there are no wage, absence or insurance lines. The adjustment and
             // the instalment are still deducted, so the net goes below zero, to -300.00, and is
             // not held at 0.
             m.company.addAttendanceDay(m.employee, "2026-03-02", "absent");
             m.company.addAdjustment(m.employee, "2026-03", "deduction", "جزاء", 100);
             // An adjustment of 0 keeps its line, unlike a prorated pay line that rounds to 0.
             m.company.addAdjustment(m.employee, "2026-03", "earning", "صفر", 0);
             m.company.addLoanRows(m.employee, "L-9", {{"2026-03", 200, false}});
         },
         "2026-03",
         "ADJ_D 1 100.00\nADJ_E 1 0.00 other\nLOAN 1 200.00\ndays 0 gross 0.00 deductions 300.00 net -300.00 gosi 0.00"},
        {"not Saudi: the employer's hazard share only",
         {.code = "E1", .name = "John", .nationality = "GB"},
         6000, 1500, 500, [](PayrollMonth&) {}, "2026-03",
         "BASIC 30 6,000.00 basic\nHOUSING 30 1,500.00 housing\nTRANSPORT 30 500.00 transport\nGOSI_ER 1 150.00\n"
         "days 30 gross 8,000.00 deductions 0.00 net 8,000.00 gosi 7,500.00"},
        {"a Gulf national: no insurance lines",
         {.code = "E1", .name = "سالم", .nationality = "KW", .scheme = "gcc"},
         6000, 1500, 500, [](PayrollMonth&) {}, "2026-03",
         "BASIC 30 6,000.00 basic\nHOUSING 30 1,500.00 housing\nTRANSPORT 30 500.00 transport\n"
         "days 30 gross 8,000.00 deductions 0.00 net 8,000.00 gosi 0.00"},
        {"a registered wage above the ceiling",
         {.code = "E1", .name = "علي", .gosiWage = 50000},
         6000, 1500, 500, [](PayrollMonth&) {}, "2026-03",
         "BASIC 30 6,000.00 basic\nHOUSING 30 1,500.00 housing\nTRANSPORT 30 500.00 transport\nGOSI_EE 1 4,387.50\nGOSI_ER 1 5,287.50\n"
         "days 30 gross 8,000.00 deductions 4,387.50 net 3,612.50 gosi 45,000.00"},
    };
    for (const Case& c : cases) {
        PayrollMonth m(c.staff, c.basic, c.housing, c.transport);
        c.month(m);
        EXPECT_EQ(payrollLinesText(m.compute(c.period)), c.expected) << c.what;
    }
}

// The absence base is the sum of the wage lines in halalas: as doubles 1000.05 + 1500.10 + 500.00 is
// 3000.1499…, and a day of it rounded down to 100.00 where 3000.15 ÷ 30 = 100.005 is 100.01.
TEST(PayrollComputation, TheAbsenceBaseIsTheSumOfTheWageLines) {
    struct Case {
        double basic, housing, transport;
        int absentDays;
        const char* absence;
    };
    // The first three sums end in half a halala after the division: 3500.15 ÷ 30 × 3 = 350.015
    // must give 350.02, and 6750.35 ÷ 30 × 3 = 675.035 must give 675.04. The last row is an
    // ordinary amount for comparison.
    const std::vector<Case> cases{
        {1000.05, 1500.10, 500.00, 1, "100.01"},
        {1000.05, 2000.10, 500.00, 3, "350.02"},
        {5000.15, 1250.20, 500.00, 3, "675.04"},
        {6000, 1500, 500, 1, "266.67"},
    };
    for (const Case& c : cases) {
        PayrollMonth m({.code = "E1", .name = "علي"}, c.basic, c.housing, c.transport);
        // The day is built with a fixed leading 0, so a case may have at most 8 absent days (2 to
        // 9 March).
        for (int d = 0; d < c.absentDays; ++d) m.company.addAttendanceDay(m.employee, "2026-03-0" + std::to_string(2 + d), "absent");
        const PayrollEmployee pay = m.compute("2026-03");
        // Stays "none" when there is no ABSENCE line, so that a missing line shows as such in the
        // failure.
        std::string absence = "none";
        for (const PayrollLine& l : pay.lines)
            if (l.code == "ABSENCE") absence = formatNumberTrimmed(l.qty) + " " + formatAmount(l.amount);
        EXPECT_EQ(absence, std::to_string(c.absentDays) + " " + c.absence) << c.basic << " + " << c.housing << " + " << c.transport;
    }
}

TEST(PayrollComputation, SickLeaveCountsTheDaysBeforeTheMonthAndTheYearBefore) {
    // A sick leave from 10 February to 15 March 2026: 19 days lie in February, so March's 15 days start at
    // position 19: 11 at full pay and 4 at three quarters.
    PayrollMonth first;
    first.company.addLeave(first.employee, "SICK", "2026-02-10", "2026-03-15");
    const PayrollEmployee march = first.compute("2026-03");
    // Three wage lines, SICK and the two insurance lines. The check stops the test, since the
    // reads below use index 3.
    ASSERT_EQ(march.lines.size(), 6u);
    EXPECT_EQ(march.lines[3].code, "SICK");
    // Only days below full pay reach the line: the 11 at full pay are left out, and the quantity
    // is 4.
    EXPECT_EQ(march.lines[3].qty, 4);
    EXPECT_EQ(formatAmount(march.lines[3].amount), "266.67");  // 4 × ¼ × 8000/30

    // With 20 sick days in December the same March days all fall in the three-quarter tier.
    PayrollMonth second;
    second.company.addLeave(second.employee, "SICK", "2025-12-01", "2025-12-20");
    second.company.addLeave(second.employee, "SICK", "2026-02-10", "2026-03-15");
    // A draft leave must not count; if it did, the quantity checked below would be more than 15.
    second.company.addLeave(second.employee, "SICK", "2026-03-20", "2026-03-21", "draft");
    // The year is the one before the given date, here the start of the long leave, so the answer
    // holds December's 20 days and none of that leave's own.
    EXPECT_EQ(PayrollService(second.company.context()).sickDaysInPrecedingYear(second.employee, "2026-02-10"), 20);
    const PayrollEmployee pay = second.compute("2026-03");
    // 20 + 19 days put March's first sick day at position 39 and its last below 90, so all 15 lose
    // a quarter: 15 × ¼ × 8000/30 = 1,000.00.
    EXPECT_EQ(pay.lines[3].qty, 15);
    EXPECT_EQ(formatAmount(pay.lines[3].amount), "1,000.00");
}

TEST(PayrollComputation, UnpaidSharesOfLeaveTypes) {
    PayrollMonth m;
    // Paid at half, so the 4 days of this leave cost 4 × ½ × 8000/30 = 533.33.
    m.company.db().execute("INSERT INTO hr_leave_types (code, name, rule, days, paid) VALUES ('HALF', 'نصف أجر', 'other', 0, 0.5)");
    m.company.addLeave(m.employee, "HALF", "2026-03-03", "2026-03-06");
    m.company.addLeave(m.employee, "UNPAID", "2026-03-29", "2026-04-03");  // clipped to 29–31 March
    m.company.addLeave(m.employee, "ANNUAL", "2026-03-10", "2026-03-12");   // fully paid: no line
    const PayrollEmployee pay = m.compute("2026-03");
    std::string leaves;
    // Both leaves come out under the code UNPAID whatever their type's code, so the name tells
    // them apart.
    for (const PayrollLine& l : pay.lines)
        if (l.code == "UNPAID") leaves += l.name + " " + formatNumberTrimmed(l.qty) + " " + formatAmount(l.amount) + "\n";
    EXPECT_EQ(leaves, "نصف أجر 4 533.33\nإجازة بدون أجر 3 800.00\n");
}

TEST(PayrollComputation, SettingsAreReadAtEveryCall) {
    PayrollMonth m;
    m.company.addAttendanceDay(m.employee, "2026-03-04", "present", 30, 0, 100, 60);
    // Built once and kept through the whole test: a service that stored the settings when it was
    // made would fail from the second check on. The changes below add up, each check running with
    // the earlier ones still in force.
    const PayrollService service(m.company.context());
    const auto codes = [&] {
        std::string text;
        for (const PayrollLine& l : service.computeEmployee(m.company.employee(m.employee), "2026-03").lines)
            if (l.code == "LATE" || l.code == "OT") text += l.code + " " + formatNumberTrimmed(l.qty) + " " + formatAmount(l.amount) + " ";
        return text;
    };
    EXPECT_EQ(codes(), "LATE 30 16.67 OT 1 45.83 ");
    m.company.setHrSetting("hr.ot_approval", "0");
    // Without approval the 100 minutes count instead of the 60. The amount comes from the
    // unrounded 100/60 hours: 1.6667 × 45.8333 = 76.39, whereas the displayed 1.67 would give
    // 76.54.
    EXPECT_EQ(codes(), "LATE 30 16.67 OT 1.67 76.39 ");
    m.company.setHrSetting("hr.day_hours", "0");
    // A day of 0 hours makes the hourly wage 0. The lines stay with their quantities and an amount
    // of 0.00, while the late mode "none" below removes the LATE line itself.
    EXPECT_EQ(codes(), "LATE 30 0.00 OT 1.67 0.00 ");
    m.company.setHrSetting("hr.late_mode", "none");
    EXPECT_EQ(codes(), "OT 1.67 0.00 ");
    m.company.setHrSetting("hr.month_basis", "actual");
    EXPECT_EQ(service.computeEmployee(m.company.employee(m.employee), "2026-03").days, 31);
}

TEST(PayrollComputation, AProratedLineThatRoundsToZeroIsLeftOut) {
    // One day is paid, so the 0.1 added next becomes 0.1 ÷ 30, about 0.003, and rounds to 0.00.
    PayrollMonth m({.code = "E1", .name = "علي", .join = "2026-03-31"}, 6000, 1500, 500);
    m.company.addPayLine(m.employee, "OTHER", 0.1, "2024-01-01");
    const PayrollEmployee pay = m.compute("2026-03");
    EXPECT_EQ(pay.days, 1);
    for (const PayrollLine& l : pay.lines) EXPECT_NE(l.code, "OTHER");
    EXPECT_EQ(payrollRefusal([&] { m.compute("2026-13"); }), "الشهر غير صحيح: 2026-13");
}

// The order of proration and rounding: each pay line is its monthly amount × days paid ÷ basis, rounded once
// to halalas, and the gross is the sum of those rounded lines. A hire of the 15th of December (17 days of 30)
// is paid 2 833.33 + 708.33 + 283.33 = 3 824.99, not 6 750 × 17/30 = 3 825.00 rounded once: the payslip shows
// each line and adds up to what it shows.
TEST(PayrollComputation, EachLineIsProratedAndRoundedThenTheLinesAreAdded) {
    struct Case {
        const char* join;
        const char* period;
        double basic, housing, transport;
        double days;
        const char* lines;  // BASIC HOUSING TRANSPORT
        const char* gross;
    };
    // The last row shows the same effect upwards: one day of 6750 is 225.00, but the three rounded
    // lines add up to 225.01, and that sum is the gross.
    const Case cases[] = {
        {"2026-12-15", "2026-12", 5000, 1250, 500, 17, "2,833.33 708.33 283.33", "3,824.99"},
        {"2026-12-01", "2026-12", 5000, 1250, 500, 30, "5,000.00 1,250.00 500.00", "6,750.00"},
        {"2026-12-31", "2026-12", 5000, 1250, 500, 1, "166.67 41.67 16.67", "225.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.join);
        PayrollMonth m({.code = "E1", .name = "علي", .join = c.join}, c.basic, c.housing, c.transport);
        const PayrollEmployee pay = m.compute(c.period);
        EXPECT_EQ(pay.days, c.days);
        std::map<std::string, double> byCode;
        // A code without a line would read as 0.00 from this map and fail the comparison of the
        // texts.
        for (const PayrollLine& l : pay.lines) byCode[l.code] = l.amount;
        EXPECT_EQ(formatAmount(byCode["BASIC"]) + " " + formatAmount(byCode["HOUSING"]) + " " + formatAmount(byCode["TRANSPORT"]),
                  c.lines);
        EXPECT_EQ(formatAmount(pay.gross), c.gross);
    }
}

// Prorated pay lines whose exact value ends in half a halala round up, and the payslip's totals are the sums
// of its lines to the halala.
TEST(PayrollComputation, HalfHalalaLinesRoundUpAndTheTotalsAddUp) {
    struct Case {
        const char* join;
        double basic, housing, transport;
        double days;
        Halalas basicPay, housingPay, transportPay;
    };
    // Joining on the 17th pays 15 of 30 days, which halves each amount, so an odd number of
    // halalas ends in a half: 6000.05 becomes 3000.025 and rounds to 300003 halalas. The second
    // row has the extremes: 0.01 halves to half a halala and is still paid as 1.
    const Case cases[] = {
        {"2026-03-17", 6000.05, 1500.01, 500.03, 15, 300003, 75001, 25002},        // halves of odd halalas
        {"2026-03-17", 99999.99, 0.01, 0.03, 15, 5000000, 1, 2},
        {"2026-03-01", 23485.85, 1000.05, 0.15, 30, 2348585, 100005, 15},          // a whole month stays as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.join) + " " + std::to_string(c.basic));
        PayrollMonth m({.code = "E1", .name = "علي", .join = c.join}, c.basic, c.housing, c.transport);
        const PayrollEmployee pay = m.compute("2026-03");
        EXPECT_EQ(pay.days, c.days);
        std::map<std::string, Halalas> byCode;
        Halalas earnings = 0, deductions = 0;
        for (const PayrollLine& l : pay.lines) {
            // Everything is compared in whole halalas, so the sums are exact and need no
            // tolerance.
            byCode[l.code] = toHalalas(l.amount);
            // The employer's insurance line is on neither side, so it enters neither sum;
            // otherwise the net could not equal earnings less deductions.
            if (isEarningLine(l)) earnings += toHalalas(l.amount);
            if (isDeductionLine(l)) deductions += toHalalas(l.amount);
        }
        EXPECT_EQ(byCode["BASIC"], c.basicPay);
        EXPECT_EQ(byCode["HOUSING"], c.housingPay);
        EXPECT_EQ(byCode["TRANSPORT"], c.transportPay);
        EXPECT_EQ(toHalalas(pay.gross), earnings);
        EXPECT_EQ(toHalalas(pay.deductions), deductions);
        EXPECT_EQ(toHalalas(pay.net), earnings - deductions);
    }
}

}  // namespace

namespace {

// A run's action strip follows its status: a draft is recomputed, checked, approved or deleted by its preparer;
// an approved run goes back or is posted; a posted one is paid or unposted; a paid one only unpaid. An unknown
// status offers nothing, and only a draft lacks a Mudad file.
TEST(PayrollRunSteps, EachStatusOffersItsActionsToTheRightHolder) {
    using enum PayrollStepRight;
    struct Case {
        std::string status;
        std::vector<std::pair<std::string, PayrollStepRight>> steps;
        bool draft;
    };
    // The status is matched exactly, letter case included: "Draft" offers no step and is not a
    // draft either.
    const std::vector<Case> cases = {
        {"draft", {{"إعادة الحساب", prepare}, {"فحص", anyone}, {"اعتماد", prepare}, {"حذف المسير", prepare}}, true},
        {"approved", {{"إرجاع للمسودة", prepare}, {"ترحيل", post}}, false},
        {"posted", {{"صرف", post}, {"إلغاء الترحيل", post}}, false},
        {"paid", {{"إلغاء الصرف", post}}, false},
        {"Draft", {}, false},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::vector<std::pair<std::string, PayrollStepRight>> steps;
        // The label and the right are compared in order, so the list also fixes the sequence in
        // which the steps are offered.
        for (const PayrollRunStep& s : payrollRunSteps(c.status)) steps.emplace_back(s.label, s.right);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(payrollRunIsDraft(c.status), c.draft);
    }
}

// A pay line sits on the earnings side, the deductions side, or is the employer's own (its GOSI share).
TEST(PayrollRunSteps, PayLinesTakeTheirSideOfThePayslip) {
    // A kind that is neither an earning nor a deduction falls to the employer's side, as the blank
    // one does, and so is not shown as the employee's.
    for (const auto& [kind, side, label] : std::vector<std::tuple<std::string, PayLineSide, std::string>>{
             {"earning", PayLineSide::earning, "استحقاق"},
             {"deduction", PayLineSide::deduction, "استقطاع"},
             {"employer", PayLineSide::employer, "على المنشأة"},
             {"", PayLineSide::employer, "على المنشأة"}}) {
        EXPECT_EQ(payLineSide(kind), side) << kind;
        EXPECT_EQ(payLineSideLabel(payLineSide(kind)), label) << kind;
    }
}

}  // namespace
