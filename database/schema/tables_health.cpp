/*
 * Gives the clinic tables as a list of SQL texts, and two further lists of triggers and indexes
 * that keep derived data in step with those tables. One derived value is
 * visit_orders.worklist_open, worked out by a rule that two macros paste into the fill statement
 * and into each worklist trigger. The other is the patients' text index, for which triggers note
 * the changed patients in a pending table. The table list has to run before the other two, since
 * their triggers are attached to its tables, and each list is built once and then shared.
 */
#include "database/schema/schema_tables.h"
#include "database/schema/text_indexes.h"

// Clinic, hospital, laboratory and pharmacy tables of the clinic module list.
// Indexes on columns that the clinic module added later (the CRM columns of patients and appointments) are
// not here: they are created with the clinic seed rows, or by the upgrade step that adds their columns.
// The texts are the stored file format: names, order, types and defaults must not change.

namespace tesvar::schema {

// Several rules are held by unique indexes, so a second row conflicts at the insert whichever code
// writes it: a file_no belongs to one patient, a service code to one service, an order has at most
// one lab sample and one radiology report, a barcode is used once, and a sample has one
// lab_results row per test. The plain indexes only speed reading. ix_appointments_day, for one,
// lets two appointments of a doctor stand at the same day and start time, and ix_ext_prescriptions
// accepts the same source and ext_no twice, so the database itself will not report either.
const StatementList& healthTables() {
    // Statuses, categories and times are plain TEXT without CHECK rules, and SQLite compares them
    // character by character. The worklist rule below looks for 'lab', 'radiology', 'cancelled',
    // 'verified' and 'rejected' exactly, so a category stored as 'Lab' would count as neither
    // kind. Times sort properly only with leading zeros: '09:00' comes before '10:00', but '9:00'
    // comes after it. Measurements such as temp, pulse and ref_low may be NULL, which keeps a
    // value that was not given apart from a real 0. A column's DEFAULT applies only when the
    // insert leaves the column out.
    static const StatementList statements = {
        R"(CREATE TABLE IF NOT EXISTS clinics (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  name_en TEXT,
  specialty TEXT,
  cost_center_id INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1
))",
        R"(CREATE TABLE IF NOT EXISTS doctors (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  name_en TEXT,
  clinic_id INTEGER,
  user_id INTEGER,
  specialty TEXT,
  license_no TEXT,
  commission_rate REAL NOT NULL DEFAULT 0,
  slot_minutes INTEGER NOT NULL DEFAULT 15,
  consult_service_id INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1
))",
        R"(CREATE TABLE IF NOT EXISTS doctor_schedules (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  doctor_id INTEGER NOT NULL,
  weekday INTEGER NOT NULL,
  start_time TEXT NOT NULL,
  end_time TEXT NOT NULL
))",
        "CREATE INDEX IF NOT EXISTS ix_doctor_schedules ON doctor_schedules(doctor_id, weekday)",
        R"(CREATE TABLE IF NOT EXISTS doctor_leaves (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  doctor_id INTEGER NOT NULL,
  from_date TEXT NOT NULL,
  to_date TEXT NOT NULL,
  reason TEXT
))",
        R"(CREATE TABLE IF NOT EXISTS patients (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  file_no TEXT NOT NULL,
  name TEXT NOT NULL,
  name_en TEXT,
  id_type TEXT NOT NULL DEFAULT 'national',
  id_no TEXT,
  nationality TEXT,
  gender TEXT,
  birth_date TEXT,
  mobile TEXT,
  email TEXT,
  city TEXT,
  address TEXT,
  blood_type TEXT,
  allergies TEXT,
  chronic TEXT,
  alert_note TEXT,
  partner_id INTEGER,
  created_at TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  source_id INTEGER,
  referred_by INTEGER,
  campaign_id INTEGER,
  marketing_consent INTEGER NOT NULL DEFAULT 1,
  opt_out_at TEXT,
  tags TEXT,
  vat_basis TEXT,
  citizen_spouse_id TEXT
))",
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_patients_file ON patients(file_no)",
        "CREATE INDEX IF NOT EXISTS ix_patients_id_no ON patients(id_no)",
        "CREATE INDEX IF NOT EXISTS ix_patients_mobile ON patients(mobile)",
        // The patients list's search walks the files in name order when a word names many of them. Not led
        // by the active flag, which nearly every file shares and which would draw other reads onto it.
        "CREATE INDEX IF NOT EXISTS ix_patients_name ON patients(name)",
        // The patients whose name or mobile changed since the patients' text index last read them, each with
        // the text a search compares until the index takes it in (kPatientListedText).
        R"(CREATE TABLE IF NOT EXISTS search_patients_pending (
  patient_id INTEGER PRIMARY KEY,
  texts TEXT
))",
        R"(CREATE TABLE IF NOT EXISTS patient_docs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  patient_id INTEGER NOT NULL,
  title TEXT NOT NULL,
  file_path TEXT NOT NULL,
  mime TEXT,
  created_at TEXT
))",
        R"(CREATE TABLE IF NOT EXISTS appointments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  patient_id INTEGER NOT NULL,
  doctor_id INTEGER NOT NULL,
  clinic_id INTEGER,
  appt_date TEXT NOT NULL,
  start_time TEXT NOT NULL,
  end_time TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'booked',
  source TEXT NOT NULL DEFAULT 'desk',
  notes TEXT,
  visit_id INTEGER,
  created_at TEXT,
  user_id INTEGER,
  campaign_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_appointments_day ON appointments(doctor_id, appt_date)",
        "CREATE INDEX IF NOT EXISTS ix_appointments_patient ON appointments(patient_id)",
        R"(CREATE TABLE IF NOT EXISTS visits (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  visit_no TEXT NOT NULL DEFAULT '',
  patient_id INTEGER NOT NULL,
  doctor_id INTEGER NOT NULL,
  clinic_id INTEGER,
  appointment_id INTEGER,
  coverage_id INTEGER,
  visit_date TEXT NOT NULL,
  queue_no INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'waiting',
  visit_type TEXT NOT NULL DEFAULT 'new',
  chief_complaint TEXT,
  history TEXT,
  exam_notes TEXT,
  plan TEXT,
  started_at TEXT,
  ended_at TEXT,
  created_at TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_visits_doctor ON visits(doctor_id, visit_date, status)",
        "CREATE INDEX IF NOT EXISTS ix_visits_patient ON visits(patient_id)",
        R"(CREATE TABLE IF NOT EXISTS visit_vitals (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  visit_id INTEGER NOT NULL,
  temp REAL,
  pulse INTEGER,
  resp_rate INTEGER,
  bp_sys INTEGER,
  bp_dia INTEGER,
  spo2 INTEGER,
  weight REAL,
  height REAL,
  pain INTEGER,
  recorded_at TEXT,
  user_id INTEGER
))",
        R"(CREATE TABLE IF NOT EXISTS visit_diagnoses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  visit_id INTEGER NOT NULL,
  code_system TEXT NOT NULL DEFAULT 'icd10am',
  code TEXT NOT NULL,
  display TEXT NOT NULL DEFAULT '',
  is_primary INTEGER NOT NULL DEFAULT 0
))",
        "CREATE INDEX IF NOT EXISTS ix_visit_diagnoses ON visit_diagnoses(visit_id)",
        R"(CREATE TABLE IF NOT EXISTS service_catalog (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  name_en TEXT,
  category TEXT NOT NULL DEFAULT 'procedure',
  std_system TEXT NOT NULL DEFAULT 'sbs',
  std_code TEXT,
  price REAL NOT NULL DEFAULT 0,
  vat_rate REAL NOT NULL DEFAULT 15,
  needs_auth INTEGER NOT NULL DEFAULT 0,
  item_id INTEGER,
  clinic_id INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1
))",
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_service_code ON service_catalog(code)",
        R"(CREATE TABLE IF NOT EXISTS visit_orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  visit_id INTEGER NOT NULL,
  service_id INTEGER NOT NULL,
  qty REAL NOT NULL DEFAULT 1,
  unit_price REAL NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'ordered',
  tooth_no TEXT,
  notes TEXT,
  prior_auth_id INTEGER,
  bill_id INTEGER,
  created_at TEXT,
  worklist_open INTEGER NOT NULL DEFAULT 0
))",
        "CREATE INDEX IF NOT EXISTS ix_visit_orders ON visit_orders(visit_id)",
        R"(CREATE TABLE IF NOT EXISTS prescriptions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  visit_id INTEGER NOT NULL,
  rx_no TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'open',
  notes TEXT,
  created_at TEXT
))",
        R"(CREATE TABLE IF NOT EXISTS prescription_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  prescription_id INTEGER NOT NULL,
  item_id INTEGER,
  drug_name TEXT NOT NULL,
  sfda_code TEXT,
  dose TEXT,
  frequency TEXT,
  route TEXT,
  duration_days INTEGER,
  qty REAL NOT NULL DEFAULT 1,
  instructions TEXT
))",
        R"(CREATE TABLE IF NOT EXISTS medical_docs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  visit_id INTEGER,
  patient_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  from_date TEXT,
  to_date TEXT,
  days INTEGER,
  body TEXT,
  created_at TEXT,
  user_id INTEGER
))",
        R"(CREATE TABLE IF NOT EXISTS clinic_bills (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  bill_no TEXT NOT NULL DEFAULT '',
  visit_id INTEGER NOT NULL,
  patient_id INTEGER NOT NULL,
  coverage_id INTEGER,
  bill_date TEXT NOT NULL,
  gross REAL NOT NULL DEFAULT 0,
  payer_share REAL NOT NULL DEFAULT 0,
  patient_share REAL NOT NULL DEFAULT 0,
  vat_payer REAL NOT NULL DEFAULT 0,
  vat_patient REAL NOT NULL DEFAULT 0,
  patient_invoice_id INTEGER,
  payer_invoice_id INTEGER,
  claim_id INTEGER,
  status TEXT NOT NULL DEFAULT 'posted',
  created_at TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_clinic_bills_visit ON clinic_bills(visit_id)",
        R"(CREATE TABLE IF NOT EXISTS clinic_bill_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  bill_id INTEGER NOT NULL,
  order_id INTEGER,
  service_id INTEGER NOT NULL,
  qty REAL NOT NULL DEFAULT 1,
  unit_price REAL NOT NULL DEFAULT 0,
  gross REAL NOT NULL DEFAULT 0,
  payer_amount REAL NOT NULL DEFAULT 0,
  patient_amount REAL NOT NULL DEFAULT 0,
  vat_rate REAL NOT NULL DEFAULT 0
))",
        R"(CREATE TABLE IF NOT EXISTS ref_codes (
  system TEXT NOT NULL,
  code TEXT NOT NULL,
  display TEXT NOT NULL DEFAULT '',
  display_ar TEXT,
  PRIMARY KEY (system, code)
))",
        R"(CREATE TABLE IF NOT EXISTS queue_calls (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  visit_id INTEGER NOT NULL,
  doctor_id INTEGER NOT NULL,
  queue_no INTEGER NOT NULL DEFAULT 0,
  room TEXT,
  called_at TEXT NOT NULL
))",
        "CREATE INDEX IF NOT EXISTS ix_queue_calls ON queue_calls(called_at)",
        R"(CREATE TABLE IF NOT EXISTS portal_requests (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  remote_id TEXT,
  patient_name TEXT NOT NULL,
  mobile TEXT NOT NULL,
  id_no TEXT,
  doctor_id INTEGER NOT NULL,
  appt_date TEXT NOT NULL,
  start_time TEXT NOT NULL,
  note TEXT,
  status TEXT NOT NULL DEFAULT 'new',
  patient_id INTEGER,
  appointment_id INTEGER,
  created_at TEXT,
  handled_at TEXT,
  handled_by INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_portal_requests ON portal_requests(status, appt_date)",
        R"(CREATE TABLE IF NOT EXISTS lab_tests (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  service_id INTEGER NOT NULL,
  seq INTEGER NOT NULL DEFAULT 1,
  code TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  loinc TEXT,
  unit TEXT,
  ref_low REAL,
  ref_high REAL,
  ref_low_f REAL,
  ref_high_f REAL,
  ref_text TEXT,
  sample_type TEXT NOT NULL DEFAULT 'blood',
  is_active INTEGER NOT NULL DEFAULT 1
))",
        "CREATE INDEX IF NOT EXISTS ix_lab_tests ON lab_tests(service_id)",
        R"(CREATE TABLE IF NOT EXISTS lab_samples (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL,
  visit_id INTEGER NOT NULL,
  barcode TEXT NOT NULL,
  sample_type TEXT NOT NULL DEFAULT 'blood',
  status TEXT NOT NULL DEFAULT 'pending',
  collected_at TEXT,
  resulted_at TEXT,
  verified_at TEXT,
  reject_reason TEXT,
  user_id INTEGER,
  verified_by INTEGER
))",
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_lab_samples_order ON lab_samples(order_id)",
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_lab_samples_barcode ON lab_samples(barcode)",
        R"(CREATE TABLE IF NOT EXISTS lab_results (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sample_id INTEGER NOT NULL,
  test_id INTEGER NOT NULL,
  value TEXT,
  flag TEXT,
  unit TEXT,
  ref_range TEXT,
  entered_at TEXT
))",
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_lab_results ON lab_results(sample_id, test_id)",
        R"(CREATE TABLE IF NOT EXISTS rad_reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL,
  visit_id INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  findings TEXT,
  impression TEXT,
  reported_at TEXT,
  verified_at TEXT,
  user_id INTEGER,
  verified_by INTEGER
))",
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_rad_reports_order ON rad_reports(order_id)",
        // Every changed result value of a sample, written in the results save's own transaction: who entered
        // what before the verification locked it.
        R"(CREATE TABLE IF NOT EXISTS lab_result_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sample_id INTEGER NOT NULL,
  test_id INTEGER NOT NULL,
  old_value TEXT,
  new_value TEXT,
  old_flag TEXT,
  new_flag TEXT,
  user_id INTEGER,
  changed_at TEXT NOT NULL
))",
        "CREATE INDEX IF NOT EXISTS ix_lab_result_history ON lab_result_history(sample_id, id)",
        // The laboratory and radiology worklists start from the orders of one service category.
        "CREATE INDEX IF NOT EXISTS ix_visit_orders_service ON visit_orders(service_id, status, visit_id)",
        // With its status beside the order, a sample or report that is done is passed over without reading it;
        // with its barcode too, an open sample is listed from the index alone.
        "CREATE INDEX IF NOT EXISTS ix_lab_samples_work ON lab_samples(order_id, status, barcode)",
        "CREATE INDEX IF NOT EXISTS ix_rad_reports_status ON rad_reports(order_id, status)",

        R"(CREATE TABLE IF NOT EXISTS rad_images (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  report_id INTEGER NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  file_path TEXT NOT NULL,
  created_at TEXT
))",
        R"(CREATE TABLE IF NOT EXISTS report_templates (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL DEFAULT 'radiology',
  service_id INTEGER,
  name TEXT NOT NULL,
  findings TEXT,
  impression TEXT
))",
        R"(CREATE TABLE IF NOT EXISTS pharmacy_dispenses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  dispense_no TEXT NOT NULL DEFAULT '',
  prescription_id INTEGER,
  visit_id INTEGER,
  patient_id INTEGER,
  coverage_id INTEGER,
  dispense_date TEXT NOT NULL,
  gross REAL NOT NULL DEFAULT 0,
  payer_share REAL NOT NULL DEFAULT 0,
  patient_share REAL NOT NULL DEFAULT 0,
  patient_invoice_id INTEGER,
  payer_invoice_id INTEGER,
  claim_id INTEGER,
  status TEXT NOT NULL DEFAULT 'posted',
  created_at TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_pharmacy_dispenses_rx ON pharmacy_dispenses(prescription_id)",
        R"(CREATE TABLE IF NOT EXISTS pharmacy_dispense_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  dispense_id INTEGER NOT NULL,
  rx_line_id INTEGER,
  item_id INTEGER NOT NULL,
  qty REAL NOT NULL DEFAULT 1,
  unit_price REAL NOT NULL DEFAULT 0,
  gross REAL NOT NULL DEFAULT 0,
  payer_amount REAL NOT NULL DEFAULT 0,
  patient_amount REAL NOT NULL DEFAULT 0,
  vat_rate REAL NOT NULL DEFAULT 0
))",
        R"(CREATE TABLE IF NOT EXISTS drug_codes (
  item_id INTEGER PRIMARY KEY,
  sfda_code TEXT,
  gtin TEXT,
  generic_name TEXT,
  needs_auth INTEGER NOT NULL DEFAULT 0
))",
        R"(CREATE TABLE IF NOT EXISTS rasd_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  event TEXT NOT NULL,
  gtin TEXT NOT NULL,
  serial TEXT,
  batch TEXT,
  expiry TEXT,
  item_id INTEGER,
  qty REAL NOT NULL DEFAULT 1,
  ref_type TEXT,
  ref_id INTEGER,
  status TEXT NOT NULL DEFAULT 'pending',
  response TEXT,
  created_at TEXT,
  sent_at TEXT
))",
        "CREATE INDEX IF NOT EXISTS ix_rasd_events ON rasd_events(status)",
        R"(CREATE TABLE IF NOT EXISTS ext_prescriptions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source TEXT NOT NULL DEFAULT 'wasfaty',
  ext_no TEXT NOT NULL,
  id_no TEXT NOT NULL,
  patient_name TEXT,
  prescriber TEXT,
  payload TEXT,
  status TEXT NOT NULL DEFAULT 'open',
  dispense_id INTEGER,
  created_at TEXT,
  dispensed_at TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_ext_prescriptions ON ext_prescriptions(source, ext_no)",
        R"(CREATE TABLE IF NOT EXISTS wards (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'general',
  floor TEXT,
  service_id INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1
))",
        R"(CREATE TABLE IF NOT EXISTS beds (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ward_id INTEGER NOT NULL,
  code TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'free',
  is_active INTEGER NOT NULL DEFAULT 1
))",
        "CREATE INDEX IF NOT EXISTS ix_beds_ward ON beds(ward_id)",
        R"(CREATE TABLE IF NOT EXISTS admissions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  adm_no TEXT NOT NULL DEFAULT '',
  patient_id INTEGER NOT NULL,
  visit_id INTEGER NOT NULL,
  doctor_id INTEGER NOT NULL,
  ward_id INTEGER,
  bed_id INTEGER,
  admit_type TEXT NOT NULL DEFAULT 'elective',
  reason TEXT,
  admit_at TEXT NOT NULL,
  expected_days INTEGER,
  coverage_id INTEGER,
  status TEXT NOT NULL DEFAULT 'admitted',
  discharge_at TEXT,
  discharge_type TEXT,
  discharge_summary TEXT,
  charged_to TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_admissions_status ON admissions(status)",
        "CREATE INDEX IF NOT EXISTS ix_admissions_patient ON admissions(patient_id)",
        R"(CREATE TABLE IF NOT EXISTS bed_moves (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL,
  from_bed_id INTEGER,
  to_bed_id INTEGER,
  moved_at TEXT NOT NULL,
  reason TEXT,
  user_id INTEGER
))",
        R"(CREATE TABLE IF NOT EXISTS nursing_notes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL,
  at TEXT NOT NULL,
  shift TEXT,
  temp REAL,
  pulse INTEGER,
  bp_sys INTEGER,
  bp_dia INTEGER,
  resp INTEGER,
  spo2 INTEGER,
  pain INTEGER,
  intake_ml INTEGER,
  output_ml INTEGER,
  note TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_nursing_notes ON nursing_notes(admission_id)",
        R"(CREATE TABLE IF NOT EXISTS med_orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL,
  drug TEXT NOT NULL,
  item_id INTEGER,
  dose TEXT,
  route TEXT,
  frequency TEXT,
  start_at TEXT NOT NULL,
  stop_at TEXT,
  status TEXT NOT NULL DEFAULT 'active',
  notes TEXT,
  doctor_id INTEGER,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_med_orders ON med_orders(admission_id)",
        R"(CREATE TABLE IF NOT EXISTS med_admin (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  med_order_id INTEGER NOT NULL,
  at TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'given',
  note TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_med_admin ON med_admin(med_order_id)",
        R"(CREATE TABLE IF NOT EXISTS er_visits (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  patient_id INTEGER NOT NULL,
  visit_id INTEGER,
  arrived_at TEXT NOT NULL,
  arrival_mode TEXT,
  triage INTEGER NOT NULL DEFAULT 3,
  complaint TEXT,
  status TEXT NOT NULL DEFAULT 'waiting',
  doctor_id INTEGER,
  admission_id INTEGER,
  disposition_at TEXT,
  notes TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_er_status ON er_visits(status)",
        R"(CREATE TABLE IF NOT EXISTS surgeries (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  patient_id INTEGER NOT NULL,
  admission_id INTEGER,
  visit_id INTEGER,
  procedure_name TEXT NOT NULL,
  service_id INTEGER,
  surgeon_id INTEGER NOT NULL,
  anesthetist TEXT,
  anesthesia_type TEXT,
  room TEXT,
  scheduled_at TEXT NOT NULL,
  duration_min INTEGER NOT NULL DEFAULT 60,
  status TEXT NOT NULL DEFAULT 'scheduled',
  started_at TEXT,
  ended_at TEXT,
  op_notes TEXT,
  charged INTEGER NOT NULL DEFAULT 0,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_surgeries_at ON surgeries(scheduled_at)",
        R"(CREATE TABLE IF NOT EXISTS physio_plans (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  plan_no TEXT NOT NULL DEFAULT '',
  patient_id INTEGER NOT NULL,
  therapist_id INTEGER NOT NULL,
  visit_id INTEGER NOT NULL,
  referral TEXT,
  diagnosis TEXT,
  goals TEXT,
  service_id INTEGER,
  sessions_total INTEGER NOT NULL DEFAULT 10,
  price_mode TEXT NOT NULL DEFAULT 'package',
  package_price REAL NOT NULL DEFAULT 0,
  start_date TEXT NOT NULL,
  per_week INTEGER NOT NULL DEFAULT 3,
  coverage_id INTEGER,
  status TEXT NOT NULL DEFAULT 'active',
  notes TEXT,
  created_at TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_physio_plans ON physio_plans(patient_id, status)",
        R"(CREATE TABLE IF NOT EXISTS physio_sessions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  plan_id INTEGER NOT NULL,
  session_no INTEGER NOT NULL,
  date TEXT NOT NULL,
  start_time TEXT,
  therapist_id INTEGER,
  status TEXT NOT NULL DEFAULT 'scheduled',
  pain_before INTEGER,
  pain_after INTEGER,
  rom TEXT,
  modalities TEXT,
  exercises TEXT,
  notes TEXT,
  order_id INTEGER,
  done_at TEXT,
  user_id INTEGER
))",
        "CREATE INDEX IF NOT EXISTS ix_physio_sessions ON physio_sessions(plan_id)",
        "CREATE INDEX IF NOT EXISTS ix_physio_sessions_date ON physio_sessions(date)",
    };
    // An edit here has to keep each index after its table, since SQLite cannot index a missing
    // one, and IF NOT EXISTS skips a name the file already has: a changed column list under an old
    // index name has no effect on an existing file. Column order within an index counts too:
    // ix_visit_orders_service leads with service_id and status, so a search by both goes straight
    // to its visits, while one by visit_id alone needs ix_visit_orders. References between tables
    // are plain integers with no foreign key, so deleting a visit leaves its orders in place.
    return statements;
}

