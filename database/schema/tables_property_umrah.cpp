/*
 * Supplies the SQL that creates the property and Umrah tables, then the SQL for a full-text index
 * over the pilgrims, as two ordered lists that are built on first use and handed out by reference;
 * nothing is executed here. The first list also creates search_pilgrims_pending, the table that
 * ties the two together. Triggers from the second list write a pilgrim's id there when a row of
 * umr_pilgrims is added, removed or updated in a searched column, and catchUpTextIndexSlice later
 * carries those rows into search_pilgrims and takes them off the list. The first list has to run
 * before the second, whose triggers and closing INSERT need umr_pilgrims.
 */
#include "database/schema/schema_tables.h"

// Property and Umrah tables: the rest of the hotel module list, after the hotel tables.
// The texts are the stored file format: names, order, types and defaults must not change.

namespace tesvar::schema {

// The statements all say IF NOT EXISTS, so running the list on a file that already has the tables
// leaves them and their rows alone. It also means that a column added to one of these texts
// reaches new files only; an existing table would need its own ALTER TABLE. No foreign keys are
// declared: columns such as unit_id and booking_id are plain integers, which SQLite neither checks
// against another table nor follows when a row is deleted. Code that deletes a umr_bookings row
// therefore has to deal with its rows in umr_payments and umr_booking_pilgrims itself.
const StatementList& propertyUmrahTables() {
    // Filled once, on the first call; C++ guarantees that concurrent first callers wait for the
    // one initialisation. An index stands after its table because CREATE INDEX fails while the
    // table does not exist. Column order inside an index matters too: ix_prop_leases_unit on
    // (unit_id, status) serves a search by unit, or by unit and status, but not a plain lookup by
    // status alone. The raw literals here have no delimiter word, so the first closing parenthesis
    // directly followed by a double quote ends the text; SQL containing that pair needs a
    // delimiter, as the system tables use.
    static const StatementList statements = {
        R"(CREATE TABLE IF NOT EXISTS prop_buildings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'residential',
  city TEXT,
  district TEXT,
  address TEXT,
  deed_no TEXT,
  has_association INTEGER NOT NULL DEFAULT 0,
  cost_center_id INTEGER,
  notes TEXT,
  is_active INTEGER NOT NULL DEFAULT 1
))",
        R"(CREATE TABLE IF NOT EXISTS prop_units (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  building_id INTEGER NOT NULL,
  unit_no TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'apartment',
  floor TEXT,
  area REAL NOT NULL DEFAULT 0,
  rooms INTEGER NOT NULL DEFAULT 0,
  furnished INTEGER NOT NULL DEFAULT 0,
  room_id INTEGER,
  status TEXT NOT NULL DEFAULT 'vacant',
  rent_amount REAL NOT NULL DEFAULT 0,
  electricity_no TEXT,
  water_no TEXT,
  notes TEXT,
  is_active INTEGER NOT NULL DEFAULT 1
))",
        "CREATE INDEX IF NOT EXISTS ix_prop_units_bld ON prop_units(building_id)",
        R"(CREATE TABLE IF NOT EXISTS prop_owners (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  partner_id INTEGER,
  name TEXT NOT NULL,
  id_no TEXT,
  mobile TEXT,
  iban TEXT,
  mgmt_fee_rate REAL NOT NULL DEFAULT 0,
  notes TEXT
))",
        R"(CREATE TABLE IF NOT EXISTS prop_unit_owners (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  unit_id INTEGER NOT NULL,
  owner_id INTEGER NOT NULL,
  share REAL NOT NULL DEFAULT 100
))",
        R"(CREATE TABLE IF NOT EXISTS prop_leases (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  lease_no TEXT NOT NULL DEFAULT '',
  ejar_no TEXT,
  unit_id INTEGER NOT NULL,
  tenant_partner_id INTEGER NOT NULL,
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  rent REAL NOT NULL DEFAULT 0,
  frequency TEXT NOT NULL DEFAULT 'monthly',
  commercial INTEGER NOT NULL DEFAULT 0,
  deposit REAL NOT NULL DEFAULT 0,
  deposit_paid REAL NOT NULL DEFAULT 0,
  services_fee REAL NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'active',
  renew_of INTEGER,
  ended_at TEXT,
  notes TEXT,
  created_at TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_prop_leases_unit ON prop_leases(unit_id, status)",
        R"(CREATE TABLE IF NOT EXISTS prop_rent_schedule (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  lease_id INTEGER NOT NULL,
  no INTEGER NOT NULL DEFAULT 1,
  due_date TEXT NOT NULL,
  period_from TEXT,
  period_to TEXT,
  amount REAL NOT NULL DEFAULT 0,
  services REAL NOT NULL DEFAULT 0,
  vat REAL NOT NULL DEFAULT 0,
  invoice_id INTEGER,
  paid REAL NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'due'
))",
        "CREATE INDEX IF NOT EXISTS ix_prop_rent_due ON prop_rent_schedule(due_date, status)",
        "CREATE INDEX IF NOT EXISTS ix_prop_rent_lease ON prop_rent_schedule(lease_id)",
        R"(CREATE TABLE IF NOT EXISTS prop_technicians (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  mobile TEXT,
  specialty TEXT,
  partner_id INTEGER,
  staff_id INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1
))",
        R"(CREATE TABLE IF NOT EXISTS prop_maint_requests (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  req_no TEXT NOT NULL DEFAULT '',
  unit_id INTEGER,
  room_id INTEGER,
  building_id INTEGER,
  category TEXT,
  priority TEXT NOT NULL DEFAULT 'normal',
  description TEXT NOT NULL,
  technician_id INTEGER,
  status TEXT NOT NULL DEFAULT 'open',
  cost REAL NOT NULL DEFAULT 0,
  charge_to TEXT NOT NULL DEFAULT 'company',
  opened_at TEXT,
  closed_at TEXT,
  journal_id INTEGER,
  invoice_id INTEGER,
  plan_id INTEGER,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_prop_maint ON prop_maint_requests(status)",
        R"(CREATE TABLE IF NOT EXISTS prop_maint_plans (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  building_id INTEGER,
  unit_id INTEGER,
  every_days INTEGER NOT NULL DEFAULT 90,
  next_date TEXT NOT NULL,
  technician_id INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1
))",
        R"(CREATE TABLE IF NOT EXISTS prop_meters (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  unit_id INTEGER NOT NULL,
  kind TEXT NOT NULL DEFAULT 'electricity',
  meter_no TEXT
))",
        R"(CREATE TABLE IF NOT EXISTS prop_utility_bills (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  meter_id INTEGER NOT NULL,
  period TEXT NOT NULL,
  amount REAL NOT NULL DEFAULT 0,
  charge_to TEXT NOT NULL DEFAULT 'tenant',
  invoice_id INTEGER,
  journal_id INTEGER
))",
        R"(CREATE TABLE IF NOT EXISTS prop_assoc_charges (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  unit_id INTEGER NOT NULL,
  period TEXT NOT NULL,
  amount REAL NOT NULL DEFAULT 0,
  paid REAL NOT NULL DEFAULT 0,
  invoice_id INTEGER,
  partner_id INTEGER
))",
        R"(CREATE TABLE IF NOT EXISTS prop_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  lease_id INTEGER NOT NULL,
  pay_date TEXT NOT NULL,
  amount REAL NOT NULL DEFAULT 0,
  method TEXT,
  reference TEXT,
  journal_id INTEGER,
  user_id INTEGER,
  created_at TEXT
))",
        "CREATE INDEX IF NOT EXISTS ix_prop_payments ON prop_payments(lease_id)",
        R"(CREATE TABLE IF NOT EXISTS prop_owner_payouts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL,
  pay_date TEXT NOT NULL,
  amount REAL NOT NULL DEFAULT 0,
  method TEXT,
  journal_id INTEGER,
  notes TEXT,
  user_id INTEGER
))",
        R"(CREATE TABLE IF NOT EXISTS umr_packages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'umrah',
  season TEXT,
  nights_makkah INTEGER NOT NULL DEFAULT 0,
  nights_madinah INTEGER NOT NULL DEFAULT 0,
  hotel_makkah TEXT,
  hotel_madinah TEXT,
  meals TEXT NOT NULL DEFAULT 'RO',
  transport TEXT,
  includes TEXT,
  price_quad REAL NOT NULL DEFAULT 0,
  price_triple REAL NOT NULL DEFAULT 0,
  price_double REAL NOT NULL DEFAULT 0,
  price_single REAL NOT NULL DEFAULT 0,
  price_child REAL NOT NULL DEFAULT 0,
  price_infant REAL NOT NULL DEFAULT 0,
  vat_rate REAL NOT NULL DEFAULT 15,
  notes TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT
))",
        R"(CREATE TABLE IF NOT EXISTS umr_departures (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL DEFAULT '',
  package_id INTEGER NOT NULL,
  depart_date TEXT NOT NULL,
  return_date TEXT NOT NULL,
  capacity INTEGER NOT NULL DEFAULT 0,
  flight_out TEXT,
  flight_back TEXT,
  leader_name TEXT,
  leader_mobile TEXT,
  status TEXT NOT NULL DEFAULT 'open',
  cost_center_id INTEGER,
  notes TEXT,
  created_at TEXT
))",
        "CREATE INDEX IF NOT EXISTS ix_umr_dep_date ON umr_departures(depart_date)",
        R"(CREATE TABLE IF NOT EXISTS umr_agents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  mobile TEXT,
  city TEXT,
  commission_rate REAL NOT NULL DEFAULT 0,
  partner_id INTEGER,
  notes TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT
))",
        R"(CREATE TABLE IF NOT EXISTS umr_pilgrims (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  file_no TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  name_en TEXT,
  gender TEXT,
  birth_date TEXT,
  nationality TEXT,
  id_type TEXT NOT NULL DEFAULT 'national',
  id_no TEXT,
  passport_no TEXT,
  passport_issue TEXT,
  passport_expiry TEXT,
  mobile TEXT,
  email TEXT,
  city TEXT,
  mahram_id INTEGER,
  mahram_relation TEXT,
  vaccine_date TEXT,
  agent_id INTEGER,
  partner_id INTEGER,
  notes TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT
))",
        "CREATE INDEX IF NOT EXISTS ix_umr_pilgrims_passport ON umr_pilgrims(passport_no)",
        "CREATE INDEX IF NOT EXISTS ix_umr_pilgrims_mobile ON umr_pilgrims(mobile)",
        // The pilgrims whose searched columns changed since the pilgrims' text index last read them.
        R"(CREATE TABLE IF NOT EXISTS search_pilgrims_pending (
  pilgrim_id INTEGER PRIMARY KEY
))",
        R"(CREATE TABLE IF NOT EXISTS umr_bookings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  booking_no TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'quote',
  departure_id INTEGER NOT NULL,
  partner_id INTEGER,
  agent_id INTEGER,
  lead_id INTEGER,
  contact_name TEXT NOT NULL DEFAULT '',
  contact_mobile TEXT,
  quote_valid_until TEXT,
  subtotal REAL NOT NULL DEFAULT 0,
  discount REAL NOT NULL DEFAULT 0,
  commission REAL NOT NULL DEFAULT 0,
  vat REAL NOT NULL DEFAULT 0,
  total REAL NOT NULL DEFAULT 0,
  invoice_id INTEGER,
  paid REAL NOT NULL DEFAULT 0,
  cancel_reason TEXT,
  notes TEXT,
  created_at TEXT,
  confirmed_at TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_umr_bookings_dep ON umr_bookings(departure_id, status)",
        R"(CREATE TABLE IF NOT EXISTS umr_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  booking_id INTEGER NOT NULL,
  amount REAL NOT NULL,
  method TEXT NOT NULL DEFAULT 'cash',
  voucher_id INTEGER,
  at TEXT NOT NULL,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_umr_payments ON umr_payments(booking_id)",
        R"(CREATE TABLE IF NOT EXISTS umr_booking_pilgrims (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  booking_id INTEGER NOT NULL,
  pilgrim_id INTEGER NOT NULL,
  room TEXT NOT NULL DEFAULT 'quad',
  price REAL NOT NULL DEFAULT 0,
  visa_status TEXT NOT NULL DEFAULT 'new',
  visa_no TEXT,
  visa_date TEXT,
  room_makkah TEXT,
  room_madinah TEXT,
  bus_no TEXT,
  seat_no TEXT,
  notes TEXT
))",
        "CREATE INDEX IF NOT EXISTS ix_umr_bp_booking ON umr_booking_pilgrims(booking_id)",
        "CREATE INDEX IF NOT EXISTS ix_umr_bp_pilgrim ON umr_booking_pilgrims(pilgrim_id)",
        R"(CREATE TABLE IF NOT EXISTS umr_visa_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  bp_id INTEGER NOT NULL,
  from_status TEXT,
  to_status TEXT NOT NULL,
  note TEXT,
  at TEXT NOT NULL,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_umr_visa_log ON umr_visa_log(bp_id)",
        R"(CREATE TABLE IF NOT EXISTS umr_documents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pilgrim_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  received INTEGER NOT NULL DEFAULT 1,
  file_path TEXT,
  expiry TEXT,
  note TEXT,
  at TEXT
))",
        "CREATE INDEX IF NOT EXISTS ix_umr_docs ON umr_documents(pilgrim_id)",
        R"(CREATE TABLE IF NOT EXISTS umr_costs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  departure_id INTEGER NOT NULL,
  kind TEXT NOT NULL DEFAULT 'other',
  supplier_partner_id INTEGER,
  description TEXT NOT NULL DEFAULT '',
  amount REAL NOT NULL DEFAULT 0,
  vat_rate REAL NOT NULL DEFAULT 15,
  invoice_id INTEGER,
  created_at TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_umr_costs_dep ON umr_costs(departure_id)",
        R"(CREATE TABLE IF NOT EXISTS umr_journey (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  bp_id INTEGER NOT NULL,
  stage TEXT NOT NULL,
  done_at TEXT NOT NULL,
  note TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_umr_journey ON umr_journey(bp_id, stage)",
        R"(CREATE TABLE IF NOT EXISTS umr_requests (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  request_no TEXT NOT NULL DEFAULT '',
  departure_id INTEGER,
  booking_id INTEGER,
  pilgrim_id INTEGER,
  kind TEXT NOT NULL DEFAULT 'other',
  priority INTEGER NOT NULL DEFAULT 2,
  details TEXT NOT NULL DEFAULT '',
  location TEXT,
  status TEXT NOT NULL DEFAULT 'open',
  assigned_to INTEGER,
  assigned_at TEXT,
  started_at TEXT,
  done_at TEXT,
  resolution TEXT,
  opened_at TEXT NOT NULL,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_umr_requests ON umr_requests(status, opened_at)",
    };
    // The reference stays valid for the rest of the program, so a caller needs no copy. A default
    // applies only when the column is left out of the INSERT: a umr_payments row given just
    // booking_id 7, amount 500 and a value for at gets method 'cash', while passing NULL for
    // method fails on NOT NULL. Times have no default either, so created_at stays NULL unless the
    // writer sets it. Dates are TEXT and compare as strings, so ranges and sorting on depart_date
    // or due_date follow the calendar only if the stored text is year first and zero-padded.
    return statements;
}

