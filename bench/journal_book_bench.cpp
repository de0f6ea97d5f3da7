// The journal book over a company file with 1 000 000 journals (two lines each, spread over the last 1000
// days): the time to the first page of the default 30-day period, to the first page and to a later page of
// the whole range, and the match count that runs beside the page. The file is filled once per run, in one
// transaction with prepared inserts, and left without ANALYZE statistics, as a company file is in use.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "accounting/journals/journal_service.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"
#include "core/dates/dates.h"

namespace {

using namespace tesvar;

// Measures paged listing, counting and searching of journals through JournalService against one
// prefilled SQLite file. The benchmarks share a single BookFile, which creates the schema, fills
// the tables over a raw connection, then opens the gateway they read through. main builds that
// file before running them, and each benchmark makes its own service and dates ahead of its timed
// loop. The benchmarks only list and count, so their order does not change the data.
constexpr int kJournals = 1'000'000;
constexpr int kDays = 1000;
constexpr int kPage = 50;

// Accepts the three codes that mean success for exec, prepare or step. The message is the
// connection's most recent error, so the check has to directly follow the call it judges.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// Member order matters: path is built from folder, and db, declared last, is destroyed first, so
// the connection goes before the folder holding its file. today is read once, so the filled dates
// and the queried periods agree even if a run passes midnight.
struct BookFile {
    testing::TempFolder folder;
    std::string path;
    std::string today = todayIsoDate();
    std::unique_ptr<LocalDatabase> db;

    BookFile() : path(folder.file("company.db")) {
        {
            LocalDatabase schema(path, {.separateConnection = true});
            schema.open();
            ensureSchema(schema);
            // Closed before fill() opens its own connection, since leaving WAL mode there needs
            // the file to itself.
            schema.close();
        }
        fill();
        db = std::make_unique<LocalDatabase>(path, LocalDatabase::Options{.separateConnection = true});
        db->open();
    }

    void fill() {
        sqlite3* raw = nullptr;
        check(sqlite3_open(path.c_str(), &raw), raw);
        auto exec = [&](const char* sql) { check(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), raw); };
        // Stands before BEGIN because SQLite cannot switch into or out of WAL inside a
        // transaction.
        exec("PRAGMA journal_mode = WAL");
        exec("BEGIN");
        exec("INSERT INTO accounts (code, name) VALUES ('1311', 'الصندوق'), ('411', 'المبيعات')");
        exec("INSERT INTO users (username, password_hash, full_name) VALUES ('u', 'x', 'المحاسب')");
        sqlite3_stmt* journal = nullptr;
        sqlite3_stmt* line = nullptr;
        check(sqlite3_prepare_v2(raw,
                                 "INSERT INTO journals (id, doc_no, doc_date, description, source_type, is_auto, "
                                 "total_debit, total_credit, branch_id, user_id, created_at) VALUES (?, ?, ?, ?, ?, 0, ?, ?, "
                                 "1, 1, ?)",
                                 -1, &journal, nullptr),
              raw);
        check(sqlite3_prepare_v2(raw,
                                 "INSERT INTO journal_lines (journal_id, line_no, account_id, description, debit, credit, "
                                 "branch_id, doc_date) VALUES (?, ?, ?, ?, ?, ?, 1, ?)",
                                 -1, &line, nullptr),
              raw);
        std::vector<std::string> dates(kDays);
        // Oldest first: index 0 is 999 days ago and index 999 is today.
        for (int d = 0; d < kDays; ++d) dates[d] = addDaysIso(today, d - (kDays - 1));
        const char* kinds[] = {"manual", "receipt", "payment", "sale"};
        for (int i = 1; i <= kJournals; ++i) {
            // Gives every day 1000 consecutive ids: journals 1 to 1000 get index 0, 1001 gets
            // index 1, and 1 000 000 gets 999. Ids therefore rise with dates. The product is
            // widened so that larger constants do not overflow int.
            const std::string& date = dates[static_cast<std::size_t>((static_cast<long long>(i - 1) * kDays) / kJournals)];
            const std::string no = std::to_string(i);
            // Amounts cycle from 10 to 1006; journal 997 gets 10 again.
            const double amount = 10.0 + i % 997;
            sqlite3_bind_int64(journal, 1, i);
            // Copied by SQLite because the string ends with this pass, while the dates and
            // literals bound as static outlive the statements' use of them.
            sqlite3_bind_text(journal, 2, no.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(journal, 3, date.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(journal, 4, "قيد يومية", -1, SQLITE_STATIC);
            sqlite3_bind_text(journal, 5, kinds[i % 4], -1, SQLITE_STATIC);
            sqlite3_bind_double(journal, 6, amount);
            sqlite3_bind_double(journal, 7, amount);
            sqlite3_bind_text(journal, 8, date.c_str(), -1, SQLITE_STATIC);
            check(sqlite3_step(journal), raw);
            // A statement must be reset before new values can be bound; its old bindings stay
            // until overwritten.
            sqlite3_reset(journal);
            for (int n = 1; n <= 2; ++n) {
                sqlite3_bind_int64(line, 1, i);
                sqlite3_bind_int(line, 2, n);
                sqlite3_bind_int(line, 3, n);
                sqlite3_bind_text(line, 4, "سطر", -1, SQLITE_STATIC);
                sqlite3_bind_double(line, 5, n == 1 ? amount : 0.0);
                sqlite3_bind_double(line, 6, n == 1 ? 0.0 : amount);
                sqlite3_bind_text(line, 7, date.c_str(), -1, SQLITE_STATIC);
                check(sqlite3_step(line), raw);
                sqlite3_reset(line);
            }
        }
        // Both statements are finalized before the close, which sqlite3_close would otherwise
        // refuse with SQLITE_BUSY.
        sqlite3_finalize(journal);
        sqlite3_finalize(line);
        exec("COMMIT");
        // Leaving WAL moves its content into the main file, so the measured connection starts
        // without a log to read through.
        exec("PRAGMA journal_mode = DELETE");
        sqlite3_close(raw);
    }
};

BookFile& bookFile() {
    static BookFile file;
    return file;
}

// The signed-in user's context on branch 1, as the shell builds it.
JournalService service() {
    LedgerContext c;
    // Matches the branch_id 1 written to every journal and line.
    c.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"branch.id", "1"}});
    c.hasPermission = [](std::string_view) { return true; };
    return JournalService(bookFile().db.get(), c);
}

