#include "database/schema/ledger_totals.h"

#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace schema {

std::string_view ledgerTotalsTableStatement() {
    // Month first: the statements read whole months as one range of the table's own order.
    return R"sql(CREATE TABLE IF NOT EXISTS _ledger_totals (
  month TEXT NOT NULL,
  account_id INTEGER NOT NULL,
  branch_id INTEGER NOT NULL,
  source_type TEXT NOT NULL,
  debit INTEGER NOT NULL DEFAULT 0,
  credit INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (month, account_id, branch_id, source_type)
) WITHOUT ROWID)sql";
}

// The statements below add (sign "+") or take away (sign "-") one line's part, or the parts of every line of
// one journal. ROUND works half away from zero, as the ledger rounds.
#define TESVAR_LT_UPSERT                                                                                        \
    " ON CONFLICT (month, account_id, branch_id, source_type) DO UPDATE SET debit = debit + excluded.debit, " \
    "credit = credit + excluded.credit;"

// One line (NEW or OLD) with the journal found by its journal_id.
#define TESVAR_LT_LINE(ROW, SIGN)                                                                                    \
    "INSERT INTO _ledger_totals (account_id, month, branch_id, source_type, debit, credit) SELECT " #ROW            \
    ".account_id, CASE WHEN j.id IS NULL THEN '' ELSE COALESCE(substr(" #ROW ".doc_date, 1, 7), '') END, "        \
    "COALESCE(" #ROW ".branch_id, 0), COALESCE(j.source_type, ''), " SIGN "CAST(ROUND(" #ROW                        \
    ".debit * 100) AS INTEGER), " SIGN "CAST(ROUND(" #ROW ".credit * 100) AS INTEGER) FROM (SELECT 1) "              \
    "LEFT JOIN journals j ON j.id = " #ROW ".journal_id WHERE 1" TESVAR_LT_UPSERT

// Every line of journal JOURNAL_ID, counted as if its journal had SOURCE (an SQL expression; NULL: no journal).
#define TESVAR_LT_JOURNAL(JOURNAL_ID, SOURCE, SIGN)                                                               \
    "INSERT INTO _ledger_totals (account_id, month, branch_id, source_type, debit, credit) SELECT l.account_id, " \
    "CASE WHEN (" SOURCE ") IS NULL THEN '' ELSE COALESCE(substr(l.doc_date, 1, 7), '') END, "                    \
    "COALESCE(l.branch_id, 0), COALESCE(" SOURCE ", ''), " SIGN "SUM(CAST(ROUND(l.debit * 100) AS INTEGER)), "     \
    SIGN "SUM(CAST(ROUND(l.credit * 100) AS INTEGER)) FROM journal_lines l WHERE l.journal_id = " JOURNAL_ID       \
    " GROUP BY 1, 2, 3, 4" TESVAR_LT_UPSERT