// The update trigger lists both ids because an id can itself change: for 5 becoming 9, the
// catch-up deletes index rows 5 and 9 and inserts only 9, since 5 is gone from umr_pilgrims. When
// the id stays the same, the second insert meets the primary key and is ignored, as is a pilgrim
// already waiting. A deleted pilgrim is listed as well, so that the catch-up removes its index row
// and finds nothing to put back. The column names must agree with the pilgrims entry in
// textIndexTables, and a newly searched column also belongs in UPDATE OF, or its edits go
// unnoticed.
const StatementList& pilgrimTextIndexStatements() {
    // Kept as the item search's index is: the triggers note the changed pilgrims, the search catches the
    // index up before it reads.
    static const StatementList statements = {
        "CREATE VIRTUAL TABLE IF NOT EXISTS search_pilgrims USING fts5(name, name_en, file_no, passport_no, id_no, mobile, "
        "tokenize = 'trigram')",
        "CREATE TRIGGER IF NOT EXISTS tg_search_pilgrims_insert AFTER INSERT ON umr_pilgrims BEGIN "
        "INSERT OR IGNORE INTO search_pilgrims_pending (pilgrim_id) VALUES (NEW.id); END",
        "CREATE TRIGGER IF NOT EXISTS tg_search_pilgrims_update AFTER UPDATE OF id, name, name_en, file_no, passport_no, "
        "id_no, mobile ON umr_pilgrims BEGIN "
        "INSERT OR IGNORE INTO search_pilgrims_pending (pilgrim_id) VALUES (OLD.id); "
        "INSERT OR IGNORE INTO search_pilgrims_pending (pilgrim_id) VALUES (NEW.id); END",
        "CREATE TRIGGER IF NOT EXISTS tg_search_pilgrims_delete AFTER DELETE ON umr_pilgrims BEGIN "
        "INSERT OR IGNORE INTO search_pilgrims_pending (pilgrim_id) VALUES (OLD.id); END",
        // The pilgrims of an older file enter the index during the upgrade, not at the first search.
        "INSERT INTO search_pilgrims (rowid, name, name_en, file_no, passport_no, id_no, mobile) "
        "SELECT id, name, name_en, file_no, passport_no, id_no, mobile FROM umr_pilgrims "
        "WHERE id NOT IN (SELECT rowid FROM search_pilgrims)",
    };
    // The closing INSERT comes after the virtual table it fills, and its NOT IN makes it
    // repeatable: with 100 pilgrims of whom 98 are indexed, it adds 2, and on the next run none.
    // It does not refresh a row that is already indexed; changed texts arrive through the pending
    // list alone. A pilgrim who is both added here and still pending is not doubled, because the
    // catch-up deletes by rowid before it inserts. The index rowid has to equal umr_pilgrims.id,
    // since that deletion and the candidate queries match on it. With the trigram tokenizer, a
    // MATCH term under three characters finds nothing.
    return statements;
}

}  // namespace tesvar::schema
