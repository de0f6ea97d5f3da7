// The chart of accounts screen over 50 000 accounts (5 roots, 50 groups, 500 sub-groups, the rest leaves
// with journal lines): the first load (tree and rolled-up balances), the flattening into visible rows, and a
// search typed into the tree view.

#include <benchmark/benchmark.h>

#include <string>

#include "accounting/ledger/accounts_tree_state.h"
#include "accounting/screens/accounts_tree_screen.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"
#include "ui/widgets/state/tree_view_state.h"

namespace {

using namespace tesvar;

// The total over all levels: the roots, groups and sub-groups take ids 1 to 555, which leaves 49
// 445 leaves.
constexpr int kAccounts = 50000;

// The folder is declared before the database because the database's path comes from it; members
// are destroyed in reverse, so the database goes before its folder.
struct Chart {
    testing::TempFolder folder;
    LocalDatabase db{folder.file("chart.db")};
    LedgerContext context;

    Chart() {
        context.hasPermission = [](std::string_view) { return true; };
        db.open();
        ensureSchema(db);
        db.transaction([&] {
            std::vector<SqlStatement> rows;
            int id = 0;
            // Ids are handed out in call order from 1, so a parent's row stands before its
            // children's. A parent of 0 marks a root and is bound as an empty Value. The level is
            // the length of the code: 1, 2 and 3 for the upper levels, 7 for a leaf.
            auto add = [&](const std::string& code, int parent) {
                ++id;
                rows.push_back({"INSERT INTO accounts (id, code, name, parent_id, level) VALUES (?, ?, ?, ?, ?)",
                                {id, code, "حساب " + code, parent ? Value(parent) : Value(), static_cast<int>(code.size())}});
                return id;
            };
            std::vector<std::pair<int, std::string>> groups;
            for (int r = 1; r <= 5; ++r) {
                int root = add(std::to_string(r), 0);
                for (int g = 1; g <= 10; ++g) {
                    // The tenth child takes the digit 0, so each level adds one digit: under root
                    // 1 the tenth group is 10. Written as 110 it would share its code with the
                    // tenth sub-group of group 11.
                    auto code = std::to_string(r) + std::to_string(g % 10);
                    int group = add(code, root);
                    for (int s = 1; s <= 10; ++s) groups.emplace_back(add(code + std::to_string(s % 10), group), code + std::to_string(s % 10));
                }
            }
            int leaf = 0;
            while (id < kAccounts) {
                // Leaves are dealt to the 500 sub-groups in turn, and the suffix grows by one each
                // round: leaf 0 is 1111000 under 111, leaf 500 is 1111001 under the same parent.
                auto& [parent, code] = groups[leaf % groups.size()];
                add(code + std::to_string(1000 + leaf / static_cast<int>(groups.size())), parent);
                ++leaf;
            }
            rows.push_back({"INSERT INTO journals (id, doc_no, doc_date) VALUES (1, '1', '2025-01-01')", {}});
            // 556 is the first leaf's id, so it must change with the loops above. Every second
            // leaf gets one line; account 556 has debit 3 × 10.5 = 31.5 and credit 1 × 3.25.
            for (int a = 556; a <= kAccounts; a += 2)
                rows.push_back({"INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (1, ?, ?, ?)",
                                {a, a % 7 * 10.5, a % 5 * 3.25}});
            db.batch(rows);
        });
    }
};

// Built once, by the first benchmark to run, before its timed loop. The others share the same
// file, so one that wrote to it would change what later ones measure.
Chart& chart() {
    static Chart c;
    return c;
}

void BM_OpenAccountsTree(benchmark::State& state) {
    auto& c = chart();
    for (auto _ : state) {
        AccountsTreeState screen(&c.db, c.context);
        screen.load();
        TreeViewState view(accountTreeViewNodes(screen.nodes()));
        benchmark::DoNotOptimize(view.visibleRows().size());
    }
    // The figures are fixed text to compare a run with, not measured by it.
    state.SetLabel("goal 500 ms; before: 385 ms real, 376 ms CPU (1.2 s on the screen)");
}
BENCHMARK(BM_OpenAccountsTree)->Unit(benchmark::kMillisecond);

// The parts of the first load.
void BM_LoadTreeNodes(benchmark::State& state) {
    auto& c = chart();
    for (auto _ : state) benchmark::DoNotOptimize(AccountService(&c.db, c.context).accountTreeNodes(9).size());
    state.SetLabel("before: 318 ms real, 305 ms CPU");
}
BENCHMARK(BM_LoadTreeNodes)->Unit(benchmark::kMillisecond);

void BM_LoadRolledUpBalances(benchmark::State& state) {
    auto& c = chart();
    for (auto _ : state) benchmark::DoNotOptimize(AccountService(&c.db, c.context).accountBalancesRolledUp().size());
}
BENCHMARK(BM_LoadRolledUpBalances)->Unit(benchmark::kMillisecond);

void BM_ListAccounts(benchmark::State& state) {
    auto& c = chart();
    for (auto _ : state) benchmark::DoNotOptimize(AccountService(&c.db, c.context).listAccounts().size());
}
BENCHMARK(BM_ListAccounts)->Unit(benchmark::kMillisecond);

void BM_QueryAccountRows(benchmark::State& state) {
    auto& c = chart();
    for (auto _ : state) benchmark::DoNotOptimize(c.db.query("SELECT * FROM accounts ORDER BY code").size());
}
BENCHMARK(BM_QueryAccountRows)->Unit(benchmark::kMillisecond);

// Loading is left out of the time. One iteration runs all four searches on the same view, so the
// reported time is for the four together; 3491017 is one leaf's full code, under sub-group 349.
void BM_SearchAccountsTree(benchmark::State& state) {
    auto& c = chart();
    AccountsTreeState screen(&c.db, c.context);
    screen.load();
    TreeViewState view(accountTreeViewNodes(screen.nodes()));
    const char* texts[] = {"1", "حساب 25", "3491017", "لا يوجد"};
    std::size_t rows = 0;
    for (auto _ : state) {
        for (const char* t : texts) {
            view.setSearch(t);
            rows += view.visibleRows().size();
        }
    }
    benchmark::DoNotOptimize(rows);
}
BENCHMARK(BM_SearchAccountsTree)->Unit(benchmark::kMillisecond);

void BM_ExpandAllRows(benchmark::State& state) {
    auto& c = chart();
    AccountsTreeState screen(&c.db, c.context);
    screen.load();
    TreeViewState view(accountTreeViewNodes(screen.nodes()));
    // Expanded before the loop, so only the call for the visible rows is timed.
    view.expandAll();
    for (auto _ : state) benchmark::DoNotOptimize(view.visibleRows().size());
}
BENCHMARK(BM_ExpandAllRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
