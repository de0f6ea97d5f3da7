// Page output of a printout:
// - an A4 invoice of 200 lines (stand-in header, items table and totals blocks, or the real blocks) laid out, cut
//   at white rows and written to PDF with real text: PDFs per second (goal: at least 4) and the PDF's size;
// - splitImageIntoPages of a 1920 × 12 000 picture (goal: under 5 ms);
// - a 300-row report cut into pages by the report frame and written to PDF.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <memory>
#include <string>

#include "bench/print_bench_document.h"
#include "core/format/numbers.h"
#include "printing/data/document_print_data.h"
#include "printing/layout/document_layout.h"
#include "printing/layout/layout_primitives.h"
#include "printing/render/pdf_output.h"
#include "printing/report/report_frame.h"
#include "trade/documents/trading_document.h"

namespace {

using namespace tesvar;

using namespace tesvar::bench;

void BM_A4InvoiceOf200LinesToPdf(benchmark::State& state) {
    ensureGui();
    const DocumentPrintData data = twoHundredLines();
    const PrintTemplate t = makePrintTemplate("A4", "invoice", PaperSize::a4);
    // Argument 1: the real twelve blocks; 0: the stand-ins (header, items table, totals).
    const LayoutBlocks standIns = standInBlocks();
    const LayoutBlocks* blocks = state.range(0) ? &standardLayoutBlocks() : &standIns;
    double bytes = 0, pages = 0;
    for (auto _ : state) {
        const Element content = layOutDocument({data, t, std::nullopt, blocks});
        const auto pdf = renderDocumentPdf(content, t);
        bytes = pdf ? double(pdf->size()) : 0;
        pages = pdf ? double(pdf->count("/Type /Page\n") + pdf->count("/Type /Page\r")) : 0;
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["pdfs_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pdf_bytes"] = bytes;
    // Where one PDF's time goes: the layout, finding the cuts (painting only the strips the cuts read), the
    // whole PDF; and, for comparison, painting the whole raster the cuts were once found on.
    using Clock = std::chrono::steady_clock;
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const auto t0 = Clock::now();
    const Element content = layOutDocument({data, t, std::nullopt, blocks});
    const auto t1 = Clock::now();
    PaintedPageRows rows(content, previewPageOf(content, t));
    const bool inked = rows.hasInk();
    const DocumentPageBands bands = documentPageBands(rows, t, false);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(renderDocumentPdf(content, t));
    const auto t3 = Clock::now();
    const QImage raster = rasterPreviewPage(content, t);
    const auto t4 = Clock::now();
    state.counters["layout_ms"] = ms(t1 - t0);
    state.counters["cut_ms"] = ms(t2 - t1);
    state.counters["pdf_ms"] = ms(t3 - t2);
    state.counters["whole_raster_ms"] = ms(t4 - t3);
    state.counters["painted_rows"] = rows.paintedRows();
    state.counters["raster_h"] = raster.height();
    state.counters["pages"] = inked ? double(bands.bands.size()) : 0;
    (void)pages;
}
BENCHMARK(BM_A4InvoiceOf200LinesToPdf)->ArgName("real_blocks")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_SplitImageIntoPages1920x12000(benchmark::State& state) {
    const int w = 1920, h = 12000;
    std::vector<std::uint8_t> bytes(std::size_t(w) * h * 4, 255);
    // Text-like rows: dark runs in most rows, a white gap every 40 rows, none near some nominal cuts.
    for (int y = 0; y < h; ++y) {
        if (y % 40 >= 30) continue;
        std::uint8_t* row = bytes.data() + std::size_t(y) * w * 4;
        for (int x = 100; x < w - 100; x += 7) row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = 20;
    }
    const RgbaImage picture = RgbaImage::fromBytes(w, h, std::move(bytes));
    const int F = int(std::lround(w * 841.8897637795275 / 595.275590551181));
    std::size_t count = 0;
    for (auto _ : state) {
        const auto pages = splitImageIntoPages(picture, F);
        count = pages.size();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = double(count);
}
BENCHMARK(BM_SplitImageIntoPages1920x12000)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Report300RowsToPdf(benchmark::State& state) {
    ensureGui();
    PrintableReport report;
    report.title = "كشف حساب عميل";
    report.columns = {"التاريخ", "المستند", "البيان", "مدين", "دائن", "الرصيد"};
    for (int i = 0; i < 300; ++i)
        report.rows.push_back({"2026-01-01", "INV-" + std::to_string(i), kNames[i % 5], formatAmount(100 + i), "",
                               formatAmount(100.0 * i)});
    report.totalsRow = {"", "", "المجموع", "75,000.00", "", ""};
    report.amountInWords = 75000;
    ReportFrameContext context;
    context.today = "2026-12-16";
    double bytes = 0, pages = 0;
    for (auto _ : state) {
        const ReportPages cut = paginateReport(buildReportPageLayout(report), context);
        const QByteArray pdf = elementPagesToPdf(cut.pages, PaperSize::a4);
        bytes = double(pdf.size());
        pages = double(cut.pages.size());
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["pdf_bytes"] = bytes;
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Report300RowsToPdf)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
