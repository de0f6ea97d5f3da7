// The settlement's pure rules: the length of service, the award by reason with the resignation band on whole
// calendar years, the dues, deductions and net, the month end of a period, the payment deadline, the
// clearance keys and the record read from a row of NULLs.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "hr/settlements/settlement_rules.h"

#include <cmath>
#include <string>
#include <vector>

using namespace tesvar;

TEST(SettlementRulesTest, ServiceYearsCountBothDays) {
    struct Case {
        const char* from;
        const char* to;
        double years;
        int whole;
        bool beyond;
    };
    const Case cases[] = {
        {"2020-01-01", "2020-12-31", 366.0 / 365, 1, false},
        {"2020-01-01", "2020-01-01", 1.0 / 365, 0, true},
        {"2015-01-01", "2019-12-31", 1826.0 / 365, 5, false},
        {"2022-03-01", "2024-02-28", 2.0, 1, true},  // a leap day inside: one day short of two calendar years
        {"2022-03-01", "2024-02-29", 731.0 / 365, 2, false},
        {"2020-02-29", "2021-02-28", 366.0 / 365, 1, false},  // the anniversary of 29 February is 1 March
        {"2024-05-01", "2024-04-30", 0, 0, false},
        {"", "2024-04-30", 0, 0, false},
    };
    for (const Case& c : cases) {
        const ServiceLength s = serviceLength(c.from, c.to);
        EXPECT_NEAR(s.years, c.years, 1e-12) << c.from << ".." << c.to;
        EXPECT_EQ(s.wholeYears, c.whole) << c.from << ".." << c.to;
        EXPECT_EQ(s.beyondWhole, c.beyond) << c.from << ".." << c.to;
    }
}

