// Backups: packing and unpacking a company database (MB/s of the database), one key derivation of 150,000
// iterations, and a consistent copy of a large company through the online backup and through VACUUM INTO
// while another thread keeps saving (with the longest wait of one save), and the saves during the online
// copy set against saves without one, in turns on the same disk (longest and 99th percentile).
//
// The size of the large company is TESVAR_BENCH_BACKUP_MB (default 1024); the packing runs use 64 MB.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>
#include <random>
#include <thread>

#include "company/backup/backup_file.h"
#include "company/backup/snapshot.h"
#include "core/secrets/crypto.h"
#include "database/gateway/local_database.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;

fs::path benchFolder() {
    static const fs::path folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tesvar-bench-backup-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

// A company file of about `megabytes`: invoice lines with names, amounts, dates and notes, the kind of mix
// a real file compresses like.
fs::path companyOf(int megabytes) {
    const fs::path file = benchFolder() / ("company-" + std::to_string(megabytes) + ".db");
    if (fs::exists(file)) return file;
    LocalDatabase db(file.string());
    db.open();
    db.execute("PRAGMA journal_mode = WAL");
    db.execute("CREATE TABLE invoice_lines (id INTEGER PRIMARY KEY, invoice_no TEXT, doc_date TEXT, item TEXT, "
               "qty REAL, price_halalas INTEGER, vat_halalas INTEGER, note TEXT)");
    std::mt19937_64 rng(42);
    const char* items[] = {"شاي أخضر", "قهوة عربية", "هيل", "زعفران", "سكر", "أرز بسمتي", "تمر سكري", "عسل سدر"};
    const std::uint64_t target = std::uint64_t(megabytes) << 20;
    std::int64_t n = 0;
    while (fs::file_size(file) + (fs::exists(file.string() + "-wal") ? fs::file_size(file.string() + "-wal") : 0) < target) {
        db.transaction([&] {
            for (int i = 0; i < 20000; ++i, ++n) {
                const auto r = rng();
                db.execute("INSERT INTO invoice_lines (invoice_no, doc_date, item, qty, price_halalas, vat_halalas, note) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)",
                           {"INV-" + std::to_string(n / 12), "2025-0" + std::to_string(1 + r % 9) + "-1" + std::to_string(r % 10),
                            std::string(items[r % 8]), double(1 + r % 40) / 2, std::int64_t(r % 500000),
                            std::int64_t(r % 75000), "ملاحظة " + std::to_string(r % 100000)});
            }
        });
    }
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    db.execute("PRAGMA journal_mode = DELETE");
    db.close();
    return file;
}

void removeQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

void BM_PackBackup(benchmark::State& state) {
    const fs::path db = companyOf(64);
    const fs::path out = benchFolder() / "packed.tesvarbak";
    PackOptions options;
    if (state.range(0)) options.password = "كلمة مرور النسخ";
    for (auto _ : state) {
        removeQuietly(out);
        benchmark::DoNotOptimize(packBackupFile(db, out, options));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(db)));
    state.counters["ratio"] = double(fs::file_size(db)) / double(fs::file_size(out));
}
BENCHMARK(BM_PackBackup)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnpackBackup(benchmark::State& state) {
    const fs::path db = companyOf(64);
    const fs::path packed = benchFolder() / (state.range(0) ? "sealed-in.tesvarbak" : "plain-in.tesvarbak");
    const fs::path out = benchFolder() / "unpacked.db";
    std::optional<std::string> password;
    if (state.range(0)) password = "كلمة مرور النسخ";
    removeQuietly(packed);
    packBackupFile(db, packed, {.password = password});
    for (auto _ : state) {
        removeQuietly(out);
        benchmark::DoNotOptimize(unpackBackupFile(packed, out, password));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(db)));
}
BENCHMARK(BM_UnpackBackup)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeriveBackupKey(benchmark::State& state) {
    const crypto::Bytes salt = crypto::randomBytes(16);
    for (auto _ : state) benchmark::DoNotOptimize(deriveBackupKey("كلمة مرور النسخ", salt.data(), kBackupIterations));
}
BENCHMARK(BM_DeriveBackupKey)->Unit(benchmark::kMillisecond);

