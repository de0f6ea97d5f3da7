// The save of a posted cash sale on a company file that already holds 100 000 invoices: saves per second
// with 10, 20 and 100 lines, on a local file and with the shared-folder settings, and the statements one
// save sends through the gateway (reported as the counters "statements" and "batches"). SQLite's own
// count of what it ran for one save (every statement started, "sqlite_statements", and the trigger
// programs among them, "triggers") comes from its statement trace. Beside it, plain SQLite writing the
// same rows into the same kind of file with the same durability (one transaction per sale, prepared
// statements, no reads): the floor the save is measured against.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/testing/temp_folder.h"
#include "database/testing/forwarding_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "trade/documents/document_service.h"
#include "trade/documents/trading_document.h"

namespace {

using namespace tesvar;

// Counts what passes through: every query and execute is one statement, every batch one more.
class CountingGateway : public testing::ForwardingGateway {
public:
    explicit CountingGateway(DataGateway& inner) : ForwardingGateway(inner, "counting") {}
    Rows query(std::string_view sql, const Args& args = {}) override {
        ++statements;
        return ForwardingGateway::query(sql, args);
    }
    // A condition an act states is one more read.
    Rows queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct& act) override {
        ++statements;
        return ForwardingGateway::queryCondition(sql, args, act);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        ++statements;
        return ForwardingGateway::execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& s) override {
        ++batches;
        ForwardingGateway::batch(s);
    }
    std::int64_t statements = 0, batches = 0;
};

// What SQLite ran, from its statement trace: every statement it started, and the trigger programs among
// them (their text is reported as a comment naming the trigger).
struct StatementTrace {
    std::int64_t statements = 0, triggers = 0;
    void attach(sqlite3* db) {
        sqlite3_trace_v2(
            db, SQLITE_TRACE_STMT,
            [](unsigned, void* self, void*, void* text) {
                auto* t = static_cast<StatementTrace*>(self);
                const auto* sql = static_cast<const char*>(text);
                if (sql && sql[0] == '-' && sql[1] == '-') ++t->triggers;
                else ++t->statements;
                return 0;
            },
            this);
    }
};

