// System, access and shared tables. Each table's CREATE TABLE statement is followed by its indexes.
// These texts are the stored file format: column order, types, defaults and index names are fixed.
#include "database/schema/schema_tables.h"

namespace tesvar::schema {

// Several rules are kept by the keys rather than by code. role_perms and user_perms hold one row
// per pair, so a second INSERT for the same role and perm fails and a change has to be an update
// or upsert; allowed falls back to 1 for a role but must be given for a user. username is unique
// under SQLite's default case-sensitive comparison, so 'admin' and 'Admin' are two users.
// ux_sync_uuid refuses to queue one op_uuid twice, while sync_conflicts may hold several rows for
// it.
const StatementList& systemTables() {
    // The sql delimiter lets a text contain a parenthesis followed by a double quote without
    // ending the literal. ix_sync_status on (status, seq) lets the rows of one status be read in
    // seq order without a sort. The defaults '{}' and '[]' are valid empty JSON, so a reader that
    // parses options or args needs no special case for a row that left them out.
    static const StatementList statements = {
        R"sql(CREATE TABLE IF NOT EXISTS app_meta (
  k TEXT PRIMARY KEY,
  v TEXT
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS settings (
  k TEXT PRIMARY KEY,
  v TEXT
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS roles (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  is_admin INTEGER NOT NULL DEFAULT 0,
  notes TEXT
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS role_perms (
  role_id INTEGER NOT NULL,
  perm TEXT NOT NULL,
  allowed INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (role_id, perm)
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS user_perms (
  user_id INTEGER NOT NULL,
  perm TEXT NOT NULL,
  allowed INTEGER NOT NULL,
  PRIMARY KEY (user_id, perm)
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  full_name TEXT NOT NULL DEFAULT '',
  role_id INTEGER,
  branch_id INTEGER,
  security_level INTEGER NOT NULL DEFAULT 0,
  allowed_warehouses TEXT NOT NULL DEFAULT '',
  allowed_cost_centers TEXT NOT NULL DEFAULT '',
  allowed_cash_boxes TEXT NOT NULL DEFAULT '',
  max_discount REAL NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  must_change_pwd INTEGER NOT NULL DEFAULT 0,
  last_login TEXT,
  recovery_hash TEXT
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS audit_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at TEXT NOT NULL,
  user_id INTEGER,
  action TEXT NOT NULL,
  entity TEXT,
  entity_id INTEGER,
  details TEXT
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS branches (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  city TEXT,
  postal_code TEXT,
  country TEXT,
  mobile TEXT,
  tax_number TEXT,
  building_no TEXT,
  street TEXT,
  district TEXT,
  extra_no TEXT,
  is_active INTEGER NOT NULL DEFAULT 1
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS sequences (
  name TEXT PRIMARY KEY,
  prefix TEXT NOT NULL DEFAULT '',
  next_no INTEGER NOT NULL DEFAULT 1
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS print_templates (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'invoice',
  paper TEXT NOT NULL DEFAULT 'a4',
  options TEXT NOT NULL DEFAULT '{}',
  is_default INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT
))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_templates_kind ON print_templates(kind, is_default))sql",
        R"sql(CREATE TABLE IF NOT EXISTS media_files (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE,
  mime TEXT,
  size INTEGER NOT NULL DEFAULT 0,
  sha TEXT,
  data TEXT NOT NULL,
  created_at TEXT
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS sync_queue (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  op_uuid TEXT NOT NULL,
  device_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  sql TEXT NOT NULL,
  args TEXT NOT NULL DEFAULT '[]',
  entity TEXT,
  created_at TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  tries INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  sent_at TEXT
))sql",
        R"sql(CREATE UNIQUE INDEX IF NOT EXISTS ux_sync_uuid ON sync_queue(op_uuid))sql",
        R"sql(CREATE INDEX IF NOT EXISTS ix_sync_status ON sync_queue(status, seq))sql",
        R"sql(CREATE TABLE IF NOT EXISTS sync_conflicts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  op_uuid TEXT NOT NULL,
  entity TEXT,
  sql TEXT NOT NULL,
  args TEXT NOT NULL DEFAULT '[]',
  server_error TEXT,
  detected_at TEXT NOT NULL,
  resolution TEXT NOT NULL DEFAULT 'pending',
  resolved_at TEXT
))sql",
        R"sql(CREATE TABLE IF NOT EXISTS sync_meta (
  k TEXT PRIMARY KEY,
  v TEXT
))sql",
    };
    // Callers share this one list and should run it from first to last: an index statement moved
    // ahead of its table fails on a new file, although it would pass on a file that already has
    // the table. A new sequences row given only a name starts with next_no 1 and an empty prefix.
    return statements;
}

}  // namespace tesvar::schema
