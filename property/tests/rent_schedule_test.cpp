// The rent schedule cut from a lease's terms: length in months, month steps, row amounts, periods and VAT,
// checked against worked examples whose figures were computed by hand.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "core/format/money.h"
#include "property/records/rent_schedule.h"

namespace tesvar {
namespace {

// The expected figures follow from counting up to the day after the end date: calendar months
// first, then the difference between the days of the month. A difference above 15 adds a month and
// one below −15 takes one away. From 2024-01-01 to 2024-06-15 the count runs to 06-16, five months
// and 15 days, so 5; ending one day later leaves 16 days and gives 6.
TEST(LeaseMonths, CountsWholeMonthsAndRoundsTheRemainingPartAtFifteenDays) {
    struct Case {
        const char* start;
        const char* end;
        int months;
    };
    const Case cases[] = {
        {"2024-01-01", "2024-12-31", 12},
        {"2024-01-31", "2025-01-30", 12},
        {"2025-01-31", "2025-11-15", 10},  // day difference −15: unchanged
        {"2025-01-01", "2025-08-20", 8},   // 21 − 1 = 20 > 15: one more
        {"2024-01-20", "2024-03-03", 1},   // −16 removes one
        {"2024-01-01", "2024-06-15", 5},
        {"2024-01-01", "2024-06-16", 6},
        {"2024-03-01", "2024-03-10", 1},   // ten days: at least one month
    };
    for (const Case& c : cases) EXPECT_EQ(leaseMonths(c.start, c.end), c.months) << c.start << " → " << c.end;
}

// Steps are taken from the original date, not from the previous clamped one: two months from
// 2024-01-31 is 03-31, where chaining through 02-29 would give 03-29. A schedule that chained
// would lose its 31st for good after the first short month.
TEST(AddMonthsClamped, CountsFromTheGivenDateAndClampsToTheMonthsLastDay) {
    EXPECT_EQ(addMonthsClamped("2024-01-31", 1), "2024-02-29");
    EXPECT_EQ(addMonthsClamped("2024-01-31", 2), "2024-03-31");
    EXPECT_EQ(addMonthsClamped("2024-01-31", 13), "2025-02-28");
    EXPECT_EQ(addMonthsClamped("2024-11-15", 3), "2025-02-15");
    EXPECT_EQ(addMonthsClamped("2024-05-10", 0), "2024-05-10");
    // The default end is twelve months on, less one day, so that the term covers a full year with
    // both ends counted: 2024-01-31 goes to 2025-01-31 and then back to 01-30.
    EXPECT_EQ(defaultLeaseEnd("2024-01-31"), "2025-01-30");
    EXPECT_EQ(defaultLeaseEnd("2024-02-29"), "2025-02-27");  // twelve months on is 2025-02-28
    EXPECT_EQ(defaultLeaseEnd("2024-03-01"), "2025-02-28");
}

// Form and calendar both count: month and day need two digits and the separators must be dashes,
// and 29 February passes in 2024 but not in 2023. An empty string is refused, not taken as an open
// date.
TEST(IsIsoDate, AcceptsOnlyRealCalendarDates) {
    EXPECT_TRUE(isIsoDate("2024-02-29"));
    EXPECT_FALSE(isIsoDate("2023-02-29"));
    EXPECT_FALSE(isIsoDate("2024-13-01"));
    EXPECT_FALSE(isIsoDate("2024-1-01"));
    EXPECT_FALSE(isIsoDate(""));
    EXPECT_FALSE(isIsoDate("2024/01/01"));
}

// `due` is also the first day of the period, since the test compares it with both dueDate and
// periodFrom. `to` is the last day included, one day before the next row falls due. VAT stands
// apart from rent and services.
struct ExpectedRow {
    const char* due;
    const char* to;
    double amount;
    double services;
    double vat;
};

// `rent` and `services` are yearly figures, whatever the frequency and the length of the lease. A
// lease of other than twelve months is charged rent × months / 12.
struct ScheduleCase {
    const char* name;
    bool commercial;
    const char* start;
    const char* end;
    const char* frequency;
    double rent;
    double services;
    // The test compares these entries by position from the first row on, so there must not be more
    // of them than `count`. L1 lists four of its twelve rows; the others are covered by the row
    // count, the last period's end and the rent total.
    std::vector<ExpectedRow> rows;  // every row, or the first rows then the last when `count` says more
    std::size_t count;
};

// The start value must be 0.0: std::accumulate sums in the type of that argument, and a plain 0
// would cut each partial sum to an int.
double rowsTotal(const std::vector<RentScheduleRow>& rows) {
    return std::accumulate(rows.begin(), rows.end(), 0.0,
                           [](double s, const RentScheduleRow& r) { return s + r.amount + r.services + r.vat; });
}

TEST(BuildRentSchedule, WorkedExamples) {
    // L2 takes three months of twelve per row: 50000 × 3 / 12 = 12500 rent, 600 services, and 15 %
    // of 13100 is 1965 VAT. L5 counts eight months at 2000, so six make a first row of 12000 and
    // two are left for 4000. L7 counts five months, so the fifth row stretches to 06-15 instead of
    // a sixth being opened.
    const std::vector<ScheduleCase> cases = {
        {"L1 monthly from the 31st", false, "2024-01-31", "2025-01-30", "monthly", 10000, 0,
         {{"2024-01-31", "2024-02-28", 833.33, 0, 0}, {"2024-02-29", "2024-03-30", 833.33, 0, 0},
          {"2024-03-31", "2024-04-29", 833.33, 0, 0}, {"2024-04-30", "2024-05-30", 833.33, 0, 0}},
         12},
        {"L2 quarterly commercial", true, "2024-01-01", "2024-12-31", "quarterly", 50000, 2400,
         {{"2024-01-01", "2024-03-31", 12500, 600, 1965}, {"2024-04-01", "2024-06-30", 12500, 600, 1965},
          {"2024-07-01", "2024-09-30", 12500, 600, 1965}, {"2024-10-01", "2024-12-31", 12500, 600, 1965}},
         4},
        {"L3 quarterly from the 15th", true, "2025-03-15", "2026-03-14", "quarterly", 48000, 1200,
         {{"2025-03-15", "2025-06-14", 12000, 300, 1845}, {"2025-06-15", "2025-09-14", 12000, 300, 1845},
          {"2025-09-15", "2025-12-14", 12000, 300, 1845}, {"2025-12-15", "2026-03-14", 12000, 300, 1845}},
         4},
        {"L5 semiannual, a part month counted whole", false, "2025-01-01", "2025-08-20", "semiannual", 24000, 0,
         {{"2025-01-01", "2025-06-30", 12000, 0, 0}, {"2025-07-01", "2025-08-20", 4000, 0, 0}}, 2},
        {"L6 one month", false, "2024-01-20", "2024-03-03", "quarterly", 12000, 0,
         {{"2024-01-20", "2024-03-03", 1000, 0, 0}}, 1},
        {"L7 to the 15th", false, "2024-01-01", "2024-06-15", "monthly", 12000, 0,
         {{"2024-01-01", "2024-01-31", 1000, 0, 0}, {"2024-02-01", "2024-02-29", 1000, 0, 0},
          {"2024-03-01", "2024-03-31", 1000, 0, 0}, {"2024-04-01", "2024-04-30", 1000, 0, 0},
          {"2024-05-01", "2024-06-15", 1000, 0, 0}},
         5},
        {"quarterly with a short last row", false, "2024-01-01", "2024-10-31", "quarterly", 12000, 0,
         {{"2024-01-01", "2024-03-31", 3000, 0, 0}, {"2024-04-01", "2024-06-30", 3000, 0, 0},
          {"2024-07-01", "2024-09-30", 3000, 0, 0}, {"2024-10-01", "2024-10-31", 1000, 0, 0}},
         4},
        {"ten days, monthly", false, "2024-03-01", "2024-03-10", "monthly", 12000, 600,
         {{"2024-03-01", "2024-03-10", 1000, 50, 0}}, 1},
        {"ten days, annual", false, "2024-03-01", "2024-03-10", "annual", 12000, 0,
         {{"2024-03-01", "2024-03-10", 1000, 0, 0}}, 1},
        {"annual, one row for the whole period", true, "2024-05-01", "2025-04-30", "annual", 60000, 1200,
         {{"2024-05-01", "2025-04-30", 60000, 1200, 9180}}, 1},
        {"residential with services: VAT 0", false, "2024-01-01", "2024-12-31", "quarterly", 50000, 2400,
         {{"2024-01-01", "2024-03-31", 12500, 600, 0}, {"2024-04-01", "2024-06-30", 12500, 600, 0},
          {"2024-07-01", "2024-09-30", 12500, 600, 0}, {"2024-10-01", "2024-12-31", 12500, 600, 0}},
         4},
        {"unknown frequency counts monthly", false, "2024-01-01", "2024-03-31", "weekly", 12000, 0,
         {{"2024-01-01", "2024-01-31", 1000, 0, 0}, {"2024-02-01", "2024-02-29", 1000, 0, 0},
          {"2024-03-01", "2024-03-31", 1000, 0, 0}},
         3},
    };
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The end date and the frequency come before the start date. All three are text, so a
        // swapped pair would still compile.
        const std::vector<RentScheduleRow> rows = buildRentSchedule(c.commercial, c.end, c.frequency, c.start, c.rent, c.services);
        // ASSERT, because the loop below indexes `rows` by position; a wrong size leaves the whole
        // test, not just this case.
        ASSERT_EQ(rows.size(), c.count);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i + 1));
            EXPECT_EQ(rows[i].no, static_cast<int>(i + 1));
            EXPECT_EQ(rows[i].dueDate, c.rows[i].due);
            EXPECT_EQ(rows[i].periodFrom, c.rows[i].due);
            EXPECT_EQ(rows[i].periodTo, c.rows[i].to);
            EXPECT_DOUBLE_EQ(rows[i].amount, c.rows[i].amount);
            EXPECT_DOUBLE_EQ(rows[i].services, c.rows[i].services);
            EXPECT_DOUBLE_EQ(rows[i].vat, c.rows[i].vat);
        }
        // The last period stretches or shrinks to the lease's own end, so no day of the term is
        // left outside the schedule even when the months were rounded.
        EXPECT_EQ(rows.back().periodTo, c.end);
        // Whatever the rounding of the rows, the rent adds up to the rent of the months charged.
        double rent = 0;
        for (const RentScheduleRow& r : rows) rent += r.amount;
        // For L5 this is 24000 × 8 / 12 = 16000, against rows of 12000 and 4000. Both sides are
        // rounded to the halala because adding doubles can leave a tiny remainder.
        EXPECT_DOUBLE_EQ(roundToHalalas(rent), roundToHalalas(c.rent * leaseMonths(c.start, c.end) / 12));
    }
}

