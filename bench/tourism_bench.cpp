// The ministry account classifier: a full match of 2 000 own accounts against a 1 000-entry ministry chart
// (goal under 2 s), from plain records and from a company file. The daily ledger upload: the waiting days of
// one facility and the count over all of them on two years of ledger (700 days × 500 lines over 3 branches;
// goal under 300 ms per facility), and the batch of a 5 000-line day.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <ostream>
#include <streambuf>

#include <ctime>
#include <filesystem>
#include <random>

#include "database/gateway/local_database.h"
#include "core/dates/dates.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/schema.h"
#include "tourism/ntmp/ministry_matcher.h"
#include "tourism/ntmp/ledger_export.h"
#include "tourism/ntmp/ntmp_service.h"

namespace tesvar {
namespace {

// The Arabic and English words are drawn from one list, so a generated name can mix both
// languages. Adding, removing or reordering a word changes every generated name, and with them the
// work the classifier benchmarks measure.
const std::vector<std::string> kWords = {
    "رواتب", "مصاريف", "صيانة", "كهرباء", "مياه", "غرف", "مطعم", "مشروبات", "إيجار", "تأمين", "اهلاك", "مجمع",
    "ضريبة", "مبيعات", "مشتريات", "بنك", "صندوق", "عملاء", "موردون", "مخزون", "أثاث", "مباني", "سيارات", "وقود",
    "نظافة", "غسيل", "تسويق", "هاتف", "برامج", "رسوم", "حكومية", "عمولات", "سفر", "قرطاسية", "أخرى", "إدارية",
    "salaries", "repairs", "laundry", "linen", "guest", "supplies", "commission", "booking", "cost", "food",
    "فرع", "الشمال", "جدة", "مكة", "الرياض", "موسمي"};

// The index comes from the raw generator output by modulo, not from a standard distribution:
// mt19937's sequence is fixed by the C++ standard, so a given seed makes the same names
// everywhere. A word may repeat within a name, and zero words give an empty string.
std::string nameOf(std::mt19937& rng, int words) {
    std::string out;
    for (int i = 0; i < words; ++i) {
        if (i) out += " ";
        out += kWords[rng() % kWords.size()];
    }
    return out;
}

std::vector<MinistryChartRow> chartRows() {
    std::mt19937 rng(7);
    std::vector<MinistryChartRow> rows;
    const char* prefixes[] = {"11", "12", "21", "22", "31", "41", "42", "43", "51", "52", "53", "61", "62", "63", "64", "65", "73"};
    for (int i = 0; i < 1000; ++i) {
        // The 17 prefixes are taken in turn and the row number is appended, so no two account
        // numbers are equal: row 0 is "11100", row 17 is "11117", and row 900 is the first with
        // four digits after the prefix, "731000".
        const std::string prefix = prefixes[i % 17];
        const char balance = prefix[0] == '2' || prefix[0] == '3' || prefix[0] == '4' ? 'C' : 'D';
        // A braced list is evaluated left to right, so the three-word name always draws from the
        // generator before the two-word one.
        rows.push_back({prefix + std::to_string(100 + i), nameOf(rng, 3), nameOf(rng, 2), balance == 'C' ? "CREDIT" : "DEBIT"});
    }
    return rows;
}

std::vector<OwnAccount> ownAccounts() {
    std::mt19937 rng(11);
    const char* categories[] = {"asset", "liability", "equity", "revenue", "expense", "expense", "expense", "trading"};
    std::vector<OwnAccount> out;
    std::int64_t id = 1;
    for (int top = 0; top < 8; ++top) {
        const std::int64_t topId = id++;
        // Parent id 0 marks a top-level account. Only the second, third and fourth tops are
        // "credit"; the first and the last four are "debit".
        out.push_back({topId, std::to_string(top + 1), nameOf(rng, 2), 0, categories[top], top < 4 && top ? "credit" : "debit"});
        for (int mid = 0; mid < 10; ++mid) {
            const std::int64_t midId = id++;
            // The nature is read from the previous row before this one is appended. That row may
            // be a leaf of the group before, but it belongs to the same top, so the nature is the
            // same.
            out.push_back({midId, std::to_string(top + 1) + std::to_string(10 + mid), nameOf(rng, 2), topId,
                           categories[top], out.back().nature});
            // The id limit makes the total exactly 2 000. A full tree would have 8 × (1 + 10 × 25)
            // = 2 008 accounts; the last group gets id 1984 and stops after 16 leaves, 1985 to
            // 2000.
            for (int leaf = 0; leaf < 24 && id <= 2000; ++leaf)
                out.push_back({id++, out.back().code + std::to_string(100 + leaf), nameOf(rng, 3), midId,
                               categories[top], out.back().nature});
        }
    }
    return out;
}

void BM_ProposeMappingsRecords(benchmark::State& state) {
    // Index and accounts are made before the loop, so the time covers the matching alone.
    const auto index = buildChartIndex(chartRows());
    const auto accounts = ownAccounts();
    for (auto _ : state) {
        auto proposal = proposeMappingsOver(index, accounts, {}, true);
        benchmark::DoNotOptimize(proposal);
        state.counters["changes"] = static_cast<double>(proposal.changes.size());
    }
    state.counters["accounts"] = static_cast<double>(accounts.size());
    state.counters["chart"] = index.n();
}
BENCHMARK(BM_ProposeMappingsRecords)->Unit(benchmark::kMillisecond);

void BM_ProposeMappingsFile(benchmark::State& state) {
    // The process id keeps two runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("tesvar-tourism-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto db = std::make_shared<LocalDatabase>((folder / "company.db").string());
    db->open();
    ensureSchema(*db);
    // The inserts below bring their own ids from 1 up, which would collide with accounts the
    // schema step may have put in.
    db->execute("DELETE FROM accounts");
    std::vector<SqlStatement> statements;
    for (const auto& r : chartRows())
        statements.emplace_back("INSERT INTO ntmp_accounts (account_number, name, name_ar, normal_balance) VALUES (?, ?, ?, ?)",
                                Args{r.accountNumber, r.name, r.nameAr, r.normalBalance});
    // Parents come before their children in this list, so a parent_id never points to a row still
    // to be inserted. Parent 0 is stored as an empty Value, not as the number 0.
    for (const auto& a : ownAccounts())
        statements.emplace_back("INSERT INTO accounts (id, code, name, parent_id, category, nature) VALUES (?, ?, ?, ?, ?, ?)",
                                Args{a.id, a.code, a.name, a.parentId ? Value(a.parentId) : Value(), a.category, a.nature});
    db->batch(statements);
    MinistryMatcher matcher(db);
    for (auto _ : state) benchmark::DoNotOptimize(matcher.proposeMappings());
    // The database object lives until the function returns, so it is closed by hand before its
    // folder is deleted.
    db->close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ProposeMappingsFile)->Unit(benchmark::kMillisecond);

// Two years of ledger before 2025-12-01: each day 125 journals of 4 lines, spread over 3 branches, on 40 mapped
// accounts; three active facility cards. The last day before "today" has 5 000 lines.
struct LedgerFile {
    std::filesystem::path folder;
    std::shared_ptr<LocalDatabase> db;
    SettingsMap settings{{"ntmp.enabled", "1"}, {"device.code", "KV-1A2B-3C4D-5E6F-7A8B-9C0D"}};

