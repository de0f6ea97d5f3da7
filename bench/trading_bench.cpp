// The save of a posted cash sale on a company file that already holds 100 000 invoices: saves per second
// with 10, 20 and 100 lines, on a local file and with the shared-folder settings, and the statements one
// save sends through the gateway (reported as the counters "statements" and "batches"). SQLite's own
// count of what it ran for one save (every statement started, "sqlite_statements", and the trigger
// programs among them, "triggers") comes from its statement trace. Beside it, plain SQLite writing the
// same rows into the same kind of file with the same durability (one transaction per sale, prepared
// statements, no reads): the floor the save is measured against. Every benchmark reports the file syncs one
// sale makes and the time spent in them ("syncs", "sync_ms"): on a disk shared with other work that time
// swings from round to round far more than the work itself, so the save is set against plain SQLite in one
// benchmark that writes both in turns (BM_SaveBesidePlainSqlite), not across two run at other moments.
//
// With the document's figures made once and stored at the save (each line's figure columns and the rate
// groups' rows in the same batch), the 20-line save on a local file, three rounds (Release, shared machine):
//   of_plain 88.7 %, 85.2 %, 88.8 % (of_plain_median 89.5 %, 84.5 %, 89.4 %): at least 80 % in every round.
// Run: build/bench/tesvar-bench-trading --benchmark_filter='BM_SaveBesidePlainSqlite/lines:20/shared:0'
//      --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Every file sync SQLite asks of the disk, counted and timed: SQLite's own file layer with its sync wrapped,
// made the default before anything opens a file, so the save and plain SQLite are measured alike. Where
// two runs differ in their syncs they differ in durability; where they differ only in the time the syncs
// took, the disk was busier in one of them.
class FileSyncs {
public:
    struct Counts {
        std::int64_t syncs = 0;
        std::int64_t nanoseconds = 0;
        std::int64_t writes = 0;
        Counts operator-(const Counts& o) const { return {syncs - o.syncs, nanoseconds - o.nanoseconds, writes - o.writes}; }
        Counts operator+(const Counts& o) const { return {syncs + o.syncs, nanoseconds + o.nanoseconds, writes + o.writes}; }
        double milliseconds() const { return static_cast<double>(nanoseconds) / 1e6; }
    };
    static Counts now() { return {syncs_.load(), nanoseconds_.load(), writes_.load()}; }

    FileSyncs() {
        configureSqlite();  // the program's options, which must come before SQLite starts
        sqlite3_initialize();
        real_ = sqlite3_vfs_find(nullptr);
        if (!real_) return;
        vfs_ = *real_;
        vfs_.zName = "tesvar-bench-syncs";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.xOpen = &FileSyncs::open;
        methods_ = {};
        sqlite3_vfs_register(&vfs_, 1);
    }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        // A statement journal is kept in memory by the program's own layer, with methods of its own: never synced.
        if (flags & SQLITE_OPEN_SUBJOURNAL) return real_->xOpen(real_, name, file, flags, outFlags);
        auto* f = reinterpret_cast<File*>(file);
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        const int rc = real_->xOpen(real_, name, f->real, flags, outFlags);
        if (!f->real->pMethods) {
            f->base.pMethods = nullptr;
            return rc;
        }
        wrap(f->real->pMethods);
        f->base.pMethods = &methods_;
        return rc;
    }
    // SQLite's file layer gives every file the same methods; they are taken over once, the sync wrapped.
    static void wrap(const sqlite3_io_methods* m) {
        if (realMethods_) return;
        realMethods_ = m;
        methods_.iVersion = m->iVersion;
        methods_.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
        methods_.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); };
        methods_.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            ++writes_;
            return real(f)->pMethods->xWrite(real(f), b, n, o);
        };
        methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); };
        methods_.xSync = [](sqlite3_file* f, int flags) {
            const auto start = std::chrono::steady_clock::now();
            const int rc = real(f)->pMethods->xSync(real(f), flags);
            nanoseconds_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
            ++syncs_;
            return rc;
        };
        methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); };
        methods_.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
        methods_.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
        methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); };
        methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); };
        methods_.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        methods_.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
        if (m->iVersion >= 2) {
            methods_.xShmMap = [](sqlite3_file* f, int pg, int sz, int ext, void volatile** p) {
                return real(f)->pMethods->xShmMap(real(f), pg, sz, ext, p);
            };
            methods_.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); };
            methods_.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
            methods_.xShmUnmap = [](sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); };
        }
        if (m->iVersion >= 3) {
            methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); };
            methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); };
        }
    }

    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    static inline const sqlite3_io_methods* realMethods_ = nullptr;
    static inline sqlite3_io_methods methods_{};
    static inline std::atomic<std::int64_t> syncs_{0};
    static inline std::atomic<std::int64_t> nanoseconds_{0};
    static inline std::atomic<std::int64_t> writes_{0};
};
const FileSyncs fileSyncs;

