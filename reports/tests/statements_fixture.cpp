/*
 * Fills a company file with accounts, journals, stock moves and stock rows by direct inserts, and
 * turns statement lines into text a test can compare. The constructor loads the chart first,
 * because post() and account() look accounts up by code. move() and stock() get their item through
 * item(), which adds it when missing. The two text functions touch no database.
 */
#include "reports/tests/statements_fixture.h"

#include "company/opening/company_seed.h"
#include "core/format/money.h"
#include "database/gateway/data_gateway.h"

namespace tesvar::testing {

StatementsCompany::StatementsCompany() {
    db().transaction([&] {
        // Parents must come before their children in the chart, since a parent's key is looked up
        // by code among the rows already inserted.
        for (const auto& a : firstRunChartOfAccounts()) {
            Value parent;
            if (!a.parentCode.empty()) parent = id(std::string(a.parentCode));
            // The level is the length of the code: a four-character code is at level 4.
            db().execute(
                "INSERT INTO accounts (code, name, parent_id, level, acc_type, nature, category) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {a.code, a.name, parent, static_cast<std::int64_t>(a.code.size()), a.accType, a.nature, a.category});
        }
    });
}

std::int64_t StatementsCompany::post(const std::string& date, const std::string& source, const std::vector<PostedLine>& lines,
                                     const std::string& docNo) {
    // The header totals are summed from the lines and stored as they come; debit and credit are
    // not compared here.
    double d = 0, c = 0;
    for (const auto& l : lines) {
        d += l.debit;
        c += l.credit;
    }
    // Used as the document number when docNo is empty: with two journals stored, the next is "3".
    const auto n = queryInt(db(), "SELECT COUNT(*) FROM journals") + 1;
    const std::int64_t journal = db().execute(
        "INSERT INTO journals (doc_no, doc_date, description, source_type, is_auto, total_debit, total_credit) VALUES (?, ?, '', ?, 1, ?, ?)",
        {docNo.empty() ? std::to_string(n) : docNo, date, source, d, c});
    std::int64_t lineNo = 0;
    for (const auto& l : lines)
        db().execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) VALUES (?, ?, ?, ?, ?, ?)",
                     {journal, ++lineNo, id(l.code), l.debit, l.credit, date});
    return journal;
}

std::int64_t StatementsCompany::item(const std::string& code) {
    if (auto v = queryScalar(db(), "SELECT id FROM items WHERE code = ?", {code})) return v->intValue();
    return addItem(code);
}

void StatementsCompany::move(const std::string& code, const std::string& date, double qtyIn, double qtyOut, double unitCost) {
    // An issue gets a negative total: 3 out at 10 gives (0 - 3) * 10 = -30. This insert names only
    // stock_moves; the current quantity is set apart, by stock().
    db().execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost, total_cost) "
                 "VALUES ('test', 0, ?, ?, 1, ?, ?, ?, ?)",
                 {date, item(code), qtyIn, qtyOut, unitCost, (qtyIn - qtyOut) * unitCost});
}

std::int64_t StatementsCompany::account(const std::string& code, const std::string& name, const std::string& parentCode,
                                        const std::string& category, const std::string& nature, const std::string& closingCode) {
    // Each stays null unless its code is given, and the account it names has to be added first.
    Value parent, closing;
    if (!parentCode.empty()) parent = id(parentCode);
    if (!closingCode.empty()) closing = id(closingCode);
    return db().execute(
        "INSERT INTO accounts (code, name, parent_id, level, nature, category, closing_account_id) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {code, name, parent, static_cast<std::int64_t>(code.size()), nature, category, closing});
}

void StatementsCompany::stock(const std::string& code, double qty, double avgCost) {
    db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, 1, ?, ?)", {item(code), qty, avgCost});
}

std::string linesText(const std::vector<StatementLine>& lines) {
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty()) out += " | ";
        out += l.label + " " + formatHalalas(l.amountCents);
    }
    return out;
}

std::string sectionsText(const std::vector<StatementSection>& sections) {
    std::string out;
    for (const auto& s : sections) {
        // The double bar keeps sections apart from the single bar between lines; a section without
        // lines still shows its label and colon.
        if (!out.empty()) out += " || ";
        out += s.label + ": " + linesText(s.lines);
    }
    return out;
}

}  // namespace tesvar::testing