// Whether the visit_orders row being written waits on the laboratory's or radiology's worklist: its service
// is a lab test or an imaging study, neither the order nor its visit is cancelled, and its sample is neither
// verified nor rejected (its report not verified). A visit or service the file does not hold yet (a device
// copy may receive an order before them) cancels nothing: the worklists still join and filter every row
// they read, so an order kept open too long only costs a row read, never a row shown.
#define TESVAR_WORKLIST_OPEN                                                                                      \
    "(visit_orders.status <> 'cancelled' AND NOT EXISTS (SELECT 1 FROM visits v WHERE v.id = visit_orders.visit_id " \
    "AND v.status = 'cancelled') AND CASE (SELECT c.category FROM service_catalog c WHERE c.id = "                   \
    "visit_orders.service_id) WHEN 'lab' THEN NOT EXISTS (SELECT 1 FROM lab_samples s WHERE s.order_id = "          \
    "visit_orders.id AND s.status IN ('verified', 'rejected')) WHEN 'radiology' THEN NOT EXISTS (SELECT 1 FROM "     \
    "rad_reports r WHERE r.order_id = visit_orders.id AND r.status = 'verified') ELSE 0 END)"

// Sets the kept state of the orders WHICH selects to what the rule gives now, writing only those it changes.
#define TESVAR_WORKLIST_KEEP(WHICH) \
    "UPDATE visit_orders SET worklist_open = " TESVAR_WORKLIST_OPEN " WHERE " WHICH " AND worklist_open IS NOT " TESVAR_WORKLIST_OPEN

