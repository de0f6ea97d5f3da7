// The units board's list over a large portfolio: 2,000 units in 20 buildings, 1,250 leases of them with
// 50,000 rent schedule rows (some paid, some overdue, some of ended leases), as the board reads it on every
// filter change; the statements of each call counted. Then one unit as the unit card reads it. Last, the
// owners' summary of 200 owners holding 5 units each (goal under 3 s) and the property panel's figures on
// the same company.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "database/gateway/data_gateway.h"
#include "database/testing/counting_gateway.h"
#include "property/leases/lease_service.h"
#include "property/records/rent_schedule.h"
#include "property/reports/property_dashboard.h"
#include "property/reports/property_reports.h"
#include "property/repository/property_repository.h"
#include "property/testing/property_fixture.h"

namespace {

using namespace tesvar;

// Times reads and one write of the property module against in-memory-built portfolios of fixed
// content. Two portfolios are filled lazily, by the first benchmark that asks for one, and are
// then shared by the benchmarks that follow, so a benchmark using them must only read. The
// invoicing benchmark changes its data and therefore builds its own fixture inside the loop, with
// the clock stopped. Where statements are counted, a counting gateway is laid over the fixture's
// database after the fill, so the inserts of the fill never enter the figures.
struct Portfolio {
    tesvar::testing::PropertyFixture property;
    std::int64_t someUnit = 0;
    std::int64_t firstBuilding = 0;

