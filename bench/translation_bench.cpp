// Texts translated per second through tr(): exact hits, pattern hits and misses mixed, the way screens ask.
// A miss is remembered, so asking again never rescans the patterns.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/text/translation.h"

namespace {

std::vector<std::string> mixedTexts(std::size_t count) {
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0: texts.emplace_back("فتح قاعدة البيانات"); break;                          // exact hit
        case 1: texts.push_back("منذ " + std::to_string(i % 600) + " ثانية"); break;      // pattern hit
        case 2: texts.push_back("المحاسبة — " + std::to_string(i % 50)); break;           // separator split
        default: texts.push_back("نص لا يعرفه الجدول " + std::to_string(i % 1000)); break;  // miss
        }
    }
    return texts;
}

void BM_TranslateMixedTexts(benchmark::State& state) {
    tesvar::setUiLanguage("en");
    const std::vector<std::string> texts = mixedTexts(100000);
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& t : texts) total += tesvar::tr(t).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
    tesvar::setUiLanguage("ar");
}

}  // namespace

BENCHMARK(BM_TranslateMixedTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
