// The master-data imports of a new company at 1 000 and 10 000 rows: customers and vendors with an opening
// balance each (every new partner draws the next account code under its parent), the chart of accounts with
// opening balances, and the employees (each with its own account). Ten times the rows should cost about ten
// times the time; the queries counter shows the round trips a run makes. Last, the next account code alone
// under parents of a thousand and a hundred thousand children.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <set>

#include "accounting/ledger/account_service.h"
#include "company/opening/company_seed.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/testing/forwarding_gateway.h"
#include "hr/organisation/employee_exchange.h"
#include "hr/testing/hr_fixture.h"
#include "reports/exchange/import_run.h"

namespace tesvar {
namespace {

class CountingGateway : public testing::StandInGateway {
public:
    explicit CountingGateway(DataGateway& inner) : StandInGateway(inner) {}
    Rows query(std::string_view sql, const Args& args = {}) override {
        ++queries;
        return ForwardingGateway::query(sql, args);
    }
    Rows queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct& act) override {
        ++queries;
        return ForwardingGateway::queryCondition(sql, args, act);
    }
    std::atomic<std::int64_t> queries{0};
};

InventoryContext everyRight(DataGateway& gateway) {
    InventoryContext c;
    auto settings = std::make_shared<LedgerSettings>();
    for (const Row& r : gateway.query("SELECT k, v FROM settings")) (*settings)[r.text("k")] = r.text("v");
    c.ledger.settings = settings;
    c.ledger.hasPermission = [](std::string_view) { return true; };
    return c;
}

// Customers or vendors without a code (the code is drawn at the save), each with an opening debit or credit.
std::vector<std::vector<std::string>> partnerRows(int count, bool vendors) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i + 1);
        rows.push_back({"", (vendors ? "مورّد " : "عميل ") + n, "05" + std::to_string(10000000 + i), "تجارة", "", "",
                        "الرياض", "0", "0", vendors ? "0" : "150", vendors ? "150" : "0", "1234", "طريق الملك فهد",
                        "العليا", "12211", "5678"});
    }
    return rows;
}

// A chart of `count` accounts under the customers' parent, each with an opening debit.
std::vector<std::vector<std::string>> chartRows(int count) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string code = "121" + std::to_string(100000 + i);
        rows.push_back({code, "حساب " + code, "121", "مدين", "موجودات", "عادي", "100", "0"});
    }
    return rows;
}

void runImport(benchmark::State& state, ImportKind kind, std::vector<std::vector<std::string>> (*makeRows)(int)) {
    const int count = static_cast<int>(state.range(0));
    testing::TempFolder folder;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LocalDatabase db(folder.file("company-" + std::to_string(++run) + ".db"));
        db.open();
        ensureSchema(db);
        CompanyValues values;
        values.managerPassword = "Manager#2026";
        seedCompanyData(db, values);
        CountingGateway counting(db);
        ImportRunInput input;
        input.kind = kind;
        input.rows = makeRows(count);
        input.gateway = &counting;
        input.context = everyRight(db);
        input.userId = 1;
        state.ResumeTiming();
        const ImportOutcome outcome = runMasterDataImport(std::move(input));
        state.PauseTiming();
        if (outcome.error) state.SkipWithError(outcome.error->c_str());
        else if (outcome.counters.ok != count || outcome.counters.failed != 0) state.SkipWithError("not every row was imported");
        state.counters["queries"] = static_cast<double>(counting.queries.load());
        db.close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_CustomersImport(benchmark::State& state) {
    runImport(state, ImportKind::customers, [](int n) { return partnerRows(n, false); });
}
BENCHMARK(BM_CustomersImport)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VendorsImport(benchmark::State& state) {
    runImport(state, ImportKind::vendors, [](int n) { return partnerRows(n, true); });
}
BENCHMARK(BM_VendorsImport)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AccountsImport(benchmark::State& state) { runImport(state, ImportKind::accounts, &chartRows); }
BENCHMARK(BM_AccountsImport)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Employees without a code, through the run the exchange screen starts: each draws the next employee code and
// its account's code under the staff parent.
void BM_EmployeesImport(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= count; ++i) {
        std::vector<std::string> row(24);
        row[1] = "موظف " + std::to_string(i);
        row[6] = "A" + std::to_string(1000000 + i);  // a passport number: no code, so found by it
        row[12] = "2025-01-01";
        row[14] = "إدارة " + std::to_string(i % 20);
        row[15] = "وظيفة " + std::to_string(i % 40);
        row[20] = "6000";
        row[21] = "1500";
        row[22] = "500";
        rows.push_back(std::move(row));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto company = std::make_unique<testing::HrCompany>();
        company->seedHrDefaults();
        company->addAccount("1231", "ذمم الموظفين", {}, "asset", 2);  // the staff parent the run asks for
        company->setHrSetting("acc.employees", "1231");
        const HrContext context = company->context();
        setImportKindSaver(ImportKind::employees, {.refusal = [context] { return employeesImportRefusal(context); },
                                                   .rowSaver = [context] { return employeesRowSaver(context); },
                                                   .keyColumn = 2,
                                                   .labelColumn = 2});
        ImportRunInput input;
        input.kind = ImportKind::employees;
        input.rows = rows;
        input.gateway = &company->db();
        state.ResumeTiming();
        const ImportOutcome outcome = runMasterDataImport(std::move(input));
        state.PauseTiming();
        setImportKindSaver(ImportKind::employees, {});
        company.reset();
        if (outcome.error) {
            state.SkipWithError(outcome.error->c_str());
            break;
        }
        // Every row is new: a row that matched a stored employee would be an update, not an import.
        if (outcome.counters.ok != count || outcome.counters.updated != 0) {
            state.SkipWithError(("not every row was imported: " + (outcome.log.empty() ? "" : outcome.log.front())).c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_EmployeesImport)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The next code under a parent of `count` children whose numbers have every width from 3 to 8 digits (the
// widest starting with a zero), beside a thousand codes a device gave apart: the reads per proposal stay the
// same from a thousand children to a hundred thousand.
void BM_NextAccountCode(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    testing::TempFolder folder;
    LocalDatabase db(folder.file("company.db"));
    db.open();
    ensureSchema(db);
    const std::int64_t parent =
        db.execute("INSERT INTO accounts (code, name, level, nature, category) VALUES ('121', 'العملاء', 3, 'debit', 'asset')");
    std::vector<SqlStatement> inserts;
    const auto add = [&](const std::string& code) {
        inserts.push_back({"INSERT INTO accounts (code, name, parent_id, level, nature, category) VALUES (?, ?, ?, 4, 'debit', 'asset')",
                           {code, "عميل " + code, parent}});
    };
    std::set<std::string> codes;
    for (int i = 0; codes.size() < static_cast<std::size_t>(count); ++i) {
        const std::size_t width = 3 + static_cast<std::size_t>(i % 6);
        std::string number = std::to_string(i / 6 + 1);
        number.insert(0, width > number.size() ? width - number.size() : 0, '0');
        if (width < 8) number[0] = '1';  // only the widest numbers start with a zero
        if (codes.insert("121" + number).second) add("121" + number);
    }
    for (int i = 1; i <= 1000; ++i) add("121-0002-" + std::to_string(i));
    db.batch(inserts);
    CountingGateway counting(db);
    AccountService service(&counting, everyRight(db).ledger);
    for (auto _ : state) benchmark::DoNotOptimize(service.nextAccountCode(parent, 3));
    state.counters["reads"] = benchmark::Counter(static_cast<double>(counting.queries.load()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NextAccountCode)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
