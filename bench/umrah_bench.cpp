// The pilgrims register and the departures list as an agency in its busiest season holds them: a search of
// 100,000 pilgrims (a name typed in part, a passport, a text that matches nobody, and the empty search the
// screen opens with), and the departures list of 2,000 departures whose booked counts run over 80,000
// booking pilgrims, each on a real company file.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>

#include "database/gateway/data_gateway.h"
#include "database/schema/text_indexes.h"
#include "umrah/bookings/umrah_booking_service.h"
#include "umrah/pilgrims/pilgrim_repository.h"
#include "umrah/reports/umrah_report_service.h"
#include "umrah/setup/umrah_repository.h"
#include "umrah/testing/umrah_fixture.h"

namespace {

using namespace tesvar;

// Built on the first call and kept until the process ends, so the four searches share one register
// and pay for its inserts once, outside their timed loops. A benchmark that wrote to it would
// change what the later ones search.
tesvar::testing::UmrahFixture& registerOf100000() {
    static tesvar::testing::UmrahFixture* agency = [] {
        auto* f = new tesvar::testing::UmrahFixture;
        f->db().transaction([&] {
            const std::int64_t agent = f->addAgent("وكالة النور");
            const char* first[] = {"عبدالله", "محمد", "فاطمة", "عائشة", "خالد", "سارة", "يوسف", "مريم"};
            const char* last[] = {"العتيبي", "القحطاني", "الشهري", "الزهراني", "الغامدي", "الحربي"};
            // The fixed seed repeats the same draws on every run, which keeps the row counts of a
            // search comparable between runs.
            std::mt19937 random(11);
            for (int i = 1; i <= 100000; ++i) {
                // Eight first names and six last names give 48 pairs, about 2,083 pilgrims to
                // each; the number at the end makes every name different.
                const std::string name = std::string(first[random() % 8]) + " " + last[random() % 6] + " " + std::to_string(i);
                // The numbers follow from i, so the searched passport P7012345 belongs to i =
                // 12345 and to nobody else. Every third pilgrim names the one before as mahram (i
                // = 3 points to 2), which counts on the ids running from 1 in insert order.
                f->db().execute(
                    "INSERT INTO umr_pilgrims (file_no, name, name_en, passport_no, id_no, mobile, agent_id, mahram_id) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {"UM-" + std::to_string(100000 + i), name, "PILGRIM " + std::to_string(i), "P" + std::to_string(7000000 + i),
                     std::to_string(1000000000 + i), "05" + std::to_string(10000000 + i), agent,
                     i > 1 && i % 3 == 0 ? Value(static_cast<std::int64_t>(i - 1)) : Value()});
            }
        });
        // Opening the company works off what was saved into the text indexes.
        catchUpTextIndexes(f->db());
        return f;
    }();
    return *agency;
}

// The register is fetched before the loop, so building it is never timed. The text comes from the
// BENCHMARK_CAPTURE lines below.
void BM_SearchPilgrims(benchmark::State& state, const char* text) {
    tesvar::testing::UmrahFixture& agency = registerOf100000();
    PilgrimRepository pilgrims(agency.context());
    std::size_t found = 0;
    for (auto _ : state) {
        const Rows rows = pilgrims.searchPilgrims(text);
        found = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    // Shows the row count of the last search beside its time, so a fast result that found too
    // little can be noticed.
    state.counters["rows"] = static_cast<double>(found);
    // A string_view compares characters, where == on the two char pointers would compare
    // addresses. A text changed in a registration must be changed here too, or its label falls
    // through to the plain goal.
    const std::string_view searched(text);
    state.SetLabel(searched == "P7012345"     ? "goal 50 ms; before: 55.2 ms real, 54.1 ms CPU (58 ms on the screen)"
                   : searched == "zzzz"       ? "goal 50 ms; before: 55.1 ms real, 55.0 ms CPU"
                   : searched == "فاطمة الشه" ? "goal 50 ms; before: 11.3 ms real, 11.3 ms CPU"
                                              : "goal 50 ms");
}
BENCHMARK_CAPTURE(BM_SearchPilgrims, empty, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchPilgrims, name_part, "فاطمة الشه")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchPilgrims, passport, "P7012345")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchPilgrims, no_match, "zzzz")->Unit(benchmark::kMillisecond);

