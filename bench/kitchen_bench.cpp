// The kitchen's two hot paths. A 40-line ticket: the ticket view laid out, drawn at pixel ratio 3, made
// black and white and written as the 72 mm PDF (goal under 300 ms). The kitchen display's reload: 50 open
// orders of 6 lines each among 20 000 closed ones, read with their lines and notes. Each reports p50_ms and
// p95_ms.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "pos/shifts/screens/report_views.h"
#include "pos/shifts/shift_report.h"
#include "printing/print/direct_print.h"
#include "restaurant/kitchen/kitchen_feed.h"
#include "restaurant/kitchen/kitchen_tickets.h"
#include "restaurant/screens/kitchen_ticket_view.h"

namespace tesvar {
namespace {

// Takes each sample from the call's own return value, so the caller decides where its measurement
// begins and ends. The samples belong to one run of the benchmark function.
template <class Call>
void kitchenTimed(benchmark::State& state, Call&& call) {
    std::vector<double> ms;
    for (auto _ : state) ms.push_back(call());
    std::sort(ms.begin(), ms.end());
    // Picks the sorted sample at index q × count, cut to a whole number: of 10 samples, p50 is
    // index 5 and p95 is index 9, the slowest. No samples give 0.
    auto at = [&ms](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
}

double kitchenSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_FortyLineTicketToPdf(benchmark::State& state) {
    KitchenTicket ticket{{"R-1024", false, "صالة — طاولة 12", localNow(), "الضيوف مستعجلون"}, {}, "سارة"};
    for (int i = 0; i < 40; ++i) {
        DocumentLine l;
        l.qty = 1 + i % 3;
        l.item_name = "شاورما دجاج عربي " + std::to_string(i + 1);
        l.unit_name = "صحن";
        if (i % 2 == 0) l.note = "بدون بصل + جبنة إضافية";
        ticket.entries.push_back({l, i % 3 == 0 ? "المطبخ الساخن" : "مشويات"});
    }
    double height = 0;
    kitchenTimed(state, [&] {
        const auto start = std::chrono::steady_clock::now();
        KitchenTicketView view(ticket);
        const ViewCapture capture = viewCaptureOf(&view);
        const double laidOut = kitchenSince(start);
        // The renderer chooses the pixel ratio through the callback. If it returns no image, the
        // PDF stays empty and pdf_bytes and image_px_high read 0.
        const auto image = renderKitchenTicketImage([&view](double ratio) { return captureView(&view, ratio); });
        const double drawn = kitchenSince(start);
        const QByteArray pdf = image ? thermalImagePdf(*image) : QByteArray();
        state.counters["layout_ms"] = laidOut;
        // Optional extra drawing to show the cost of rendering without the black-and-white step.
        // It runs before pdf_ms and the total are taken, so both include it when the variable is
        // set.
        if (std::getenv("KITCHEN_BENCH_SPLIT")) {
            const auto t = std::chrono::steady_clock::now();
            const QImage raw = captureView(&view, 3);
            state.counters["render_only_ms"] = kitchenSince(t);
            benchmark::DoNotOptimize(raw.width());
        }
        // All marks count from the same start, so a stage is a difference: laid out at 20 ms and
        // drawn at 180 ms gives 160 ms. Each call overwrites these counters, leaving the last
        // ticket's values.
        state.counters["draw_mono_ms"] = drawn - laidOut;
        state.counters["pdf_ms"] = kitchenSince(start) - drawn;
        state.counters["pdf_bytes"] = double(pdf.size());
        benchmark::DoNotOptimize(pdf.size());
        height = image ? image->height() : 0;
        return kitchenSince(start);
    });
    state.counters["image_px_high"] = height;
}
BENCHMARK(BM_FortyLineTicketToPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_KitchenReloadOf50OpenOrders(benchmark::State& state) {
    testing::TempFolder folder;
    LocalDatabase db(folder.file("kitchen.db"));
    db.open();
    ensureSchema(db);
    db.transaction([&] {
        db.execute("INSERT INTO items (code, name) VALUES ('K1', 'كبسة'), ('K2', 'مندي'), ('K3', 'عصير')");
        // Orders 20001 to 20050 are the 50 open ones. The zero-padded number after the date makes
        // the opening times sort as text in order number.
        db.execute(R"sql(
            WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20050)
            INSERT INTO rest_orders (order_no, status, opened_at)
            SELECT 'R-' || x, CASE WHEN x > 20000 THEN 'open' ELSE 'closed' END,
                   '2026-03-07 ' || printf('%05d', x) FROM n)sql");
        // Whole-number division gives six lines to each order: x = 120000 falls on order 20001,
        // the first open one. This counts on order ids running from 1 and item ids being 1 to 3.
        db.execute(R"sql(
            WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 20050 * 6 - 1)
            INSERT INTO rest_order_lines (order_id, item_id, qty, note)
            SELECT 1 + x / 6, 1 + x % 3, 1 + x % 2, CASE WHEN x % 2 = 0 THEN 'بدون بصل' END FROM n)sql");
    });
    // Run after the fill, so SQLite's planner has statistics of the finished tables.
    db.execute("ANALYZE");
    std::size_t shown = 0;
    kitchenTimed(state, [&] {
        const auto start = std::chrono::steady_clock::now();
        const auto orders = loadKitchenOrders(&db);
        shown = orders.size();
        // The time is taken before the loaded orders are destroyed, so freeing them is not
        // counted.
        return kitchenSince(start);
    });
    state.counters["orders"] = double(shown);
}
BENCHMARK(BM_KitchenReloadOf50OpenOrders)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace tesvar

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin when constructed; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