// First argument 0: the online backup on the gateway's connection; 1: VACUUM INTO through the gateway.
// Second: the pause between two saves in milliseconds (0: one save after the other, the worst case).
void BM_CopyLargeCompanyWhileSaving(benchmark::State& state) {
    const char* env = std::getenv("TESVAR_BENCH_BACKUP_MB");
    const int megabytes = env && *env ? std::atoi(env) : 1024;
    const fs::path file = companyOf(megabytes);
    LocalDatabase db(file.string());
    db.open();
    double longestSaveMs = 0;
    std::int64_t saves = 0;
    for (auto _ : state) {
        const fs::path copy = benchFolder() / "copy.db";
        removeQuietly(copy);
        createNewFile(copy);
        std::atomic<bool> copying{true};
        double longest = 0;
        std::int64_t count = 0;
        std::thread saver([&] {
            while (copying.load()) {
                const auto t0 = std::chrono::steady_clock::now();
                db.transaction([&] {
                    db.execute("INSERT INTO invoice_lines (invoice_no, doc_date, item, qty, price_halalas, vat_halalas, note) "
                               "VALUES ('INV-X', '2025-03-05', 'هيل', 1, 100, 15, 'حفظ أثناء النسخ')");
                });
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                longest = std::max(longest, ms);
                ++count;
                if (state.range(1) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(state.range(1)));
            }
        });
        if (state.range(0) == 0) copyDatabaseOnline(db, copy);
        else vacuumDatabaseInto(db, copy);
        copying = false;
        saver.join();
        longestSaveMs = std::max(longestSaveMs, longest);
        saves += count;
        removeQuietly(copy);
    }
    db.close();
    state.counters["longest_save_ms"] = longestSaveMs;
    state.counters["saves"] = double(saves);
    state.counters["company_MB"] = megabytes;
}
BENCHMARK(BM_CopyLargeCompanyWhileSaving)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 10})
    ->Args({1, 10})
    ->ArgNames({"vacuum", "pause_ms"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// One save of a line of the large company, timed.
double timedSave(LocalDatabase& db) {
    const auto t0 = std::chrono::steady_clock::now();
    db.transaction([&] {
        db.execute("INSERT INTO invoice_lines (invoice_no, doc_date, item, qty, price_halalas, vat_halalas, note) "
                   "VALUES ('INV-X', '2025-03-05', 'هيل', 1, 100, 15, 'حفظ أثناء النسخ')");
    });
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    const auto at = v.begin() + static_cast<std::ptrdiff_t>(p * double(v.size() - 1));
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

// Saves 10 ms apart during the online copy of the large company and, in turns with it on the same disk,
// for as long again with no copy: the longest and the 99th percentile save of each, over all rounds. The
// disk's own stalls come and go; a round of each kind side by side meets the same disk, and which kind
// goes first alternates (TESVAR_BENCH_BACKUP_ROUNDS rounds of both, default 4). "copy_of_alone" is the longest save during a copy as a multiple of the longest
// without one (goal ≤ 2); "longest_at_pct" tells how far the copy had come when its longest save began.
void BM_SaveDuringCopyInTurns(benchmark::State& state) {
    const char* env = std::getenv("TESVAR_BENCH_BACKUP_MB");
    const int megabytes = env && *env ? std::atoi(env) : 1024;
    const fs::path file = companyOf(megabytes);
    LocalDatabase db(file.string());
    db.open();
    const double totalSteps =
        std::max(1.0, double(fs::file_size(file)) / double(queryInt(db, "PRAGMA page_size") * OnlineCopyOptions{}.pagesPerStep));
    std::vector<double> during, alone;
    double longestAt = 0, worstRatio = 0;
    std::chrono::steady_clock::duration copyTime{};
    std::int64_t round = 0;
    const auto savesFor = [&](std::vector<double>& out, const std::function<bool()>& goOn, std::atomic<int>* progress,
                              double* longest, double* longestProgress) {
        while (goOn()) {
            const int at = progress ? progress->load() : 0;
            const double ms = timedSave(db);
            out.push_back(ms);
            if (longest && ms > *longest) {
                *longest = ms;
                *longestProgress = at;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    for (auto _ : state) {
        double roundCopyLongest = 0, roundAloneLongest = 0, roundAt = 0;
        const auto copyTurn = [&] {
            const fs::path copy = benchFolder() / "copy.db";
            removeQuietly(copy);
            createNewFile(copy);
            std::atomic<bool> copying{true};
            std::atomic<int> percent{0};
            std::vector<double> mine;
            std::thread saver([&] { savesFor(mine, [&] { return copying.load(); }, &percent, &roundCopyLongest, &roundAt); });
            int steps = 0;
            const auto t0 = std::chrono::steady_clock::now();
            copyDatabaseOnline(db, copy, {.maxRestarts = 3, .betweenSteps = [&] {
                                              percent = int(100.0 * ++steps / totalSteps);
                                          }});
            copyTime = std::chrono::steady_clock::now() - t0;
            copying = false;
            saver.join();
            during.insert(during.end(), mine.begin(), mine.end());
            removeQuietly(copy);
        };
        const auto aloneTurn = [&] {
            // As long as the last copy took (the first round's alone turn, when it comes first: 10 s).
            const auto length = copyTime.count() > 0 ? copyTime : std::chrono::seconds(10);
            const auto end = std::chrono::steady_clock::now() + length;
            std::vector<double> mine;
            double unused = 0;
            savesFor(mine, [&] { return std::chrono::steady_clock::now() < end; }, nullptr, &roundAloneLongest, &unused);
            alone.insert(alone.end(), mine.begin(), mine.end());
        };
        if (round % 2 == 0) {
            copyTurn();
            aloneTurn();
        } else {
            aloneTurn();
            copyTurn();
        }
        if (roundAloneLongest > 0) worstRatio = std::max(worstRatio, roundCopyLongest / roundAloneLongest);
        if (roundCopyLongest >= percentile(during, 1.0)) longestAt = roundAt;
        ++round;
    }
    db.close();
    const double copyLongest = percentile(during, 1.0), aloneLongest = percentile(alone, 1.0);
    state.counters["copy_longest_ms"] = copyLongest;
    state.counters["copy_p99_ms"] = percentile(during, 0.99);
    state.counters["alone_longest_ms"] = aloneLongest;
    state.counters["alone_p99_ms"] = percentile(alone, 0.99);
    state.counters["copy_of_alone"] = aloneLongest > 0 ? copyLongest / aloneLongest : 0;
    state.counters["worst_round_copy_of_alone"] = worstRatio;
    state.counters["copy_saves"] = double(during.size());
    state.counters["alone_saves"] = double(alone.size());
    state.counters["longest_at_pct"] = longestAt;
    state.counters["company_MB"] = megabytes;
}
int roundsInTurns() {
    const char* env = std::getenv("TESVAR_BENCH_BACKUP_ROUNDS");
    return env && *env ? std::max(1, std::atoi(env)) : 4;
}
BENCHMARK(BM_SaveDuringCopyInTurns)->Iterations(roundsInTurns())->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace tesvar

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(tesvar::benchFolder(), ec);
    return 0;
}