// The company is local, so it is filled anew each time the library calls this function, which it
// may do several times while settling the iteration count. That filling stays outside the measured
// time.
void BM_ListDepartures(benchmark::State& state) {
    tesvar::testing::UmrahFixture agency;
    agency.db().transaction([&] {
        const std::int64_t pkg = agency.addPackage("عمرة");
        // One pilgrim stands in all 80,000 booking rows: the load here comes from the number of
        // rows, not from different people.
        const std::int64_t pilgrim = agency.addPilgrim("معتمر");
        const char* statuses[] = {"confirmed", "completed", "quote", "cancelled"};
        std::mt19937 random(5);
        for (int d = 0; d < 2000; ++d) {
            // The insert returns the new row's id, which the bookings below need as their
            // departure; the bookings hand theirs to the pilgrim rows in the same way.
            const std::int64_t dep = agency.db().execute(
                "INSERT INTO umr_departures (code, package_id, depart_date, return_date, capacity) VALUES (?, ?, ?, ?, 45)",
                {"DP-" + std::to_string(d), pkg, "2025-" + std::to_string(1 + d % 12) + "-10", "2025-12-31"});
            // Ten bookings of four pilgrims each: 80,000 booking pilgrims over the 2,000 departures.
            for (int b = 0; b < 10; ++b) {
                const std::int64_t booking = agency.db().execute(
                    "INSERT INTO umr_bookings (status, departure_id) VALUES (?, ?)", {statuses[random() % 4], dep});
                for (int p = 0; p < 4; ++p)
                    agency.db().execute("INSERT INTO umr_booking_pilgrims (booking_id, pilgrim_id) VALUES (?, ?)",
                                        {booking, pilgrim});
            }
        }
    });
    UmrahRepository repo(agency.context());
    for (auto _ : state) {
        const Rows rows = repo.listDepartures();
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ListDepartures)->Unit(benchmark::kMillisecond);

// The confirmation of a family group of 50 pilgrims: seats and double booking checked, the customer made,
// the 50-line sales invoice numbered, saved and posted, the booking updated, in one transaction. Each run
// confirms a fresh quote of 50 new pilgrims, written while the clock is stopped.
void BM_ConfirmBooking50(benchmark::State& state) {
    tesvar::testing::UmrahFixture agency;
    agency.company().addStandardChart();
    agency.db().execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'الرئيسي')");
    // All iterations confirm onto this one departure, so its bookings grow during the run: 20
    // iterations of 50 bring 1,000 pilgrims.
    const std::int64_t departure = agency.addDeparture(agency.addPackage("عمرة", 3450), "2025-04-01", "2025-04-10", "open", 0);
    UmrahBookingService bookings(agency.context());
    int group = 0;
    for (auto _ : state) {
        state.PauseTiming();
        UmrahQuoteInput quote;
        quote.departureId = departure;
        // The counter gives each run a new contact name and, in the loop below, new pilgrim names,
        // so no run meets the people of an earlier one.
        quote.contactName = "مجموعة " + std::to_string(++group);
        agency.db().transaction([&] {
            for (int i = 0; i < 50; ++i)
                quote.pilgrims.emplace_back(agency.addPilgrim("معتمر " + std::to_string(group) + "-" + std::to_string(i)), "quad");
        });
        // The quote is saved while the clock is still stopped; only the confirmation of its id
        // falls between ResumeTiming and the end of the iteration.
        const std::int64_t id = bookings.saveUmrahQuote(quote);
        state.ResumeTiming();
        benchmark::DoNotOptimize(bookings.confirmUmrahBooking(id));
    }
}
// An agency's whole history: 2,000 departures, 20,000 bookings and 80,000 booking pilgrims with costs, for
// the work list and the trip profit report.
tesvar::testing::UmrahFixture& historyOf2000() {
    // Built once, by whichever of the two report benchmarks runs first, and then shared; both only
    // load from it.
    static tesvar::testing::UmrahFixture* agency = [] {
        auto* f = new tesvar::testing::UmrahFixture;
        f->db().transaction([&] {
            const std::int64_t pkg = f->addPackage("عمرة");
            const char* statuses[] = {"confirmed", "completed", "quote", "cancelled"};
            std::mt19937 random(7);
            // Counts on across all departures and bookings up to 80,000, so file and passport
            // numbers do not repeat.
            std::int64_t pilgrimNo = 0;
            for (int d = 0; d < 2000; ++d) {
                // Month and day are padded to two digits, so that the dates sort correctly as
                // text: d = 37 gives 2025-02-10. Days stop at 28, which keeps every date valid in
                // February too.
                const std::string date = "2025-" + std::string(d % 12 < 9 ? "0" : "") + std::to_string(1 + d % 12) + "-" +
                                         std::string(d % 28 < 9 ? "0" : "") + std::to_string(1 + d % 28);
                const std::int64_t dep = f->db().execute(
                    "INSERT INTO umr_departures (code, package_id, depart_date, return_date, capacity, status) "
                    "VALUES (?, ?, ?, ?, 45, 'open')",
                    {"DP-" + std::to_string(d), pkg, date, date});
                f->db().execute("INSERT INTO umr_costs (departure_id, kind, description, amount, created_at) "
                                "VALUES (?, 'hotel', 'x', 1000, 'x')", {dep});
                for (int b = 0; b < 10; ++b) {
                    const std::string status = statuses[random() % 4];
                    // Paid is either 0 or the full 4600, about half of the bookings each, so the
                    // reports meet both open and settled bookings.
                    const std::int64_t booking = f->db().execute(
                        "INSERT INTO umr_bookings (status, departure_id, subtotal, total, paid, commission, quote_valid_until) "
                        "VALUES (?, ?, 4000, 4600, ?, 100, ?)",
                        {status, dep, static_cast<double>(random() % 2) * 4600, date});
                    for (int p = 0; p < 4; ++p) {
                        // About one passport in five expires on 2025-06-01, the very day set as
                        // today below; the others last until 2031.
                        const std::int64_t pilgrim = f->db().execute(
                            "INSERT INTO umr_pilgrims (file_no, name, passport_no, passport_expiry) VALUES (?, ?, ?, ?)",
                            {"UM-" + std::to_string(++pilgrimNo), "معتمر " + std::to_string(pilgrimNo),
                             "P" + std::to_string(pilgrimNo), random() % 5 == 0 ? "2025-06-01" : "2031-01-01"});
                        f->db().execute("INSERT INTO umr_booking_pilgrims (booking_id, pilgrim_id, visa_status) VALUES (?, ?, ?)",
                                        {booking, pilgrim, random() % 2 ? "issued" : "new"});
                    }
                }
            }
        });
        // A fixed today, in the middle of the year of departures, keeps the work list the same
        // whatever day the benchmark runs. It is set before any service takes the context.
        f->today = "2025-06-01";
        return f;
    }();
    return *agency;
}

void BM_LoadWorkList(benchmark::State& state) {
    UmrahReportService reports(historyOf2000().context());
    for (auto _ : state) benchmark::DoNotOptimize(reports.loadUmrahWorkList());
}
BENCHMARK(BM_LoadWorkList)->Unit(benchmark::kMillisecond);

void BM_LoadTripProfitReport(benchmark::State& state) {
    UmrahReportService reports(historyOf2000().context());
    for (auto _ : state) benchmark::DoNotOptimize(reports.loadTripProfitReport());
}
BENCHMARK(BM_LoadTripProfitReport)->Unit(benchmark::kMillisecond);

// The count is fixed because the library would otherwise choose it from the timed part alone, and
// every extra iteration also costs an untimed quote with 50 new pilgrims.
BENCHMARK(BM_ConfirmBooking50)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be a global function to
// start the program.
BENCHMARK_MAIN();
