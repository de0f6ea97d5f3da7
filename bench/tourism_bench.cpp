// The ministry account classifier: a full match of 2 000 own accounts against a 1 000-entry ministry chart
// (goal under 2 s), from plain records and from a company file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "tourism/ntmp/ministry_matcher.h"

namespace tesvar {
namespace {

const std::vector<std::string> kWords = {
    "رواتب", "مصاريف", "صيانة", "كهرباء", "مياه", "غرف", "مطعم", "مشروبات", "إيجار", "تأمين", "اهلاك", "مجمع",
    "ضريبة", "مبيعات", "مشتريات", "بنك", "صندوق", "عملاء", "موردون", "مخزون", "أثاث", "مباني", "سيارات", "وقود",
    "نظافة", "غسيل", "تسويق", "هاتف", "برامج", "رسوم", "حكومية", "عمولات", "سفر", "قرطاسية", "أخرى", "إدارية",
    "salaries", "repairs", "laundry", "linen", "guest", "supplies", "commission", "booking", "cost", "food",
    "فرع", "الشمال", "جدة", "مكة", "الرياض", "موسمي"};

std::string nameOf(std::mt19937& rng, int words) {
    std::string out;
    for (int i = 0; i < words; ++i) {
        if (i) out += " ";
        out += kWords[rng() % kWords.size()];
    }
    return out;
}

std::vector<MinistryChartRow> chartRows() {
    std::mt19937 rng(7);
    std::vector<MinistryChartRow> rows;
    const char* prefixes[] = {"11", "12", "21", "22", "31", "41", "42", "43", "51", "52", "53", "61", "62", "63", "64", "65", "73"};
    for (int i = 0; i < 1000; ++i) {
        const std::string prefix = prefixes[i % 17];
        const char balance = prefix[0] == '2' || prefix[0] == '3' || prefix[0] == '4' ? 'C' : 'D';
        rows.push_back({prefix + std::to_string(100 + i), nameOf(rng, 3), nameOf(rng, 2), balance == 'C' ? "CREDIT" : "DEBIT"});
    }
    return rows;
}

std::vector<OwnAccount> ownAccounts() {
    std::mt19937 rng(11);
    const char* categories[] = {"asset", "liability", "equity", "revenue", "expense", "expense", "expense", "trading"};
    std::vector<OwnAccount> out;
    std::int64_t id = 1;
    for (int top = 0; top < 8; ++top) {
        const std::int64_t topId = id++;
        out.push_back({topId, std::to_string(top + 1), nameOf(rng, 2), 0, categories[top], top < 4 && top ? "credit" : "debit"});
        for (int mid = 0; mid < 10; ++mid) {
            const std::int64_t midId = id++;
            out.push_back({midId, std::to_string(top + 1) + std::to_string(10 + mid), nameOf(rng, 2), topId,
                           categories[top], out.back().nature});
            for (int leaf = 0; leaf < 24 && id <= 2000; ++leaf)
                out.push_back({id++, out.back().code + std::to_string(100 + leaf), nameOf(rng, 3), midId,
                               categories[top], out.back().nature});
        }
    }
    return out;
}

void BM_ProposeMappingsRecords(benchmark::State& state) {
    const auto index = buildChartIndex(chartRows());
    const auto accounts = ownAccounts();
    for (auto _ : state) {
        auto proposal = proposeMappingsOver(index, accounts, {}, true);
        benchmark::DoNotOptimize(proposal);
        state.counters["changes"] = static_cast<double>(proposal.changes.size());
    }
    state.counters["accounts"] = static_cast<double>(accounts.size());
    state.counters["chart"] = index.n();
}
BENCHMARK(BM_ProposeMappingsRecords)->Unit(benchmark::kMillisecond);

void BM_ProposeMappingsFile(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("tesvar-tourism-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto db = std::make_shared<LocalDatabase>((folder / "company.db").string());
    db->open();
    ensureSchema(*db);
    db->execute("DELETE FROM accounts");
    std::vector<SqlStatement> statements;
    for (const auto& r : chartRows())
        statements.emplace_back("INSERT INTO ntmp_accounts (account_number, name, name_ar, normal_balance) VALUES (?, ?, ?, ?)",
                                Args{r.accountNumber, r.name, r.nameAr, r.normalBalance});
    for (const auto& a : ownAccounts())
        statements.emplace_back("INSERT INTO accounts (id, code, name, parent_id, category, nature) VALUES (?, ?, ?, ?, ?, ?)",
                                Args{a.id, a.code, a.name, a.parentId ? Value(a.parentId) : Value(), a.category, a.nature});
    db->batch(statements);
    MinistryMatcher matcher(db);
    for (auto _ : state) benchmark::DoNotOptimize(matcher.proposeMappings());
    db->close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ProposeMappingsFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