const StatementList& ledgerTotalsTriggerStatements() {
    static const StatementList statements = {
        // A line written over an existing one (INSERT OR REPLACE, as a device copy applies the server's rows)
        // replaces it without a delete trigger: its old part is taken away first.
        "CREATE TRIGGER IF NOT EXISTS tg_lt_line_replace BEFORE INSERT ON journal_lines "
        "WHEN EXISTS (SELECT 1 FROM journal_lines WHERE id = NEW.id) BEGIN "
        "INSERT INTO _ledger_totals (account_id, month, branch_id, source_type, debit, credit) SELECT o.account_id, "
        "CASE WHEN j.id IS NULL THEN '' ELSE COALESCE(substr(o.doc_date, 1, 7), '') END, COALESCE(o.branch_id, 0), "
        "COALESCE(j.source_type, ''), -CAST(ROUND(o.debit * 100) AS INTEGER), -CAST(ROUND(o.credit * 100) AS INTEGER) "
        "FROM journal_lines o LEFT JOIN journals j ON j.id = o.journal_id WHERE o.id = NEW.id" TESVAR_LT_UPSERT " END",
        "CREATE TRIGGER IF NOT EXISTS tg_lt_line_insert AFTER INSERT ON journal_lines BEGIN " TESVAR_LT_LINE(NEW, "") " END",
        "CREATE TRIGGER IF NOT EXISTS tg_lt_line_update AFTER UPDATE OF journal_id, account_id, debit, credit, doc_date, "
        "branch_id ON journal_lines WHEN NEW.journal_id IS NOT OLD.journal_id OR NEW.account_id IS NOT OLD.account_id OR "
        "NEW.debit IS NOT OLD.debit OR NEW.credit IS NOT OLD.credit OR substr(NEW.doc_date, 1, 7) IS NOT "
        "substr(OLD.doc_date, 1, 7) OR COALESCE(NEW.branch_id, 0) <> COALESCE(OLD.branch_id, 0) BEGIN " TESVAR_LT_LINE(OLD, "-")
            TESVAR_LT_LINE(NEW, "") " END",
        "CREATE TRIGGER IF NOT EXISTS tg_lt_line_delete AFTER DELETE ON journal_lines BEGIN " TESVAR_LT_LINE(OLD, "-") " END",
        // A journal's source type is the one part of a line's key the line does not carry. These run before the
        // journal changes, so the lines the journal's date and branch triggers move afterwards already count
        // under the new source. A journal inserted over its lines (a copy may write the lines first) or over
        // an older image of itself takes them from where they counted.
        "CREATE TRIGGER IF NOT EXISTS tg_lt_journal_insert BEFORE INSERT ON journals "
        "WHEN EXISTS (SELECT 1 FROM journal_lines WHERE journal_id = NEW.id) BEGIN "
        TESVAR_LT_JOURNAL("NEW.id", "(SELECT source_type FROM journals WHERE id = NEW.id)", "-")
            TESVAR_LT_JOURNAL("NEW.id", "NEW.source_type", "") " END",
        "CREATE TRIGGER IF NOT EXISTS tg_lt_journal_source BEFORE UPDATE OF source_type ON journals "
        "WHEN NEW.source_type IS NOT OLD.source_type BEGIN " TESVAR_LT_JOURNAL("OLD.id", "OLD.source_type", "-")
            TESVAR_LT_JOURNAL("OLD.id", "NEW.source_type", "") " END",
        "CREATE TRIGGER IF NOT EXISTS tg_lt_journal_delete BEFORE DELETE ON journals BEGIN "
        TESVAR_LT_JOURNAL("OLD.id", "OLD.source_type", "-") TESVAR_LT_JOURNAL("OLD.id", "NULL", "") " END",
    };
    return statements;
}

#undef TESVAR_LT_JOURNAL
#undef TESVAR_LT_LINE
#undef TESVAR_LT_UPSERT

}  // namespace schema

std::string ledgerLineHalalasSql(std::string_view column) {
    return "CAST(ROUND((" + std::string(column) + ") * 100) AS INTEGER)";
}

void rebuildLedgerTotals(DataGateway& gateway) {
    gateway.transaction([&] {
        gateway.batch({{"DELETE FROM _ledger_totals"},
                       {"INSERT INTO _ledger_totals (account_id, month, branch_id, source_type, debit, credit) "
                        "SELECT l.account_id, CASE WHEN j.id IS NULL THEN '' ELSE COALESCE(substr(l.doc_date, 1, 7), '') END, "
                        "COALESCE(l.branch_id, 0), COALESCE(j.source_type, ''), SUM(CAST(ROUND(l.debit * 100) AS INTEGER)), "
                        "SUM(CAST(ROUND(l.credit * 100) AS INTEGER)) FROM journal_lines l LEFT JOIN journals j ON j.id = "
                        "l.journal_id GROUP BY 1, 2, 3, 4"}});
    });
}

}  // namespace tesvar
