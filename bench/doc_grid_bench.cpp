// The document editor's lines in the shared grid. After the editor changed its own list, the grid takes the
// change over and keeps the keys of the lines that stayed; that runs at every redraw of the editor, so on a
// 500-line document it must stay far below a frame: a list edited in place (the usual case), a scan
// appended, and the worst common case, the top line removed while a scan lands at the bottom. Then the
// screen itself (offscreen): one quantity typed into a cell of a 500-line document, up to the redrawn rows
// in sight and totals (goal: under 16 ms), and the whole screen redrawn (goal: under 50 ms).

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "trade/editor/screens/document_editor_screen.h"
#include "trade/grid/grid_lines.h"
#include "trade/grid/screens/line_grid_model.h"
#include "trade/grid/screens/line_grid_view.h"

namespace tesvar {
namespace {

DocumentLine benchLine(int i) {
    DocumentLine l;
    l.item_id = i;
    l.item_name = "صنف تجريبي رقم " + std::to_string(i);
    l.unit_name = "قطعة";
    l.qty = 1 + i % 5;
    l.price = 3.25 + i;
    l.tax_rate = 15;
    return l;
}

std::vector<DocumentLine> document(int n) {
    std::vector<DocumentLine> d;
    for (int i = 1; i <= n; ++i) d.push_back(benchLine(i));
    return d;
}

void BM_AdoptInPlaceEditOf500(benchmark::State& st) {
    auto d = document(500);
    GridLines lines(d);
    int i = 0;
    for (auto _ : st) {
        d[250].qty = 2 + (i++ % 7);
        benchmark::DoNotOptimize(lines.adoptHostChanges());
    }
}
BENCHMARK(BM_AdoptInPlaceEditOf500)->Unit(benchmark::kMicrosecond);

void BM_AdoptAScanOn500(benchmark::State& st) {
    auto d = document(500);
    GridLines lines(d);
    for (auto _ : st) {
        d.push_back(benchLine(9999));
        benchmark::DoNotOptimize(lines.adoptHostChanges());
        d.pop_back();
        benchmark::DoNotOptimize(lines.adoptHostChanges());
    }
    st.SetLabel("a scan appended, then removed");
}
BENCHMARK(BM_AdoptAScanOn500)->Unit(benchmark::kMicrosecond);

void BM_AdoptTopRemovedAndAScanOn500(benchmark::State& st) {
    auto d = document(500);
    GridLines lines(d);
    for (auto _ : st) {
        const DocumentLine top = d.front();
        d.erase(d.begin());
        d.push_back(benchLine(9999));
        benchmark::DoNotOptimize(lines.adoptHostChanges());
        d.pop_back();
        d.insert(d.begin(), top);
        benchmark::DoNotOptimize(lines.adoptHostChanges());
    }
    st.SetLabel("both ways, the order of the others kept");
}
BENCHMARK(BM_AdoptTopRemovedAndAScanOn500)->Unit(benchmark::kMillisecond);

// An editor on an empty company file with every right, 500 lines put into its document.
struct EditorScreen {
    testing::TempFolder folder;
    std::unique_ptr<LocalDatabase> db;
    std::unique_ptr<DocumentEditorScreen> screen;
    QImage canvas{1440, 900, QImage::Format_ARGB32_Premultiplied};
    EditorScreen() {
        db = std::make_unique<LocalDatabase>(folder.file("company.db"));
        db->open();
        ensureSchema(*db);
        db->execute("INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'main')");
        db->execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'SAR', 1, 1)");
        InventoryContext c;
        c.ledger.hasPermission = [](std::string_view) { return true; };
        c.ledger.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"tax.enabled", "1"}});
        screen = std::make_unique<DocumentEditorScreen>(db.get(), c, EditorSession{}, EditorOpening{"sale"},
                                                        QColor(0x1E, 0x6F, 0xB8));
        screen->resize(1440, 1100);
        screen->show();
        for (int i = 1; i <= 500; ++i) screen->state().mutableDocument().lines.push_back(benchLine(i));
        screen->state().syncLineEditors();
        screen->refresh();
        QApplication::processEvents();
    }
    void paint() {
        QPainter p(&canvas);
        screen->lineGrid()->table()->viewport()->render(&p);
    }
};

void BM_TypeAQuantityIntoA500LineDocument(benchmark::State& st) {
    EditorScreen e;
    LineGridModel* model = e.screen->lineGrid()->model();
    const QModelIndex cell = model->index(250, model->sectionOf(GridColumn::quantity));
    int i = 0;
    for (auto _ : st) {
        model->setData(cell, QString::number(2 + (i++ % 7)), Qt::EditRole);
        e.paint();
    }
}
BENCHMARK(BM_TypeAQuantityIntoA500LineDocument)->Unit(benchmark::kMillisecond);

void BM_RedrawTheScreenOfA500LineDocument(benchmark::State& st) {
    EditorScreen e;
    for (auto _ : st) {
        e.screen->refresh();
        e.paint();
    }
}
BENCHMARK(BM_RedrawTheScreenOfA500LineDocument)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesvar

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
