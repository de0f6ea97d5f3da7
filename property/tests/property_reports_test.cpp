// The property reports on a real company file through the report engine's page state: the ageing buckets
// at 30, 31 and 91 days, the occupancy total as a ratio of sums, the default ranges, the hotel rooms' row of
// the maintenance cost, the closing time ignoring the search, the rent roll's renewed and ended leases, the
// owners' summary agreeing with the statement, and every definition found under its menu key.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "property/charges/property_charges.h"
#include "property/leases/lease_service.h"
#include "property/reports/property_reports.h"
#include "property/testing/property_fixture.h"
#include "core/files/xlsx_writer.h"
#include "reports/engine/generic_report.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;

// Gives each test its own company file with one building and one tenant, plus helpers that write
// leases and instalments and load a report. GoogleTest builds a new fixture object for every test,
// so neither the data nor the instalment counter carries over.
class PropertyReports : public ::testing::Test {
protected:
    void SetUp() override {
        building = property.addBuilding("برج النخيل", "B001");
        tenant = property.addTenant("سالم");
    }
    // Writes the lease row straight into the table, past the lease service, so a test can set any
    // dates and status. No instalments come with it; a test adds those it needs through due(). The
    // unit is marked leased whatever the lease's status, and its number also makes the lease
    // number: unit 101 gives L-101.
    std::int64_t lease(const std::string& unitNo, const std::string& start, const std::string& end, const std::string& status = "active") {
        const std::int64_t unit = property.addUnit(building, unitNo, {.status = "leased"});
        return property.db().execute(
            "INSERT INTO prop_leases (lease_no, unit_id, tenant_partner_id, start_date, end_date, rent, status) "
            "VALUES (?, ?, ?, ?, ?, 12000, ?)",
            {"L-" + unitNo, unit, tenant, start, end, status});
    }
    // Adds one invoiced instalment with no paid amount given. The due date also fills both ends of
    // the period, and the number comes from a counter shared by all leases of the test, starting
    // at 1.
    void due(std::int64_t leaseId, const std::string& date, double amount) {
        property.db().execute(
            "INSERT INTO prop_rent_schedule (lease_id, no, due_date, period_from, period_to, amount, status) "
            "VALUES (?, ?, ?, ?, ?, ?, 'invoiced')",
            {leaseId, ++rows, date, date, date, amount});
    }
    // The report run as the screen runs it, on `today`, with an optional search and as-of date.
    GenericReportState run(const std::string& key, const std::string& today, const std::string& search = {},
                           std::optional<std::string> to = std::nullopt) {
        const ReportDefinitionPtr definition = propertyReportDefinition(key);
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_NE(definition, nullptr) << key;
        GenericReportState state(definition, search, today, true);
        // Has to come before state.filter is taken below, because the filter carries the range's
        // end date to the loader.
        if (to) state.setTo(*to);
        const unsigned ticket = state.beginLoad();
        state.finishLoad(ticket, definition->loader(property.db(), state.filter({})));
        return state;
    }

    PropertyFixture property;
    std::int64_t building = 0, tenant = 0;
    int rows = 0;
};

TEST_F(PropertyReports, EveryMenuKeyHasItsDefinition) {
    // Pins the number of reports, so adding or removing a key means changing this figure too.
    ASSERT_EQ(propertyReportKeys().size(), 12u);
    for (const std::string& key : propertyReportKeys()) {
        const ReportDefinitionPtr d = propertyReportDefinition(key);
        ASSERT_NE(d, nullptr) << key;
        EXPECT_FALSE(d->columns.empty());
        // The numeric columns are positions in the column list, so each one must be below its
        // size.
        for (const std::size_t c : d->numericColumns) EXPECT_LT(c, d->columns.size()) << key;
    }
    // An unknown key gives a null pointer and does not throw.
    EXPECT_EQ(propertyReportDefinition("property.rpt.nothing"), nullptr);
}

TEST_F(PropertyReports, ArrearsAgeByWholeDaysInFourBuckets) {
    struct Case {
        const char* due;
        int bucket;
    };
    // Against 2025-06-15 these are 30, 31, 61 and 91 days late, then 0 days. Day 30 still belongs
    // to the first bucket and day 31 opens the second; an instalment due on the day itself also
    // falls in the first.
    for (const Case c : {Case{"2025-05-16", 0}, Case{"2025-05-15", 1}, Case{"2025-04-15", 2}, Case{"2025-03-16", 3},
                         Case{"2025-06-15", 0}})
        EXPECT_EQ(arrearsBucketFor(c.due, "2025-06-15"), c.bucket) << c.due;

    const std::int64_t l = lease("101", "2025-01-01", "2025-12-31");
    due(l, "2025-06-05", 1000);   // 10 days
    due(l, "2025-05-01", 500);    // 45 days
    due(l, "2025-03-16", 250);    // 91 days
    due(l, "2025-06-16", 9999);   // after the date
    const GenericReportState state = run("property.rpt.arrears", "2025-06-15");
    // All the instalments belong to one lease and come out as a single row.
    ASSERT_EQ(state.rows().size(), 1u);
    const ReportRow& row = state.rows()[0];
    EXPECT_EQ(row[0], "سالم");
    // Columns 5 to 8 are the four buckets in order and column 9 is their sum: 1000 + 500 + 0 + 250
    // = 1750. The 9999 due one day after the report date is in none of them.
    EXPECT_EQ(row[5], "1,000.00");
    EXPECT_EQ(row[6], "500.00");
    EXPECT_EQ(row[7], "0.00");
    EXPECT_EQ(row[8], "250.00");
    EXPECT_EQ(row[9], "1,750.00");
}

