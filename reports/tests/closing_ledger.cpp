/*
 * Builds small double-entry ledgers through a DataGateway and reads them back as compact text that
 * can be compared. The chart goes in first, because each journal line finds its account by code at
 * insert time. writeLedgerL1 then posts its journals and stock moves in date order through
 * postJournal and moveItemX, and adds the closing stock balance itself. journalsText and docNoOf
 * select by source and date, the same pair that postJournal stores. No state is kept between calls
 * except in the database.
 */
#include "reports/tests/closing_ledger.h"

#include "company/opening/company_seed.h"
#include "core/format/numbers.h"

namespace tesvar::testing {

// Statement by statement, with no transaction: on the data server a transaction holds its writes back, and the
// journal's lines need its id.
void insertFirstRunChart(DataGateway& db) {
    // The parent is looked up while the row is inserted, so the chart must list a parent before
    // its children; a lookup that finds nothing stores NULL. The level is the length of the code:
    // "61" gives 2 and "1311" gives 4.
    for (const auto& a : firstRunChartOfAccounts())
        db.execute("INSERT INTO accounts (code, name, parent_id, level, acc_type, nature, category) VALUES (?, ?, "
                       "(SELECT id FROM accounts WHERE code = ?), ?, ?, ?, ?)",
                       {std::string(a.code), std::string(a.name), std::string(a.parentCode),
                        static_cast<std::int64_t>(a.code.size()), std::string(a.accType), std::string(a.nature),
                    std::string(a.category)});
}

// The two totals are stored as summed, so the caller passes lines that balance. The id returned by
// the journal's insert ties the lines to it.
std::int64_t postJournal(DataGateway& db, const std::string& date, const std::string& source,
                         const std::vector<ClosingLine>& lines) {
    double d = 0, c = 0;
    for (const auto& l : lines) {
        d += l.debit;
        c += l.credit;
    }
    const std::int64_t journal = db.execute(
        "INSERT INTO journals (doc_no, doc_date, description, source_type, is_auto, total_debit, total_credit) "
        "VALUES ('T', ?, '', ?, 1, ?, ?)",
        {date, source, d, c});
    // Incremented before use, so lines are numbered from 1 in the caller's order.
    std::int64_t lineNo = 0;
    for (const auto& l : lines)
        db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) VALUES "
                   "(?, ?, (SELECT id FROM accounts WHERE code = ?), ?, ?, ?)",
                   {journal, ++lineNo, l.code, l.debit, l.credit, date});
    return journal;
}

void moveItemX(DataGateway& db, const std::string& date, double qtyIn, double qtyOut, double unitCost) {
    if (queryInt(db, "SELECT COUNT(*) FROM items WHERE code = 'X'") == 0)
        db.execute("INSERT INTO items (code, name, item_type) VALUES ('X', 'صنف X', 'stock')");
    // The total cost carries the sign of the move: 4 out at 60 stores (0 - 4) × 60 = -240.
    db.execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost, "
               "total_cost) VALUES ('test', 0, ?, (SELECT id FROM items WHERE code = 'X'), 1, ?, ?, ?, ?)",
               {date, qtyIn, qtyOut, unitCost, (qtyIn - qtyOut) * unitCost});
}

// Needs the chart in place. Each journal balances, for example 600 + 90 against 690, and account
// 1311 ends at 10000 + 460 - 1000 - 690 = 8770.
void writeLedgerL1(DataGateway& db) {
    postJournal(db, "2025-01-01", "opening", {{"1311", 10000, 0}, {"2111", 0, 10000}});
    postJournal(db, "2025-01-10", "purchase", {{"61", 600, 0}, {"124", 90, 0}, {"221", 0, 690}});
    moveItemX(db, "2025-01-10", 10, 0, 60);
    postJournal(db, "2025-02-05", "sale", {{"1311", 460, 0}, {"411", 0, 400}, {"224", 0, 60}});
    moveItemX(db, "2025-02-05", 0, 4, 60);
    postJournal(db, "2025-03-01", "payment", {{"505", 1000, 0}, {"1311", 0, 1000}});
    postJournal(db, "2025-03-15", "payment", {{"221", 690, 0}, {"1311", 0, 690}});
    // moveItemX inserts no stock row, so the balance is written by hand and must agree with the
    // moves: 10 - 4 = 6 at 60.
    db.execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES ((SELECT id FROM items WHERE code = 'X'), 1, 6, 60)");
}

std::string journalsText(DataGateway& db, const std::string& source, const std::string& date) {
    std::string out;
    for (const Row& j : db.query("SELECT id FROM journals WHERE source_type = ? AND doc_date = ? ORDER BY id", {source, date})) {
        if (!out.empty()) out += " || ";
        std::string lines;
        for (const Row& l : db.query("SELECT a.code AS code, l.debit AS d, l.credit AS c, l.description AS t FROM journal_lines l "
                                     "JOIN accounts a ON a.id = l.account_id WHERE l.journal_id = ? ORDER BY l.line_no",
                                     {j["id"]})) {
            if (!lines.empty()) lines += " | ";
            // A line is expected to have one side filled. The debit decides: with a debit of zero
            // the line reads "Cr", whatever its credit.
            const double d = valueToDoubleOrZero(l["d"]), c = valueToDoubleOrZero(l["c"]);
            lines += (d != 0 ? "Dr " : "Cr ") + l.text("code") + " " + formatAmount(d != 0 ? d : c) + " " + l.text("t");
        }
        out += lines;
    }
    return out;
}

std::string docNoOf(DataGateway& db, const std::string& source, const std::string& date) {
    // If several journals match, the highest id wins; if none does, the result is an empty string.
    auto v = queryScalar(db, "SELECT doc_no FROM journals WHERE source_type = ? AND doc_date = ? ORDER BY id DESC LIMIT 1",
                         {source, date});
    return v ? v->toText() : std::string();
}

}  // namespace tesvar::testing
