// Excel workbooks of 50 000 rows × 8 columns (codes, Arabic names, dates, formatted amounts):
// - written through the report export (number cells from amounts, every sheet view right to left), goal < 2 s;
// - written through writeDatasetXlsx (every cell a text) to a file, beside it;
// - read back as import rows (first sheet, trimmed texts), goal < 1.5 s.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/files/app_folders.h"
#include "core/files/xlsx_reader.h"
#include "core/files/xlsx_writer.h"
#include "core/format/numbers.h"
#include "ui/widgets/xlsx_export.h"

namespace {

using namespace tesvar;

constexpr int kRows = 50000;

const char* const kNames[] = {"زيت زيتون بكر ممتاز عبوة زجاجية", "أرز بسمتي طويل الحبة", "حليب طازج كامل الدسم",
                              "منظف أرضيات برائحة الليمون", "سكر أبيض ناعم"};

// Every value is computed from the row number, so each call gives the same table and the three
// benchmarks work on equal data.
ExcelRowsExport table() {
    ExcelRowsExport t;
    t.title = "حركة الأصناف";
    t.leadingLines = {{"الفترة", "2026-01-01 — 2026-12-31"}};
    t.headers = {"الرمز", "الصنف", "التاريخ", "الكمية", "السعر", "الخصم", "الضريبة", "الإجمالي"};
    t.rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        // Prices run from 3.25 at i = 0 to 3.25 + 996 × 13.37 = 13 319.77, then start again at i =
        // 997.
        const double price = 3.25 + (i % 997) * 13.37;
        // i % 9 keeps the month between 1 and 9, so the fixed zero before it always gives two
        // digits. The last column's 1.1 is the price less 5 % discount plus 15 % tax.
        t.rows.push_back({"IT" + std::to_string(100000 + i), kNames[i % 5], "2026-0" + std::to_string(1 + i % 9) + "-15",
                          std::to_string(1 + i % 17), formatAmount(price), formatAmount(price * 0.05),
                          formatAmount(price * 0.15), formatAmount(price * 1.1)});
    }
    // One cell for each of the eight headers, left empty where there is no sum, so the total lands
    // under the last column.
    t.totalsRow = std::vector<std::string>{"", "الإجمالي", "", "", "", "", "", formatAmount(123456789.5)};
    return t;
}

void BM_ExportRows50000x8(benchmark::State& state) {
    const ExcelRowsExport t = table();
    double bytes = 0;
    for (auto _ : state) {
        // Turning the rows into a workbook and encoding it are both timed; only the table is made
        // beforehand. An encoding that yields nothing is reported as 0 bytes.
        const auto xlsx = encodeWorkbookRtl(rowsExportWorkbook(t));
        bytes = xlsx ? double(xlsx->size()) : 0;
        benchmark::DoNotOptimize(xlsx);
    }
    state.counters["xlsx_bytes"] = bytes;
}
// MinTime lets the library choose the iteration count so that the loop runs for at least 3
// seconds.
BENCHMARK(BM_ExportRows50000x8)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_WriteDatasetXlsx50000x8(benchmark::State& state) {
    const ExcelRowsExport t = table();
    DatasetExcelSheet sheet;
    sheet.title = t.title;
    sheet.leadingLines = t.leadingLines;
    sheet.headers = t.headers;
    sheet.rows = t.rows;
    sheet.totals = t.totalsRow;
    // The process number in the name keeps two runs at the same time from writing to one file.
    const std::string path = (privateTempFolder() / ("bench-" + std::to_string(::getpid()) + ".xlsx")).string();
    // The same path is written in every iteration, so the time includes the file output, and the
    // size read below is that of the last one.
    for (auto _ : state) writeDatasetXlsx(path, sheet, true);
    state.counters["xlsx_bytes"] = double(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteDatasetXlsx50000x8)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ReadBack50000x8(benchmark::State& state) {
    const auto xlsx = encodeWorkbookRtl(rowsExportWorkbook(table()));
    const std::string path = (privateTempFolder() / ("bench-read-" + std::to_string(::getpid()) + ".xlsx")).string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first read.
    std::ofstream(path, std::ios::binary) << *xlsx;
    std::size_t rows = 0;
    for (auto _ : state) {
        const SpreadsheetRows read = readSpreadsheetRows(path);
        rows = read.size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["rows"] = double(rows);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadBack50000x8)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
