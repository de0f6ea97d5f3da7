// The cost of one password digest at the work factor new digests use. It must stay between 100 and 500 ms:
// cheaper makes guessing from a copied company file easy, dearer makes signing in sluggish.
#include <benchmark/benchmark.h>

#include "access/auth/password_digest.h"

namespace {

void BM_PasswordDigest(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tesvar::passwordDigest("correct horse battery staple"));
    state.SetLabel(std::to_string(tesvar::kPasswordIterations) + " iterations");
}
BENCHMARK(BM_PasswordDigest)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VerifyPassword(benchmark::State& state) {
    const std::string stored = tesvar::passwordDigest("correct horse battery staple");
    for (auto _ : state) benchmark::DoNotOptimize(tesvar::verifyPassword(stored, "correct horse battery staple"));
}
BENCHMARK(BM_VerifyPassword)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LegacyDigest(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tesvar::legacyPasswordDigest("correct horse battery staple"));
}
BENCHMARK(BM_LegacyDigest);

}  // namespace

BENCHMARK_MAIN();
