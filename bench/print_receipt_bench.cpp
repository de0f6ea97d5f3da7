// The receipt after a sale on a roll printer at 203 dpi: a 40-line sale laid out once on the 80 mm and the
// 58 mm starter layout, then per print rendered at the printer's resolution, turned into 8-bit grey and
// written as PWG raster with libcups's writer (the job goes to a stand-in print system that keeps the bytes
// and answers "completed"). Goal: at least 20 receipts per second on either roll.

#include <benchmark/benchmark.h>

#include <atomic>

#include "bench/print_bench_document.h"
#include "printing/dialog/print_dialog_state.h"
#include "printing/print/cups_backend.h"
#include "printing/render/page_images.h"
#include "printing/render/pdf_output.h"
#include "printing/templates/template_presets.h"

namespace {

using namespace tesvar;

// Writes every job as PWG raster and keeps only its size.
class RasterSink : public PrinterBackend {
public:
    std::atomic<long long> bytes{0};
    std::vector<PrinterInfo> listPrinters() override { return {}; }
    bool destinationExists(const std::string&) override { return true; }
    PrinterCaps capabilities(const std::string&) override { return {203, 203, 576, 0, 0, 0, true}; }
    int submitRaster(const RasterJob& job) override {
        bytes += pwgRasterOfJob(job).size();
        return 1;
    }
    int submitPdf(const std::string&, const std::string&, const QByteArray&, bool) override { return 1; }
    JobState jobState(const std::string&, int) override { return JobState::completed; }
};

DocumentPrintData fortyLines() {
    DocumentPrintData data = bench::twoHundredLines();
    data.document.lines.resize(40);
    data.document.doc_date = "2026-12-16";
    data.party = {{"name", "عميل نقدي"}, {"mobile", "0500000000"}};
    data.settings = std::make_shared<LedgerSettings>(
        LedgerSettings{{"company.name", "شركة تسفار للتجارة"}, {"zatca.tax_number", "300000000000003"}, {"company.currency", "SAR"}});
    return data;
}

PrintTemplate starter(PaperSize paper) {
    for (PrintTemplate t : starterPrintTemplates())
        if (t.kind == "invoice" && t.paper == PaperSize::thermal80) {
            t.paper = paper;
            return t;
        }
    return makePrintTemplate("receipt", "invoice", paper);
}

void receipt(benchmark::State& run, PaperSize paper) {
    bench::ensureGui();
    DocumentPrintDialogState state(fortyLines(), starter(paper), {}, {});
    auto sink = std::make_shared<RasterSink>();
    PrintLimits limits;
    limits.poll = std::chrono::milliseconds(0);
    DirectPrinter printer(sink, {}, limits);
    const double width = receiptPrintWidthMm(state.currentTemplate());
    // The first print fills the font and glyph caches at the printer's scale; a terminal prints many.
    printer.printViewToPrinter("roll", state.previewCapture(), "فاتورة 1", width);
    for (auto _ : run) {
        const PrintOutcome outcome = printer.printViewToPrinter("roll", state.previewCapture(), "فاتورة 1", width);
        if (outcome != PrintOutcome::printed) run.SkipWithError("not printed");
    }
    const auto job = printer.lastJobForTests();
    run.counters["receipts/s"] = benchmark::Counter(double(run.iterations()), benchmark::Counter::kIsRate);
    if (job && !job->pages.empty()) {
        run.counters["dots_wide"] = job->pages[0].bitmap->width;
        run.counters["rows"] = job->pages[0].bitmap->height;
    }
    run.counters["pwg_bytes"] = double(sink->bytes.load()) / double(std::max<long long>(1, run.iterations()));
}

void BM_Receipt80mm(benchmark::State& run) { receipt(run, PaperSize::thermal80); }
void BM_Receipt58mm(benchmark::State& run) { receipt(run, PaperSize::thermal58); }

}  // namespace

BENCHMARK(BM_Receipt80mm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Receipt58mm)->Unit(benchmark::kMillisecond)->UseRealTime();


namespace {
void BM_Steps80mm(benchmark::State& run) {
    bench::ensureGui();
    DocumentPrintDialogState state(fortyLines(), starter(PaperSize::thermal80), {}, {});
    const double ratio = 551.0 / state.previewCapture().logicalWidth;
    const int step = int(run.range(0));
    std::optional<RgbaImage> image = state.capturePage(ratio, false);
    GrayBitmap grey = toGray8Bitmap(*image);
    for (auto _ : run) {
        if (step == 0) {
            QImage raster = rasterPreviewPage(state.content(), state.currentTemplate(), ratio);
            benchmark::DoNotOptimize(raster);
        } else if (step == 1) {
            image = state.capturePage(ratio, false);
        } else if (step == 2) {
            grey = toGray8Bitmap(*image);
        } else {
            RasterJob job;
            job.caps = {203, 203, 576, 0, 0, 0, true};
            job.pageWidthDots = 576;
            job.pageHeightDots = grey.height + 24;
            job.pages.push_back({std::make_shared<GrayBitmap>(grey), PrintBand{0, grey.height, 12}, 12, 1});
            benchmark::DoNotOptimize(pwgRasterOfJob(job));
        }
    }
}
}  // namespace
BENCHMARK(BM_Steps80mm)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
