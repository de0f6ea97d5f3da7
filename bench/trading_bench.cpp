// The save of a posted cash sale on a company file that already holds 100 000 invoices: saves per second
// with 10, 20 and 100 lines, on a local file and with the shared-folder settings, and the statements one
// save sends through the gateway (reported as the counters "statements" and "batches").

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "trade/documents/document_service.h"
#include "trade/documents/trading_document.h"

namespace {

using namespace tesvar;

// Counts what passes through: every query and execute is one statement, every batch one more.
class CountingGateway : public DataGateway {
public:
    explicit CountingGateway(DataGateway& inner) : inner_(inner) {}
    Rows query(std::string_view sql, const Args& args = {}) override {
        ++statements;
        return inner_.query(sql, args);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        ++statements;
        return inner_.execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& s) override {
        ++batches;
        inner_.batch(s);
    }
    void open() override {}
    void close() override {}
    bool ping() override { return true; }
    std::string describe() const override { return "counting"; }
    bool isRemote() const override { return false; }
    std::int64_t statements = 0, batches = 0;

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override {
        inner_.transaction(body, onRetry);
    }

private:
    DataGateway& inner_;
};

struct Company {
    testing::TempFolder folder;
    std::unique_ptr<LocalDatabase> db;
    std::vector<std::int64_t> items;
    explicit Company(bool shared) {
        const std::string path = folder.file("company.db");
        {
            LocalDatabase setup(path, {.separateConnection = true});
            setup.open();
            ensureSchema(setup);
            for (const char* code : {"1232", "1311", "1321", "124", "224", "411", "42", "508", "61", "62", "73"})
                setup.execute("INSERT INTO accounts (code, name, level) VALUES (?, ?, 1)", {code, code});
            setup.execute("INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'main')");
            setup.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                "INSERT INTO items (code, name, item_type, avg_cost) SELECT 'I' || i, 'item ' || i, 'stock', 5 FROM n");
            setup.execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 1e9, 5 FROM items");
            setup.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                "INSERT INTO invoices (doc_no, kind, doc_date, net_total, paid_amount, is_posted, status) "
                "SELECT 'H' || i, 'sale', printf('2025-%02d-%02d', 1 + i % 12, 1 + i % 28), 115, 115, 1, 'open' FROM n");
            setup.execute(
                "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, base_qty, price, total) "
                "SELECT id, 1, 1 + id % 100, 1, 1, 100, 115 FROM invoices");
            for (const Row& r : setup.query("SELECT id FROM items ORDER BY id")) items.push_back(r["id"].intValue());
            setup.close();
        }
        db = std::make_unique<LocalDatabase>(path, LocalDatabase::Options{.sharedFolder = shared});
        db->open();
    }
};

void BM_SaveCashSale(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool shared = state.range(1) != 0;
    Company company(shared);
    CountingGateway counting(*company.db);
    InventoryContext context;
    context.ledger.hasPermission = [](std::string_view) { return true; };
    DocumentService service(&counting, context);
    std::int64_t saves = 0;
    for (auto _ : state) {
        TradeDocument d = newTradeDocument("sale");
        d.doc_date = "2026-01-10";
        d.warehouse_id = 1;
        for (int i = 0; i < lines; ++i) {
            DocumentLine l;
            l.item_id = company.items[static_cast<std::size_t>(i) % company.items.size()];
            l.item_name = "item";
            l.unit_name = "piece";
            l.qty = 1 + i % 3;
            l.price = 10 + i;
            l.tax_rate = 15;
            d.lines.push_back(l);
        }
        service.saveTradeDocument(d, std::nullopt);
        ++saves;
    }
    state.counters["saves_per_s"] = benchmark::Counter(static_cast<double>(saves), benchmark::Counter::kIsRate);
    state.counters["statements"] = static_cast<double>(counting.statements) / static_cast<double>(saves);
    state.counters["batches"] = static_cast<double>(counting.batches) / static_cast<double>(saves);
}
BENCHMARK(BM_SaveCashSale)
    ->ArgNames({"lines", "shared"})
    ->Args({10, 0})
    ->Args({20, 0})
    ->Args({100, 0})
    ->Args({10, 1})
    ->Args({20, 1})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
