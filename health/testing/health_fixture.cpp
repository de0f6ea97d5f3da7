/*
 * Builders insert rows straight into the test's SQLite file, past the services and whatever those
 * would refuse or fill in. Most rows need the id of another, and a builder returns what its insert
 * gave, so a test works downwards: payer, policy, class and patient before the coverage card, the
 * card before its claim, ward before bed before admission. Numbers derived from an id (CL, PA, A)
 * take a second statement after the insert. The clock is one stored moment, now_, copied into a
 * context when the context is made.
 */
#include "health/testing/health_fixture.h"

#include <ctime>
#include <memory>

namespace tesvar::testing {

namespace {

// Reads local time by field position. Three fields are enough, so "2025-06-17" alone means
// midnight of that day; fewer throw, so a mistyped fixture stops the test. The daylight-saving
// flag of -1 leaves mktime to decide whether summer time applies.
std::chrono::system_clock::time_point healthFixtureLocalTime(const std::string& text) {
    std::tm tm{};
    tm.tm_isdst = -1;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec) < 3)
        throw std::runtime_error("bad fixture time " + text);
    // struct tm counts years from 1900 and months from 0, so 2025-06-15 becomes 125, 5, 15.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // mktime normalises instead of refusing: "2025-02-30" comes out as 2 March, so the fixture
    // won't catch an impossible date.
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Keeps "no date" apart from an empty text: a coverage card or prior authorisation built without a
// date gets NULL in that column.
Value healthFixtureTextOrNull(const std::string& text) { return text.empty() ? Value() : Value(text); }

}  // namespace

// The starting moment matches the fixed times elsewhere in the fixture: a queue call is stamped
// 10:30 of this day, and an admission by default began at 08:00 of it.
HealthCompany::HealthCompany() : now_(healthFixtureLocalTime("2025-06-15 10:30:00")) {}

// Reaches only contexts made afterwards. A screen or dialog already holding a context keeps the
// old time, so set the clock before calling context().
void HealthCompany::setNow(const std::string& localDateTime) { now_ = healthFixtureLocalTime(localDateTime); }

// The gateway pointer is built from an empty owner, so it points at the file's database without
// owning or deleting it; a context must not be used after its HealthCompany is gone. The
// const_cast is there because db() isn't callable on a const object.
HealthContext HealthCompany::context(std::optional<std::set<std::string>> rights) const {
    HealthContext c;
    // The file outlives every context a test makes of it.
    c.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &const_cast<HealthCompany*>(this)->db());
    // No set and an empty set are opposites: nullopt grants every right, while an empty set grants
    // none. The set is copied into the check, so the caller's may go away.
    if (rights)
        c.hasPermission = [rights = *rights](std::string_view key) { return rights.count(std::string(key)) > 0; };
    else
        c.hasPermission = [](std::string_view) { return true; };
    c.userId = 1;
    // Captures the moment by value, so time stands still for this context whatever setNow does
    // later.
    c.clock = [now = now_] { return now; };
    return c;
}

std::int64_t HealthCompany::addPayer(const PayerRow& row) {
    return db().execute("INSERT INTO payers (code, name, kind, gateway, is_active, partner_id) VALUES (?, ?, ?, ?, ?, ?)",
                        {row.code, row.name, row.kind, row.gateway, row.active ? 1 : 0, row.partnerId});
}

std::int64_t HealthCompany::addPolicy(std::int64_t payerId, const std::string& policyNo) {
    return db().execute("INSERT INTO insurance_policies (payer_id, policy_no, name) VALUES (?, ?, ?)",
                        {payerId, policyNo, "وثيقة " + policyNo});
}

