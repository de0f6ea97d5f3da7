// The trial balance as a whole process, to set beside another ledger program run on the same figures.
//
//   tesvar-trial-balance-process build FILE LINES   the company file of the trial balance benchmark with LINES
//                                                   journal lines, and FILE.journal holding the same lines as a
//                                                   plain-text journal (one transaction per journal)
//   tesvar-trial-balance-process run FILE FROM TO    opens the file and shows the trial balance of the period:
//                                                   the rows, the roll-up and the display rows, as the screen
//                                                   computes them, then prints its totals
//
// For example (the year of 1 000 000 lines):
//   tesvar-trial-balance-process build /tmp/tb.db 1000000
//   time tesvar-trial-balance-process run /tmp/tb.db 2025-01-01 2025-12-31
//   time hledger -f /tmp/tb.db.journal bal -b 2025-01-01 -e 2026-01-01

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "bench/trial_balance_ledger.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "reports/ledger/statement_query_service.h"
#include "reports/ledger/trial_balance_state.h"

using namespace tesvar;

namespace {

int build(const std::string& path, int lines) {
    std::filesystem::remove(path);
    auto db = std::make_shared<LocalDatabase>(path);
    db->open();
    ensureSchema(*db);
    fillTrialBalanceLedger(*db, lines);
    db->execute("ANALYZE");
    std::ofstream journal(path + ".journal");
    // Each account by its code; a line's amount is its debit less its credit.
    const Rows rows = db->query(
        "SELECT j.id AS journal, j.doc_date AS day, a.code AS account, printf('%.2f', l.debit - l.credit) AS amount "
        "FROM journal_lines l JOIN journals j ON j.id = l.journal_id JOIN accounts a ON a.id = l.account_id "
        "ORDER BY l.journal_id, l.line_no");
    std::int64_t current = 0;
    for (const Row& r : rows) {
        if (r.integer("journal") != current) {
            current = r.integer("journal");
            journal << "\n" << r.text("day") << " j" << current << "\n";
        }
        journal << "    a:" << r.text("account") << "  " << r.text("amount") << "\n";
    }
    std::cout << "built " << path << " and " << path << ".journal (" << rows.size() << " lines)\n";
    return 0;
}

int run(const std::string& path, const std::string& from, const std::string& to) {
    auto db = std::make_shared<LocalDatabase>(path);
    db->open();
    ensureSchema(*db);
    TrialBalanceState screen(to);
    screen.from = from;
    screen.to = to;
    screen.setRows(StatementQueryService(db).loadTrialBalanceRows(std::nullopt, from, to));
    const auto shown = screen.displayRows();
    std::cout << screen.rows().size() << " accounts, " << shown.size() << " rows shown, " << screen.badgeText() << "\n";
    for (const std::string& cell : screen.totalsRow()) std::cout << cell << " ";
    std::cout << "\n";
    return screen.balanced() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "build" && argc == 4) return build(argv[2], std::atoi(argv[3]));
    if (what == "run" && argc == 5) return run(argv[2], argv[3], argv[4]);
    std::cerr << "usage: tesvar-trial-balance-process build FILE LINES | run FILE FROM TO\n";
    return 2;
}