TEST_F(PropertyReports, OccupancyTotalIsTheRatioOfTheSums) {
    const std::int64_t second = property.addBuilding("مجمع الورد", "B002");
    // Three of four units are leased here, 75%, and three of six in the second building, 50%. The
    // total must be 6 / 10 = 60%; averaging the two percentages would give 62.5%.
    for (int i = 0; i < 4; ++i) property.addUnit(building, "A" + std::to_string(i), {.status = i < 3 ? "leased" : "vacant"});
    for (int i = 0; i < 6; ++i) property.addUnit(second, "B" + std::to_string(i), {.status = i < 3 ? "leased" : "hotel"});
    // An inactive unit must not count even though it is marked leased; with it the second building
    // would show 4 / 7, about 57.1%.
    property.addUnit(second, "X", {.status = "leased", .active = false});
    // A building without units would divide by zero; it has to show 0.0% and leave the total
    // unchanged.
    property.addBuilding("أرض فضاء", "B003");
    const GenericReportState state = run("property.rpt.occupancy", "2025-06-15");
    ASSERT_EQ(state.rows().size(), 3u);
    // The building added last is listed first, so the rows do not follow the order of entry.
    EXPECT_EQ(state.rows()[0][0], "أرض فضاء");
    EXPECT_EQ(state.rows()[0][6], "0.0%");
    EXPECT_EQ(state.rows()[1][6], "75.0%");
    EXPECT_EQ(state.rows()[2][6], "50.0%");
    EXPECT_EQ(state.rows()[2][4], "3");
    const std::vector<std::string> totals = reportTotalsRow(state.definition(), state.visibleColumns(), state.totals());
    EXPECT_EQ(totals[1], "10");
    EXPECT_EQ(totals[6], "60.0%");
}

TEST_F(PropertyReports, DefaultRangesOnTheFourteenthOfDecember) {
    // The due report starts on the first of the current month and ends 30 days after today, here
    // crossing into the next year.
    EXPECT_EQ(run("property.rpt.due", "2025-12-14").filter({}).from, "2025-12-01");
    EXPECT_EQ(run("property.rpt.due", "2025-12-14").filter({}).to, "2026-01-13");
    // 14 March is 90 days after 14 December and also exactly three calendar months later, so this
    // date alone does not tell the two rules apart.
    EXPECT_EQ(run("property.rpt.expiring", "2025-12-14").filter({}).to, "2026-03-14");
    // The lease ends on the last day of the expiring report's range, so the single row expected
    // below shows that this bound is inclusive.
    const std::int64_t l = lease("101", "2025-01-01", "2026-03-14");
    due(l, "2025-12-02", 1000);  // earlier this month, still unpaid
    due(l, "2026-01-14", 1000);  // after the range
    // Of the two instalments only the one of 2 December counts; the other is due one day after the
    // range ends on 13 January.
    EXPECT_EQ(run("property.rpt.due", "2025-12-14").rows().size(), 1u);
    ASSERT_EQ(run("property.rpt.expiring", "2025-12-14").rows().size(), 1u);
}

TEST_F(PropertyReports, TheRentRollHoldsRenewedLeasesAndLeavesEndedOnesOut) {
    // Three leases, one kept: the renewed one covers 15 June 2025, the ended one covers it too but
    // is dropped for its status, and the active one is dropped because its term finished in 2024.
    lease("101", "2025-01-01", "2025-12-31", "renewed");
    lease("102", "2025-01-01", "2025-12-31", "ended");
    lease("103", "2024-01-01", "2024-12-31", "active");
    const GenericReportState state = run("property.rpt.rent_roll", "2025-06-15");
    ASSERT_EQ(state.rows().size(), 1u);
    EXPECT_EQ(state.rows()[0][1], "101");
    EXPECT_EQ(state.rows()[0][10], "لا");
    // The rent roll does apply the search: a text that matches nothing empties it.
    EXPECT_EQ(run("property.rpt.rent_roll", "2025-06-15", "لا وجود").rows().size(), 0u);
}