    LedgerFile() {
        folder = std::filesystem::temp_directory_path() / ("tesvar-ntmp-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        db = std::make_shared<LocalDatabase>((folder / "company.db").string());
        db->open();
        ensureSchema(*db);
        db->execute("DELETE FROM accounts");
        db->execute("DELETE FROM branches");
        std::vector<SqlStatement> setup;
        for (int b = 1; b <= 3; ++b) {
            setup.emplace_back("INSERT INTO branches (id, code, name, is_active) VALUES (?, ?, ?, 1)",
                               Args{b, "B" + std::to_string(b), "فرع " + std::to_string(b)});
            setup.emplace_back("INSERT INTO ntmp_facilities (branch_id, facility_id, is_active, test_passed) VALUES (?, ?, 1, 1)",
                               Args{b, "F-" + std::to_string(b)});
        }
        // Ids 1 to 40 are the range the journal lines below draw from, so each line falls on a
        // mapped account. Change the two together.
        for (int a = 1; a <= 40; ++a) {
            setup.emplace_back("INSERT INTO accounts (id, code, name) VALUES (?, ?, ?)",
                               Args{a, std::to_string(1000 + a), "حساب " + std::to_string(a)});
            setup.emplace_back("INSERT INTO ntmp_map (account_id, account_number) VALUES (?, ?)",
                               Args{a, std::to_string(1100 + a)});
        }
        db->batch(setup);
        // One transaction holds all 88 625 journals and 354 500 lines; a commit per insert would
        // make the setup far slower.
        db->transaction([&] {
            std::int64_t journal = 0, line = 0;
            for (int d = 0; d < 700; ++d) {
                // Days run backwards from 2025-11-30 to 2024-01-01, so the lowest journal ids
                // belong to the newest day.
                const std::string day = addDaysIso("2025-11-30", -d);
                const int journals = d == 0 ? 1250 : 125;
                for (int j = 0; j < journals; ++j) {
                    ++journal;
                    db->execute("INSERT INTO journals (id, doc_no, doc_date, branch_id, created_at) VALUES (?, ?, ?, ?, ?)",
                                {journal, "J-" + std::to_string(journal), day, 1 + j % 3, day + "T10:00:00.000"});
                    for (int k = 0; k < 4; ++k) {
                        ++line;
                        const double amount = 10 + ((journal * 2 + k / 2) % 97);
                        db->execute("INSERT INTO journal_lines (id, journal_id, line_no, account_id, debit, credit) "
                                    "VALUES (?, ?, ?, ?, ?, ?)",
                                    {line, journal, k + 1, 1 + (line % 40), k % 2 == 0 ? amount : 0.0, k % 2 == 1 ? amount : 0.0});
                    }
                }
            }
        });
        // SQLite's planner statistics are gathered after the load, when the tables hold their
        // final rows.
        db->execute("ANALYZE");
    }
    ~LedgerFile() {
        db->close();
        std::filesystem::remove_all(folder);
    }
    std::unique_ptr<NtmpService> service() {
        NtmpServiceOptions options;
        // A fixed clock keeps "today" one day after the ledger's last day, whenever the benchmark
        // runs. tm_year counts from 1900 and tm_mon from 0, so 125 and 11 mean December 2025.
        options.clock = [] {
            std::tm t{};
            t.tm_year = 125;
            t.tm_mon = 11;
            t.tm_mday = 1;
            t.tm_hour = 10;
            t.tm_isdst = -1;
            return std::chrono::system_clock::from_time_t(std::mktime(&t));
        };
        return std::make_unique<NtmpService>(db, settings, nullptr, options);
    }
};

// Built on the first call and shared by the ledger benchmarks, which call it before their timed
// loops. A benchmark that wrote to this file would change what the later ones measure.
LedgerFile& ledgerFile() {
    static LedgerFile file;
    return file;
}

void BM_NtmpPendingDays(benchmark::State& state) {
    auto service = ledgerFile().service();
    std::size_t days = 0;
    for (auto _ : state) days = service->pendingDays(1, true, 400, false).size();
    state.counters["days"] = static_cast<double>(days);
}
BENCHMARK(BM_NtmpPendingDays)->Unit(benchmark::kMillisecond);

void BM_NtmpCountPendingDays(benchmark::State& state) {
    auto service = ledgerFile().service();
    std::int64_t days = 0;
    for (auto _ : state) days = service->countPendingDays();
    state.counters["days"] = static_cast<double>(days);
    // Written by hand to match the three facilities LedgerFile inserts.
    state.counters["facilities"] = 3;
}
BENCHMARK(BM_NtmpCountPendingDays)->Unit(benchmark::kMillisecond);

void BM_NtmpBuildDayBatch5000(benchmark::State& state) {
    auto service = ledgerFile().service();
    NtmpFacility facility;
    facility.branchId = 1;
    std::size_t lines = 0;
    for (auto _ : state) {
        const NtmpDayBatch batch = service->buildDayBatch("2025-11-30", facility, 0, true);
        lines = batch.lineCount();
        // Building the body and turning it into text are part of the measured time.
        benchmark::DoNotOptimize(ledgerBatchBody(batch.lines).dump());
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_NtmpBuildDayBatch5000)->Unit(benchmark::kMillisecond);

// Counts the bytes of the export instead of keeping them.
class CountingBuffer : public std::streambuf {
public:
    std::uint64_t bytes = 0;

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) ++bytes;
        return c;
    }
    // Without this override, block writes would go through overflow byte by byte. Returning less
    // than n would put the stream into a failed state.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<std::uint64_t>(n);
        return n;
    }
};

double maxResidentMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes. It is the highest value since the process started and
    // never falls.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One year of ledger (about 200 000 lines, every branch) as the ministry's export file, streamed.
void BM_NtmpExportLedgerYear(benchmark::State& state) {
    LedgerFile& file = ledgerFile();
    NtmpClient client(file.db, file.settings);
    const LedgerExportRequest request{.from = addDaysIso("2025-11-30", -389), .to = "2025-11-30", .singleFacility = true};
    // Taken after the ledger file exists, so the memory used to build it is not counted as growth.
    const double before = maxResidentMegabytes();
    LedgerExport result;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        CountingBuffer sink;
        std::ostream out(&sink);
        result = exportLedgerCsv(client, request, out, static_cast<std::size_t>(state.range(0)));
        bytes = sink.bytes;
    }
    state.counters["rows"] = static_cast<double>(result.rows);
    state.counters["days"] = static_cast<double>(result.days);
    state.counters["file_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_mb"] = maxResidentMegabytes();
    // Growth shows only what rises above the process's earlier peak; an export that stays below it
    // reports 0.
    state.counters["rss_growth_mb"] = maxResidentMegabytes() - before;
}
// The smaller argument runs first because the peak never falls: after the larger one, its growth
// could be hidden.
BENCHMARK(BM_NtmpExportLedgerYear)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(5000)->Arg(1000000);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