    Portfolio() {
        // The whole fill runs in one transaction, so its many thousand inserts share one commit.
        property.db().transaction([&] {
            // The fixed seed gives the same leases and payments on every run, which keeps timings
            // of different runs comparable. The order of the draws matters as well: a draw added
            // or removed changes the data of the leases after it.
            std::mt19937 random(11);
            const std::int64_t tenant = property.addTenant("مستأجر");
            // Counts leases, not schedule rows: it supplies the running part of the lease number
            // and goes on across buildings.
            std::int64_t rows = 0;
            for (int b = 0; b < 20; ++b) {
                const std::int64_t building = property.addBuilding("مبنى " + std::to_string(b + 1), formatPartnerCode("B", b + 1));
                if (b == 0) firstBuilding = building;
                for (int u = 0; u < 100; ++u) {
                    const std::int64_t unit = property.addUnit(building, std::to_string(101 + u));
                    // The unit card's sample is number 151 of the eighth building. It must be one
                    // that gets a lease: 50 % 8 is 2, below the 5 at which units are left empty.
                    if (b == 7 && u == 50) someUnit = unit;
                    // Five in eight units hold a forty-month lease: 1,250 leases × 40 monthly rows = 50,000.
                    if (u % 8 >= 5) continue;
                    // About one lease in five is marked ended. Only the status differs: its dates
                    // and its full schedule are made like those of an active one.
                    const bool ended = random() % 5 == 0;
                    // Starts fall on the first of a month from January to December 2022. The end
                    // is the day before the start plus forty months: 2022-01-01 gives 2025-05-01,
                    // so the lease ends on 2025-04-30.
                    const std::string start = addMonthsClamped("2022-01-01", static_cast<int>(random() % 12));
                    const std::string end = previousDay(addMonthsClamped(start, 40));
                    const std::int64_t lease = property.db().execute(
                        "INSERT INTO prop_leases (lease_no, unit_id, tenant_partner_id, start_date, end_date, rent, status) "
                        "VALUES (?, ?, ?, ?, ?, 12000, ?)",
                        {formatLeaseNumber(start, ++rows), unit, tenant, start, end, ended ? "ended" : "active"});
                    property.db().execute("UPDATE prop_units SET status = ? WHERE id = ?", {ended ? "vacant" : "leased", unit});
                    for (const RentScheduleRow& r : buildRentSchedule(false, end, "monthly", start, 12000, 0)) {
                        // ISO dates compare as text in date order. Rows due before September 2024
                        // are paid about nine times in ten, later ones not at all, which leaves
                        // both old arrears and a run of recent unpaid rows. The draw is skipped
                        // for later rows, so moving the cut-off date also changes the random
                        // values of the leases that follow.
                        const bool paid = r.dueDate < "2024-09-01" && random() % 10 != 0;
                        property.db().execute(
                            "INSERT INTO prop_rent_schedule (lease_id, no, due_date, period_from, period_to, amount, paid, status) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                            {lease, r.no, r.dueDate, r.periodFrom, r.periodTo, r.amount, paid ? r.amount : 0.0, paid ? "paid" : "due"});
                    }
                }
            }
        });
        property.today = "2025-03-15";
    }
};

// Built on the first call and kept until the program ends. The benchmarks call it before their
// loop, so the fill is not timed.
Portfolio& portfolio() {
    static Portfolio p;
    return p;
}

void BM_ListPropertyUnits(benchmark::State& state) {
    Portfolio& p = portfolio();
    tesvar::testing::CountingGateway counting(p.property.db());
    // The repository wants a shared pointer, but the counting gateway lives on the stack; the
    // empty deleter keeps the pointer from freeing it. The gateway is declared first so that it
    // outlives the repository.
    PropertyRepository repository(p.property.contextOn(std::shared_ptr<DataGateway>(&counting, [](DataGateway*) {})));
    std::size_t units = 0;
    for (auto _ : state) {
        // Starting from zero in every iteration makes the final count that of one call, however
        // many iterations the library chooses to run.
        counting.reset();
        units = repository.listPropertyUnits().size();
        benchmark::DoNotOptimize(units);
    }
    state.counters["units"] = static_cast<double>(units);
    // Counted from the table rather than computed, and asked of the fixture directly, so this
    // query does not add to the statements reported next.
    state.counters["schedule_rows"] = static_cast<double>(p.property.count("prop_rent_schedule"));
    state.counters["statements_per_call"] = static_cast<double>(counting.statements());
}
BENCHMARK(BM_ListPropertyUnits)->Unit(benchmark::kMillisecond);

// One reset covers both reads, so the statement count is the sum of the filtered list and the
// statistics of the same building.
void BM_BoardLoadOfOneBuilding(benchmark::State& state) {
    Portfolio& p = portfolio();
    tesvar::testing::CountingGateway counting(p.property.db());
    PropertyRepository repository(p.property.contextOn(std::shared_ptr<DataGateway>(&counting, [](DataGateway*) {})));
    for (auto _ : state) {
        counting.reset();
        benchmark::DoNotOptimize(repository.listPropertyUnits({.building = p.firstBuilding}));
        benchmark::DoNotOptimize(repository.unitBoardStatistics(p.firstBuilding));
    }
    state.counters["statements_per_call"] = static_cast<double>(counting.statements());
}
BENCHMARK(BM_BoardLoadOfOneBuilding)->Unit(benchmark::kMillisecond);

// Uses the fixture's plain context with no counting layer, so only the time is reported.
void BM_GetPropertyUnit(benchmark::State& state) {
    Portfolio& p = portfolio();
    PropertyRepository repository(p.property.context());
    for (auto _ : state) benchmark::DoNotOptimize(repository.getPropertyUnit(p.someUnit));
}
BENCHMARK(BM_GetPropertyUnit)->Unit(benchmark::kMicrosecond);

// The periodic job's invoicing step over 500 due rows: 125 commercial leases of four quarterly rows, each row
// a credit sale with two lines saved and posted by the document service. Every iteration starts from a fresh
// file outside the timing; the statements per invoice are counted.
void BM_InvoiceDueRentRows(benchmark::State& state) {
    std::size_t statements = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto property = std::make_unique<tesvar::testing::PropertyFixture>();
        property->addWarehouse();
        property->db().transaction([&] {
            const std::int64_t building = property->addBuilding("مبنى", "B001");
            const std::int64_t tenant = property->addTenant("مستأجر");
            for (int u = 0; u < 125; ++u) {
                const std::int64_t unit = property->addUnit(building, std::to_string(101 + u));
                const std::int64_t lease = property->db().execute(
                    "INSERT INTO prop_leases (lease_no, unit_id, tenant_partner_id, start_date, end_date, rent, frequency, "
                    "commercial, services_fee, status) VALUES (?, ?, ?, '2025-01-01', '2025-12-31', 40000, 'quarterly', 1, 2000, 'active')",
                    {formatLeaseNumber("2025-01-01", u + 1), unit, tenant});
                for (const RentScheduleRow& r : buildRentSchedule(true, "2025-12-31", "quarterly", "2025-01-01", 40000, 2000))
                    property->db().execute(
                        "INSERT INTO prop_rent_schedule (lease_id, no, due_date, period_from, period_to, amount, services, vat) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                        {lease, r.no, r.dueDate, r.periodFrom, r.periodTo, r.amount, r.services, r.vat});
            }
        });
        tesvar::testing::CountingGateway counting(property->db());
        LeaseService leases(property->contextOn(std::shared_ptr<DataGateway>(&counting, [](DataGateway*) {})));
        state.ResumeTiming();
        // The date is the last day of the leases, so the rows of the whole year fall within the
        // run.
        rows = leases.invoiceDueRentRows("2025-12-31");
        // The clock stays stopped through the check and the teardown of the fixture. The
        // statements are read before the invoices are counted.
        state.PauseTiming();
        statements = counting.statements();
        if (property->count("invoices") != rows) state.SkipWithError("not every due row was invoiced once");
        property.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    // With no row invoiced the figure is 0 instead of a division by zero.
    state.counters["statements_per_invoice"] = rows ? static_cast<double>(statements) / rows : 0;
}
// One fixed iteration: the library would otherwise repeat the run to reach its minimum time, and
// each repeat would build a new file.
BENCHMARK(BM_InvoiceDueRentRows)->Unit(benchmark::kSecond)->Iterations(1);

// 200 owners with 5 units each, every unit leased with 12 monthly instalments, six of them paid, and one
// done maintenance request charged to the owner.
struct OwnersPortfolio {
    tesvar::testing::PropertyFixture property;

    OwnersPortfolio() {
        property.db().transaction([&] {
            const std::int64_t tenant = property.addTenant("مستأجر");
            std::int64_t leases = 0;
            for (int b = 0; b < 10; ++b) {
                const std::int64_t building = property.addBuilding("عمارة " + std::to_string(b + 1), formatPartnerCode("B", b + 1));
                for (int o = 0; o < 20; ++o) {
                    // Owners are numbered on across buildings: the last one, with b = 9 and o =
                    // 19, gets 9 * 20 + 19 + 1 = 200.
                    const std::int64_t owner = property.addOwner("مالك " + std::to_string(b * 20 + o + 1), 5);
                    for (int u = 0; u < 5; ++u) {
                        // The owner's position gives the hundreds, so numbers do not repeat within
                        // a building: the first owner holds 100 to 104, the twentieth 2000 to
                        // 2004.
                        const std::int64_t unit = property.addUnit(building, std::to_string(100 * (o + 1) + u), {.status = "leased"});
                        property.addShare(unit, owner, 100);
                        const std::int64_t lease = property.db().execute(
                            "INSERT INTO prop_leases (lease_no, unit_id, tenant_partner_id, start_date, end_date, rent, status) "
                            "VALUES (?, ?, ?, '2025-01-01', '2025-12-31', 12000, 'active')",
                            {formatLeaseNumber("2025-01-01", ++leases), unit, tenant});
                        for (const RentScheduleRow& r : buildRentSchedule(false, "2025-12-31", "monthly", "2025-01-01", 12000, 0)) {
                            const bool paid = r.no <= 6;
                            property.db().execute(
                                "INSERT INTO prop_rent_schedule (lease_id, no, due_date, period_from, period_to, amount, paid, status) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                                {lease, r.no, r.dueDate, r.periodFrom, r.periodTo, r.amount, paid ? r.amount : 0.0,
                                 paid ? "paid" : "due"});
                            // A paid instalment also gets its payment, with the same amount and
                            // dated on the due date, so the schedule and the payments table agree:
                            // 1,000 leases with six each make 6,000 payments.
                            if (paid)
                                property.db().execute("INSERT INTO prop_payments (lease_id, pay_date, amount, method) VALUES (?, ?, ?, 'cash')",
                                                      {lease, r.dueDate, r.amount});
                        }
                        // Stands outside the instalment loop, so a unit gets one request: five
                        // units at 150 charge an owner 750. The closing date lies within the year
                        // that the owners' summary asks for.
                        property.db().execute(
                            "INSERT INTO prop_maint_requests (unit_id, description, status, cost, charge_to, closed_at) "
                            "VALUES (?, 'صيانة', 'done', 150, 'owner', '2025-03-10T10:00:00')",
                            {unit});
                    }
                }
            }
        });
        property.today = "2025-07-15";
    }
};

// The object is never deleted, so its fixture is not torn down at program exit, unlike the static
// object in portfolio().
OwnersPortfolio& owners() {
    static OwnersPortfolio* portfolio = new OwnersPortfolio;
    return *portfolio;
}

void BM_OwnersSummary200Owners(benchmark::State& state) {
    OwnersPortfolio& p = owners();
    const ReportDefinitionPtr report = propertyReportDefinition("property.rpt.owners");
    ReportFilter filter;
    filter.from = "2025-01-01";
    filter.to = "2025-12-31";
    std::size_t rows = 0;
    for (auto _ : state) {
        // Calls the report's loader directly, so the time covers fetching the rows and not their
        // display. The row count ends up in the owners counter, where a figure other than 200
        // shows that the report no longer gives one row per owner.
        rows = report->loader(p.property.db(), filter).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["owners"] = static_cast<double>(rows);
}
BENCHMARK(BM_OwnersSummary200Owners)->Unit(benchmark::kMillisecond);

void BM_PropertyDashboardData(benchmark::State& state) {
    OwnersPortfolio& p = owners();
    tesvar::testing::CountingGateway counting(p.property.db());
    for (auto _ : state) {
        counting.reset();
        // The day is the fixture's fixed one, not the clock's, so the figures cover the same
        // period on every run. The counting gateway is passed by itself here, with no repository
        // between.
        benchmark::DoNotOptimize(propertyDashboardData(counting, p.property.today));
    }
    state.counters["statements"] = static_cast<double>(counting.statements());
}
BENCHMARK(BM_PropertyDashboardData)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines the program's main. A filter on the
// command line also decides which portfolios get built, as they are filled only on use.
BENCHMARK_MAIN();
