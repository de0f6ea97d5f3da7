// The periodic property job and its steps on a real company file: leases ended the day after their end with
// their units freed, maintenance plans opening one request and jumping whole periods, the invoicing step
// switched off by prop.auto_invoice, one log line without values for a failed step, and a tick during a
// run that does nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "property/jobs/property_jobs.h"
#include "property/leases/lease_service.h"
#include "property/testing/property_fixture.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;

// Runs the steps of the periodic property job, first through their services and then together, on
// a company with a warehouse, one building, a leased unit and a tenant. runPropertyJobSteps ends
// finished leases, opens requests for due maintenance plans and then invoices due rent, and the
// order matters: a lease ended in the first step is no longer invoiced in the last. A step that
// fails stops the run and leaves its name in the outcome and one line in the log.
// PropertyJobRunner wraps a run and turns away a tick that arrives while one is going on.
class PropertyJob : public ::testing::Test {
protected:
    // The warehouse is needed for invoicing: a test below deletes it to make that step refuse.
    void SetUp() override {
        property.addWarehouse();
        building = property.addBuilding("برج", "B001");
        unit = property.addUnit(building, "1", {.status = "leased"});
        tenant = property.addTenant("سالم");
    }
    // The id must exist, since the scalar is dereferenced without a check.
    std::string status(const std::string& table, std::int64_t id) {
        return queryScalar(property.db(), "SELECT status FROM " + table + " WHERE id = ?", {id})->toText();
    }
    // Inserts straight into the table, so a test can store periods such as 0 or -5. Without a
    // technician the column is NULL. Returns the new plan's id.
    std::int64_t plan(const std::string& next, std::int64_t every, std::optional<std::int64_t> technician = std::nullopt) {
        return property.db().execute(
            "INSERT INTO prop_maint_plans (title, building_id, unit_id, every_days, next_date, technician_id) VALUES (?, ?, ?, ?, ?, ?)",
            {std::string("تكييف"), building, unit, every, next, technician});
    }

    PropertyFixture property;
    std::int64_t building = 0, unit = 0, tenant = 0;
};

TEST_F(PropertyJob, ALeaseEndsTheDayAfterItsEndAndItsUnitIsFreedUnlessAnotherLeaseHoldsIt) {
    const std::int64_t ending = property.addLeaseRow(unit, tenant, "2024-06-15", "2025-06-14", 12000);
    const std::int64_t today = property.addLeaseRow(property.addUnit(building, "2", {.status = "leased"}), tenant,
                                                    "2024-06-16", "2025-06-15", 12000);
    // Two leases follow one another on this unit. The older one ends, but the newer one still
    // holds the unit, so it must stay leased.
    const std::int64_t shared = property.addUnit(building, "3", {.status = "leased"});
    const std::int64_t sharedOld = property.addLeaseRow(shared, tenant, "2024-01-01", "2025-01-31", 12000);
    property.addLeaseRow(shared, tenant, "2025-02-01", "2026-01-31", 12000);
    // Past its end as well, but its status is "renewed"; the step takes active leases only and
    // must not overwrite that.
    const std::int64_t renewed = property.addLeaseRow(property.addUnit(building, "4", {.status = "leased"}), tenant,
                                                      "2024-01-01", "2024-12-31", 12000, "renewed");

    // Two end: the one that finished yesterday and the older lease of the shared unit. The lease
    // whose last day is today stays.
    EXPECT_EQ(LeaseService(property.context()).expireEndedLeases("2025-06-15"), 2);
    EXPECT_EQ(status("prop_leases", ending), "ended");
    // The recorded day is the lease's own end date, not the day the job ran, so a late run does
    // not shift it.
    EXPECT_EQ(queryScalar(property.db(), "SELECT ended_at FROM prop_leases WHERE id = ?", {ending})->toText(), "2025-06-14");
    EXPECT_EQ(status("prop_units", unit), "vacant");
    EXPECT_EQ(status("prop_leases", today), "active") << "a lease is live through its last day";
    EXPECT_EQ(status("prop_leases", sharedOld), "ended");
    EXPECT_EQ(status("prop_units", shared), "leased");
    EXPECT_EQ(status("prop_leases", renewed), "renewed");
    // A second run on the same day finds nothing left to end, so repeating the job does no harm.
    EXPECT_EQ(LeaseService(property.context()).expireEndedLeases("2025-06-15"), 0);
}

