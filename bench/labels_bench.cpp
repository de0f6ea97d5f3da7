// Label documents: 500 free-form 50 × 30 mm labels (500 different items) to the label-printer PDF and to A4
// sheets, with the peak resident memory above the start (counter peak_growth_MB; compare the runs of 50 and
// 500), and a sheet of 65 fixed-layout labels to an A4 PDF.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>

#include "bench/print_bench_document.h"
#include "printing/labels/label_pdf.h"

namespace {

using namespace tesvar;
using namespace tesvar::bench;

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
    return 0;
}

std::vector<LabelRun> labels(const PrintTemplate& t, int count, int copies) {
    std::vector<LabelRun> runs;
    for (int i = 0; i < count; ++i) {
        LabelSubject s;
        s.name = std::string(kNames[i % std::size(kNames)]);
        s.code = "IT-" + std::to_string(1000 + i);
        s.barcode = std::to_string(628100000000LL + i);
        s.unit = "قطعة";
        s.price = 10 + i;
        s.taxRate = 15;
        runs.push_back({std::make_shared<const DrawnLabel>(t, s, LabelContext{}), copies});
    }
    return runs;
}

// Argument 0: labels; argument 1: 0 label printer, 1 A4 sheets.
void BM_FreeFormLabelsToPdf(benchmark::State& state) {
    ensureGui();
    const PrintTemplate t = makePrintTemplate("ملصق", "label", PaperSize::label, false, {{"free_design", true}});
    const int count = static_cast<int>(state.range(0));
    const bool sheet = state.range(1) == 1;
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKb("VmRSS:");
    double bytes = 0;
    for (auto _ : state) {
        const auto runs = labels(t, count, 1);
        const auto pdf = sheet ? buildLabelSheetPdf(runs, 3) : buildLabelPrinterPdf(runs);
        bytes = pdf ? double(pdf->size()) : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["peak_growth_MB"] = double(statusKb("VmHWM:") - before) / 1024;
    state.counters["pdf_MB"] = bytes / (1024 * 1024);
}
BENCHMARK(BM_FreeFormLabelsToPdf)->Args({50, 0})->Args({500, 0})->Args({50, 1})->Args({500, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SheetOf65LabelsToA4(benchmark::State& state) {
    ensureGui();
    const PrintTemplate t = makePrintTemplate("ملصق", "label", PaperSize::label);
    for (auto _ : state) {
        const auto pdf = buildLabelSheetPdf(labels(t, 1, 65), 3);
        benchmark::DoNotOptimize(pdf);
    }
}
BENCHMARK(BM_SheetOf65LabelsToA4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