std::int64_t HealthCompany::addClass(std::int64_t policyId, const ClassRow& row) {
    return db().execute(
        "INSERT INTO policy_classes (policy_id, name, copay_pct, copay_max, annual_limit, auth_over, "
        "excluded_categories, auth_categories) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {policyId, row.name, row.copayPct, row.copayMax, row.annualLimit, row.authOver, row.excluded, row.auth});
}

// An empty name is replaced by one made from the code, so a test that looks only at prices needs
// to give just the code.
std::int64_t HealthCompany::addService(const ServiceRow& row) {
    return db().execute(
        "INSERT INTO service_catalog (code, name, category, price, is_active) VALUES (?, ?, ?, ?, ?)",
        {row.code, row.name.empty() ? "خدمة " + row.code : row.name, row.category, row.price, row.active ? 1 : 0});
}

std::int64_t HealthCompany::addPatient(const std::string& fileNo) {
    return db().execute("INSERT INTO patients (file_no, name) VALUES (?, ?)", {fileNo, "مريض " + fileNo});
}

// The member number comes from the patient alone: two cards of patient 7 both carry "M-7". Cards
// are also primary by default, so a test with two cards must clear the flag on one if it wants a
// single primary.
std::int64_t HealthCompany::addCoverage(const CoverageRow& row) {
    return db().execute(
        "INSERT INTO patient_coverages (patient_id, payer_id, policy_id, class_id, member_no, start_date, "
        "expiry_date, is_primary, is_active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {row.patientId, row.payerId, row.policyId, row.classId, "M-" + std::to_string(row.patientId),
         healthFixtureTextOrNull(row.start), healthFixtureTextOrNull(row.expiry), row.primary ? 1 : 0,
         row.active ? 1 : 0});
}

// The doctor is fixed at id 1; use addQueueVisit when the doctor matters.
std::int64_t HealthCompany::addVisit(std::int64_t patientId, const std::string& visitDate,
                                     std::optional<std::int64_t> coverageId) {
    return db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date, coverage_id) VALUES (?, 1, ?, ?)",
                        {patientId, visitDate, coverageId});
}

// Patient and payer are read from the coverage card, so the claim can't disagree with it. An
// unknown card doesn't stop the insert: both are then written as 0.
std::int64_t HealthCompany::addClaim(const ClaimRow& row) {
    const Rows coverage = db().query("SELECT patient_id, payer_id FROM patient_coverages WHERE id = ?", {row.coverageId});
    const Value patient = coverage.empty() ? Value(0) : coverage.front()["patient_id"];
    const Value payer = coverage.empty() ? Value(0) : coverage.front()["payer_id"];
    const std::int64_t id = db().execute(
        "INSERT INTO claims (patient_id, coverage_id, payer_id, status, total, created_at, visit_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {patient, row.coverageId, payer, row.status, row.total, row.createdAt, row.visitId});
    // The claim number contains the row's own id, known only after the insert: id 12 becomes
    // "CL12".
    db().execute("UPDATE claims SET claim_no = ? WHERE id = ?", {"CL" + std::to_string(id), id});
    return id;
}

std::int64_t HealthCompany::addDispenseOfClaim(std::int64_t claimId, const std::string& dispenseDate) {
    return db().execute("INSERT INTO pharmacy_dispenses (dispense_date, claim_id) VALUES (?, ?)", {dispenseDate, claimId});
}

// Patient, coverage and each item's service are fixed at id 1. The approved total is stored as
// given and not summed from the items, so a test can make the two differ.
std::int64_t HealthCompany::addPriorAuth(const std::string& status, const std::vector<PriorAuthItemRow>& items,
                                         double totalApproved, const std::string& expiry) {
    const std::int64_t id = db().execute(
        "INSERT INTO prior_auths (patient_id, coverage_id, status, total_approved, expiry_date) VALUES (1, 1, ?, ?, ?)",
        {status, totalApproved, healthFixtureTextOrNull(expiry)});
    db().execute("UPDATE prior_auths SET auth_no = ? WHERE id = ?", {"PA" + std::to_string(id), id});
    for (const PriorAuthItemRow& item : items)
        db().execute("INSERT INTO prior_auth_items (prior_auth_id, order_id, service_id, amount, status, approved_amount) "
                     "VALUES (?, ?, 1, ?, ?, ?)",
                     {id, item.orderId, item.amount, item.status, item.approvedAmount});
    return id;
}

std::int64_t HealthCompany::addClinic(const std::string& name) {
    return db().execute("INSERT INTO clinics (name) VALUES (?)", {name});
}

std::int64_t HealthCompany::addDoctor(const DoctorRow& row) {
    const std::int64_t id = db().execute("INSERT INTO doctors (name, slot_minutes, clinic_id, is_active) VALUES (?, ?, ?, ?)",
                                         {row.name, row.slotMinutes, row.clinicId, row.active ? 1 : 0});
    for (const auto& [weekday, start, end] : row.periods)
        db().execute("INSERT INTO doctor_schedules (doctor_id, weekday, start_time, end_time) VALUES (?, ?, ?, ?)",
                     {id, weekday, start, end});
    return id;
}

// The queue number is taken as given, 1 by default, so two visits in one queue need explicit
// numbers to differ.
std::int64_t HealthCompany::addQueueVisit(const QueueVisitRow& row) {
    return db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date, queue_no, status) VALUES (?, ?, ?, ?, ?)",
                        {row.patientId, row.doctorId, row.date, row.queueNo, row.status});
}

