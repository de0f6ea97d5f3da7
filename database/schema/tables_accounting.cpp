// Accounting and tourism ledger tables. Each table's CREATE TABLE statement is followed by its indexes.
// These texts are the stored file format: column order, types, defaults and index names are fixed.
#include "database/schema/item_document_counts.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/sales_item_totals.h"
#include "database/schema/schema.h"
#include "database/schema/schema_tables.h"

namespace tesvar::schema {

// The order of the list matters: SQLite refuses an index on a table that does not exist, so an
// index may stand anywhere after its table, as ix_jl_cost_center does well below journal_lines,
// but never before it. IF NOT EXISTS goes by name alone, so running the list again leaves an
// existing table as it is. A column added to a text here therefore reaches new files only, and an
// existing file needs an ALTER TABLE of its own. The list is built at the first call, when the
// three table statement functions are called once.
const StatementList& accountingTables() {
    // The keys decide what a file can hold twice. currency_rates takes one rate per currency and
    // day, and accounts.code may not repeat, while currencies.code may. ntmp_map gives an account
    // one number, yet several accounts may share a number. ntmp_facilities is unique by branch and
    // ntmp_docs by branch and day, and their branch_id is NOT NULL with default 0: SQLite counts
    // NULLs as distinct in a unique index, so rows with a NULL branch could pile up for one day,
    // whereas a second row for branch 0 is refused.
    static const StatementList statements = {
        R"sql(CREATE TABLE IF NOT EXISTS currencies (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  symbol TEXT,
  rate REAL NOT NULL DEFAULT 1,
  is_base INTEGER NOT NULL DEFAULT 0,
  frac_name TEXT,
  frac_ratio INTEGER NOT NULL DEFAULT 100
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS currency_rates (
  currency_id INTEGER NOT NULL,
  on_date TEXT NOT NULL,
  rate REAL NOT NULL DEFAULT 1,
  note TEXT,
  user_id INTEGER,
  created_at TEXT,
  PRIMARY KEY (currency_id, on_date)
))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_crate_date ON currency_rates(on_date))sql",
        R"sql(CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  name_lat TEXT,
  parent_id INTEGER,
  level INTEGER NOT NULL DEFAULT 1,
  acc_type TEXT NOT NULL DEFAULT 'normal',
  nature TEXT NOT NULL DEFAULT 'debit',
  category TEXT NOT NULL DEFAULT 'asset',
  currency_id INTEGER,
  party_kind TEXT,
  credit_limit REAL NOT NULL DEFAULT 0,
  budget_debit REAL NOT NULL DEFAULT 0,
  budget_credit REAL NOT NULL DEFAULT 0,
  cost_center_required INTEGER NOT NULL DEFAULT 0,
  cost_center_id INTEGER,
  security_level INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  notes TEXT,
  closing_account_id INTEGER,
  hide_in_search INTEGER NOT NULL DEFAULT 0,
  budget_currency_id INTEGER,
  budget_rate REAL NOT NULL DEFAULT 1,
  fs_income TEXT,
  fs_equity TEXT,
  fs_position TEXT,
  fs_cashflow TEXT,
  last_reconciled TEXT
))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_accounts_parent ON accounts(parent_id))sql",
        kAccountsByParentDigitCodeIndexSql,
        R"sql(CREATE UNIQUE INDEX IF NOT EXISTS ux_accounts_code ON accounts(code))sql",
        R"sql(CREATE TABLE IF NOT EXISTS cost_centers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  parent_id INTEGER,
  budget REAL NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  notes TEXT
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS doc_cost_centers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  doc_type TEXT NOT NULL,
  doc_id INTEGER NOT NULL,
  cost_center_id INTEGER NOT NULL,
  amount REAL NOT NULL DEFAULT 0,
  note TEXT
))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_doc_cc_doc ON doc_cost_centers(doc_type, doc_id))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_doc_cc_center ON doc_cost_centers(cost_center_id))sql",
        R"sql(CREATE TABLE IF NOT EXISTS journals (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  doc_no TEXT NOT NULL,
  ref_no TEXT,
  entry_no TEXT,
  doc_date TEXT NOT NULL,
  description TEXT,
  shift_id INTEGER,
  source_type TEXT NOT NULL DEFAULT 'manual',
  source_id INTEGER,
  is_auto INTEGER NOT NULL DEFAULT 0,
  total_debit REAL NOT NULL DEFAULT 0,
  total_credit REAL NOT NULL DEFAULT 0,
  branch_id INTEGER,
  user_id INTEGER,
  currency_id INTEGER,
  rate REAL NOT NULL DEFAULT 1,
  created_at TEXT
))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_jr_date ON journals(doc_date))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_jr_source ON journals(source_type, source_id))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_jr_type_date ON journals(source_type, doc_date))sql",
        R"sql(CREATE TABLE IF NOT EXISTS journal_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  journal_id INTEGER NOT NULL,
  line_no INTEGER NOT NULL DEFAULT 1,
  account_id INTEGER NOT NULL,
  description TEXT,
  debit REAL NOT NULL DEFAULT 0,
  credit REAL NOT NULL DEFAULT 0,
  currency_id INTEGER,
  rate REAL NOT NULL DEFAULT 1,
  cost_center_id INTEGER,
  partner_id INTEGER,
  branch_id INTEGER,
  doc_date TEXT
))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_jl_journal ON journal_lines(journal_id))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_jl_account ON journal_lines(account_id))sql",
        ledgerTotalsTableStatement(),
        salesItemTotalsTableStatement(),
        itemDocumentCountsTableStatement(),
        R"sql(CREATE TABLE IF NOT EXISTS tax_rates (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  rate REAL NOT NULL DEFAULT 0,
  kind TEXT NOT NULL DEFAULT 'vat',
  account_id INTEGER,
  is_default INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  notes TEXT
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS assets (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  item_id INTEGER,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  serial TEXT,
  purchase_date TEXT,
  cost REAL NOT NULL DEFAULT 0,
  salvage REAL NOT NULL DEFAULT 0,
  life_years REAL NOT NULL DEFAULT 0,
  method TEXT NOT NULL DEFAULT 'straight',
  accum_depr REAL NOT NULL DEFAULT 0,
  cost_center_id INTEGER,
  is_disposed INTEGER NOT NULL DEFAULT 0,
  notes TEXT,
  account_id INTEGER
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS asset_depr (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  asset_id INTEGER NOT NULL,
  doc_date TEXT NOT NULL,
  period TEXT,
  amount REAL NOT NULL DEFAULT 0,
  accum_after REAL NOT NULL DEFAULT 0,
  journal_id INTEGER,
  notes TEXT
))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_depr_asset ON asset_depr(asset_id))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_depr_date ON asset_depr(doc_date, asset_id))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_jl_cost_center ON journal_lines(cost_center_id))sql",
        R"sql(CREATE TABLE IF NOT EXISTS ntmp_facilities (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  branch_id INTEGER NOT NULL DEFAULT 0,
  license_no TEXT,
  facility_id TEXT NOT NULL DEFAULT '',
  facility_secret TEXT,
  device_id TEXT,
  test_passed INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  updated_at TEXT
))sql",
        R"sql(CREATE UNIQUE INDEX IF NOT EXISTS ux_ntmp_facility_branch ON ntmp_facilities(branch_id))sql",
        R"sql(CREATE TABLE IF NOT EXISTS ntmp_accounts (
  account_number TEXT PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '',
  name_ar TEXT,
  normal_balance TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  fetched_at TEXT
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS ntmp_map (
  account_id INTEGER PRIMARY KEY,
  account_number TEXT NOT NULL,
  updated_at TEXT,
  source TEXT
))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_ntmp_map_num ON ntmp_map(account_number))sql",
        R"sql(CREATE TABLE IF NOT EXISTS ntmp_docs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  branch_id INTEGER NOT NULL DEFAULT 0,
  doc_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  lines INTEGER NOT NULL DEFAULT 0,
  sent_max_line INTEGER NOT NULL DEFAULT 0,
  sent_lines INTEGER NOT NULL DEFAULT 0,
  sent_debit REAL NOT NULL DEFAULT 0,
  sent_key INTEGER NOT NULL DEFAULT 0,
  total_debit REAL NOT NULL DEFAULT 0,
  total_credit REAL NOT NULL DEFAULT 0,
  hold_reason TEXT,
  attempts INTEGER NOT NULL DEFAULT 0,
  next_try TEXT,
  submitted_at TEXT,
  response_code TEXT,
  response_body TEXT,
  request_id TEXT,
  sent_key_v INTEGER NOT NULL DEFAULT 1,
  tried_max_line INTEGER NOT NULL DEFAULT 0
))sql",
        R"sql(CREATE UNIQUE INDEX IF NOT EXISTS ux_ntmp_day ON ntmp_docs(branch_id, doc_date))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_ntmp_status ON ntmp_docs(status))sql",
    };
    // No table written out here declares a foreign key, so SQLite lets an account be deleted while
    // journal_lines still name it; keeping such references whole is left to the code that writes.
    // Amounts are REAL, which is binary: 0.1 + 0.2 does not equal 0.3 exactly, so sums are to be
    // compared through sqlRoundedAmount and not with a bare equals sign. The reference returned is
    // to the one list, which lives until the program ends, so a caller may keep it; threads that
    // meet at the first call wait for the same construction.
    return statements;
}

}  // namespace tesvar::schema
