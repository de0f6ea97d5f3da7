// The cashier's cart: one edit in a 500-line grid drawn again (the change, the model's notice and the paint of
// the rows in sight), a full rebuild of that grid (count, fit and paint), and a scan into carts of 200 and
// 2 000 lines with their recovery file kept as the till keeps it (what every key costs before the next one is
// handled).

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

// One scan into a cart that already holds 200 and 2 000 lines (×1 and ×10), with the recovery file written as
// the till writes it: what the scan costs should not grow with the cart. The cart grows by one line a scan.
void BM_ScanIntoACartOf(benchmark::State& st) {
    testing::TempFolder folder;
    CashierSetup setup;
    setup.recoveryFile = folder.path() / "cart.json";
    CashierScreenState cart(setup);
    const int held = static_cast<int>(st.range(0));
    for (int i = 1; i <= held; ++i) cart.cart().append(benchLine(i));
    cart.writeRecovery();
    int next = held;
    for (auto _ : st) cart.addLine(benchLine(++next));
    std::uintmax_t bytes = std::filesystem::file_size(setup.recoveryFile);
    std::error_code ec;
    bytes += std::filesystem::exists(setup.recoveryFile.string() + ".journal", ec)
                 ? std::filesystem::file_size(setup.recoveryFile.string() + ".journal")
                 : 0;
    st.counters["recovery_kB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_ScanIntoACartOf)->Arg(200)->Arg(2000)->Iterations(400)->Unit(benchmark::kMillisecond);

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