TEST_F(PropertyReports, MaintenanceCostAndClosingTime) {
    const std::int64_t unit = property.addUnit(building, "101");
    // Inserts a request directly, so that cost, payer and both times can be set freely. A null
    // closed pointer is stored as a database null, which is how a request still open is written.
    const auto request = [&](std::optional<std::int64_t> unitId, const char* category, const char* status, double cost,
                             const char* chargeTo, const char* opened, const char* closed) {
        property.db().execute(
            "INSERT INTO prop_maint_requests (unit_id, category, description, status, cost, charge_to, opened_at, closed_at) "
            "VALUES (?, ?, 'x', ?, ?, ?, ?, ?)",
            {unitId, category, status, cost, chargeTo, opened, closed ? Value(closed) : Value()});
    };
    request(unit, "سباكة", "done", 100, "company", "2025-06-01T08:00:00", "2025-06-03T08:00:00");
    request(unit, "سباكة", "done", 50, "owner", "2025-06-02T08:00:00", "2025-06-03T08:00:00");
    request(std::nullopt, "", "done", 70, "company", "2025-06-04T08:00:00", "2025-06-05T20:00:00");  // a hotel room
    request(unit, "سباكة", "open", 0, "company", "2025-06-10T08:00:00", nullptr);
    const GenericReportState cost = run("property.rpt.maint_cost", "2025-06-15");
    // One row for the building and one for the request that has no unit.
    ASSERT_EQ(cost.rows().size(), 2u);
    EXPECT_EQ(cost.rows()[0][0], "برج النخيل");
    // The building has three requests but the count is 2, as the open one is left out of the cost
    // report.
    EXPECT_EQ(cost.rows()[0][1], "2");
    EXPECT_EQ(cost.rows()[0][4], "50.00");
    EXPECT_EQ(cost.rows()[1][0], "غرف الفندق");

    const GenericReportState time = run("property.rpt.maint_time", "2025-06-15", "لا وجود");
    ASSERT_EQ(time.rows().size(), 2u);  // the search is not applied
    // Three plumbing requests, two done and one open. The done ones took 2 days and 1 day, so the
    // average is 1.5 and the open one does not enter it.
    EXPECT_EQ(time.rows()[0], (ReportRow{"سباكة", "3", "2", "1", "1.5"}));
    // A blank category is shown under a label of its own. From 08:00 on the 4th to 20:00 on the
    // 5th is 36 hours, or 1.5 days, so part days are kept.
    EXPECT_EQ(time.rows()[1], (ReportRow{"غير مصنف", "1", "1", "0", "1.5"}));
}

TEST_F(PropertyReports, TheOwnersSummaryAgreesWithTheStatement) {
    property.addWarehouse();
    PropertyChargesService charges(property.context());
    const std::int64_t owner = charges.saveOwner({.name = "أحمد", .mgmtFeeRate = 5});
    const std::int64_t unit = property.addUnit(building, "201");
    property.addShare(unit, owner, 100);
    const std::int64_t l = property.addLease({.unitId = unit, .tenantId = tenant, .startDate = "2025-01-01",
                                              .endDate = "2025-12-31", .annualRent = 12000});
    // The figures below follow from this collection: 2000 received, 5% of it or 100 as the fee,
    // and 500 paid out, which leaves 1400 for the owner.
    LeaseService(property.context()).collectRent(l, "cash", "", 2000);
    charges.recordOwnerPayout(owner, "cash", "", 500);
    const GenericReportState state = run("property.rpt.owners", "2025-06-15");
    ASSERT_EQ(state.rows().size(), 1u);
    EXPECT_EQ(state.rows()[0][0], "أحمد");
    EXPECT_EQ(state.rows()[0][1], "1");
    EXPECT_EQ(state.rows()[0][3], "2,000.00");
    EXPECT_EQ(state.rows()[0][5], "100.00");
    EXPECT_EQ(state.rows()[0][9], "1,400.00");
    // The statement is built by the charges service, the row above by the report's loader. Both
    // must reach 1400 for the same period, so a change to either calculation has to be matched in
    // the other.
    EXPECT_DOUBLE_EQ(charges.buildOwnerStatement(owner, "2025-06-01", "2025-06-15").remaining(), 1400);
    // The two bills and fees reports read the charges service's lists.
    charges.billAssociationCharges(building, "2025-Q2", 0, 100);
    // The building has one unit, so the billing gives one row. The search reads the billing
    // period: another quarter finds nothing.
    EXPECT_EQ(run("property.rpt.association", "2025-06-15").rows().size(), 1u);
    EXPECT_EQ(run("property.rpt.association", "2025-06-15", "2025-Q1").rows().size(), 0u);
}

TEST_F(PropertyReports, AnExportKeepsTheTenantsMobileAsText) {
    // Ends 15 days after the report date, which puts it inside the expiring report's range.
    lease("101", "2025-01-01", "2025-06-30");
    const GenericReportState state = run("property.rpt.expiring", "2025-06-15");
    ASSERT_EQ(state.rows().size(), 1u);
    const ExcelWorkbook book = state.workbook();
    ASSERT_EQ(book.sheets().size(), 1u);
    const auto& rows = book.sheets().front().rows;
    // The first sheet row holds the headings, so the data starts at index 1 and at least two rows
    // are needed before rows[1] is read.
    ASSERT_GE(rows.size(), 2u);
    const ExcelCell& mobile = rows[1][4];
    // Stored as a number, the mobile would lose its leading zero and read 500000000.
    EXPECT_FALSE(mobile.isNumber);
    EXPECT_EQ(mobile.text, "0500000000");  // the leading zero kept
}

}  // namespace
}  // namespace tesvar
