// Every table cell and printed total goes through these helpers, so they must stay far above a million
// calls per second.

#include <benchmark/benchmark.h>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/words/amount_in_words.h"

namespace {

// The length of eight is tied to the & 7 in the loops below, which turns 0, 1, ... 7, 8 into 0, 1,
// ... 7, 0. Another length needs another way of wrapping the index.
const double kAmounts[] = {0.0, 1.5, -1234.567, 98765.4321, 1250.5, 2500000.0, 0.01, 999999999.99};

void BM_FormatAmount(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        // DoNotOptimize makes the result count as used; without it the compiler could drop work
        // whose outcome nobody reads.
        benchmark::DoNotOptimize(tesvar::formatAmount(kAmounts[i++ & 7]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatAmount);

void BM_FormatPrice(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(tesvar::formatPrice(kAmounts[i++ & 7]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatPrice);

void BM_AmountInWordsArabic(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(tesvar::amountInWordsArabic("", kAmounts[i++ & 7]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AmountInWordsArabic);

void BM_AmountInWordsEnglish(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(tesvar::amountInWordsEnglish("SAR", kAmounts[i++ & 7]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AmountInWordsEnglish);

void BM_NormalizeDateText(benchmark::State& state) {
    // Four spellings, matched by the & 3 below. The second is 2024/3/5 in Arabic-Indic digits, the
    // third puts the day first and the last carries a time, so the figure is an average over these
    // forms and not the cost of one.
    const std::string_view texts[] = {"2024-03-05", "\u0662\u0660\u0662\u0664/\u0663/\u0665", "5.3.2024", "2024-03-05 14:30"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(tesvar::normalizeDateText(texts[i++ & 3]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NormalizeDateText);

void BM_NormalizeDigits(benchmark::State& state) {
    // Mixes Arabic-Indic digits, a hyphen, ASCII digits and blanks at both ends in one text:
    // 055-123 4567 once the digits are plain.
    for (auto _ : state) benchmark::DoNotOptimize(tesvar::normalizeDigits(" \u0660\u0665\u0665-\u0661\u0662\u0663 4567 "));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NormalizeDigits);

}  // namespace

BENCHMARK_MAIN();
