// The ledger the trial balance is measured on: 2 000 accounts (five main accounts, 100 groups, 1 895 leaves) and
// `lines` journal lines, ten to a journal, spread on the years 2024 and 2025 and three branches.
#pragma once

#include <cstdint>
#include <string>

#include "database/gateway/data_gateway.h"

namespace tesvar {

// Branches and accounts are emptied first, but journals and journal_lines are not, so a second
// call on one file inserts the same journal ids again. Pass a multiple of ten: each journal then
// holds five debits and five credits of 10.25, 51.25 a side, and balances.
inline void fillTrialBalanceLedger(DataGateway& db, int lines) {
    db.transaction([&] {
        db.execute("DELETE FROM branches");
        db.execute("INSERT INTO branches (id, code, name, is_active) VALUES (1, 'B1', 'فرع 1', 1), (2, 'B2', 'فرع 2', 1), "
                   "(3, 'B3', 'فرع 3', 1)");
        db.execute("DELETE FROM accounts");
        const char* categories[] = {"asset", "liability", "equity", "revenue", "expense"};
        for (int r = 1; r <= 5; ++r)
            db.execute("INSERT INTO accounts (id, code, name, level, category) VALUES (?, ?, ?, 1, ?)",
                        {std::int64_t{r}, std::to_string(r), "رئيسي " + std::to_string(r), categories[r - 1]});
        // Group i hangs under main account 1 + i / 20, twenty to each. For i = 37 that gives id
        // 43, parent 2, code 217 and the category read from account 2, so the main accounts must
        // already be there.
        db.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99) "
                   "INSERT INTO accounts (id, code, name, parent_id, level, category) SELECT 6 + i, "
                   "(1 + i / 20) || printf('%02d', i % 20), 'مجموعة ' || i, 1 + i / 20, 2, "
                   "(SELECT category FROM accounts WHERE id = 1 + i / 20) FROM n");
        // Leaves are dealt round the groups. The last, i = 1894, gets id 2000, parent 100 and code
        // 514018: the group's 514, then 18 padded to three digits.
        db.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1894) "
                   "INSERT INTO accounts (id, code, name, parent_id, level, category) SELECT 106 + i, "
                   "(SELECT code FROM accounts WHERE id = 6 + i % 100) || printf('%03d', i / 100), 'حساب ' || i, "
                   "6 + i % 100, 3, (SELECT category FROM accounts WHERE id = 6 + i % 100) FROM n");
        const int journals = lines / 10;
        // Day offsets run from 0 to 729, so the latest date is 2025-12-30. The insert of the lines
        // repeats the date and branch formulas with 1 + i / 10 as the journal id; change both
        // together, or lines and journals disagree.
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO journals (id, doc_no, doc_date, branch_id) SELECT i, i, "
                   "date('2024-01-01', '+' || (i % 730) || ' days'), 1 + i % 3 FROM n",
                   {std::int64_t{journals}});
        // The lines already carry their journal's date and branch, as the ledger's writers leave them.
        db.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date, branch_id) "
                   "SELECT 1 + i / 10, 1 + i % 10, 106 + (i * 7919) % 1895, "
                   "CASE WHEN i % 2 = 0 THEN 10.25 ELSE 0 END, CASE WHEN i % 2 = 1 THEN 10.25 ELSE 0 END, "
                   "date('2024-01-01', '+' || ((1 + i / 10) % 730) || ' days'), 1 + (1 + i / 10) % 3 FROM n",
                   {std::int64_t{lines - 1}});
    });
}

}  // namespace tesvar