// Doctor and queue number are copied from the visit, so a call always matches it; an unknown visit
// id selects nothing and inserts no call. The time of the call is fixed and does not follow
// setNow.
std::int64_t HealthCompany::addQueueCall(std::int64_t visitId, std::optional<std::string> room) {
    return db().execute(
        "INSERT INTO queue_calls (visit_id, doctor_id, queue_no, room, called_at) "
        "SELECT id, doctor_id, queue_no, ?, '2025-06-15T10:30:00.000' FROM visits WHERE id = ?",
        {Value(room), visitId});
}

std::int64_t HealthCompany::addWard(const WardRow& row) {
    return db().execute("INSERT INTO wards (name, kind, service_id, is_active) VALUES (?, ?, ?, ?)",
                        {row.name, row.kind, row.serviceId, row.active ? 1 : 0});
}

std::int64_t HealthCompany::addBed(std::int64_t wardId, const std::string& code, const std::string& status, bool active) {
    return db().execute("INSERT INTO beds (ward_id, code, status, is_active) VALUES (?, ?, ?, ?)",
                        {wardId, code, status, active ? 1 : 0});
}

// Writes what an admission consists of: its inpatient visit, the admission, the first bed move and
// the bed's state. The visit comes first because the admission stores its id.
std::int64_t HealthCompany::addAdmission(const AdmissionRow& row) {
    const std::int64_t visit =
        db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date, visit_type, status) VALUES (?, ?, ?, 'inpatient', ?)",
                     {row.patientId, row.doctorId, row.admitAt.substr(0, 10), row.status == "admitted" ? "in_progress" : "done"});
    // A bedId of 0 means no bed: ward and bed are then NULL and no move is written. Otherwise the
    // ward is looked up from the bed, so the two agree.
    const Value ward = row.bedId ? queryScalar(db(), "SELECT ward_id FROM beds WHERE id = ?", {row.bedId}).value_or(Value()) : Value();
    const std::int64_t id = db().execute(
        "INSERT INTO admissions (patient_id, visit_id, doctor_id, ward_id, bed_id, admit_type, admit_at, status, discharge_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {row.patientId, visit, row.doctorId, ward, row.bedId ? Value(row.bedId) : Value(), row.admitType, row.admitAt,
         row.status, row.dischargeAt});
    db().execute("UPDATE admissions SET adm_no = ? WHERE id = ?", {"A" + std::to_string(id), id});
    if (row.bedId) {
        db().execute("INSERT INTO bed_moves (admission_id, to_bed_id, moved_at, reason) VALUES (?, ?, ?, 'تنويم')",
                     {id, row.bedId, row.admitAt});
        // Only an open admission holds its bed. For a discharged or cancelled one the move is
        // still recorded, but the bed keeps the status it was created with.
        if (row.status == "admitted") db().execute("UPDATE beds SET status = 'occupied' WHERE id = ?", {row.bedId});
    }
    return id;
}

}  // namespace tesvar::testing