// Brings every existing order to the rule at once, which rows written before the triggers were
// there need; the condition "1" is true for each row. It needs the worklist_open column and the
// visit, service, sample and report tables. The rule gives 1 or 0, and rows that hold that value
// already are not written, so a second run changes nothing. An 'ordered' lab order of an
// uncancelled visit without a sample goes from 0 to 1; with a 'verified' sample it stays 0. A
// service of another category, or one not found, falls to ELSE 0.
const char* const kOrderWorklistFillSql = TESVAR_WORKLIST_KEEP("1");

// The condition given to the keep macro is pasted without parentheses before an AND, so one
// holding a bare OR would bind wrongly; for two orders write IN, as the sample and report triggers
// do. Those recompute both orders when a sample moves, say from order 5 to 8, since 5 may open
// again and 8 may close. The keeping update sets worklist_open, which can fire the order update
// trigger; that pass finds the value right, writes no row and ends the chain. SQLite uses
// ix_visit_orders_open only for a query whose WHERE implies worklist_open = 1.
const StatementList& orderWorklistStatements() {
    // Triggers rather than each service's own statement: orders are cancelled by the visit, hospital,
    // emergency and physiotherapy services, a device copy writes the server's rows as they come, and the
    // merge of a device's offline work takes each column as the device left it. Whoever writes an order, its
    // visit, its service, its sample or its report, the order's state is worked out again in that statement.
    static const StatementList statements = {
        "CREATE INDEX IF NOT EXISTS ix_visit_orders_open ON visit_orders(service_id, visit_id, status) WHERE worklist_open = 1",
        "CREATE TRIGGER IF NOT EXISTS tg_worklist_order_insert AFTER INSERT ON visit_orders BEGIN "
        TESVAR_WORKLIST_KEEP("id = NEW.id") "; END",
        // The state itself is among the columns: a written state that the rule does not give is put right.
        "CREATE TRIGGER IF NOT EXISTS tg_worklist_order_update AFTER UPDATE OF status, visit_id, service_id, worklist_open "
        "ON visit_orders BEGIN " TESVAR_WORKLIST_KEEP("id = NEW.id") "; END",
        "CREATE TRIGGER IF NOT EXISTS tg_worklist_visit_insert AFTER INSERT ON visits WHEN NEW.status IS 'cancelled' BEGIN "
        TESVAR_WORKLIST_KEEP("visit_id = NEW.id") "; END",
        "CREATE TRIGGER IF NOT EXISTS tg_worklist_visit_status AFTER UPDATE OF status ON visits "
        "WHEN (NEW.status IS 'cancelled') <> (OLD.status IS 'cancelled') BEGIN " TESVAR_WORKLIST_KEEP("visit_id = NEW.id") "; END",
        "CREATE TRIGGER IF NOT EXISTS tg_worklist_service_insert AFTER INSERT ON service_catalog BEGIN "
        TESVAR_WORKLIST_KEEP("service_id = NEW.id") "; END",
        "CREATE TRIGGER IF NOT EXISTS tg_worklist_service_category AFTER UPDATE OF category ON service_catalog "
        "WHEN NEW.category IS NOT OLD.category BEGIN " TESVAR_WORKLIST_KEEP("service_id = NEW.id") "; END",
        "CREATE TRIGGER IF NOT EXISTS tg_worklist_sample_insert AFTER INSERT ON lab_samples BEGIN "
        TESVAR_WORKLIST_KEEP("id = NEW.order_id") "; END",
        "CREATE TRIGGER IF NOT EXISTS tg_worklist_sample_update AFTER UPDATE OF status, order_id ON lab_samples "
        "WHEN NEW.status IS NOT OLD.status OR NEW.order_id IS NOT OLD.order_id BEGIN "
        TESVAR_WORKLIST_KEEP("id IN (OLD.order_id, NEW.order_id)") "; END",
        "CREATE TRIGGER IF NOT EXISTS tg_worklist_sample_delete AFTER DELETE ON lab_samples BEGIN "
        TESVAR_WORKLIST_KEEP("id = OLD.order_id") "; END",
        "CREATE TRIGGER IF NOT EXISTS tg_worklist_report_insert AFTER INSERT ON rad_reports BEGIN "
        TESVAR_WORKLIST_KEEP("id = NEW.order_id") "; END",
        "CREATE TRIGGER IF NOT EXISTS tg_worklist_report_update AFTER UPDATE OF status, order_id ON rad_reports "
        "WHEN NEW.status IS NOT OLD.status OR NEW.order_id IS NOT OLD.order_id BEGIN "
        TESVAR_WORKLIST_KEEP("id IN (OLD.order_id, NEW.order_id)") "; END",
        "CREATE TRIGGER IF NOT EXISTS tg_worklist_report_delete AFTER DELETE ON rad_reports BEGIN "
        TESVAR_WORKLIST_KEEP("id = OLD.order_id") "; END",
    };
    // The WHEN clauses spare work where the rule's result cannot change. A visit leaving 'waiting'
    // for another uncancelled status gives 0 <> 0 and fires nothing; one becoming 'cancelled'
    // gives 1 <> 0 and closes its orders. A new visit matters only if it arrives cancelled,
    // because a missing one cancels nothing; a new service matters because a missing one counts as
    // neither lab nor radiology. IF NOT EXISTS keeps an old trigger of the same name, so after a
    // change to the rule an existing file needs its triggers dropped and made again, and the fill
    // run.
    return statements;
}

