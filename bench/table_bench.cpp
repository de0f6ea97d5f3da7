// The data table with many rows, offscreen: the time to the first painted frame (it must not grow with the
// row count, since rows are drawn on demand) and the mean time per page when scrolling from the top to the
// bottom of 100 000 rows of 8 columns.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <memory>

#include "ui/widgets/data_table_view.h"

using namespace tesvar;

namespace {

TableCells rowCells(int row) {
    TableCells cells;
    cells.reserve(8);
    cells.push_back({QStringLiteral("مادة رقم %1").arg(row)});
    cells.push_back({QStringLiteral("IT-%1").arg(row, 6, 10, QLatin1Char('0'))});
    cells.push_back({QStringLiteral("المستودع الرئيسي")});
    for (int c = 0; c < 5; ++c) cells.push_back({QString::number(row * 1.25 + c, 'f', 2), {}, false, true});
    return cells;
}

std::unique_ptr<DataTableView> makeTable(int rows) {
    auto table = std::make_unique<DataTableView>(DataTableOptions{
        .columns = {"المادة", "الرمز", "المستودع", "الكمية", "السعر", "القيمة", "التاريخ", "الحالة"},
        .columnFlex = {3, 2, 2, 1, 1, 1, 1, 1},
        .onNearEnd = [] {}});
    table->setLayoutDirection(Qt::RightToLeft);
    table->resize(1000, 600);
    table->setData(rows, false, false, rowCells);
    return table;
}

// Build, show and paint the first frame.
void BM_TableFirstPaint(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto table = makeTable(rows);
        table->show();
        QApplication::processEvents();
        const QPixmap frame = table->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.PauseTiming();
        table.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_TableFirstPaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Page Down from the top to the bottom, painting every page; reports the mean time per page.
void BM_TableScrollTopToBottom(benchmark::State& state) {
    auto table = makeTable(100000);
    table->show();
    QApplication::processEvents();
    DataTableGrid* grid = table->grid();
    QScrollBar* bar = grid->verticalScrollBar();
    long long pages = 0;
    double seconds = 0;
    for (auto _ : state) {
        bar->setValue(0);
        const auto start = std::chrono::steady_clock::now();
        while (bar->value() < bar->maximum()) {
            grid->scrollByKey(TableScrollKey::pageDown);
            grid->viewport()->repaint();
            ++pages;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
    state.counters["ms_per_page"] = pages ? seconds * 1000.0 / static_cast<double>(pages) : 0.0;
}
BENCHMARK(BM_TableScrollTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        // Warm the font, glyph and style caches once, so the first measured size does not pay for them.
        auto warm = makeTable(10);
        warm->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(warm->grab().cacheKey());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
