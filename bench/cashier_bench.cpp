// The cashier's cart: one edit in a 500-line grid drawn again (the change, the model's notice and the paint of
// the rows in sight), a full rebuild of that grid (count, fit and paint), and the recovery write of a 200-line
// cart (what every key costs before the next one is handled).

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/testing/temp_folder.h"
#include "pos/cart/cashier_screen_state.h"
#include "trade/grid/line_grid_state.h"
#include "trade/grid/screens/line_grid_view.h"

namespace tesvar {
namespace {

struct Host : LineGridHost {
    void linesChanged() override {}
    bool confirm(const std::string&, const std::string&, const std::string&) override { return true; }
};

DocumentLine benchLine(int i) {
    DocumentLine l;
    l.item_id = i;
    l.item_name = "صنف تجريبي رقم " + std::to_string(i);
    l.item_code = "ITEM-" + std::to_string(i);
    l.unit_name = "قطعة";
    l.qty = 1 + i % 5;
    l.price = 3.25 + i;
    l.tax_rate = 15;
    return l;
}

struct GridFixture {
    GridLines lines;
    Host host;
    LineEditRights rights;
    LineGridState state;
    LineGridView view;
    QImage canvas{1280, 640, QImage::Format_ARGB32_Premultiplied};
    GridFixture(int n)
        : rights{[](std::string_view) { return true; }, true},
          state(lines, LineGridConfig{.taxEnabled = true, .hasNoteEditor = true}, LineChangeGate(rights, {}, {}), host),
          view(state, QColor("#1D5FA8")) {
        for (int i = 1; i <= n; ++i) lines.append(benchLine(i));
        view.resize(1280, 640);
        view.show();
        view.rebuild();
        QApplication::processEvents();
    }
    void paint() {
        QPainter p(&canvas);
        view.table()->viewport()->render(&p);
    }
};

void BM_EditOneLineIn500(benchmark::State& st) {
    GridFixture f(500);
    int i = 0;
    for (auto _ : st) {
        f.state.editCell(250, GridColumn::quantity, std::to_string(2 + (i++ % 7)));
        f.view.refresh();
        f.paint();
    }
}
BENCHMARK(BM_EditOneLineIn500)->Unit(benchmark::kMillisecond);

void BM_RebuildGridOf500(benchmark::State& st) {
    GridFixture f(500);
    for (auto _ : st) {
        f.view.rebuild();
        f.paint();
    }
}
BENCHMARK(BM_RebuildGridOf500)->Unit(benchmark::kMillisecond);

void BM_RecoveryWriteOf200Lines(benchmark::State& st) {
    testing::TempFolder folder;
    CashierSetup setup;
    setup.recoveryFile = folder.path() / "cart.json";
    CashierScreenState cart(setup);
    for (int i = 1; i <= 200; ++i) cart.cart().append(benchLine(i));
    for (auto _ : st) cart.writeRecovery();
    st.counters["bytes"] = static_cast<double>(std::filesystem::file_size(setup.recoveryFile));
}
BENCHMARK(BM_RecoveryWriteOf200Lines)->Unit(benchmark::kMillisecond);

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
