// The insurance work that must stay quick on a large file or a long bill:
// - the import of a 40 000-row ICD-10-AM style CSV whose descriptions are quoted and hold commas, into a
//   local company file in one batch (goal: under 5 s);
// - the coverage split of a 50-line bill with a co-pay cap, an annual limit, an exclusion and an approval cap,
//   with its totals.
// Each import runs on a fresh copy of a company file; the copy is made outside the timed part.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/code_import.h"
#include "health/insurance/coverage_split.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

constexpr int kCodeRows = 40000;

const std::string& codeListFile() {
    static testing::TempFolder folder;
    static const std::string path = [] {
        const std::string p = folder.file("icd10am.csv");
        std::ofstream out(p);
        out << "Code,Display,Display AR\n";
        for (int i = 0; i < kCodeRows; ++i)
            out << "\"K" << i << ".9\",\"Condition " << i << ", unspecified, of the \"\"upper\"\" part\",\"حالة " << i
                << "، غير محددة\"\n";
        return p;
    }();
    return path;
}

void BM_CodeImport40000QuotedRows(benchmark::State& state) {
    const std::string& csv = codeListFile();
    std::int64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto company = std::make_unique<testing::HealthCompany>();
        const HealthContext context = company->context();
        state.ResumeTiming();
        written = runCodeImport(context, "icd10am", csv).written;
        benchmark::DoNotOptimize(written);
        state.PauseTiming();
        if (queryInt(company->db(), "SELECT COUNT(*) FROM ref_codes WHERE system = 'icd10am' AND code LIKE 'K%'") < kCodeRows)
            state.SkipWithError("rows missing");
        company.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(written);
}
BENCHMARK(BM_CodeImport40000QuotedRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Split50LineBill(benchmark::State& state) {
    std::vector<CoverageLine> lines;
    const char* categories[] = {"consultation", "lab", "radiology", "procedure", "dental"};
    for (int i = 0; i < 50; ++i)
        lines.push_back({.ref = i + 1, .category = categories[i % 5], .amount = 50.0 + i * 7.35, .vatRate = 15,
                         .needsAuth = i % 7 == 0, .authApproved = i % 14 == 0,
                         .approvedCap = i % 14 == 0 ? std::optional<double>(60) : std::nullopt});
    PolicyClass k(1);
    k.copayPct = 20;
    k.copayMax = 150;
    k.authOver = 400;
    k.excludedCategories = {"dental"};
    PatientCoverage card;
    card.isActive = true;
    card.startDate = "2025-01-01";
    card.expiryDate = "2025-12-31";
    double total = 0;
    for (auto _ : state) {
        const CoverageSplit split = splitBillByCoverage(lines, 5000.0, k, card, std::string("2025-06-01"));
        total = coveragePayerTotal(split) + coveragePatientTotal(split);
        benchmark::DoNotOptimize(total);
    }
    state.counters["bill_total"] = total;
}
BENCHMARK(BM_Split50LineBill)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