void BM_FirstPageOfTheLast30Days(benchmark::State& state) {
    auto& f = bookFile();
    auto svc = service();
    const std::string from = addDaysIso(f.today, -30);
    // Asks for 51 rows, one beyond the page. DoNotOptimize keeps the compiler from discarding the
    // unused result.
    for (auto _ : state) benchmark::DoNotOptimize(svc.listJournalsWithLines(from, "", f.today, kPage + 1, 0));
}
BENCHMARK(BM_FirstPageOfTheLast30Days)->Unit(benchmark::kMillisecond);

void BM_FirstPageOfEverything(benchmark::State& state) {
    auto& f = bookFile();
    auto svc = service();
    for (auto _ : state) benchmark::DoNotOptimize(svc.listJournalsWithLines("", "", "", kPage + 1, 0));
}
BENCHMARK(BM_FirstPageOfEverything)->Unit(benchmark::kMillisecond);

// Page n of the whole range (offset n × 50).
void BM_LaterPageOfEverything(benchmark::State& state) {
    auto svc = service();
    const int offset = static_cast<int>(state.range(0)) * kPage;
    for (auto _ : state) benchmark::DoNotOptimize(svc.listJournalsWithLines("", "", "", kPage + 1, offset));
}
// The arguments become offsets 1 000, 10 000 and 100 000, showing how the time grows with the rows
// skipped.
BENCHMARK(BM_LaterPageOfEverything)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_CountOfTheLast30Days(benchmark::State& state) {
    auto& f = bookFile();
    auto svc = service();
    const std::string from = addDaysIso(f.today, -30);
    for (auto _ : state) benchmark::DoNotOptimize(svc.countJournals(from, "", f.today));
}
BENCHMARK(BM_CountOfTheLast30Days)->Unit(benchmark::kMillisecond);

void BM_CountOfEverything(benchmark::State& state) {
    auto svc = service();
    for (auto _ : state) benchmark::DoNotOptimize(svc.countJournals("", "", ""));
}
BENCHMARK(BM_CountOfEverything)->Unit(benchmark::kMillisecond);

// A search that matches nothing reads every journal of the period and its lines: the worst case of typing.
void BM_SearchOfTheLast30Days(benchmark::State& state) {
    auto& f = bookFile();
    auto svc = service();
    const std::string from = addDaysIso(f.today, -30);
    for (auto _ : state) benchmark::DoNotOptimize(svc.listJournalsWithLines(from, "لا يطابق", f.today, kPage + 1, 0));
}
BENCHMARK(BM_SearchOfTheLast30Days)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN so the fill can run between reading the options and the
// first benchmark; it runs even when a filter selects few of them.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bookFile();  // filled once, outside every measurement
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
