/*
 * Writes branches, accounts and journals with direct SQL, so a test gets the rows it names with no
 * service in between. Accounts must be added parent first, and before a journal that uses them,
 * because codes are turned into ids at insert time.
 */
#include "reports/tests/ledger_file_fixture.h"

namespace tesvar::testing {

LedgerFile::LedgerFile() {
    db().execute("DELETE FROM branches");
    db().execute("DELETE FROM accounts");
}

std::shared_ptr<DataGateway> LedgerFile::gateway() {
    // The empty deleter keeps the last holder from deleting the database, so the pointer must not
    // be used once this object is gone.
    return std::shared_ptr<DataGateway>(&db(), [](DataGateway*) {});
}

std::int64_t LedgerFile::account(const std::string& code, const std::string& parentCode, int level,
                                 const std::string& category, bool active, const std::string& name) {
    Value parent;
    if (!parentCode.empty()) parent = id(parentCode);
    return db().execute("INSERT INTO accounts (code, name, parent_id, level, category, is_active) VALUES (?, ?, ?, ?, ?, ?)",
                        {code, name.empty() ? "حساب " + code : name, parent, static_cast<std::int64_t>(level), category,
                         static_cast<std::int64_t>(active ? 1 : 0)});
}

std::int64_t LedgerFile::journal(const std::string& date, const std::vector<LedgerLine>& lines,
                                 std::optional<std::int64_t> branch) {
    // Numbers follow the row count: with three journals stored, the next is J4.
    const std::int64_t n = queryInt(db(), "SELECT COUNT(*) FROM journals") + 1;
    std::int64_t journal = 0;
    db().transaction([&] {
        journal = db().execute("INSERT INTO journals (doc_no, doc_date, source_type, branch_id) VALUES (?, ?, 'manual', ?)",
                               {"J" + std::to_string(n), date, branch ? Value(*branch) : Value()});
        std::int64_t lineNo = 0;
        // A line branch of 0 is stored as 0, distinct from no branch.
        for (const auto& l : lines)
            db().execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, branch_id) VALUES (?, ?, ?, ?, ?, ?)",
                         {journal, ++lineNo, id(l.code), l.debit, l.credit, l.branch ? Value(*l.branch) : Value()});
    });
    return journal;
}

void LedgerFile::branch(std::int64_t id, bool active) {
    // A second call with the same id replaces the row, which lets a test switch a branch's state.
    db().execute("INSERT OR REPLACE INTO branches (id, code, name, is_active) VALUES (?, ?, ?, ?)",
                 {id, "B" + std::to_string(id), "فرع " + std::to_string(id), static_cast<std::int64_t>(active ? 1 : 0)});
}

}  // namespace tesvar::testing
