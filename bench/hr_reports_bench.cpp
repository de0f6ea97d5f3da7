// Each of the 28 HR reports' loaders on a staff of 5 000 with twelve monthly runs of 2025, attendance days,
// a leave, a loan and a document per employee (goal: under 3 s each). The filter is the whole of 2025 for
// the reports of a period and 2025-12-31 for those of one date.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "hr/reports/hr_report_catalogue.h"
#include "hr/testing/hr_reports_fixture.h"

namespace tesvar {
namespace {

testing::HrReportsCompany& reportStaff() {
    static testing::HrReportsCompany* company = [] {
        auto* c = new testing::HrReportsCompany;
        c->addReportStaff(5000);
        return c;
    }();
    return *company;
}

std::vector<ReportDefinitionPtr> everyHrReport() {
    const HrContext context = reportStaff().context();
    std::vector<ReportDefinitionPtr> out;
    for (const HrReportGroup& g : hrReportGroups({.hasPermission = context.hasPermission, .clock = context.clock}))
        for (const ReportDefinitionPtr& d : g.reports) out.push_back(d);
    return out;
}

void BM_HrReport(benchmark::State& state, std::size_t index) {
    const ReportDefinitionPtr d = everyHrReport().at(index);
    ReportFilter filter;
    filter.from = "2025-01-01";
    filter.to = "2025-12-31";
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = d->loader(reportStaff().db(), filter).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// One benchmark per report, named by its place and title; the catalogue needs no company file for its names.
const bool kHrReportBenchmarks = [] {
    const HrReportAccess everything{.hasPermission = [](std::string_view) { return true; }};
    std::size_t index = 0;
    for (const HrReportGroup& g : hrReportGroups(everything))
        for (const ReportDefinitionPtr& d : g.reports) {
            benchmark::RegisterBenchmark(("BM_HrReport/" + std::to_string(index + 1) + "/" + d->title).c_str(), BM_HrReport, index)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
            ++index;
        }
    return true;
}();

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
