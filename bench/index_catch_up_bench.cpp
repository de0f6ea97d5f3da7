// The first search after many saves, at 110 000 and 1 100 000 patients the text index has yet to take in.
//
// BM_OpenAndFirstSearchWithWaitingIndexRows: a company file with N waiting rows (what other computers saved
// since this one last searched) is opened as the program opens it, and the first patient search follows:
//   signin_ms — from the start of the opening to the sign-in form (the opening has returned);
//   search_ms — the first search for a name among the new patients, started right after.
// BM_FirstSearchAfterManySaves: the company is open and caught up, N patients arrive (an import, another
// computer), and the first search follows: search_ms.
// BM_CatchUpWithSearches / BM_CatchUpAlone: the company is open with N waiting rows and the background work
// takes them in slice after slice, as it does after the opening; with searches, a patient search for the last
// of the new files follows every 250 ms of that work (measured work, not a wall clock: the one connection
// runs a slice or a search at a time, so the bench runs them in turn on one thread, the search told the
// background runs as the program tells it):
//   catch_up_s  — from the first slice to the empty list, the searches' time included;
//   slices_s, searching_s — the same split into the slices' time and the searches' (one run, so the share
//                 of the searches holds however loaded the machine is);
//   searches    — how many searches ran; search_max_ms, search_median_ms, search_mean_ms — each one's time.
// BM_PlainIndexInSlices: what SQLite itself takes to write the same patients into the same text index, 1 000
// rows a transaction on its own connection with the program's page cache, no list and no program code:
//   index_s — from the first transaction to the last; beside BM_CatchUpAlone it tells how much of the
//             catch-up's growth from ×1 to ×10 is the index's own.
// found is the files the search gave (a page of 20; 1 expected). The file is made once per size in the
// temporary folder (its name carries the size) and copied for each run, so every run starts with the whole
// list waiting; a run ends only when the background work of the opening has ended, so none overlaps the next.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "company/opening/company_open.h"
#include "company/opening/text_index_upkeep.h"
#include "company/testing/company_host.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/text_indexes.h"
#include "health/clinic/patient_store.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {
namespace {

std::string folder() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp");
}

std::string templatePath(int rows) { return folder() + "/tesvar-index-catch-up-v2-" + std::to_string(rows) + ".db"; }
std::string runPath() { return folder() + "/tesvar-index-catch-up-run.db"; }