TEST(BuildRentSchedule, TheLastRowTakesWhatTheRoundingOfTheOthersLeft) {
    const auto l1 = buildRentSchedule(false, "2025-01-30", "monthly", "2024-01-31", 10000, 0);
    ASSERT_EQ(l1.size(), 12u);
    // 10000 / 12 is 833.333…, so eleven rows of 833.33 come to 9166.63 and the twelfth takes the
    // remaining 833.37.
    for (std::size_t i = 0; i < 11; ++i) EXPECT_DOUBLE_EQ(l1[i].amount, 833.33);
    EXPECT_DOUBLE_EQ(l1[11].amount, 833.37);
    EXPECT_EQ(l1[11].dueDate, "2024-12-31");
    // November clamps to the 30th, yet the December row above is back on the 31st: each due date
    // is counted from the lease's start.
    EXPECT_EQ(l1[10].dueDate, "2024-11-30");

    // L4: ten months from a 31st, the last row 833.36 over 2025-10-31 → 2025-11-15.
    const auto l4 = buildRentSchedule(false, "2025-11-15", "monthly", "2025-01-31", 10000, 0);
    ASSERT_EQ(l4.size(), 10u);
    // The second row falls due on 2025-02-28, the clamped 31st, so the first period closes the day
    // before.
    EXPECT_EQ(l4[0].periodTo, "2025-02-27");
    EXPECT_EQ(l4[1].dueDate, "2025-02-28");
    EXPECT_DOUBLE_EQ(l4[8].amount, 833.33);
    // Ten months of 10000 a year are 8333.33; nine rows of 833.33 make 7499.97, which leaves
    // 833.36.
    EXPECT_DOUBLE_EQ(l4[9].amount, 833.36);
    EXPECT_EQ(l4[9].dueDate, "2025-10-31");
    EXPECT_DOUBLE_EQ(roundToHalalas(rowsTotal(l4)), 8333.33);
}

