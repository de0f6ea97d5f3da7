// Restores and Drive transfers: a 200 MB packed backup uploaded to the fake Drive on 127.0.0.1 through the
// real client (streamed from its file: the counter rss_growth_MB is the peak resident memory above the start),
// and the restore of a 1 GB company file (journals and their lines), staging through SQLite, quick_check,
// version check and the swap.
//
// Last, a forged backup of about 2 MB (and one of 20 MB) whose header declares 2 GiB (20 GiB) of pages and a
// freelist of every page but the first, its first trunk page empty: the time to its refusal and the bytes the
// process wrote meanwhile (written_MB), which must stay small whatever the declared size.
//
// Sizes: TESVAR_BENCH_UPLOAD_MB (default 200) and TESVAR_BENCH_RESTORE_MB (default 1024). The big files are
// made in a temporary folder of the run and removed at its end.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <zlib.h>

#include "company/drive/drive_http_client.h"
#include "company/restore/restore_job.h"
#include "company/testing/fake_google.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;

int sizeFromEnv(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

struct Folder {
    fs::path path;
    Folder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tesvar-bench-restore-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
    return 0;
}

// Starts counting the peak resident memory again from now.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_DriveUpload(benchmark::State& state) {
    const int megabytes = sizeFromEnv("TESVAR_BENCH_UPLOAD_MB", 200);
    const fs::path packed = folder().path / "upload.tesvarbak";
    {
        // Random bytes: a packed backup is compressed already.
        std::ofstream out(packed, std::ios::binary);
        std::mt19937_64 random(7);
        std::vector<std::uint64_t> chunk(1 << 17);
        for (int mb = 0; mb < megabytes; ++mb) {
            for (auto& v : chunk) v = random();
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 8));
        }
    }
    testing::FakeGoogle google;
    MemorySecretStore secrets;
    auto http = std::make_shared<CurlHttpClient>();
    auto auth = std::make_shared<HttpGoogleAuthClient>(OAuthClientConfig{"bench", ""}, secrets, http, google.endpoints(),
                                                       google.browser(testing::FakeGoogle::Answer::approve));
    auth->authorize();
    HttpDriveClient drive(auth, http, google.url());
    const std::string folderId = drive.findOrCreateFolder("Tesvar Backups");
    long growth = 0;
    for (auto _ : state) {
        const long before = statusKb("VmRSS");
        resetPeakMemory();
        const DriveFile f = drive.upload(folderId, "bench.tesvarbak", packed, {{"tesvar", "1"}});
        growth = std::max(growth, statusKb("VmHWM") - before);
        if (f.size != static_cast<std::int64_t>(megabytes) << 20) state.SkipWithError("upload incomplete");
    }
    state.SetBytesProcessed(state.iterations() * (static_cast<std::int64_t>(megabytes) << 20));
    state.counters["rss_growth_MB"] = static_cast<double>(growth) / 1024.0;
    fs::remove(packed);
}
BENCHMARK(BM_DriveUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_RestoreCompanyFile(benchmark::State& state) {
    const int megabytes = sizeFromEnv("TESVAR_BENCH_RESTORE_MB", 1024);
    const fs::path chosen = folder().path / "chosen.db";
    {
        // A company grown to that size in its own tables, as the restore meets one: two years of journals of
        // two lines each (a debit and its credit, each with its text), written through the ledger's triggers,
        // added in rounds until the file holds the pages.
        LocalDatabase db(chosen.string(), LocalDatabase::Options{.separateConnection = true});
        db.open();
        ensureSchema(db);
        db.batch({
            {"INSERT INTO accounts (code, name, nature, category) SELECT '1311', 'الصندوق', 'debit', 'asset' WHERE NOT EXISTS "
             "(SELECT 1 FROM accounts WHERE code = '1311')"},
            {"INSERT INTO accounts (code, name, nature, category) SELECT '411', 'المبيعات', 'credit', 'revenue' WHERE NOT "
             "EXISTS (SELECT 1 FROM accounts WHERE code = '411')"},
        });
        const std::int64_t cash = queryInt(db, "SELECT MIN(id) FROM accounts WHERE code = '1311'");
        const std::int64_t sales = queryInt(db, "SELECT MIN(id) FROM accounts WHERE code = '411'");
        const std::int64_t wanted = static_cast<std::int64_t>(megabytes) << 20;
        const std::int64_t pageSize = queryInt(db, "PRAGMA page_size");
        constexpr int kRound = 50000;
        while (queryInt(db, "PRAGMA page_count") * pageSize < wanted) {
            const std::int64_t first = queryInt(db, "SELECT COALESCE(MAX(id), 0) + 1 FROM journals");
            const std::string range = "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(first) + " UNION ALL SELECT i + 1 FROM n "
                                      "WHERE i < " + std::to_string(first + kRound - 1) + ") ";
            db.batch({
                {range + "INSERT INTO journals (id, doc_no, doc_date, description, source_type, is_auto, total_debit, "
                         "total_credit, branch_id) SELECT i, 'JV-' || i, date('2024-01-01', '+' || (i / 2000 % 730) || ' days'), "
                         "'قيد مبيعات نقدية رقم ' || i, 'sale', 1, 100 + i % 9000 / 100.0, 100 + i % 9000 / 100.0, 1 + i % 3 FROM n"},
                {range + "INSERT INTO journal_lines (journal_id, line_no, account_id, description, debit, credit, doc_date, "
                         "branch_id) SELECT j.id, k.n, CASE k.n WHEN 1 THEN " + std::to_string(cash) + " ELSE " +
                         std::to_string(sales) + " END, 'بيع نقدي للفاتورة ' || j.id || ' — ' || hex(randomblob(64)), CASE k.n "
                         "WHEN 1 THEN j.total_debit ELSE 0 END, CASE k.n WHEN 2 THEN j.total_credit ELSE 0 END, j.doc_date, "
                         "j.branch_id FROM n JOIN journals j ON j.id = n.i CROSS JOIN (SELECT 1 AS n UNION ALL SELECT 2) k "
                         "ORDER BY j.id, k.n"},
            });
        }
        state.counters["journal_lines"] = static_cast<double>(queryInt(db, "SELECT COUNT(*) FROM journal_lines"));
        db.close();
    }
    const fs::path company = folder().path / "Tesvar.db";
    for (auto _ : state) {
        state.PauseTiming();
        {
            LocalDatabase db(company.string(), LocalDatabase::Options{.separateConnection = true});
            db.open();
            ensureSchema(db);
            db.close();
        }
        state.ResumeTiming();
        RestoreJob job(company.string());
        job.stage(chosen);
        job.swapIn();
        state.PauseTiming();
        std::error_code ec;
        fs::remove(company, ec);
        fs::remove(company.string() + ".before-restore", ec);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(chosen)));
    fs::remove(chosen);
}
BENCHMARK(BM_RestoreCompanyFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

std::uint64_t bytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

// A backup as a forger packs one: a database header declaring `mebibytes` of 4 KiB pages, all but the first on
// its freelist with page 2 as its first trunk, then that many MiB of zeros, each MiB deflated once after a full
// flush and repeated, so the file costs no time to make.
fs::path forgedBackup(const fs::path& path, std::uint32_t mebibytes) {
    std::string head(100, '\0');
    std::memcpy(head.data(), "SQLite format 3", 16);
    const auto be32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) head[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
    };
    const std::uint32_t pages = mebibytes * 256;
    head[16] = 0x10, head[17] = 0x00, head[18] = 1, head[19] = 1, head[21] = 64, head[22] = 32, head[23] = 32;
    be32(24, 7);
    be32(28, pages);
    be32(32, 2);
    be32(36, pages - 1);
    be32(92, 7);
    be32(96, 3045000);
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const auto squeeze = [&](const void* data, std::size_t n, int flush) {
        std::string packed;
        std::vector<unsigned char> chunk(1 << 16);
        zs.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        zs.avail_in = static_cast<uInt>(n);
        do {
            zs.next_out = chunk.data();
            zs.avail_out = static_cast<uInt>(chunk.size());
            deflate(&zs, flush);
            packed.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - zs.avail_out);
        } while (zs.avail_out == 0);
        return packed;
    };
    const std::vector<unsigned char> block(1 << 20, 0);
    const std::string packedHead = squeeze(head.data(), head.size(), Z_FULL_FLUSH);
    const std::string packedBlock = squeeze(block.data(), block.size(), Z_FULL_FLUSH);
    const std::string packedEnd = squeeze(nullptr, 0, Z_FINISH);
    deflateEnd(&zs);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
    const uLong blockCrc = crc32(0, block.data(), static_cast<uInt>(block.size()));
    for (std::uint32_t i = 0; i < mebibytes; ++i) crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size()));
    const std::uint32_t size = static_cast<std::uint32_t>(head.size() + (std::uint64_t{mebibytes} << 20));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write("TSVBK1\0", 7);
    out.write("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    out << packedHead;
    for (std::uint32_t i = 0; i < mebibytes; ++i) out << packedBlock;
    out << packedEnd;
    for (std::uint32_t v : {static_cast<std::uint32_t>(crc), size})
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    return path;
}

void BM_ForgedBackupRefused(benchmark::State& state) {
    const auto mebibytes = static_cast<std::uint32_t>(state.range(0));
    const fs::path backup = forgedBackup(folder().path / "forged.tesvarbak", mebibytes);
    const fs::path company = folder().path / "Tesvar.db";
    {
        LocalDatabase db(company.string(), LocalDatabase::Options{.separateConnection = true});
        db.open();
        ensureSchema(db);
        db.close();
    }
    std::uint64_t written = 0;
    std::string refusal;
    for (auto _ : state) {
        const std::uint64_t before = bytesWritten();
        RestoreJob job(company.string());
        try {
            job.stage(backup);
            refusal = "staged: not refused";
        } catch (const std::exception& e) {
            refusal = e.what();
        }
        written = bytesWritten() - before;
    }
    state.counters["backup_MB"] = static_cast<double>(fs::file_size(backup)) / 1e6;
    state.counters["written_MB"] = static_cast<double>(written) / 1e6;
    state.SetLabel(refusal);
    fs::remove(backup);
    fs::remove(company);
}
BENCHMARK(BM_ForgedBackupRefused)->Arg(2048)->Arg(20480)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
