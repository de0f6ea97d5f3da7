// The employees screen's reload on a staff of 5 000: the HR lookups (departments, jobs, branches, cost centres
// and the employees not ended) and the search of three letters over the active employees, as one list
// reload runs them (goal: under 100 ms together); and each alone.
// A contract's activation on a staff of 5 000, each with a draft (goal: under 50 ms), and an employees import
// of 2 000 rows, each with its pay and so an activated contract.
// An attachment of 3 MiB stored (Base64, insert, audit) and read back (select, strict decode), and the
// listing of a record's 200 such files, which never reads their content.
// The HR task list and its reminders over 10 000 tasks of 5 steps each (goal: under 100 ms each).
// The HR expiry alerts over a staff of 5 000 with 20 000 documents, 2 000 dependents and a running contract
// each (reported).
// A GOSI subscriber list of 5 000 rows (quoted wages, every tenth subscriber number changed) read from its
// delimited text and reconciled against the staff of 5 000 (reported).

#include <benchmark/benchmark.h>

#include <memory>

#include "database/gateway/data_gateway.h"
#include "hr/alerts/hr_alerts.h"
#include "hr/contracts/employment_contract.h"
#include "hr/government/government_reports.h"
#include "hr/file/hr_attachments.h"
#include "hr/organisation/employee_exchange.h"
#include "hr/performance/performance_repository.h"
#include "hr/repository/hr_repository.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

testing::HrCompany& staff() {
    static testing::HrCompany* company = [] {
        auto* c = new testing::HrCompany;
        c->addStaff(5000);
        for (int i = 1; i <= 40; ++i) c->addJob("J" + std::to_string(i), "وظيفة " + std::to_string(i));
        for (int i = 1; i <= 10; ++i) c->addBranch("B" + std::to_string(i), "فرع " + std::to_string(i));
        for (int i = 1; i <= 30; ++i) c->addCostCenter("C" + std::to_string(i), "مركز " + std::to_string(i));
        return c;
    }();
    return *company;
}

void BM_EmployeesReload(benchmark::State& state) {
    const HrContext context = staff().context();
    std::size_t shown = 0;
    for (auto _ : state) {
        const HrLookups lookups = loadHrLookups(context);
        const std::vector<Employee> found = HrRepository(context).searchEmployees("active", "أحم");
        shown = found.size() + lookups.employees.size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["rows"] = static_cast<double>(shown);
}
BENCHMARK(BM_EmployeesReload)->Unit(benchmark::kMillisecond);

void BM_SearchThreeLetters(benchmark::State& state) {
    const HrContext context = staff().context();
    for (auto _ : state) benchmark::DoNotOptimize(HrRepository(context).searchEmployees("active", "أحم"));
}
BENCHMARK(BM_SearchThreeLetters)->Unit(benchmark::kMillisecond);

void BM_LoadHrLookups(benchmark::State& state) {
    const HrContext context = staff().context();
    for (auto _ : state) benchmark::DoNotOptimize(loadHrLookups(context));
}
BENCHMARK(BM_LoadHrLookups)->Unit(benchmark::kMillisecond);

struct DraftedStaff {
    testing::HrCompany company;
    std::vector<std::int64_t> drafts;
    std::size_t next = 0;
    DraftedStaff() {
        company.seedHrDefaults();
        drafts = company.addStaffWithDrafts(5000);
    }
};

void BM_ActivateContract(benchmark::State& state) {
    static DraftedStaff* staffed = new DraftedStaff;
    const HrContext context = staffed->company.context();
    for (auto _ : state) {
        if (staffed->next >= staffed->drafts.size()) {
            state.SkipWithError("out of drafts");
            break;
        }
        benchmark::DoNotOptimize(ContractService(context).activateContract(staffed->drafts[staffed->next++]));
    }
}
BENCHMARK(BM_ActivateContract)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_EmployeesImport2000(benchmark::State& state) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 2000; ++i) {
        std::vector<std::string> row(24);
        row[0] = std::to_string(i);
        row[1] = "موظف " + std::to_string(i);
        row[12] = "2025-01-01";
        row[14] = "إدارة " + std::to_string(i % 20);
        row[15] = "وظيفة " + std::to_string(i % 40);
        row[20] = "6000";
        row[21] = "1500";
        row[22] = "500";
        rows.push_back(std::move(row));
    }
    std::size_t saved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto company = std::make_unique<testing::HrCompany>();
        company->seedHrDefaults();
        const HrContext context = company->context();
        state.ResumeTiming();
        const auto save = employeesRowSaver(context);
        saved = 0;
        for (const auto& row : rows) saved += save(row) ? 0 : 1;
        state.PauseTiming();
        company.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(saved);
}
BENCHMARK(BM_EmployeesImport2000)->Unit(benchmark::kMillisecond)->Iterations(1);