TEST(BuildRentSchedule, EachRowsVatIsTheVatOfTheInvoiceItWillRaise) {
    // 100.03 + 100.03 at 15 %: the two invoice lines carry 15.0045 each, 30.009 together, shown and posted
    // as 30.01; a row that rounded per line (15.00 + 15.00) or truncated would leave a halala open.
    const double vat = instalmentVat(true, 100.03, 100.03);
    EXPECT_DOUBLE_EQ(vat, 30.01);
    TradeDocument invoice;
    for (double price : {100.03, 100.03}) {
        DocumentLine line;
        line.item_id = 0;
        line.qty = 1;
        line.price = price;
        line.tax_rate = 15;
        invoice.lines.push_back(line);
    }
    // Compared as whole halalas, the unit the ledger figures must agree in, so a last-bit
    // difference between two doubles cannot fail the test.
    EXPECT_EQ(toHalalas(vat), toHalalas(documentVatTotal(invoice)));
    // The document's net total includes VAT: 200.06 + 30.01 = 230.07.
    EXPECT_EQ(toHalalas(vat + 200.06), toHalalas(documentNetTotal(invoice)));
    // A lease that is not commercial carries no VAT, on its services either.
    EXPECT_DOUBLE_EQ(instalmentVat(false, 100.03, 100.03), 0);

    // A rent whose months give such parts: 2,400.72 a year is 200.06 a month, 100.03 rent and services.
    const auto rows = buildRentSchedule(true, "2024-02-29", "monthly", "2024-01-01", 1200.36, 1200.36);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].amount, 100.03);
    EXPECT_DOUBLE_EQ(rows[0].vat, 30.01);
}

