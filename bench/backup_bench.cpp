// Backups: packing and unpacking a company database (MB/s of the database), one key derivation of 150,000
// iterations, and a consistent copy of a large company through the online backup and through VACUUM INTO
// while another thread keeps saving (with the longest wait of one save).
//
// The size of the large company is TESVAR_BENCH_BACKUP_MB (default 1024); the packing runs use 64 MB.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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