struct Company {
    testing::TempFolder folder;
    bool shared = false;
    std::unique_ptr<LocalDatabase> db;
    std::vector<std::int64_t> items;
    StatementTrace trace;
    explicit Company(bool sharedFolder) : shared(sharedFolder) {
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

// A posted cash sale of n lines of the company's items.
TradeDocument cashSale(const Company& company, int lines) {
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
    return d;
}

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
    const FileSyncs::Counts before = FileSyncs::now();
    for (auto _ : state) {
        TradeDocument d = cashSale(company, lines);
        service.saveTradeDocument(d, std::nullopt);
        ++saves;
    }
    const FileSyncs::Counts syncs = FileSyncs::now() - before;
    state.counters["saves_per_s"] = benchmark::Counter(static_cast<double>(saves), benchmark::Counter::kIsRate);
    state.counters["statements"] = static_cast<double>(counting.statements) / static_cast<double>(saves);
    state.counters["batches"] = static_cast<double>(counting.batches) / static_cast<double>(saves);
    state.counters["sqlite_statements"] = static_cast<double>(company.trace.statements) / static_cast<double>(saves);
    state.counters["triggers"] = static_cast<double>(company.trace.triggers) / static_cast<double>(saves);
    state.counters["syncs"] = static_cast<double>(syncs.syncs) / static_cast<double>(saves);
    state.counters["sync_ms"] = syncs.milliseconds() / static_cast<double>(saves);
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
class PlainSale {
public:
    PlainSale(benchmark::State& state, Company& company, int lines) : state_(state), company_(company), lines_(lines) {
        company.db->close();
        sqlite3_open(company.folder.file("company.db").c_str(), &db_);
        sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        trace.attach(db_);
        if (company.shared)
            sqlite3_exec(db_, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "INSERT OR IGNORE INTO sequences (name, prefix, next_no) VALUES ('plain', '', 1)", nullptr, nullptr,
                     nullptr);
        number_ = prepare("UPDATE sequences SET next_no = next_no + 1 WHERE name = 'plain' RETURNING next_no");
        invoice_ = prepare(
            "INSERT INTO invoices (doc_no, kind, doc_date, warehouse_id, rate, payment_method, branch_id, total_before, "
            "tax_value, net_total, paid_amount, is_posted, status, created_at) VALUES (?, 'sale', '2026-01-10', 1, 1, 'cash', "
            "1, ?, ?, ?, ?, 1, 'open', '2026-01-10T10:00:00')");
        line_ = prepare(
            "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, unit_name, unit_factor, base_qty, price, tax_rate, "
            "tax_value, total, cost, line_name) VALUES (?, ?, ?, ?, 'piece', 1, ?, ?, 15, ?, ?, ?, 'item')");
        stock_ = prepare("UPDATE stock SET qty = ? WHERE item_id = ? AND warehouse_id = 1");
        move_ = prepare(
            "INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost, "
            "total_cost, balance_after, line_no) VALUES ('sale', ?, '2026-01-10', ?, 1, 0, ?, 5, ?, ?, ?)");
        journal_ = prepare(
            "INSERT INTO journals (doc_no, doc_date, description, source_type, source_id, is_auto, total_debit, total_credit, "
            "branch_id, created_at) VALUES (?, '2026-01-10', 'sale', 'sale', ?, 1, ?, ?, 1, '2026-01-10T10:00:00')");
        journalLine_ = prepare(
            "INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, rate, description, doc_date, branch_id) "
            "VALUES (?, ?, ?, ?, ?, 1, 'sale', '2026-01-10', 1)");
        finish_ = prepare("UPDATE invoices SET cost_total = ?, journal_id = ? WHERE id = ?");
        trace = {};
    }
    PlainSale(const PlainSale&) = delete;
    PlainSale& operator=(const PlainSale&) = delete;
    ~PlainSale() {
        for (sqlite3_stmt* st : {number_, invoice_, line_, stock_, move_, journal_, journalLine_, finish_}) sqlite3_finalize(st);
        sqlite3_close(db_);
    }

    void write() {
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_step(number_);
        const std::int64_t no = sqlite3_column_int64(number_, 0);
        sqlite3_reset(number_);
        double net = 0, vat = 0;
        for (int i = 0; i < lines_; ++i) net += (1 + i % 3) * (10.0 + i);
        vat = net * 0.15;
        const std::string docNo = "P" + std::to_string(no);
        sqlite3_bind_text(invoice_, 1, docNo.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(invoice_, 2, net);
        sqlite3_bind_double(invoice_, 3, vat);
        sqlite3_bind_double(invoice_, 4, net + vat);
        sqlite3_bind_double(invoice_, 5, net + vat);
        run(invoice_);
        const std::int64_t id = sqlite3_last_insert_rowid(db_);
        for (int i = 0; i < lines_; ++i) {
            const std::int64_t item = company_.items[static_cast<std::size_t>(i) % company_.items.size()];
            const double qty = 1 + i % 3, price = 10 + i;
            balance_ -= qty;
            sqlite3_bind_int64(line_, 1, id);
            sqlite3_bind_int(line_, 2, i + 1);
            sqlite3_bind_int64(line_, 3, item);
            sqlite3_bind_double(line_, 4, qty);
            sqlite3_bind_double(line_, 5, qty);
            sqlite3_bind_double(line_, 6, price);
            sqlite3_bind_double(line_, 7, qty * price * 0.15);
            sqlite3_bind_double(line_, 8, qty * price * 1.15);
            sqlite3_bind_double(line_, 9, qty * 5);
            run(line_);
            sqlite3_bind_double(stock_, 1, balance_);
            sqlite3_bind_int64(stock_, 2, item);
            run(stock_);
            sqlite3_bind_int64(move_, 1, id);
            sqlite3_bind_int64(move_, 2, item);
            sqlite3_bind_double(move_, 3, qty);
            sqlite3_bind_double(move_, 4, qty * 5);
            sqlite3_bind_double(move_, 5, balance_);
            sqlite3_bind_int(move_, 6, i + 1);
            run(move_);
        }
        sqlite3_step(number_);
        sqlite3_reset(number_);
        sqlite3_bind_text(journal_, 1, docNo.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(journal_, 2, id);
        sqlite3_bind_double(journal_, 3, net + vat);
        sqlite3_bind_double(journal_, 4, net + vat);
        run(journal_);
        const std::int64_t journalId = sqlite3_last_insert_rowid(db_);
        const double amounts[3][3] = {{1, net + vat, 0}, {2, 0, net}, {3, 0, vat}};
        for (int k = 0; k < 3; ++k) {
            sqlite3_bind_int64(journalLine_, 1, journalId);
            sqlite3_bind_int(journalLine_, 2, k + 1);
            sqlite3_bind_int64(journalLine_, 3, static_cast<std::int64_t>(amounts[k][0]));
            sqlite3_bind_double(journalLine_, 4, amounts[k][1]);
            sqlite3_bind_double(journalLine_, 5, amounts[k][2]);
            run(journalLine_);
        }
        sqlite3_bind_double(finish_, 1, lines_ * 5.0);
        sqlite3_bind_int64(finish_, 2, journalId);
        sqlite3_bind_int64(finish_, 3, id);
        run(finish_);
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) state_.SkipWithError(sqlite3_errmsg(db_));
    }

    StatementTrace trace;

private:
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) state_.SkipWithError(sqlite3_errmsg(db_));
        return st;
    }
    void run(sqlite3_stmt* st) {
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) state_.SkipWithError(sqlite3_errmsg(db_));
        sqlite3_reset(st);
    }

