// Free designs: an A4 free design of a 200-line sale from its page set-up to the written PDF, beside
// the block layout of the same invoice; one paint of a 200-element design at 4 px/mm; the reading and
// writing of that design's stored text.
#include <benchmark/benchmark.h>

#include <chrono>

#include <QImage>
#include <QPainter>

#include "bench/print_bench_document.h"
#include "printing/freeform/page_spec.h"
#include "printing/render/pdf_output.h"

namespace {

using namespace tesvar;
using namespace tesvar::bench;

// Times both layouts over the same sale data. Layout and PDF writing both sit inside the loop, so
// neither is hidden in the preparation.
void BM_A4Of200LinesToPdf(benchmark::State& state) {
    ensureGui();
    const DocumentPrintData data = twoHundredLines();
    // Argument 0: the free design of the paper; 1: the block layout of the same invoice.
    const bool blocks = state.range(0) == 1;
    // The two arguments differ in this option alone: 0 switches the free design on, 1 leaves it
    // off for the block layout. Paper and document kind stay the same, which keeps the two results
    // comparable.
    const PrintTemplate t = makePrintTemplate("A4", "invoice", PaperSize::a4, false, {{"free_design", !blocks}});
    double pages = 0, bytes = 0;
    for (auto _ : state) {
        if (blocks) {
            // The block renderer's result may be empty. Such a pass is not reported as an error
            // but leaves bytes at 0, so a pdf_bytes of 0 means that the last pass produced no PDF.
            const auto pdf = renderDocumentPdf(layOutDocument({data, t}), t);
            bytes = pdf ? double(pdf->size()) : 0;
            benchmark::DoNotOptimize(pdf);
        } else {
            // The view is built anew in each pass, because dividing the 200 lines into pages is
            // part of what is measured.
            const std::unique_ptr<FreeDesignView> view = buildDocumentPageSpec(DocumentLayout{data, t});
            const QByteArray pdf = freeDesignPdf(*view);
            pages = view->pageCount();
            bytes = double(pdf.size());
            benchmark::DoNotOptimize(pdf);
        }
    }
    state.counters["pdfs_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pdf_bytes"] = bytes;
    // Only the free design branch sets pages; for the block layout the counter is left out instead
    // of showing a misleading 0.
    if (!blocks) state.counters["pages"] = pages;
}
BENCHMARK(BM_A4Of200LinesToPdf)->ArgName("block_layout")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

// 200 elements over an A4 page: texts, fields, boxes, rules, barcodes, two QR codes and a 20-row table.
FreeDesign twoHundredElements() {
    // The loop makes 199 elements and the table added after it is the 200th. Changing the loop's
    // limit changes the count that the names of the benchmarks below promise.
    std::vector<DesignElement> elements;
    for (int i = 0; i < 199; ++i) {
        // A grid of eight columns 25 mm apart and rows 11 mm apart; i / 8 is a whole-number
        // division, so a row shares one y. The last element, i = 198, lands at x = 155 and y =
        // 269, still on the 210 by 297 mm page.
        const double x = 5 + (i % 8) * 25, y = 5 + (i / 8) * 11;
        DesignElement e;
        switch (i % 7) {
            case 0:
                e = initDesignElement(FreeKind::text, 24, 10);
                e.text = kNames[i % 5];
                break;
            case 1:
                e = initDesignElement(FreeKind::field, 24, 10);
                e.field = i % 2 ? "doc_no" : "partner_name";
                e.text = "رقم: ";
                break;
            case 2:
                e = initDesignElement(FreeKind::box, 24, 10);
                e.fill = "#F2F2F2";
                e.radius = 1.5;
                break;
            case 3:
                e = initDesignElement(FreeKind::hline, 24, 0);
                e.dash = "dashed";
                break;
            case 4:
                e = initDesignElement(FreeKind::vline, 0, 10);
                e.dash = "dotted";
                break;
            case 5:
                e = initDesignElement(FreeKind::barcode, 24, 10);
                e.field = "doc_no";
                break;
            default:
                // Reached when i % 7 is 6. Of those, the ones divisible by 3 become QR codes: 6,
                // 27, 48 and so on in steps of 21 up to 195, which makes ten. The others, such as
                // 13 and 20, become texts.
                e = initDesignElement(i % 3 ? FreeKind::text : FreeKind::qr, 10, 10);
                e.text = "إجمالي";
        }
        e.x = x;
        e.y = y;
        elements.push_back(std::move(e));
    }
    DesignElement table = initDesignElement(FreeKind::table, 190, 150);
    // Starts at 140 mm and is 150 mm high, so it ends at 290 mm and shares the lower half of the
    // page with grid elements.
    table.x = 10;
    table.y = 140;
    table.columns = {initDesignColumn("row_no", 8), initDesignColumn("name", 70, std::nullopt, "start"), initDesignColumn("qty", 16),
                     initDesignColumn("price", 22), initDesignColumn("total", 34)};
    elements.push_back(table);
    return initFreeDesign(std::move(elements));
}

// Stands in for a real document: the view asks the two functions for its texts. An unknown field
// gets no value, the name column cycles through five names, and any other column gets the row
// number counted from 1, so row 0 shows "1".
FreeDataSource twentyRows() {
    FreeDataSource d;
    d.rowCount = 20;
    d.qrText = "AQ1Tb21lIHNlbGxlcgIPMzAwMDAwMDAwMDAwMDAz";
    d.field = [](std::string_view key) -> std::optional<std::string> {
        if (key == "doc_no") return std::string("100200");
        if (key == "partner_name") return std::string("عميل نقدي");
        return std::nullopt;
    };
    d.cell = [](std::string_view column, int row) -> std::optional<std::string> {
        if (column == "name") return std::string(kNames[row % 5]);
        return std::to_string(row + 1);
    };
    return d;
}

void BM_Paint200ElementsAt4PxPerMm(benchmark::State& state) {
    ensureGui();
    // Built before the loop, so the creation of the view is not part of the paint time.
    const FreeDesignView view(twoHundredElements(), twentyRows(), 210, 297, 4, false);
    // 210 by 297 mm at 4 px/mm gives 840 by 1188 pixels. A new scale in the view needs a new image
    // size as well.
    QImage image(840, 1188, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Wipes the previous pass; otherwise the half-transparent edges of antialiased shapes
        // would build up from pass to pass.
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        view.page(0).paint(p);
        // Painting is finished before the pixels are looked at.
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["elements"] = double(view.design().elements.size());
}
BENCHMARK(BM_Paint200ElementsAt4PxPerMm)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ParseAndWrite200Elements(benchmark::State& state) {
    // The text comes from the writer itself, so each pass of the loop is a full round trip of the
    // stored form.
    const std::string text = freeDesignToJson(twoHundredElements());
    for (auto _ : state) {
        const std::optional<FreeDesign> d = parseFreeDesign(text);
        benchmark::DoNotOptimize(freeDesignToJson(*d));
    }
    state.counters["json_bytes"] = double(text.size());
    // Where the time goes: the JSON library's parse alone, the whole read, the write.
    using Clock = std::chrono::steady_clock;
    // Returns microseconds, whatever its name says, as the _us counters need. If 100 passes take
    // 0.05 s it gives 50 000, and the counter shows 500.
    const auto ms = [](auto d) { return std::chrono::duration<double, std::micro>(d).count(); };
    // These three measurements run after the benchmark loop with their own clock, so they do not
    // add to its reported time. read_us includes the JSON parse; read_us minus json_parse_us is
    // roughly the cost of turning the parsed JSON into a design.
    const auto t0 = Clock::now();
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    const auto t1 = Clock::now();
    std::optional<FreeDesign> d;
    // The last design read is kept because the write loop below needs one to write.
    for (int i = 0; i < 100; ++i) d = parseFreeDesign(text);
    const auto t2 = Clock::now();
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(freeDesignToJson(*d));
    const auto t3 = Clock::now();
    state.counters["json_parse_us"] = ms(t1 - t0) / 100;
    state.counters["read_us"] = ms(t2 - t1) / 100;
    state.counters["write_us"] = ms(t3 - t2) / 100;
}
BENCHMARK(BM_ParseAndWrite200Elements)->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