TEST_F(PropertyJob, APlanOpensOneRequestAndJumpsWholePeriodsPastToday) {
    const std::int64_t technician = property.addTechnician("فهد");
    struct Case {
        std::string next;
        std::int64_t every;
        std::string today;
        int opened;
        std::string nextAfter;
    };
    // First case: 2024-01-01 plus 30 days is 01-31, then 03-01, then 03-31, the first date after
    // 03-15. Three due dates have gone by, yet one request is opened. The last case does the same
    // over four years of daily periods: one request, and the next date is tomorrow.
    const std::vector<Case> cases{
        {"2024-01-01", 30, "2024-03-15", 1, "2024-03-31"},
        {"2024-03-15", 30, "2024-03-15", 1, "2024-04-14"},  // due on the day
        {"2024-03-16", 30, "2024-03-15", 0, "2024-03-16"},  // not yet due
        {"2024-01-01", 0, "2024-03-15", 0, "2024-01-01"},   // a stored 0 is left alone, never looped on
        {"2024-01-01", -5, "2024-03-15", 0, "2024-01-01"},
        {"2020-01-01", 1, "2024-03-15", 1, "2024-03-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next + " every " + std::to_string(c.every) + " on " + c.today);
        // Switches off the plans of earlier cases, which would otherwise fall due again and add to
        // this case's count.
        property.db().execute("UPDATE prop_maint_plans SET is_active = 0");
        const std::int64_t p = plan(c.next, c.every, technician);
        // Requests pile up over the loop, so the difference is compared and not the total.
        const std::int64_t before = property.count("prop_maint_requests");
        EXPECT_EQ(MaintenanceService(property.context()).runDueMaintenancePlans(c.today), c.opened);
        EXPECT_EQ(property.count("prop_maint_requests") - before, c.opened);
        EXPECT_EQ(queryScalar(property.db(), "SELECT next_date FROM prop_maint_plans WHERE id = ?", {p})->toText(), c.nextAfter);
    }
    const Row first = property.db().query("SELECT * FROM prop_maint_requests ORDER BY id LIMIT 1").front();
    EXPECT_EQ(first.text("req_no"), "M-00001");
    // The plan names a technician, so its request starts as "assigned" and not "open".
    EXPECT_EQ(first.text("status"), "assigned");
    EXPECT_EQ(first.text("category"), "دورية");
    EXPECT_EQ(first.text("description"), "صيانة دورية: تكييف");
    EXPECT_EQ(toIntOrZero(first["unit_id"]), unit);
}

TEST_F(PropertyJob, TheRequestFormsRefusalsAndARoomsUnit) {
    MaintenanceService service(property.context());
    // In turn: a description of spaces only, no unit or room, an unknown priority, and a user
    // without the right. The missing right is also a ValidationError, so callers handle it like a
    // bad field.
    EXPECT_THROW(service.createMaintenanceRequest({.description = "  ", .unitId = unit}), ValidationError);
    EXPECT_THROW(service.createMaintenanceRequest({.description = "تسريب"}), ValidationError);
    EXPECT_THROW(service.createMaintenanceRequest({.description = "تسريب", .unitId = unit, .priority = "soon"}), ValidationError);
    EXPECT_THROW(MaintenanceService(property.contextWith({"property.view"}))
                     .createMaintenanceRequest({.description = "تسريب", .unitId = unit}),
                 ValidationError);
    EXPECT_EQ(property.count("prop_maint_requests"), 0);
    const std::int64_t type = property.addRoomType("STD", "قياسية");
    const std::int64_t room = property.db().execute("INSERT INTO htl_rooms (room_no, type_id) VALUES ('501', ?)", {type});
    const std::int64_t furnished = property.addUnit(building, "501", {.status = "hotel"});
    // The room and the unit are tied through prop_units.room_id, which is how a request that names
    // only the room finds its unit.
    property.db().execute("UPDATE prop_units SET room_id = ? WHERE id = ?", {room, furnished});
    const std::int64_t id = service.createMaintenanceRequest({.description = " تسريب ", .roomId = room});
    const Row r = property.db().query("SELECT * FROM prop_maint_requests WHERE id = ?", {id}).front();
    EXPECT_EQ(toIntOrZero(r["unit_id"]), furnished);
    // No technician was given, so the request waits as "open".
    EXPECT_EQ(r.text("status"), "open");
    EXPECT_EQ(r.text("description"), "تسريب");
    EXPECT_EQ(r.text("opened_at"), property.now);
}

TEST_F(PropertyJob, TheJobEndsLeasesRunsPlansAndInvoicesUnlessSwitchedOff) {
    property.today = "2025-06-15";
    const std::int64_t ended = property.addLeaseRow(unit, tenant, "2024-06-01", "2025-06-01", 12000);
    const std::int64_t live = property.addLeaseRow(property.addUnit(building, "2"), tenant, "2025-01-01", "2025-12-31", 12000);
    plan("2025-06-01", 30);
    std::vector<std::string> log;
    const PropertyJobLog write = [&](const std::string& line) { log.push_back(line); };

    // With invoicing off the first two steps still run; the flag holds back the invoices alone.
    PropertyJobOutcome off = runPropertyJobSteps(property.context(), false, write);
    EXPECT_EQ(off.endedLeases, 1);
    EXPECT_EQ(off.maintenanceRequests, 1);
    EXPECT_EQ(off.invoicedRows, 0);
    EXPECT_EQ(property.count("invoices"), 0);
    EXPECT_EQ(status("prop_leases", ended), "ended");

    // A second run over the same data. The ended lease was closed by the first run, so only the
    // live one is invoiced: January to June, as July is not due by 15 June.
    PropertyJobOutcome on = runPropertyJobSteps(property.context(), true, write);
    EXPECT_EQ(on.invoicedRows, 6) << "January to June of the live lease; the ended lease's rows wait for the card";
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_rent_schedule WHERE lease_id = ? AND invoice_id IS NOT NULL", {live}), 6);
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_rent_schedule WHERE lease_id = ? AND invoice_id IS NOT NULL", {ended}), 0);
    EXPECT_FALSE(on.failedStep);
    // A run that succeeds writes nothing to the log.
    EXPECT_TRUE(log.empty());
}

TEST_F(PropertyJob, AFailedStepEndsTheRunWithOneLogLineWithoutValues) {
    property.addLeaseRow(unit, tenant, "2025-01-01", "2025-12-31", 12000);
    // Without a warehouse the invoicing step refuses, while the two steps before it still succeed.
    property.db().execute("DELETE FROM warehouses");
    std::vector<std::string> log;
    const PropertyJobOutcome outcome =
        runPropertyJobSteps(property.context(), true, [&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(outcome.failedStep, "rent invoices");
    ASSERT_EQ(log.size(), 1u);
    // The line holds the job, the step and the kind of failure. The refusal's own message is left
    // out, as it could carry company data.
    EXPECT_EQ(log[0], "property job: rent invoices: refused");
    EXPECT_EQ(property.count("invoices"), 0);

    // A database failure in the first step stops the later ones.
    property.db().execute("DROP TABLE prop_maint_plans");
    // The lease step now fails on its missing table. The plans table is gone too, so the second
    // step would fail as well if it were reached; a single log line shows it was not.
    property.db().execute("ALTER TABLE prop_leases RENAME TO prop_leases_gone");
    log.clear();
    const PropertyJobOutcome broken =
        runPropertyJobSteps(property.context(), true, [&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(broken.failedStep, "leases");
    ASSERT_EQ(log.size(), 1u);
    // A database failure is logged as "database error", where a ValidationError gives "refused".
    EXPECT_EQ(log[0], "property job: leases: database error");
}

TEST_F(PropertyJob, ATickDuringARunDoesNothingAndTheNextTickRuns) {
    property.addLeaseRow(unit, tenant, "2024-06-01", "2025-06-01", 12000);
    PropertyJobRunner runner;
    PropertyContext context = property.context();
    // Starts as true so that false afterwards proves the inner tick really was made and turned
    // away.
    bool nestedRan = true;
    int clockReads = 0;
    // The clock is read at the start of a run: a tick arriving then finds the run going on.
    context.clock.today = [&] {
        // Only the first reading of the clock tries a nested tick; later readings just give the
        // date. The inner tick gets a context with the ordinary clock.
        if (clockReads++ == 0) nestedRan = runner.tick(property.context(), true, {});
        return property.today;
    };
    PropertyJobOutcome outcome;
    EXPECT_TRUE(runner.tick(context, true, {}, &outcome));
    EXPECT_FALSE(nestedRan);
    EXPECT_EQ(outcome.endedLeases, 1);
    // The running mark must be cleared when a run ends, or the next tick would be turned away too.
    EXPECT_FALSE(runner.running());
    EXPECT_TRUE(runner.tick(property.context(), true, {}));
}

TEST_F(PropertyJob, AStepTheUserHoldsNoRightForIsLeftOut) {
    const std::int64_t ended = property.addLeaseRow(unit, tenant, "2024-06-01", "2025-06-01", 12000);
    const PropertyJobOutcome outcome = runPropertyJobSteps(property.contextWith({"property.view", "property.collect"}), true, {});
    // A step left out for lack of a right is not a failure: nothing is reported and the later
    // steps go on.
    EXPECT_FALSE(outcome.failedStep);
    EXPECT_EQ(status("prop_leases", ended), "active");
    // As the lease was not ended first, its twelve monthly rows from June 2024 to May 2025 are
    // invoiced; in the full run above such a lease got none.
    EXPECT_EQ(outcome.invoicedRows, 12) << "the rows of an active lease, due before today";
}

}  // namespace
}  // namespace tesvar