TEST(SettlementRulesTest, AwardByReasonAndBand) {
    struct Case {
        const char* reason;
        double wage;
        const char* from;
        const char* to;
        double award;
    };
    const Case cases[] = {
        {"employer", 10000, "2021-01-01", "2023-12-31", 10000 * (1095.0 / 365) / 2},
        {"employer", 6000, "2015-01-01", "2022-06-30", 6000 * 2.5 + 6000 * (2738.0 / 365 - 5)},
        {"resign", 6000, "2015-01-01", "2022-06-30", (6000 * 2.5 + 6000 * (2738.0 / 365 - 5)) * 2 / 3},
        {"resign", 9000, "2022-03-01", "2024-02-28", 0},  // one day short of two calendar years
        {"resign", 9000, "2022-03-01", "2024-02-29", 9000 * (731.0 / 365) / 2 / 3},
        {"resign", 10000, "2015-01-01", "2019-12-31", 10000 * (1826.0 / 365 - 5 + 2.5) / 3},  // exactly five: a third
        {"resign", 10000, "2015-01-01", "2020-01-01", 10000 * (2.5 + 1827.0 / 365 - 5) * 2 / 3},
        {"resign", 10000, "2015-01-01", "2024-12-30", 10000 * (2.5 + 3652.0 / 365 - 5) * 2 / 3},  // 10.005 years, not ten whole
        {"resign", 10000, "2015-01-01", "2024-12-31", 10000 * (2.5 + 3653.0 / 365 - 5)},
        {"art80", 10000, "2010-01-01", "2024-12-31", 0},
        {"probation", 10000, "2024-01-01", "2024-03-31", 0},
        {"death", 8000, "2010-01-01", "2022-06-30", 8000 * 2.5 + 8000 * (4564.0 / 365 - 5)},
        {"unknown", 8000, "2020-01-01", "2020-12-31", 8000 * (366.0 / 365) / 2},
        {"employer", 0, "2020-01-01", "2024-12-31", 0},
        {"employer", 8000, "2024-01-02", "2024-01-01", 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(endOfServiceAward(c.reason, c.wage, serviceLength(c.from, c.to)), c.award, 1e-6)
            << c.reason << " " << c.from << ".." << c.to;
}

TEST(SettlementRulesTest, DuesDeductionsAndNetInHalalas) {
    Settlement s;
    s.eos = 60115.07;
    s.leave_pay = 7400;
    s.notice_pay = 24000;
    s.loans = 1500;
    s.custody = 800;
    s.custody_deduct = true;
    EXPECT_DOUBLE_EQ(settlementDues(s), 91515.07);
    EXPECT_DOUBLE_EQ(settlementDeductions(s), 2300);
    EXPECT_DOUBLE_EQ(settlementNet(s), 89215.07);
    s.custody_deduct = false;
    EXPECT_DOUBLE_EQ(settlementDeductions(s), 1500);
    // A resignation's notice is a deduction, never a due; the net keeps its sign.
    s.notice_pay = -12000;
    s.eos = 0.1;
    s.leave_pay = 0.2;
    EXPECT_DOUBLE_EQ(settlementDues(s), 0.3);
    EXPECT_DOUBLE_EQ(settlementDeductions(s), 13500);
    EXPECT_DOUBLE_EQ(settlementNet(s), -13499.7);
    // prior_due and full_wage are in neither.
    s.prior_due = 999;
    s.full_wage = 12000;
    EXPECT_DOUBLE_EQ(settlementNet(s), -13499.7);
}

TEST(SettlementRulesTest, MonthEndsDeadlinesAndClearance) {
    EXPECT_EQ(monthEndFromPeriod("2024-02"), "2024-02-29");
    EXPECT_EQ(monthEndFromPeriod("2025-12"), "2025-12-31");
    EXPECT_EQ(monthEndFromPeriod("2024-13"), "2025-01-31");
    EXPECT_EQ(monthEndFromPeriod("2024-00"), "2023-12-31");
    for (const char* bad : {"2024-1", "2024/01", " 2024-01", "2024-01-31", "abcd-ef"})
        EXPECT_THROW(monthEndFromPeriod(bad), ValidationError) << bad;

    EXPECT_EQ(settlementPayDeadline("2025-08-31", "employer"), "2025-09-07");
    EXPECT_EQ(settlementPayDeadline("2025-08-31", "resign"), "2025-09-14");
    EXPECT_EQ(settlementPayDeadline("2025-08-31", "art87"), "2025-09-14");

    EXPECT_EQ(clearanceKeys(" gosi,,qiwa"), (std::set<std::string>{"gosi", "qiwa"}));
    EXPECT_TRUE(clearanceKeys("").empty());
    EXPECT_EQ(clearanceText(clearanceKeys("qiwa, gosi ,")), "gosi,qiwa");
}

TEST(SettlementRulesTest, RecordOfNullRowTakesDefaults) {
    auto columns = std::make_shared<Row::Columns>(Row::Columns{"id", "reason", "status", "notice_given", "custody_deduct", "net"});
    const Settlement s = settlementFromRow(Row(columns, {Value(), Value(), Value(), Value(), Value(std::int64_t{2}), Value(-5.5)}));
    EXPECT_FALSE(s.id);
    EXPECT_EQ(s.reason, "employer");
    EXPECT_EQ(s.status, "draft");
    EXPECT_FALSE(s.notice_given);  // only a stored 1 is true
    EXPECT_FALSE(s.custody_deduct);
    EXPECT_DOUBLE_EQ(s.net, -5.5);
    EXPECT_EQ(settlementReasonLabel("resign"), "استقالة");
    EXPECT_EQ(settlementReasonLabel("other"), "other");
}

// The award and the pay of days in halalas, worked on the exact wage and days and rounded once: a figure that
// ends in exactly half a halala rounds up, where the double of its product lies below the half.
TEST(SettlementRulesTest, HalfHalalaAwardsAndDayPayRoundUp) {
    struct Award {
        const char* reason;
        double wage;
        const char* from;
        const char* to;
        Halalas award;
    };
    const Award awards[] = {
        {"employer", 7300.05, "2023-01-01", "2023-12-31", 365003},   // half a month: 3 650.025
        {"employer", 23485.85, "2015-01-01", "2019-12-31", 5877897},  // 1 826 days: 23 485.85 × 1 827 ÷ 730
        {"resign", 7300.05, "2021-01-01", "2023-12-31", 365003},      // three years, a third: 10 950.075 ÷ 3 = 3 650.025
        {"employer", 0.01, "2020-01-01", "2020-12-31", 1},            // 0.005013…
        {"art80", 7300.05, "2010-01-01", "2023-12-31", 0},
    };
    for (const Award& a : awards) {
        SCOPED_TRACE(std::string(a.reason) + " " + a.from);
        const ServiceLength service = serviceLength(a.from, a.to);
        EXPECT_EQ(endOfServiceAwardHalalas(a.reason, a.wage, service), a.award);
        // Off a tie the halalas are the unrounded award rounded.
        EXPECT_LE(std::abs(double(a.award) - endOfServiceAward(a.reason, a.wage, service) * 100), 0.5 + 1e-6);
    }
    struct Days {
        double days, wage;
        Halalas pay;
    };
    const Days days[] = {
        {33, 23485.85, 2583444},  // 25 834.435
        {1, 23485.65, 78286},     // a day of 23 485.65 is 782.855
        {12.5, 1000.02, 41668},   // 416.675
        {-33, 23485.85, -2583444},  // notice owed by the employee: away from zero too
        {1, 0.15, 1},             // 0.005
        {30, 999999999.99, 99999999999},
        {0, 5000, 0},
    };
    for (const Days& d : days) EXPECT_EQ(daysOfMonthlyWage(d.days, d.wage), d.pay) << d.days << " × " << d.wage;
}

// Notice is owed only when the employer ended the contract or the employee resigned; the employer pays the
// days not given, a resigning employee has them deducted.
TEST(SettlementRules, NoticeFollowsWhoEndedTheService) {
    struct Case {
        std::string reason;
        bool notice;
        std::string hint;
    };
    const std::vector<Case> cases = {
        {"employer", true, "يدفعها صاحب العمل"}, {"resign", true, "تُخصم من المستقيل"},
        {"art80", false, ""},                    {"art87", false, ""},
        {"probation", false, ""},                {"contract_end", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settlementReasonOwesNotice(c.reason), c.notice) << c.reason;
        if (c.notice) EXPECT_EQ(settlementNoticeDaysHint(c.reason), c.hint) << c.reason;
    }
}
