// The document editor's lines in the shared grid: after the editor changed its own list, the grid takes the
// change over and keeps the keys of the lines that stayed. Run at every redraw of the editor, so on a
// 500-line document it must stay far below a frame: a list edited in place (the usual case), a scan
// appended, and the worst common case, the top line removed while a scan lands at the bottom.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "trade/grid/grid_lines.h"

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

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