// Padding is a minimum width, not a limit: counter 8 becomes 0008, while 12345 keeps its five
// digits. The lease number takes its year from the date passed in; maintenance numbers carry no
// year and pad to five.
TEST(LeaseNumbers, KeepTheirFormsWhateverTheCounter) {
    EXPECT_EQ(formatLeaseNumber("2026-03-01", 8), "L-2026-0008");
    EXPECT_EQ(formatLeaseNumber("2025-01-01", 12345), "L-2025-12345");
    EXPECT_EQ(formatPartnerCode("TEN", 1), "TEN-0001");
    EXPECT_EQ(formatMaintenanceNumber(42), "M-00042");
    // A counter drawn on a device working apart keeps that device's part before it.
    EXPECT_EQ(formatLeaseNumber("2025-01-01", 3, "91C2-"), "L-2025-91C2-0003");
    // The device part brings its own trailing dash, so the formatter adds none after it.
    EXPECT_EQ(formatMaintenanceNumber(7, "91C2-"), "M-91C2-00007");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Rents whose instalment or VAT ends in exactly half a halala: each figure rounds up, as its decimal value
// says, and the rows still add up to the lease's rent.
TEST(BuildRentSchedule, HalfHalalaInstalmentsAndVatRoundUp) {
    struct Case {
        const char* name;
        double annualRent, annualServices;
        const char* frequency;
        // Whole halalas, so the expected values are exact integers with no tolerance: 1957950 is
        // 19 579.50.
        Halalas amount, services, vat;  // of the first row
    };
    // In the first case 234954 / 12 = 19579.50, and 15 % of it is 293692.5 halalas, which rounds
    // to 293693. In the quarterly case 0.06 / 4 = 0.015 rounds up to 2 halalas; three such rows
    // use up the 6 halalas of the year, so the last row is left with 0.
    const Case cases[] = {
        {"VAT of 2 936.925", 234954, 0, "monthly", 1957950, 0, 293693},
        {"VAT of 1 450.695", 116055.60, 0, "monthly", 967130, 0, 145070},
        {"VAT of 0.015 on rent and services", 0.6, 0.6, "monthly", 5, 5, 2},
        {"a month of 1 000.005", 12000.06, 0, "monthly", 100001, 0, 15000},  // 1 000.01 × 15 % = 150.0015
        {"a quarter of 0.015", 0.06, 0, "quarterly", 2, 0, 0},
        {"VAT of 4 999 999.995", 399999999.6, 0, "monthly", 3333333330, 0, 499999999 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A full calendar year, so the months charged are twelve and the rows must sum to the
        // yearly rent itself.
        const auto rows = buildRentSchedule(true, "2025-12-31", c.frequency, "2025-01-01", c.annualRent, c.annualServices);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(toHalalas(rows[0].amount), c.amount);
        EXPECT_EQ(toHalalas(rows[0].services), c.services);
        EXPECT_EQ(toHalalas(rows[0].vat), c.vat);
        Halalas rent = 0;
        for (const RentScheduleRow& r : rows) {
            rent += toHalalas(r.amount);
            // Checked on each row, the last included: its rent differs from the others by the
            // rounding remainder, and its VAT must follow its own amount.
            EXPECT_EQ(toHalalas(r.vat), percentOfHalalas(toHalalas(r.amount) + toHalalas(r.services), 15)) << r.no;
        }
        EXPECT_EQ(rent, toHalalas(c.annualRent)) << "the rows add up to the year's rent";
    }
}

}  // namespace
}  // namespace tesvar