    benchmark::State& state_;
    Company& company_;
    const int lines_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt *number_ = nullptr, *invoice_ = nullptr, *line_ = nullptr, *stock_ = nullptr, *move_ = nullptr,
                 *journal_ = nullptr, *journalLine_ = nullptr, *finish_ = nullptr;
    double balance_ = 1e9;
};

void BM_PlainSqliteSameRows(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    Company company(state.range(1) != 0);
    PlainSale plain(state, company, lines);
    const FileSyncs::Counts before = FileSyncs::now();
    std::int64_t saves = 0;
    for (auto _ : state) {
        plain.write();
        ++saves;
    }
    const FileSyncs::Counts syncs = FileSyncs::now() - before;
    const double n = static_cast<double>(saves);
    state.counters["commits_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["sqlite_statements"] = static_cast<double>(plain.trace.statements) / n;
    state.counters["triggers"] = static_cast<double>(plain.trace.triggers) / n;
    state.counters["syncs"] = static_cast<double>(syncs.syncs) / n;
    state.counters["sync_ms"] = syncs.milliseconds() / n;
}
BENCHMARK(BM_PlainSqliteSameRows)
    ->ArgNames({"lines", "shared"})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One writer beside plain SQLite in one round: each iteration writes one sale by the writer and the same rows
// by plain SQLite into a second file of the same kind in the same folder, in turns (which goes first
// alternates). Both meet the disk as it is at that moment: the time a file sync takes on a disk shared with
// other work swings from under a millisecond to tens, and two benchmarks run one after the other each meet
// other moments. "of_plain" is the writer's speed as a share of plain SQLite's (100 %: as fast), from the
// round's mean times, with the file syncs (and the time in them) each makes per sale.
//
// On a busy disk a sync now and then stalls for tens or hundreds of milliseconds, and the stalls that land on
// one side move that side's mean by a tenth or more: two plain writers of the same rows, one beside the
// other, come out anywhere from 70 % to 130 % of each other from round to round (BM_PlainBesidePlainSqlite
// shows it). The stalls are the disk's, not the writer's, so two figures stand beside the mean:
// "of_plain_median", the ratio of the two sides' median sale times, which a few stalls leave alone (while a
// large share of the syncs stall, the median swings as well), and "of_plain_same_syncs", the means with the
// syncs priced alike, which for the two plain writers stays within about 2 % of 100 % on a calm and on a
// busy disk.
// One side of a round beside plain SQLite: its time, syncs and each sale's time.
struct BesideSide {
    using Clock = std::chrono::steady_clock;
    Clock::duration time{};
    FileSyncs::Counts syncs;
    std::vector<double> sales;  // milliseconds, each sale
    void run(const std::function<void()>& write) {
        const FileSyncs::Counts before = FileSyncs::now();
        const Clock::time_point start = Clock::now();
        write();
        const Clock::duration took = Clock::now() - start;
        time += took;
        sales.push_back(std::chrono::duration<double, std::milli>(took).count());
        syncs = syncs + (FileSyncs::now() - before);
    }
    double median() {
        if (sales.empty()) return 0;
        const auto middle = sales.begin() + static_cast<std::ptrdiff_t>(sales.size() / 2);
        std::nth_element(sales.begin(), middle, sales.end());
        return *middle;
    }
};

// Before each of its sales the writer's prepare() runs outside the clock, then write() on it.
template <class Prepare, class WriteOne>
void writeBesidePlain(benchmark::State& state, Company& plainCompany, int lines, Prepare prepare, WriteOne writeOne) {
    PlainSale plain(state, plainCompany, lines);
    using Clock = BesideSide::Clock;
    BesideSide save, base;
    std::int64_t sales = 0;
    for (auto _ : state) {
        prepare();
        if (sales % 2 == 0) {
            save.run(writeOne);
            base.run([&] { plain.write(); });
        } else {
            base.run([&] { plain.write(); });
            save.run(writeOne);
        }
        ++sales;
    }
    const double n = static_cast<double>(sales);
    const auto ms = [n](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / n; };
    state.counters["save_ms"] = ms(save.time);
    state.counters["plain_ms"] = ms(base.time);
    state.counters["of_plain"] = save.time.count() > 0 ? 100.0 * ms(base.time) / ms(save.time) : 0;
    const double saveMedian = save.median(), plainMedian = base.median();
    state.counters["save_median_ms"] = saveMedian;
    state.counters["plain_median_ms"] = plainMedian;
    state.counters["of_plain_median"] = saveMedian > 0 ? 100.0 * plainMedian / saveMedian : 0;
    // Both make the same syncs (save_syncs, plain_syncs); what one sync costs is the disk's at that moment, and
    // within a round it still swings between the two sides. Priced alike, at the round's mean sync time per
    // sale, the ratio compares the two writers at the same durability.
    const double sync = (save.syncs.milliseconds() + base.syncs.milliseconds()) / 2 / n;
    const double saveOwn = ms(save.time) - save.syncs.milliseconds() / n, plainOwn = ms(base.time) - base.syncs.milliseconds() / n;
    state.counters["of_plain_same_syncs"] = saveOwn + sync > 0 ? 100.0 * (plainOwn + sync) / (saveOwn + sync) : 0;
    // Each side's time outside its syncs: where a round falls short, these against save_sync_ms and
    // plain_sync_ms tell whether the writer's own work or its syncs made the difference.
    state.counters["save_own_ms"] = saveOwn;
    state.counters["plain_own_ms"] = plainOwn;
    state.counters["save_syncs"] = static_cast<double>(save.syncs.syncs) / n;
    state.counters["save_writes"] = static_cast<double>(save.syncs.writes) / n;
    state.counters["plain_writes"] = static_cast<double>(base.syncs.writes) / n;
    state.counters["plain_syncs"] = static_cast<double>(base.syncs.syncs) / n;
    state.counters["save_sync_ms"] = save.syncs.milliseconds() / n;
    state.counters["plain_sync_ms"] = base.syncs.milliseconds() / n;
}

// The save beside plain SQLite: the "save_" counters are the program's.
void BM_SaveBesidePlainSqlite(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool shared = state.range(1) != 0;
    Company company(shared);
    Company plainCompany(shared);
    CountingGateway counting(*company.db);
    InventoryContext context;
    context.ledger.hasPermission = [](std::string_view) { return true; };
    DocumentService service(&counting, context);
    TradeDocument d;
    // The document is built before the clock starts, as a screen hands over a finished one.
    writeBesidePlain(
        state, plainCompany, lines, [&] { d = cashSale(company, lines); }, [&] { service.saveTradeDocument(d, std::nullopt); });
}

// The yardstick against itself: plain SQLite beside plain SQLite, each into its own file, measured exactly as
// the save is. Whatever its figures stray from 100 % in a round is the disk's, and bounds what a round of the
// save beside plain SQLite can tell.
void BM_PlainBesidePlainSqlite(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool shared = state.range(1) != 0;
    Company company(shared);
    Company plainCompany(shared);
    PlainSale other(state, company, lines);
    writeBesidePlain(state, plainCompany, lines, [] {}, [&] { other.write(); });
}
// Two seconds a round: a few hundred sales, so that a few syncs that met a busy disk weigh as little on the
// one side as on the other.
BENCHMARK(BM_SaveBesidePlainSqlite)
    ->ArgNames({"lines", "shared"})
    ->Args({20, 0})
    ->Args({20, 1})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainBesidePlainSqlite)
    ->ArgNames({"lines", "shared"})
    ->Args({20, 0})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