std::vector<std::uint8_t> threeMegabytes() {
    std::vector<std::uint8_t> bytes(kHrFileMaxBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    return bytes;
}

void BM_AddAndReadHrFile3MiB(benchmark::State& state) {
    testing::HrCompany company;
    const HrContext context = company.context();
    const std::vector<std::uint8_t> bytes = threeMegabytes();
    HrFileService service(context);
    for (auto _ : state) {
        const std::int64_t id = service.addHrFile("doc", 1, "scan.pdf", bytes);
        const auto back = service.readHrFileData(id);
        benchmark::DoNotOptimize(back->size());
        state.PauseTiming();
        company.db().execute("DELETE FROM hr_files");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_AddAndReadHrFile3MiB)->Unit(benchmark::kMillisecond);

void BM_ListHrFilesOf200(benchmark::State& state) {
    testing::HrCompany company;
    const HrContext context = company.context();
    const std::vector<std::uint8_t> bytes = threeMegabytes();
    HrFileService service(context);
    for (int i = 0; i < 200; ++i) service.addHrFile("doc", 1, "scan-" + std::to_string(i) + ".pdf", bytes);
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = service.listHrFiles("doc", 1).size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["files"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListHrFilesOf200)->Unit(benchmark::kMillisecond);


// 10 000 tasks of 5 steps over 500 of the staff: every fourth one done, the others with two steps ticked,
// due dates spread over a year around today so the reminders have work.
testing::HrCompany& taskFile() {
    static testing::HrCompany* company = [] {
        auto* c = new testing::HrCompany;
        c->setNow("2026-03-10 09:00:00");
        c->addStaff(500);
        c->db().transaction([&] {
            for (int i = 0; i < 10000; ++i) {
                const bool done = i % 4 == 0;
                const std::string due = "2026-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-15";
                const std::int64_t task = c->db().execute(
                    "INSERT INTO hr_tasks (employee_id, title, due_date, remind_days, status, progress) VALUES (?, ?, ?, 7, ?, ?)",
                    {std::int64_t{i % 500 + 1}, "مهمة " + std::to_string(i), due, std::string(done ? "done" : "progress"),
                     std::int64_t{done ? 100 : 40}});
                for (int k = 0; k < 5; ++k)
                    c->db().execute("INSERT INTO hr_task_steps (task_id, sort, title, due_date, done) VALUES (?, ?, ?, ?, ?)",
                                    {task, std::int64_t{k}, "مرحلة " + std::to_string(k), due, std::int64_t{done || k < 2 ? 1 : 0}});
            }
        });
        return c;
    }();
    return *company;
}

// The company's task list as the screen reads it: the tasks with their step counts.
void BM_ListHrTasks10000(benchmark::State& state) {
    PerformanceRepository repo(taskFile().context());
    std::size_t listed = 0;
    for (auto _ : state) listed = repo.listHrTasksWithStepCounts().size();
    state.counters["tasks"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListHrTasks10000)->Unit(benchmark::kMillisecond);

// The same tasks with every step read as a record, as an employee's tab reads his own.
void BM_ListHrTasksWithSteps10000(benchmark::State& state) {
    PerformanceRepository repo(taskFile().context());
    std::size_t listed = 0;
    for (auto _ : state) listed = repo.listHrTasks().size();
    state.counters["tasks"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListHrTasksWithSteps10000)->Unit(benchmark::kMillisecond);

void BM_ListHrTaskReminders10000(benchmark::State& state) {
    PerformanceRepository repo(taskFile().context());
    std::size_t lines = 0;
    for (auto _ : state) lines = repo.listHrTaskReminders().size();
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ListHrTaskReminders10000)->Unit(benchmark::kMillisecond);

// 5 000 employees with their ID and passport dates, four documents each (a medical insurance renewed once, a
// licence, and a dependent's iqama on every third employee), 2 000 dependents and a running contract each, on
// dates spread over two years around today.
testing::HrCompany& expiryFile() {
    static testing::HrCompany* company = [] {
        auto* c = new testing::HrCompany;
        c->setNow("2026-03-10 09:00:00");
        c->addStaff(5000);
        auto day = [](int i) {
            const int month = i % 12 + 1;
            return std::to_string(2025 + i % 3) + "-" + (month < 10 ? "0" : "") + std::to_string(month) + "-" + std::to_string(10 + i % 18);
        };
        c->db().transaction([&] {
            for (int e = 1; e <= 5000; ++e) {
                const std::int64_t id = e;
                c->db().execute("UPDATE hr_employees SET id_type = 'iqama', id_expiry = ?, passport_expiry = ? WHERE id = ?",
                                {day(e), day(e + 5), id});
                c->db().execute("INSERT INTO hr_contracts (employee_id, status, kind, start_date, end_date, probation_days) "
                                "VALUES (?, 'active', ?, ?, ?, 90)",
                                {id, std::string(e % 2 ? "fixed" : "indefinite"), day(e + 1), day(e + 13)});
                std::optional<std::int64_t> dependent;
                if (e % 5 < 2)
                    dependent = c->db().execute("INSERT INTO hr_dependents (employee_id, name, relation, id_expiry) VALUES (?, ?, 'child', ?)",
                                                {id, "معال " + std::to_string(e), day(e + 7)});
                const auto doc = [&](const std::string& kind, std::optional<std::int64_t> dep, const std::string& expiry) {
                    c->db().execute("INSERT INTO hr_documents (employee_id, dependent_id, kind, expiry_date) VALUES (?, ?, ?, ?)",
                                    {id, dep, kind, expiry});
                };
                doc("medical", std::nullopt, day(e + 2));
                doc("medical", std::nullopt, day(e + 14));
                doc("license", std::nullopt, day(e + 3));
                doc(e % 3 == 0 && dependent ? "iqama" : "passport", e % 3 == 0 ? dependent : std::nullopt, day(e + 4));
            }
        });
        return c;
    }();
    return *company;
}

void BM_HrExpiryAlerts5000(benchmark::State& state) {
    const HrContext context = expiryFile().context();
    std::size_t alerts = 0;
    for (auto _ : state) alerts = hrExpiryAlerts(context).size();
    state.counters["alerts"] = static_cast<double>(alerts);
}
BENCHMARK(BM_HrExpiryAlerts5000)->Unit(benchmark::kMillisecond);

void BM_ReconcileGosi5000(benchmark::State& state) {
    const HrContext context = staff().context();
    std::string csv = "\"رقم الهوية / الإقامة\",الاسم,رقم المشترك,الأجر الخاضع,تاريخ الالتحاق\n";
    for (int i = 1; i <= 5000; ++i)
        csv += std::to_string(1000000000 + i) + ",\"Employee " + std::to_string(i) + "\"," + std::to_string(i % 10 ? 0 : 550000 + i) +
               ",\"5,000.40\",2024-09-01\n";
    std::size_t differences = 0;
    for (auto _ : state) {
        const SpreadsheetRows rows = governmentRowsOfDelimitedText(csv);
        differences = reconcileGovernmentReport(context, "gosi", rows).differences.size();
    }
    state.counters["differences"] = static_cast<double>(differences);
}
BENCHMARK(BM_ReconcileGosi5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
