// The device copy over loopback: a 200 MB company downloaded, inflated, checked, caught up and swapped in
// (with the client's peak memory growth), a catch-up of 100,000 changes (rows per second), and an idle pull
// of one empty page.
//
// The data server runs in a child process, forked before any thread exists, so that the memory figures are
// the client's alone. TESVAR_BENCH_COMPANY_MB changes the company's size (default 200).

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/data_server.h"

namespace {

using namespace tesvar;
namespace fs = std::filesystem;

constexpr const char* kCompany = "acme";
constexpr const char* kKey = "bench-key-acme-0123456789";
constexpr int kChanges = 100000;

// Set by main once the child has reported its port, so gateway() gives a usable address only after
// that.
std::string gServerUrl;
fs::path gFolder;

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const std::string& name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon keeps a name from matching a longer one that starts the same way. strtol skips the
    // blanks after it and stops before the unit.
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    return 0;
}

// The resident size now, after setting the peak back to it.
long resetPeakKb() {
    // The temporary stream is flushed and closed at the end of this statement, so the reset has
    // reached the kernel before VmRSS is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKb("VmRSS");
}

// Rows of text that compress about as well as real company data does: words from a small vocabulary with
// numbers between them.
void buildCompany(const fs::path& file, std::size_t megabytes) {
    LocalDatabase db(file.string(), LocalDatabase::Options{.separateConnection = true});
    db.open();
    db.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT, name TEXT, notes TEXT, price REAL)");
    db.execute("CREATE TABLE stock (id INTEGER PRIMARY KEY, item_id INTEGER, qty REAL)");
    static const char* words[] = {"سكر", "شاي", "قهوة", "أرز", "زيت", "ملح", "طحين", "حليب", "عسل", "تمر", "box", "kg", "pack"};
    // The fixed seed repeats the same number sequence at each run, which keeps the figures
    // comparable.
    std::mt19937 random(7);
    const std::size_t target = megabytes << 20;
    std::int64_t id = 1;
    while (true) {
        std::vector<SqlStatement> rows;
        for (int i = 0; i < 5000; ++i, ++id) {
            std::string notes;
            while (notes.size() < 300) notes += std::string(words[random() % 13]) + " " + std::to_string(random() % 100000) + " ";
            rows.push_back({"INSERT INTO items VALUES (?, ?, ?, ?, ?)",
                            {id, "C" + std::to_string(id), std::string(words[random() % 13]) + " " + std::to_string(id), notes,
                             static_cast<double>(random() % 100000) / 100}});
        }
        db.batch(rows);
        std::error_code ec;
        // The size is checked only after a full batch of 5,000 rows, so the file may overshoot the
        // target, and even a target of 0 gets one batch. If the size can't be read, file_size
        // returns the largest value and the loop ends too.
        if (fs::file_size(file, ec) >= target) break;
    }
    // One row per change that BM_CatchUp100k makes later; these come on top of the target size.
    std::vector<SqlStatement> stock;
    for (int i = 1; i <= kChanges; ++i) stock.push_back({"INSERT INTO stock VALUES (?, ?, 0)", {i, i}});
    db.batch(stock);
    db.close();
}

std::unique_ptr<SyncedDatabase> gateway(const fs::path& branch) {
    SyncedDatabase::Options options{.scheduler = false};
    options.deviceCode = [] { return "be4c"; };
    // The path is captured by value because the options outlive this call.
    options.branchFolder = [branch] { return branch; };
    return std::make_unique<SyncedDatabase>(std::make_shared<ServerDatabase>(gServerUrl, kKey, kCompany), options);
}

void BM_SnapshotSwap(benchmark::State& state) {
    const fs::path branch = gFolder / "branch-swap";
    // Taken before the first copy, so peak_growth_MB covers that copy as well as the timed swaps.
    const long before = resetPeakKb();
    auto db = gateway(branch);
    db->open();
    db->waitForBackgroundWork();  // the first copy
    if (!db->deviceCopy()) state.SkipWithError("no first copy");
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (!db->replaceDeviceCopyFromSnapshot()) state.SkipWithError("not swapped");
        // The file name joins the company's name and the device code from gateway(), in upper
        // case.
        bytes = fs::file_size(branch / "acme-BE4C.db");
    }
    state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["peak_growth_MB"] = static_cast<double>(statusKb("VmHWM") - before) / 1024;
    db->close();
}
BENCHMARK(BM_SnapshotSwap)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_CatchUp100k(benchmark::State& state) {
    const fs::path branch = gFolder / "branch-catchup";
    auto db = gateway(branch);
    db->open();
    db->waitForBackgroundWork();
    ServerDatabase direct(gServerUrl, kKey, kCompany);
    std::int64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Written straight to the server, past the device copy, so the change has to come back
        // through the feed. The rising round gives qty a new value each time: 0, then 1, then 2.
        direct.execute("UPDATE stock SET qty = ?", {++round});  // one feed entry per row
        state.ResumeTiming();
        int pulls = 0;
        // Pulls until the first true result, but at most 100 times.
        while (!db->pullFeed() && ++pulls < 100) {
        }
    }
    // Two rounds of 100,000 give 200,000 items; UseRealTime below divides them by wall time, which
    // includes waiting for the server process.
    state.SetItemsProcessed(state.iterations() * kChanges);
    db->close();
}
BENCHMARK(BM_CatchUp100k)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

// With no fixed iteration count the library may call this several times, and later calls open the
// same branch folder again.
void BM_IdlePull(benchmark::State& state) {
    const fs::path branch = gFolder / "branch-idle";
    auto db = gateway(branch);
    db->open();
    db->waitForBackgroundWork();
    for (auto _ : state) benchmark::DoNotOptimize(db->pullFeed());
    db->close();
}
BENCHMARK(BM_IdlePull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    testing::TempFolder folder;
    gFolder = folder.path();
    const char* mb = std::getenv("TESVAR_BENCH_COMPANY_MB");
    const fs::path data = folder.path() / "data";
    fs::create_directories(data);
    buildCompany(data / (std::string(kCompany) + ".db"), mb ? std::strtoul(mb, nullptr, 10) : 200);

    // The child sends its port through the first pipe. Nothing is written to the second: closing
    // its write end is the stop signal, which also comes if the parent dies.
    int portPipe[2], stopPipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(stopPipe) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(portPipe[0]);
        ::close(stopPipe[1]);
        dataserver::DataServerConfig config;
        config.dataFolder = data.string();
        config.keys = {{kCompany, dataserver::keyDigestHex(kKey)}};
        config.log = false;
        dataserver::DataServer server(std::move(config));
        // Port 0 lets the system pick a free port, and start() returns the one chosen.
        const int port = server.start("127.0.0.1", 0);
        [[maybe_unused]] auto w = ::write(portPipe[1], &port, sizeof port);
        char c;
        // Blocks until end of file, which can come only because the child closed its own copy of
        // the write end above.
        while (::read(stopPipe[0], &c, 1) > 0) {
        }
        // _exit skips the destructors, so the child leaves the temporary folder, which the parent
        // still uses, alone.
        server.stop();
        ::_exit(0);
    }
    ::close(portPipe[1]);
    ::close(stopPipe[0]);
    int port = 0;
    // As the parent has closed its write end, a child that ends without reporting gives end of
    // file here instead of a hang.
    if (::read(portPipe[0], &port, sizeof port) != sizeof port) return 1;
    gServerUrl = "http://127.0.0.1:" + std::to_string(port);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::close(stopPipe[1]);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for by now, so the folder object is destroyed only after the
    // server has ended.
    return 0;
}
