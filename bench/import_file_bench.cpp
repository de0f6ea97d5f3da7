// The items import of a large workbook as the data exchange screen runs it: the file read, fitted to the
// template, handed to the run and saved into a new company file. Peak memory is the figure that matters here:
// the counter "peak_rss_mb" is the process's high-water mark after the run (measure it with /usr/bin/time -v
// as well). The workbook is written by a separate call of this program, so its writing does not count:
//
//   tesvar-bench-import-file --make-workbook=/tmp/items.xlsx --rows=500000
//   /usr/bin/time -v tesvar-bench-import-file --workbook=/tmp/items.xlsx

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "company/opening/company_seed.h"
#include "core/files/xlsx_reader.h"
#include "core/files/xlsx_writer.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "reports/exchange/data_exchange_state.h"
#include "reports/exchange/import_run.h"

namespace tesvar {
namespace {

std::string workbookPath;

// Codes and names only, as a catalogue exported from another program often is.
int makeWorkbook(const std::string& path, int rows) {
    ExcelWorkbook workbook;
    ExcelSheet& sheet = workbook.sheet("المنتجات");
    sheet.appendRow({ExcelCell::ofText("الرمز"), ExcelCell::ofText("اسم المادة")});
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(100000 + i);
        sheet.appendRow({ExcelCell::ofText(n), ExcelCell::ofText("مادة " + n)});
    }
    const std::optional<std::string> bytes = encodeWorkbook(workbook);
    if (!bytes) return 1;
    std::ofstream(path, std::ios::binary) << *bytes;
    std::printf("%s: %d rows, %zu bytes\n", path.c_str(), rows, bytes->size());
    return 0;
}

double peakRssMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ItemsImportFromWorkbook(benchmark::State& state) {
    if (workbookPath.empty()) {
        state.SkipWithError("no --workbook=<path>");
        return;
    }
    testing::TempFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        LocalDatabase db(folder.file("company.db"));
        db.open();
        ensureSchema(db);
        CompanyValues values;
        values.managerPassword = "Manager#2026";
        seedCompanyData(db, values);
        state.ResumeTiming();

        DataExchangeState screen(ImportKind::items);
        screen.beginFileRead();
        screen.finishFileRead("items.xlsx", readSpreadsheetRows(workbookPath));
        ImportRunInput input = screen.beginImport();
        input.gateway = &db;
        auto settings = std::make_shared<LedgerSettings>();
        for (const Row& r : db.query("SELECT k, v FROM settings")) (*settings)[r.text("k")] = r.text("v");
        input.context.ledger.settings = settings;
        input.context.ledger.hasPermission = [](std::string_view) { return true; };
        input.userId = 1;
        std::size_t progressCalls = 0;
        const ImportOutcome outcome = runMasterDataImport(std::move(input), {.progress = [&](std::size_t) { ++progressCalls; }});
        screen.finishImport(outcome);

        state.PauseTiming();
        if (outcome.error) state.SkipWithError(outcome.error->c_str());
        state.counters["imported"] = outcome.counters.ok;
        state.counters["failed"] = outcome.counters.failed;
        state.counters["progress_calls"] = static_cast<double>(progressCalls);
        db.close();
        state.ResumeTiming();
    }
    state.counters["peak_rss_mb"] = peakRssMegabytes();
}
BENCHMARK(BM_ItemsImportFromWorkbook)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tesvar

int main(int argc, char** argv) {
    std::string make;
    int rows = 500000;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--make-workbook=")) make = std::string(arg.substr(16));
        else if (arg.starts_with("--rows=")) rows = std::atoi(std::string(arg.substr(7)).c_str());
        else if (arg.starts_with("--workbook=")) tesvar::workbookPath = std::string(arg.substr(11));
    }
    if (!make.empty()) return tesvar::makeWorkbook(make, rows);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
