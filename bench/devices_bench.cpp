// Attendance terminals over loopback: 100 000 40-byte records from the fake ZKTeco terminal over TCP (goal under
// 3 s) and over UDP, an ISAPI pull of 10 000 events with a Digest answer on every request (goal under 10 s), and
// the largest "attlog.dat" the import takes parsed: six cells a line within the import's limit of cells,
// 166 000 lines.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/files/xlsx_reader.h"
#include "hr/devices/isapi_client.h"
#include "hr/devices/punch_file.h"
#include "hr/devices/zk_client.h"
#include "hr/testing/fake_isapi_terminal.h"
#include "hr/testing/fake_zk_terminal.h"

namespace tesvar {
namespace {

void zkPull(benchmark::State& state, bool tcp) {
    testing::FakeZkTerminal::Switches switches;
    switches.listenTcp = tcp;
    testing::FakeZkTerminal fake(switches);
    fake.addManyRecords(100000);
    for (auto _ : state) {
        ZkDeviceClient client("127.0.0.1", fake.port(), 0, {}, std::chrono::seconds(5));
        const auto punches = client.fetchPunches(std::nullopt);
        if (punches.size() != 100000) state.SkipWithError("records lost");
        client.close();
    }
}

void BM_ZkTcp100000Records(benchmark::State& state) { zkPull(state, true); }
void BM_ZkUdp100000Records(benchmark::State& state) { zkPull(state, false); }

void BM_IsapiDigest10000Events(benchmark::State& state) {
    testing::FakeIsapiTerminal fake({});
    fake.addManyEvents(10000);
    for (auto _ : state) {
        IsapiOptions options;
        options.now = [] { return *parsePunchTime("2024-03-06 08:00:00"); };
        IsapiDeviceClient client("127.0.0.1", fake.port(), "admin", "Secret123", {}, options);
        const auto punches = client.fetchPunches(*parsePunchTime("2024-01-01 00:00:00"));
        if (punches.size() != 10000) state.SkipWithError("events lost");
    }
}

// The lines of the largest attlog.dat the import reads, six cells each, in whole thousands.
std::size_t largestPunchFileLines() { return spreadsheetImportLimits().maxCells / 6 / 1000 * 1000; }

void BM_PunchFileLargest(benchmark::State& state) {
    const std::size_t lines = largestPunchFileLines();
    std::string text;
    text.reserve(lines * 40);
    char line[80];
    for (std::size_t n = 0; n < lines; ++n) {
        const int i = static_cast<int>(n);
        std::snprintf(line, sizeof line, "%8d\t2024-%02d-%02d %02d:%02d:%02d\t1\t0\t1\t0\n", i % 800 + 1, i % 12 + 1,
                      i % 28 + 1, i % 24, i % 60, (i / 60) % 60);
        text += line;
    }
    for (auto _ : state) {
        const ParsedPunchFile parsed = parsePunchText(text, "FILE");
        if (parsed.punches.size() != lines) state.SkipWithError("lines lost");
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
}

BENCHMARK(BM_ZkTcp100000Records)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZkUdp100000Records)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IsapiDigest10000Events)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PunchFileLargest)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
