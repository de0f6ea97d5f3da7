// The free-form designer with a 200-element A4 design: the undo snapshot (the design's JSON text; goal under
// 5 ms), a full canvas repaint at 6 px/mm (goal under 30 ms) and one drag step, move and repaint (goal under
// 16 ms).
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "core/files/app_folders.h"
#include "printing/freeform/designer/screens/free_designer_dialog.h"
#include "printing/freeform/font_aliases.h"
#include "printing/freeform/page_spec.h"

namespace {

using namespace tesvar;

// 200 elements: the A4 ready design and texts, fields, boxes and rules until there are 200.
PrintTemplate twoHundredElementTemplate() {
    PrintTemplate t = makePrintTemplate("A4", "invoice", PaperSize::a4);
    FreeDesign d = defaultFreeDesign(t);
    const char* keys[] = {"doc_no", "doc_date", "partner_name", "total", "company_name"};
    // Counts the elements already in the ready design, so only the difference to 200 is added and
    // the total holds even if the ready design changes.
    for (int i = 0; d.elements.size() < 200; ++i) {
        // Kinds follow i % 4: text, field, box, then a horizontal rule, which gets height 0 while
        // the others get 6.
        DesignElement e = initDesignElement(i % 4 == 0 ? FreeKind::text : i % 4 == 1 ? FreeKind::field
                                            : i % 4 == 2 ? FreeKind::box : FreeKind::hline, 30, i % 4 == 3 ? 0 : 6);
        // Six columns 33 mm apart: the last begins at 170 and ends at 200, inside the 210 mm page
        // width.
        e.x = 5 + (i % 6) * 33;
        e.y = 5 + (i / 6) * 7.5;
        e.text = "نصّ تجريبي " + std::to_string(i);
        e.field = keys[i % 5];
        e.stroke = 0.3;
        d.elements.push_back(e);
    }
    t.setOption("free_layout", freeDesignToJson(d));
    return t;
}

// Member order matters here: tmpl is built first because state is initialised from it, and data
// must exist before the constructor body lays out the view.
struct Fixture {
    PrintTemplate tmpl = twoHundredElementTemplate();
    DocumentPrintData data = samplePrintData(PrintContext{}, "");
    PrintTemplate layoutTemplate;
    std::unique_ptr<FreeDesignView> view;
    FreeDataSource source;
    FreeDesignerState state{tmpl};
    Fixture() {
        layoutTemplate = tmpl;
        // Switched on in a copy, so the layout uses the free design while the template behind the
        // designer state stays as it was made.
        layoutTemplate.setOption("free_design", true);
        view = buildDocumentPageSpec(DocumentLayout{data, layoutTemplate});
        source = view->data();
        // Comes to 1330, of which 1260 is the 210 mm page width at 6 px/mm.
        state.layoutScale(22 + 48 + 6 * 210);
    }
};

// Made on first use and shared by all benchmarks here, as Qt allows one application object at a
// time. QApplication keeps references to argc and argv, so both are static and outlive the call.
QApplication& application() {
    static int argc = 1;
    static char name[] = "free_designer_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        installPrintFontAliases(privateTempFolder());
        // Runs without a display: the offscreen platform unless the caller chose one.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Comes after the platform variable is set, because Qt picks its platform plugin while
        // this object is being constructed.
        return new QApplication(argc, argv);
    }();
    return *app;
}

void BM_UndoSnapshot200(benchmark::State& st) {
    application();
    Fixture f;
    for (auto _ : st) {
        // Nothing is changed between snapshots, so each pass measures the writing of the same 200
        // elements.
        f.state.recordUndoSnapshot();
        benchmark::DoNotOptimize(f.state.undoStack().back().size());
    }
}
BENCHMARK(BM_UndoSnapshot200)->Unit(benchmark::kMillisecond);

void BM_CanvasRepaint200At6(benchmark::State& st) {
    application();
    Fixture f;
    FreeDesignerCanvas canvas(f.state, f.source, [] {});
    // As large as the canvas, so a render covers all of it and not a clipped part.
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        canvas.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_CanvasRepaint200At6)->Unit(benchmark::kMillisecond);

void BM_DragStep200(benchmark::State& st) {
    application();
    Fixture f;
    FreeDesignerCanvas canvas(f.state, f.source, [] {});
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    // The drag begins once before the loop and ends once after it, so a pass costs just what one
    // mouse move costs during a drag.
    f.state.beginMove(100, {0, 0});
    double x = 0;
    for (auto _ : st) {
        // Moves 7 further in each pass: 7, 14, up to 301, then back to 0. The position differs
        // from the previous one every time, so no pass measures a move that goes nowhere.
        x = x > 300 ? 0 : x + 7;
        f.state.updateMove({x, x / 2});
        canvas.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    f.state.endDrag();
}
BENCHMARK(BM_DragStep200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