// A fresh copy of the file for one run, on the disk before the run starts: the opening's first commit would
// otherwise write out the whole copy.
void copyForRun(int rows) {
    std::filesystem::remove(runPath());
    std::filesystem::copy_file(templatePath(rows), runPath());
    const int fd = ::open(runPath().c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

CompanyOpening benchOpening() {
    CompanyOpening o;
    o.readDeviceCode = [] { return std::string("AB12CD34EF567890ABCD"); };
    o.rememberProfile = [](const DatabaseProfile&) {};
    return o;
}

// The company let go as the program lets it go, its background work finished before and after.
void closeCompany(testing::TestCompanyHost& host) {
    WorkerPool::shared().waitIdle();
    auto gateway = host.store.gateway();
    host.store.setGateway(nullptr);
    closeAndRetireGateway(std::move(gateway));
    WorkerPool::shared().waitIdle();
}

// What a manager's clinic screens search with.
HealthContext managerContext(testing::TestCompanyHost& host) {
    HealthContext context;
    context.gateway = host.store.gateway();
    context.hasPermission = [](std::string_view) { return true; };
    context.userId = 1;
    return context;
}

// A company whose indexes are current, then `rows` patients saved without a search since.
void ensureTemplate(int rows) {
    const std::string path = templatePath(rows);
    if (std::filesystem::exists(path)) return;
    std::cerr << "making the company of " << rows << " waiting patients at " << path << " (once)…\n";
    const std::string making = path + ".making";
    std::filesystem::remove(making);
    {
        testing::TestCompanyHost host(false);
        CompanyValues values;
        values.companyName = "عيادة كبيرة";
        values.managerPassword = "Manager#2026";
        openCompanyDatabase(host, DatabaseProfile{.path = making, .title = "عيادة"}, true, values, benchOpening());
        WorkerPool::shared().waitIdle();
        DataGateway& db = *host.store.gateway();
        db.execute(R"sql(
            WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
            INSERT INTO patients (file_no, name, name_en, id_type, id_no, mobile, is_active)
            SELECT 'F' || x,
                   (CASE x % 5 WHEN 0 THEN 'محمد' WHEN 1 THEN 'سارة' WHEN 2 THEN 'خالد' WHEN 3 THEN 'نورة' ELSE 'فهد' END)
                       || ' ' || (CASE x % 7 WHEN 0 THEN 'القحطاني' WHEN 1 THEN 'الشهري' WHEN 2 THEN 'العتيبي'
                                  WHEN 3 THEN 'الحربي' WHEN 4 THEN 'الغامدي' WHEN 5 THEN 'الزهراني' ELSE 'الدوسري' END)
                       || ' ' || x,
                   'Patient ' || x, 'national', 1000000000 + x, '05' || printf('%08d', (x * 7919) % 100000000), 1
            FROM n)sql",
                   {rows});
        closeCompany(host);
    }
    std::filesystem::rename(making, path);
}

std::string lastFamilyName(int x) {
    const char* family[] = {"القحطاني", "الشهري", "العتيبي", "الحربي", "الغامدي", "الزهراني", "الدوسري"};
    return family[x % 7];
}

void BM_OpenAndFirstSearchWithWaitingIndexRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ensureTemplate(rows);
    double signin = 0, search = 0, found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copyForRun(rows);
        state.ResumeTiming();
        testing::TestCompanyHost host;
        const auto start = std::chrono::steady_clock::now();
        openCompanyDatabase(host, DatabaseProfile{.path = runPath(), .title = "عيادة"}, false, {}, benchOpening());
        const auto signedIn = std::chrono::steady_clock::now();
        const HealthContext context = managerContext(host);
        // A name only the last of the new files carries: the search has to reach the newest rows.
        const auto files = PatientStore(context).searchPatients(lastFamilyName(rows) + " " + std::to_string(rows), 20);
        const auto searched = std::chrono::steady_clock::now();
        signin += std::chrono::duration<double, std::milli>(signedIn - start).count();
        search += std::chrono::duration<double, std::milli>(searched - signedIn).count();
        found += static_cast<double>(files.size());
        state.PauseTiming();
        closeCompany(host);
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["signin_ms"] = signin / runs;
    state.counters["search_ms"] = search / runs;
    state.counters["found"] = found / runs;
    if (found == 0) state.SkipWithError("the new patient was not found");
}
BENCHMARK(BM_OpenAndFirstSearchWithWaitingIndexRows)->Arg(110'000)->Arg(1'100'000)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_FirstSearchAfterManySaves(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ensureTemplate(rows);
    double search = 0, found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copyForRun(rows);
        testing::TestCompanyHost host;
        openCompanyDatabase(host, DatabaseProfile{.path = runPath(), .title = "عيادة"}, false, {}, benchOpening());
        WorkerPool::shared().waitIdle();
        DataGateway& db = *host.store.gateway();
        // The same number of new files again, numbered on from the last.
        db.execute(R"sql(
            WITH RECURSIVE n(x) AS (SELECT ? + 1 UNION ALL SELECT x + 1 FROM n WHERE x < ? * 2)
            INSERT INTO patients (file_no, name, name_en, id_type, id_no, mobile, is_active)
            SELECT 'F' || x, 'وافد جديد ' || x, 'Patient ' || x, 'national', 1000000000 + x, '05' || printf('%08d', x), 1
            FROM n)sql",
                   {rows, rows});
        const HealthContext context = managerContext(host);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const auto files = PatientStore(context).searchPatients("وافد جديد " + std::to_string(2 * rows), 20);
        search += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        found += static_cast<double>(files.size());
        state.PauseTiming();
        closeCompany(host);
        state.ResumeTiming();
    }
    state.counters["search_ms"] = search / static_cast<double>(state.iterations());
    state.counters["found"] = found / static_cast<double>(state.iterations());
    if (found == 0) state.SkipWithError("the new patient was not found");
}
BENCHMARK(BM_FirstSearchAfterManySaves)->Arg(110'000)->Arg(1'100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The background work of an opened company with `rows` waiting patients, its slices run in turn with a
// patient search after every `searchEvery` of work (none when zero).
void catchUp(benchmark::State& state, std::chrono::milliseconds searchEvery) {
    const int rows = static_cast<int>(state.range(0));
    ensureTemplate(rows);
    using Clock = std::chrono::steady_clock;
    double catchUpSeconds = 0, sliceSeconds = 0, missed = 0;
    std::vector<double> searches;
    for (auto _ : state) {
        state.PauseTiming();
        copyForRun(rows);
        testing::TestCompanyHost host;
        CompanyOpening opening = benchOpening();
        opening.indexUpkeep = [](const std::shared_ptr<DataGateway>&, int) {};  // this loop is the background
        openCompanyDatabase(host, DatabaseProfile{.path = runPath(), .title = "عيادة"}, false, {}, opening);
        WorkerPool::shared().waitIdle();
        const std::shared_ptr<DataGateway> gateway = host.store.gateway();
        setTextIndexUpkeepCheck([running = gateway.get()](const DataGateway& g) { return &g == running; });
        const HealthContext context = managerContext(host);
        const std::string wanted = lastFamilyName(rows) + " " + std::to_string(rows);
        state.ResumeTiming();
        const auto start = Clock::now();
        Clock::duration work{};
        bool behind = true;
        while (behind) {
            const auto slice = Clock::now();
            behind = catchUpTextIndexesOnce(*gateway, kTextIndexSliceRows);
            work += Clock::now() - slice;
            sliceSeconds += std::chrono::duration<double>(Clock::now() - slice).count();
            if (searchEvery.count() > 0 && behind && work >= searchEvery) {
                work = {};
                const auto searched = Clock::now();
                const auto files = PatientStore(context).searchPatients(wanted, 20);
                searches.push_back(std::chrono::duration<double, std::milli>(Clock::now() - searched).count());
                if (files.size() != 1) ++missed;
            }
        }
        catchUpSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming();
        setTextIndexUpkeepCheck([](const DataGateway& g) { return textIndexUpkeepRuns(g); });
        closeCompany(host);
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["catch_up_s"] = catchUpSeconds / runs;
    state.counters["slices_s"] = sliceSeconds / runs;
    if (searchEvery.count() > 0) {
        std::sort(searches.begin(), searches.end());
        double sum = 0;
        for (double ms : searches) sum += ms;
        state.counters["searches"] = static_cast<double>(searches.size()) / runs;
        state.counters["searching_s"] = sum / 1000 / runs;
        state.counters["search_max_ms"] = searches.empty() ? 0 : searches.back();
        state.counters["search_median_ms"] = searches.empty() ? 0 : searches[searches.size() / 2];
        state.counters["search_mean_ms"] = searches.empty() ? 0 : sum / static_cast<double>(searches.size());
        if (missed > 0) state.SkipWithError("a search during the catch-up missed the new patient");
    }
}

void BM_CatchUpWithSearches(benchmark::State& state) { catchUp(state, std::chrono::milliseconds(250)); }
BENCHMARK(BM_CatchUpWithSearches)->Arg(110'000)->Arg(1'100'000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_CatchUpAlone(benchmark::State& state) { catchUp(state, std::chrono::milliseconds(0)); }
BENCHMARK(BM_CatchUpAlone)->Arg(110'000)->Arg(1'100'000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PlainIndexInSlices(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ensureTemplate(rows);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copyForRun(rows);
        sqlite3* db = nullptr;
        if (sqlite3_open(runPath().c_str(), &db) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_close(db);
            return;
        }
        sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO search_patients (rowid, name, name_en, mobile) SELECT id, name, name_en, mobile "
                           "FROM patients WHERE id > ? AND id <= ?",
                           -1, &insert, nullptr);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        bool failed = false;
        for (int from = 0; from < rows && !failed; from += kTextIndexSliceRows) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_int(insert, 1, from);
            sqlite3_bind_int(insert, 2, from + kTextIndexSliceRows);
            failed = sqlite3_step(insert) != SQLITE_DONE;
            sqlite3_reset(insert);
            failed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK || failed;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (failed) state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_finalize(insert);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["index_s"] = seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlainIndexInSlices)->Arg(110'000)->Arg(1'100'000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