#undef TESVAR_WORKLIST_KEEP
#undef TESVAR_WORKLIST_OPEN

// The list runs after healthTables, which makes patients and search_patients_pending. The triggers
// written out here store only a patient's id, and OR IGNORE keeps one row for a patient changed
// several times. An update notes the old and the new id: in an ordinary edit they are equal and
// the second is ignored, but if patient 7 becomes 9, then 7 has to leave the index and 9 has to
// enter it. Index rows use the patient's id as their rowid. The trigram tokenizer finds text
// inside words, but a MATCH needs at least three characters.
const StatementList& patientTextIndexStatements() {
    // Kept as the item search's index is: the triggers note the changed patients, the search catches the
    // index up before it reads.
    static const StatementList statements = {
        "CREATE VIRTUAL TABLE IF NOT EXISTS search_patients USING fts5(name, name_en, mobile, tokenize = 'trigram')",
        "CREATE TRIGGER IF NOT EXISTS tg_search_patients_insert AFTER INSERT ON patients BEGIN "
        "INSERT OR IGNORE INTO search_patients_pending (patient_id) VALUES (NEW.id); END",
        "CREATE TRIGGER IF NOT EXISTS tg_search_patients_update AFTER UPDATE OF id, name, name_en, mobile ON patients BEGIN "
        "INSERT OR IGNORE INTO search_patients_pending (patient_id) VALUES (OLD.id); "
        "INSERT OR IGNORE INTO search_patients_pending (patient_id) VALUES (NEW.id); END",
        "CREATE TRIGGER IF NOT EXISTS tg_search_patients_delete AFTER DELETE ON patients BEGIN "
        "INSERT OR IGNORE INTO search_patients_pending (patient_id) VALUES (OLD.id); END",
        kPatientListedTextsInsertTrigger,
        kPatientListedTextsUpdateTrigger,
        // The patients of an older file enter the index during the upgrade, not at the first search.
        "INSERT INTO search_patients (rowid, name, name_en, mobile) SELECT id, name, name_en, mobile FROM patients "
        "WHERE id NOT IN (SELECT rowid FROM search_patients)",
    };
    // The insert that ends the list has to follow the creation of search_patients. NOT IN makes it
    // add only patients the index lacks: with patients 1, 2 and 3 and index rows 1 and 2, only 3
    // enters, so the list may run again without doubling rows. A patient indexed under an outdated
    // name is passed over there and is left to its pending row. On a file without patients it adds
    // nothing. Entries of deleted patients are not removed by it either; those too depend on the
    // id that the delete trigger notes.
    return statements;
}

}  // namespace tesvar::schema
