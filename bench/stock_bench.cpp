// The stock and costing engine on a company file: documents of 50 lines saved inside one transaction each,
// under the weighted average and under FIFO with deep layers (every item received in 200 small lots first,
// so each issue walks many layers). Reports moves per second and milliseconds per document, for a new
// document and for saving the same document again (its reversal plus a fresh costing).
//
// The goal: at least 2 000 moves per second and under 50 ms per 50-line document.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "inventory/stock/stock_engine.h"

namespace tesvar {
namespace {

constexpr int kItems = 500;
constexpr int kLines = 50;
constexpr int kDeepLayers = 200;

struct Company {
    std::string path;
    std::unique_ptr<LocalDatabase> db;
    std::int64_t nextDoc = 1;
    std::string method;

    explicit Company(const std::string& costMethod) : method(costMethod) {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/tesvar-stock-bench-" + costMethod + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".db";
        db = std::make_unique<LocalDatabase>(path);
        db->open();
        ensureSchema(*db);
        db->execute("INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'W1')");
        db->execute(R"sql(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
                          INSERT INTO items (code, name) SELECT 'B' || x, 'مادة ' || x FROM n)sql",
                    {kItems});
    }
    ~Company() {
        db->close();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

    LedgerContext context() const {
        LedgerContext c;
        auto s = std::make_shared<LedgerSettings>();
        (*s)["company.cost_method"] = method;
        (*s)["system.negative_stock"] = "1";
        c.settings = s;
        return c;
    }

    StockDocument document(const std::string& kind, int firstItem, double qty) const {
        StockDocument d;
        d.kind = kind;
        d.doc_date = "2026-02-01";
        d.warehouse_id = 1;
        for (int i = 0; i < kLines; ++i) {
            StockLine l;
            l.item_id = 1 + (firstItem + i) % kItems;
            l.line_name = "مادة";
            l.qty = qty;
            l.price = 5 + i % 7;
            d.lines.push_back(l);
        }
        return d;
    }

    void save(const StockDocument& d, std::int64_t id, bool existing) {
        StockEngine engine(*db, context());
        engine.saveDocumentStock(d, id, existing);
    }

    // Every item received in many small lots, oldest first (written straight to the tables, with the
    // receipts' moves, as 200 purchases per item would have left them).
    void deepLayers() {
        db->execute(R"sql(WITH RECURSIVE lot(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM lot WHERE x < ?)
                          INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost, doc_type, doc_id)
                          SELECT i.id, 1, '2026-01-01', 1, 1, 5 + lot.x % 7, 'purchase', 100000 + lot.x FROM items i, lot)sql",
                    {kDeepLayers});
        db->execute(R"sql(INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, unit_cost, total_cost)
                          SELECT doc_type, doc_id, doc_date, item_id, 1, qty_in, unit_cost, unit_cost FROM cost_layers)sql");
        db->execute(R"sql(INSERT INTO stock (item_id, warehouse_id, qty, avg_cost)
                          SELECT item_id, 1, SUM(qty_left), SUM(qty_left * unit_cost) / SUM(qty_left) FROM cost_layers GROUP BY item_id)sql");
    }
};

// Wall-clock figures: moves per second and milliseconds per document.
void report(benchmark::State& state, std::int64_t moves, double seconds) {
    state.counters["moves_per_s"] = seconds > 0 ? static_cast<double>(moves) / seconds : 0;
    state.counters["ms_per_doc"] = state.iterations() > 0 ? 1000.0 * seconds / static_cast<double>(state.iterations()) : 0;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// New documents: a purchase and a sale of 50 lines in turn.
void BM_SaveDocument(benchmark::State& state, const char* method, bool deep) {
    Company company(method);
    if (deep) company.deepLayers();
    int first = 0;
    bool purchase = false;
    std::int64_t moves = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        company.save(company.document(purchase ? "purchase" : "sale", first, 3), company.nextDoc++, false);
        seconds += since(start);
        first = (first + kLines) % kItems;
        purchase = !purchase;
        moves += kLines;
    }
    report(state, moves, seconds);
}

// The same 50-line sale saved again and again: each save reverses the earlier one and costs it afresh.
void BM_ResaveDocument(benchmark::State& state, const char* method, bool deep) {
    Company company(method);
    if (deep) company.deepLayers();
    const auto sale = company.document("sale", 0, 3);
    const std::int64_t id = company.nextDoc++;
    company.save(sale, id, false);
    std::int64_t moves = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        company.save(sale, id, true);
        seconds += since(start);
        moves += 2 * kLines;  // the moves undone and the moves written
    }
    report(state, moves, seconds);
}

BENCHMARK_CAPTURE(BM_SaveDocument, weighted, "weighted", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveDocument, fifo_deep_layers, "fifo", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ResaveDocument, weighted, "weighted", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ResaveDocument, fifo_deep_layers, "fifo", true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
