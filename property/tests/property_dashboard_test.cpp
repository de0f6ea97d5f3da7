// The property panel's figures on a real company file: unit counts whatever their activity, occupancy with
// the hotel's units, the arrears bounded by the local day (due today counts, what rounds to no halala does not), the
// month's collections, the six leases ending first within 60 days, the open requests, and the same five
// statements however much the company holds.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/counting_gateway.h"
#include "property/reports/property_dashboard.h"
#include "property/testing/property_fixture.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;

// Each test adds rows through the two helpers and reads them back with figures(). gtest builds a
// new object for every test, so the rows and counters of one test never reach the next.
class PropertyPanelFigures : public ::testing::Test {
protected:
    void SetUp() override {
        // Every date in the tests is chosen against this day: day 60 from it is 2025-08-14, being
        // 15 days left in June, 31 in July and 14 in August.
        property.today = "2025-06-15";
        building = property.addBuilding("برج", "B001");
        tenant = property.addTenant("سالم");
    }
    // A lease written straight into the tables with one instalment of the given open balance due that day.
    std::int64_t leaseEnding(const std::string& end, const std::string& status = "active") {
        // Each lease gets a unit of its own. The counter must move before the lease number is
        // built below, so that unit U3 goes with lease L-3.
        const std::int64_t unit = property.addUnit(building, "U" + std::to_string(++units), {.status = "leased"});
        return property.db().execute(
            "INSERT INTO prop_leases (lease_no, unit_id, tenant_partner_id, start_date, end_date, rent, status) "
            "VALUES (?, ?, ?, '2025-01-01', ?, 12000, ?)",
            {"L-" + std::to_string(units), unit, tenant, end, status});
    }
    // A lease from leaseEnding owes nothing until a row is added here. Services and vat are
    // written as 0, which leaves amount minus paid as the open balance.
    void instalment(std::int64_t lease, const std::string& due, double amount, double paid = 0, const std::string& status = "invoiced") {
        property.db().execute(
            "INSERT INTO prop_rent_schedule (lease_id, no, due_date, period_from, period_to, amount, services, vat, paid, status) "
            "VALUES (?, ?, ?, ?, ?, ?, 0, 0, ?, ?)",
            {lease, ++rows, due, due, due, amount, paid, status});
    }
    // Computes afresh on each call, so a test that changes rows must call it again.
    PropertyFigures figures() { return propertyDashboardData(property.db(), property.today); }

    PropertyFixture property;
    std::int64_t building = 0, tenant = 0;
    // Never reset, not even when a test deletes its leases, so the numbers built from them do not
    // repeat within a test.
    int units = 0, rows = 0;
};

// SetUp has already added a building and a tenant, but the share of zero units must still come out
// as 0% and not as a division by zero.
TEST_F(PropertyPanelFigures, NoUnitsAtAll) {
    const PropertyFigures f = figures();
    EXPECT_EQ(f.unitsTotal, 0);
    EXPECT_EQ(f.occupancyText(), "0%");
    EXPECT_EQ(f.occupancyNote(), "0 من 0 وحدة");
    EXPECT_TRUE(f.endingSoon.empty());
    EXPECT_TRUE(f.topArrears.empty());
    EXPECT_DOUBLE_EQ(f.arrearsTotal, 0);
}

TEST_F(PropertyPanelFigures, UnitsCountByStatusAndTheHotelsAreOccupied) {
    property.addUnit(building, "1", {.status = "leased"});
    property.addUnit(building, "2", {.status = "hotel"});
    // Inactive, yet expected both in the total and among the vacant.
    property.addUnit(building, "3", {.status = "vacant", .active = false});
    property.addUnit(building, "4", {.status = "maintenance"});
    property.addUnit(building, "5", {.status = "reserved"});
    const PropertyFigures f = figures();
    EXPECT_EQ(f.unitsTotal, 5);
    EXPECT_EQ(f.unitsLeased, 1);
    EXPECT_EQ(f.unitsHotel, 1);
    EXPECT_EQ(f.unitsVacant, 1);
    EXPECT_EQ(f.unitsMaintenance, 1);
    // Leased and hotel units over all units: (1 + 1) / 5. The reserved unit shows only in the
    // total.
    EXPECT_EQ(f.occupancyText(), "40%");
    EXPECT_EQ(f.occupancyNote(), "2 من 5 وحدة");
}

TEST_F(PropertyPanelFigures, LeasesEndingSoonAreTheSixFirstWithinSixtyDays) {
    // Ten leases from 07-01 to 07-10, more than the list holds. The zero is put before days 1 to 9
    // to keep the dates in ISO form, which sorts as text.
    for (int day = 0; day < 10; ++day) leaseEnding("2025-07-" + std::string(day < 9 ? "0" : "") + std::to_string(day + 1));
    const std::int64_t last = leaseEnding("2025-08-14");  // day 60
    leaseEnding("2025-08-15");                            // day 61
    leaseEnding("2025-06-14");                            // ended yesterday, still active
    // Inside the window and earlier than the July leases, so it would come first if the status
    // were ignored.
    leaseEnding("2025-06-20", "ended");
    PropertyFigures f = figures();
    ASSERT_EQ(f.endingSoon.size(), 6u);
    EXPECT_EQ(f.endingSoon[0].text("end_date"), "2025-07-01");
    EXPECT_EQ(f.endingSoon[5].text("end_date"), "2025-07-06");
    EXPECT_EQ(f.endingSoon[0].text("tenant"), "سالم");
    EXPECT_EQ(f.endingSoon[0].text("building_name"), "برج");

    // With ten earlier leases the limit of six hides the edge of the window. This leaves only days
    // 60 and 61, and the single row then shows that day 60 is in and day 61 is out.
    property.db().execute("DELETE FROM prop_leases WHERE end_date < '2025-08-14'");
    f = figures();
    ASSERT_EQ(f.endingSoon.size(), 1u);
    EXPECT_EQ(toIntOrZero(f.endingSoon[0]["id"]), last);
}

