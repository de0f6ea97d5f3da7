// Restores and Drive transfers: a 200 MB packed backup uploaded to the fake Drive on 127.0.0.1 through the
// real client (streamed from its file: the counter rss_growth_MB is the peak resident memory above the start),
// and the restore of a 1 GB company file, staging through SQLite, quick_check, version check and the swap.
//
// Sizes: TESVAR_BENCH_UPLOAD_MB (default 200) and TESVAR_BENCH_RESTORE_MB (default 1024). The big files are
// made in a temporary folder of the run and removed at its end.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "company/drive/drive_http_client.h"
#include "company/restore/restore_job.h"
#include "company/testing/fake_google.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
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
        LocalDatabase db(chosen.string(), LocalDatabase::Options{.separateConnection = true});
        db.open();
        ensureSchema(db);
        db.execute("CREATE TABLE bulk (id INTEGER PRIMARY KEY, note TEXT, data BLOB)");
        std::vector<SqlStatement> rows;
        for (int i = 0; i < megabytes * 4; ++i)
            rows.push_back({"INSERT INTO bulk (note, data) VALUES (?, randomblob(262144))", {Value("row " + std::to_string(i))}});
        db.batch(rows);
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

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
