#pragma once
// The company schema as data: one statement list per area, each table's CREATE TABLE IF NOT EXISTS followed
// by its indexes, in the order the stored file format fixes. The schema engine joins them into the three
// versioned lists (core, hotel module, clinic module).

#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_statement.h"

namespace tesvar {
class DataGateway;
}

namespace tesvar::schema {

using StatementList = std::vector<std::string_view>;

// Core list (app_meta schema_version).
const StatementList& systemTables();          // system, access and shared tables
const StatementList& accountingTables();      // accounting and tourism ledger tables
const StatementList& itemStockTables();       // item, stock and manufacturing tables
const StatementList& tradeTables();           // partner, trading document, point-of-sale and e-invoicing tables
const StatementList& hrOrganisationTables();  // HR organisation and employee tables
const StatementList& hrPayrollTables();       // HR attendance, leave, loan and payroll tables

// Clinic module list (app_meta clinic_schema_version).
const StatementList& healthTables();          // clinic, hospital, laboratory and pharmacy tables
const StatementList& insuranceCrmTables();    // insurance, CRM, messaging and instalment-payment tables
// The text index of the patients list's search over names and mobiles, with the triggers that note the changed
// patients. Run with errors ignored after the clinic module's statements: a file whose SQLite lacks the
// trigram tokenizer searches without it.
const StatementList& patientTextIndexStatements();
// The same for the pilgrims register's search, after the hotel module's statements.
const StatementList& pilgrimTextIndexStatements();
// The kept state of an order on the laboratory's or radiology's worklist (visit_orders.worklist_open: 1 while
// it waits there): the index of the open orders and the triggers that keep the state in the statement that
// changes what it depends on. A new file gets them with the clinic seed, an older one from the upgrade step
// that adds the column, after the fill below.
const StatementList& orderWorklistStatements();
// Sets every order's kept state from its rows.
extern const char* const kOrderWorklistFillSql;

// Hotel module list (app_meta hotel_schema_version).
const StatementList& hotelTables();
const StatementList& propertyUmrahTables();

// Rows a new hotel or clinic module schema starts with.
std::vector<SqlStatement> hotelSeedStatements();
std::vector<SqlStatement> clinicSeedStatements();

// Parts of the clinic seed that the clinic upgrade steps run again on older files: the radiology report
// templates (clinic step 2), the CRM indexes, lead sources and message templates (step 8), and the CRM
// contact indexes with the lead module backfill (step 9).
std::vector<SqlStatement> radiologyTemplateSeed();
std::vector<SqlStatement> crmSeedStatements();
std::vector<SqlStatement> crmContactIndexStatements();

// The tables whose names begin with "_" that are the company schema's own, not the data server's private
// ones: the totals and counts its triggers keep of the rows they count, which travel with those rows.
const std::vector<std::string_view>& keptTotalsTables();
// Fills again, as the upgrade step that made it filled it, each of those tables found without a row while
// the rows it counts are there (lost, or made again empty by the upgrade's statements). Errors ignored.
void refillEmptyKeptTables(DataGateway& gateway);

// Core indexes created after the upgrade steps, because some of them cover columns that only those steps
// add to older files. Run with errors ignored.
const StatementList& postUpgradeIndexStatements();
// The lines by account and journal with their dates, branches and amounts (one of the post-upgrade indexes).
inline constexpr const char* kJournalLinesByAccountJournalIndex =
    "CREATE INDEX IF NOT EXISTS ix_jl_account_journal_dates ON journal_lines(account_id, journal_id, doc_date, branch_id, "
    "debit, credit)";
// The lines by account, date and journal with their branches and amounts: the receivables ageing reads a
// partner's balance and its latest journals from one range of it, newest journals at its end.
inline constexpr const char* kJournalLinesByAccountDateJournalIndex =
    "CREATE INDEX IF NOT EXISTS ix_jl_account_date_journal ON journal_lines(account_id, doc_date, journal_id, "
    "branch_id, debit, credit)";
// A line whose date is not a plain calendar day "yyyy-MM-dd" (with anything after it): such a date does not
// sort among the others as its day does, so the ageing takes its account's journals one by one. The index of
// those lines is empty in a file the program wrote; a reader repeats the condition word for word.
inline constexpr const char* kJournalLineOddDateCondition =
    "doc_date IS NOT NULL AND NOT (doc_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' AND "
    "date(julianday(substr(doc_date, 1, 10))) IS substr(doc_date, 1, 10))";
inline constexpr const char* kJournalLinesOddDatesIndexName = "ix_jl_odd_dates";
// The ledger totals by account and month: the ageing sums each partner's months before its latest journals.
inline constexpr const char* kLedgerTotalsByAccountIndex =
    "CREATE INDEX IF NOT EXISTS ix_ledger_totals_account ON _ledger_totals(account_id, month, branch_id, debit, credit)";
std::string journalLinesOddDatesIndexSql();

// The trigger that refuses to delete an item anything still refers to. Run after the post-upgrade indexes,
// with errors ignored.
std::string_view itemsKeepTracedTriggerStatement();

}  // namespace tesvar::schema