TEST_F(PropertyPanelFigures, ArrearsCountDueTodayAndLeaveWhatRoundsToNoHalalaOut) {
    const std::int64_t big = leaseEnding("2025-12-31");
    instalment(big, "2025-06-15", 1000);      // due today
    instalment(big, "2025-05-15", 1000, 400); // partly paid
    instalment(big, "2025-06-16", 1000);      // tomorrow: not yet
    const std::int64_t small = leaseEnding("2025-12-31");
    instalment(small, "2025-06-01", 100);
    instalment(small, "2025-05-01", 100, 100, "paid");
    const std::int64_t dust = leaseEnding("2025-12-31");
    instalment(dust, "2025-06-01", 0.004);
    const PropertyFigures f = figures();
    EXPECT_EQ(f.arrearsLeases, 2);
    // 1000 + (1000 - 400) from the big lease and 100 from the small one.
    EXPECT_DOUBLE_EQ(f.arrearsTotal, 1700);
    ASSERT_EQ(f.topArrears.size(), 2u);
    EXPECT_EQ(toIntOrZero(f.topArrears[0]["lease_id"]), big);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(f.topArrears[0]["due"]), 1600);
    // The earliest due date among the lease's open instalments, not the first one inserted.
    EXPECT_EQ(f.topArrears[0].text("oldest"), "2025-05-15");
}

// Each instalment counts as the halalas it shows as due, half a halala rounding up, and a lease owing a
// halala is in arrears.
TEST_F(PropertyPanelFigures, ALeaseOwesTheSumOfItsInstalmentsInHalalas) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> instalments;  // amount, paid
        Halalas due;                                          // 0: not in arrears
    };
    // Rounding comes before adding: 100.005 shows as 10001 halalas, so two make 20002, while
    // rounding their sum of 200.01 would give 20001. Likewise 0.004 twice is 0, not the 1 that
    // 0.008 would give. The overpaid instalment counts as -1 and cancels the other's 1. Values
    // such as 0.005 have no exact double, so the half must still round up despite the binary
    // error.
    const Case cases[] = {
        {"one halala", {{0.01, 0}}, 1},
        {"half a halala is a halala", {{0.005, 0}}, 1},
        {"below half a halala", {{0.004, 0}}, 0},
        {"two instalments of 100.005", {{100.005, 0}, {100.005, 0}}, 20002},
        {"two instalments of 0.004 show nothing each", {{0.004, 0}, {0.004, 0}}, 0},
        {"a payment of 99.995 leaves half a halala: a halala due", {{100, 99.995}}, 1},
        {"a payment of 99.996 leaves nothing due", {{100, 99.996}}, 0},
        {"a payment of 99.994 leaves a halala", {{100, 99.994}}, 1},
        {"an overpaid instalment offsets the other", {{100, 100.006}, {0.01, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Schedule rows point to their lease and go first. Each case must start without leases, or
        // the count of leases in arrears would include earlier cases.
        property.db().execute("DELETE FROM prop_rent_schedule");
        property.db().execute("DELETE FROM prop_leases");
        const std::int64_t lease = leaseEnding("2025-12-31");
        for (const auto& [amount, paid] : c.instalments) instalment(lease, "2025-06-01", amount, paid);
        const PropertyFigures f = figures();
        EXPECT_EQ(f.arrearsLeases, c.due > 0 ? 1 : 0);
        EXPECT_EQ(toHalalas(f.arrearsTotal), c.due);
        if (c.due > 0) {
            // Stops before the index below can read an empty list.
            ASSERT_EQ(f.topArrears.size(), 1u);
            EXPECT_EQ(toHalalas(toDoubleOrZero(f.topArrears[0]["due"])), c.due);
        }
    }
}

TEST_F(PropertyPanelFigures, TheMonthsCollectionsAndOpenRequests) {
    // An ended lease, whose payments are still expected in the month's figure.
    const std::int64_t lease = leaseEnding("2024-12-31", "ended");
    // The first and last day of June both count and the last of May does not, giving 2 x 100.
    for (const char* day : {"2025-06-01", "2025-06-30", "2025-05-31"})
        property.db().execute("INSERT INTO prop_payments (lease_id, pay_date, amount) VALUES (?, ?, 100)", {lease, day});
    for (const char* status : {"open", "assigned", "done", "cancelled"})
        property.db().execute("INSERT INTO prop_maint_requests (description, status) VALUES ('x', ?)", {status});
    const PropertyFigures f = figures();
    EXPECT_DOUBLE_EQ(f.collectedThisMonth, 200);
    EXPECT_EQ(f.openMaintenance, 2);
}

TEST_F(PropertyPanelFigures, FiveStatementsHoweverMuchTheCompanyHolds) {
    testing::CountingGateway counting(property.db());
    propertyDashboardData(counting, property.today);
    const std::size_t empty = counting.statements();
    // The helpers write through property.db(), so these inserts are not counted. Every lease both
    // ends within 60 days and is in arrears, so a query run per listed row would raise the count.
    for (int i = 0; i < 20; ++i) instalment(leaseEnding("2025-07-01"), "2025-06-01", 10);
    // Without this the second count would be added to the first.
    counting.reset();
    propertyDashboardData(counting, property.today);
    EXPECT_EQ(counting.statements(), empty);
    EXPECT_EQ(empty, 5u);
}

}  // namespace
}  // namespace tesvar