struct Company {
    testing::TempFolder folder;
    std::unique_ptr<LocalDatabase> db;
    std::vector<std::int64_t> items;
    StatementTrace trace;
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
        db = std::make_unique<LocalDatabase>(
            path, LocalDatabase::Options{.sharedFolder = shared, .onConnect = [this](sqlite3* c) { trace.attach(c); }});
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
    company.trace = {};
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
    state.counters["sqlite_statements"] = static_cast<double>(company.trace.statements) / static_cast<double>(saves);
    state.counters["triggers"] = static_cast<double>(company.trace.triggers) / static_cast<double>(saves);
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

// The rows a posted cash sale of n lines writes (the invoice, its lines, a stock balance and a move per
// line, the two counters, the journal with its three lines and the invoice's costs and journal), written
// by plain SQLite in one transaction per sale with the same journal mode and synchronous setting.
void BM_PlainSqliteSameRows(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool shared = state.range(1) != 0;
    Company company(shared);
    company.db->close();
    sqlite3* db = nullptr;
    sqlite3_open(company.folder.file("company.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    StatementTrace trace;
    trace.attach(db);
    if (shared) sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "INSERT OR IGNORE INTO sequences (name, prefix, next_no) VALUES ('plain', '', 1)", nullptr, nullptr, nullptr);
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db));
        return st;
    };
    sqlite3_stmt* number = prepare("UPDATE sequences SET next_no = next_no + 1 WHERE name = 'plain' RETURNING next_no");
    sqlite3_stmt* invoice = prepare(
        "INSERT INTO invoices (doc_no, kind, doc_date, warehouse_id, rate, payment_method, branch_id, total_before, "
        "tax_value, net_total, paid_amount, is_posted, status, created_at) VALUES (?, 'sale', '2026-01-10', 1, 1, 'cash', "
        "1, ?, ?, ?, ?, 1, 'open', '2026-01-10T10:00:00')");
    sqlite3_stmt* line = prepare(
        "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, unit_name, unit_factor, base_qty, price, tax_rate, "
        "tax_value, total, cost, line_name) VALUES (?, ?, ?, ?, 'piece', 1, ?, ?, 15, ?, ?, ?, 'item')");
    sqlite3_stmt* stock = prepare("UPDATE stock SET qty = ? WHERE item_id = ? AND warehouse_id = 1");
    sqlite3_stmt* move = prepare(
        "INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost, "
        "total_cost, balance_after, line_no) VALUES ('sale', ?, '2026-01-10', ?, 1, 0, ?, 5, ?, ?, ?)");
    sqlite3_stmt* journal = prepare(
        "INSERT INTO journals (doc_no, doc_date, description, source_type, source_id, is_auto, total_debit, total_credit, "
        "branch_id, created_at) VALUES (?, '2026-01-10', 'sale', 'sale', ?, 1, ?, ?, 1, '2026-01-10T10:00:00')");
    sqlite3_stmt* journalLine = prepare(
        "INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, rate, description, doc_date, branch_id) "
        "VALUES (?, ?, ?, ?, ?, 1, 'sale', '2026-01-10', 1)");
    sqlite3_stmt* finish = prepare("UPDATE invoices SET cost_total = ?, journal_id = ? WHERE id = ?");
    auto run = [&](sqlite3_stmt* st) {
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(st);
    };
    double balance = 1e9;
    std::int64_t saves = 0;
    trace = {};
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_step(number);
        const std::int64_t no = sqlite3_column_int64(number, 0);
        sqlite3_reset(number);
        double net = 0, vat = 0;
        for (int i = 0; i < lines; ++i) net += (1 + i % 3) * (10.0 + i);
        vat = net * 0.15;
        const std::string docNo = "P" + std::to_string(no);
        sqlite3_bind_text(invoice, 1, docNo.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(invoice, 2, net);
        sqlite3_bind_double(invoice, 3, vat);
        sqlite3_bind_double(invoice, 4, net + vat);
        sqlite3_bind_double(invoice, 5, net + vat);
        run(invoice);
        const std::int64_t id = sqlite3_last_insert_rowid(db);
        for (int i = 0; i < lines; ++i) {
            const std::int64_t item = company.items[static_cast<std::size_t>(i) % company.items.size()];
            const double qty = 1 + i % 3, price = 10 + i;
            balance -= qty;
            sqlite3_bind_int64(line, 1, id);
            sqlite3_bind_int(line, 2, i + 1);
            sqlite3_bind_int64(line, 3, item);
            sqlite3_bind_double(line, 4, qty);
            sqlite3_bind_double(line, 5, qty);
            sqlite3_bind_double(line, 6, price);
            sqlite3_bind_double(line, 7, qty * price * 0.15);
            sqlite3_bind_double(line, 8, qty * price * 1.15);
            sqlite3_bind_double(line, 9, qty * 5);
            run(line);
            sqlite3_bind_double(stock, 1, balance);
            sqlite3_bind_int64(stock, 2, item);
            run(stock);
            sqlite3_bind_int64(move, 1, id);
            sqlite3_bind_int64(move, 2, item);
            sqlite3_bind_double(move, 3, qty);
            sqlite3_bind_double(move, 4, qty * 5);
            sqlite3_bind_double(move, 5, balance);
            sqlite3_bind_int(move, 6, i + 1);
            run(move);
        }
        sqlite3_step(number);
        sqlite3_reset(number);
        sqlite3_bind_text(journal, 1, docNo.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(journal, 2, id);
        sqlite3_bind_double(journal, 3, net + vat);
        sqlite3_bind_double(journal, 4, net + vat);
        run(journal);
        const std::int64_t journalId = sqlite3_last_insert_rowid(db);
        const double amounts[3][3] = {{1, net + vat, 0}, {2, 0, net}, {3, 0, vat}};
        for (int k = 0; k < 3; ++k) {
            sqlite3_bind_int64(journalLine, 1, journalId);
            sqlite3_bind_int(journalLine, 2, k + 1);
            sqlite3_bind_int64(journalLine, 3, static_cast<std::int64_t>(amounts[k][0]));
            sqlite3_bind_double(journalLine, 4, amounts[k][1]);
            sqlite3_bind_double(journalLine, 5, amounts[k][2]);
            run(journalLine);
        }
        sqlite3_bind_double(finish, 1, lines * 5.0);
        sqlite3_bind_int64(finish, 2, journalId);
        sqlite3_bind_int64(finish, 3, id);
        run(finish);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db));
        ++saves;
    }
    for (sqlite3_stmt* st : {number, invoice, line, stock, move, journal, journalLine, finish}) sqlite3_finalize(st);
    sqlite3_close(db);
    state.counters["commits_per_s"] = benchmark::Counter(static_cast<double>(saves), benchmark::Counter::kIsRate);
    state.counters["sqlite_statements"] = static_cast<double>(trace.statements) / static_cast<double>(saves);
    state.counters["triggers"] = static_cast<double>(trace.triggers) / static_cast<double>(saves);
}
BENCHMARK(BM_PlainSqliteSameRows)
    ->ArgNames({"lines", "shared"})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
