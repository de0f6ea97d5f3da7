/*
 * Reads and changes wards, beds and admissions through the database, with a few free functions
 * that prepare choices and card actions for screens. A public change checks the user's right
 * first, does its work in a transaction or a single statement, and writes its audit line only
 * after that has succeeded. Both ways of admitting a patient meet in admitWithin, which keeps
 * three things in step: the bed's status, the open admission and the patient's visit. Broken rules
 * leave as BusinessRuleError with a text for the user. Transaction bodies may run more than once,
 * so what they hand out is assigned afresh in each run.
 */
#include "health/hospital/hospital_service.h"

#include <algorithm>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "health/clinic/clinic_setup_repository.h"
#include "health/insurance/insurance_store.h"

namespace tesvar {

namespace {

// The admission's joins, shared by getAdmission and listAdmissions: patient and doctor must exist, ward,
// bed and visit may be missing.
constexpr std::string_view kAdmissionSelect =
    "SELECT a.*, p.name AS patient_name, p.file_no, p.mobile, d.name AS doctor_name, w.name AS ward_name, "
    "b.code AS bed_code, v.visit_no, v.status AS visit_status FROM admissions a "
    "JOIN patients p ON p.id = a.patient_id JOIN doctors d ON d.id = a.doctor_id "
    "LEFT JOIN wards w ON w.id = a.ward_id LEFT JOIN beds b ON b.id = a.bed_id LEFT JOIN visits v ON v.id = a.visit_id ";

// Blank text becomes none, so "   " is treated as not filled in and " fever " is kept as "fever".
std::optional<std::string> hospitalTrimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t(utf8::trim(*text));
    if (t.empty()) return std::nullopt;
    return t;
}

// Where the checks could not see another desk's admission (a server without checked commits), the file's
// open admission indexes refuse the write: the user reads the same refusal as from the checks.
void hospitalRefuseOpenAdmissionClash(const DbException& e) {
    // The clash may be named in the message or in its cause, so both are searched. Databases
    // differ in what they name, some the index and some the table and column, hence two patterns
    // for each rule.
    std::string text = e.what();
    if (e.cause()) text += " " + *e.cause();
    if (text.find("ux_admissions_admitted_bed") != std::string::npos ||
        text.find("admissions.bed_id") != std::string::npos)
        throw BusinessRuleError(std::string(kBedNotFree));
    // When neither rule matches, the function simply returns, so the caller must rethrow the
    // database error itself or it would be swallowed.
    if (text.find("ux_admissions_admitted_patient") != std::string::npos ||
        text.find("admissions.patient_id") != std::string::npos)
        throw BusinessRuleError(std::string(kPatientAlreadyAdmitted));
}

// A save on the data server that meets another device's change runs again on fresh data.
void hospitalNoRetryStep() {}

}  // namespace

// Opens a visit that starts at once, with queue number 0, and returns its id. It takes two
// statements; admitWithin calls it inside its transaction, so a visit is not left there with a
// blank number.
std::int64_t openDirectVisit(const HealthContext& context, const DirectVisit& visit) {
    DataGateway& db = context.db();
    const std::string now = context.nowText();
    // The visit number is built from the row's id, which exists only after the insert, so the row
    // starts with an empty number: id 42 then becomes "V42".
    const std::int64_t id = db.execute(
        "INSERT INTO visits (visit_no, patient_id, doctor_id, clinic_id, coverage_id, visit_date, queue_no, status, "
        "visit_type, started_at, created_at, user_id) VALUES ('', ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)",
        {visit.patientId, visit.doctorId, Value(visit.clinicId), Value(visit.coverageId),
         visit.visitDate.value_or(context.today()), visit.status, visit.visitType, now, now, Value(visit.userId)});
    db.execute("UPDATE visits SET visit_no = ? WHERE id = ?", {"V" + std::to_string(id), id});
    return id;
}

// The service lives only for this call, so the work must not keep a reference to it. Errors from
// the work pass through to the caller.
void runHospitalWrite(const HealthContext& context, const std::function<void(HospitalService&)>& work) {
    HospitalService service(context);
    work(service);
}

// Works out the buttons from the row alone, apart from the billing right. A scheduled surgery can
// be started, cancelled and reported; one in progress can only be reported; a done one can at most
// be billed.
SurgeryCardActions surgeryCardActions(const Row& surgery, bool mayBill) {
    const std::string status = surgery.text("status");
    SurgeryCardActions a;
    a.start = a.cancel = status == "scheduled";
    a.report = status == "scheduled" || status == "in_progress";
    // Billing from the card needs a visit and no admission: a done surgery with visit 12 and an
    // empty admission_id can be billed, the same one under an admission cannot.
    a.bill = status == "done" && surgery["admission_id"].isNull() && surgery.integer("visit_id") != 0 && mayBill;
    return a;
}

// Any status but "scheduled" comes back as the caller's own view, so the result must not outlive
// the text passed in.
std::string_view surgeryChipStatus(std::string_view status) { return status == "scheduled" ? std::string_view("confirmed") : status; }

Rows surgeriesOfDay(const HealthContext& context, const std::string& day) { return HospitalService(context).listSurgeriesOfDay(day); }

Rows openAdmissionsOfPatient(const HealthContext& context, std::int64_t patientId) {
    return HospitalService(context).listOpenAdmissionsOfPatient(patientId);
}

std::vector<Doctor> doctorsToPick(const HealthContext& context, const std::optional<std::string>& specialty) {
    // When no doctor has the specialty, the full list comes back, so an empty result means no
    // doctors were listed at all.
    return doctorsForSpecialty(ClinicSetupRepository(context).listDoctorsWithSchedules(true), specialty);
}

std::vector<ServiceCatalogEntry> servicesToPick(const HealthContext& context, const std::string& text,
                                                const std::optional<std::string>& category) {
    return ClinicSetupRepository(context).searchServiceCatalog({.text = text, .category = category, .activeOnly = true});
}

std::vector<PatientCoverage> validCoveragesToday(const HealthContext& context, std::int64_t patientId) {
    // The day is read once, so all cards are judged by the same date even around midnight.
    const std::string today = context.today();
    std::vector<PatientCoverage> valid;
    // The order of the store is kept, which matters to primaryCoverageId: without a primary card
    // it takes the first one.
    for (PatientCoverage& c : InsuranceStore(context).listPatientCoverages(patientId, true))
        if (isCoverageValidOn(c, today)) valid.push_back(std::move(c));
    return valid;
}

// The tiles and the figures come from two queries with the same filter, active beds in active
// wards; a change to one filter must be made in the other, or the counts would not match the
// tiles.
BedBoard loadBedsBoard(HospitalService& service) {
    BedBoard board;
    board.beds = service.listBedBoard();
    board.counts = service.bedStatusCounts();
    return board;
}

// The database is asked for during construction, so if that call throws, the error appears here
// and not at the first query.
HospitalService::HospitalService(HealthContext context) : context_(std::move(context)) { context_.db(); }

BedCounts HospitalService::bedStatusCounts() {
    // The four known statuses start at 0 because GROUP BY returns no row for a status without
    // beds; this also fixes their order.
    BedCounts counts{{"free", 0}, {"occupied", 0}, {"cleaning", 0}, {"maintenance", 0}};
    const Rows rows = db().query(
        "SELECT b.status, COUNT(*) AS n FROM beds b JOIN wards w ON w.id = b.ward_id "
        "WHERE b.is_active = 1 AND w.is_active = 1 GROUP BY b.status ORDER BY b.status");
    std::int64_t total = 0;
    for (const Row& r : rows) {
        const std::string status = r.text("status");
        const std::int64_t n = r.integer("n");
        // Each row adds to the total, including a status outside the four, so the total is the
        // number of beds counted. With 3 free and 2 occupied the result is 3, 2, 0, 0 and total 5.
        total += n;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == status; });
        if (it == counts.end()) counts.emplace_back(status, n);
        else it->second = n;
    }
    // Added after the loop so that it stays behind any status the loop appended.
    counts.emplace_back("total", total);
    return counts;
}

Rows HospitalService::listBedBoard() {
    // The test for an open admission stands in the join and not in WHERE: there it would drop the
    // beds that have no patient. Such beds come back with an empty admission_id, and past
    // admissions do not add rows.
    return db().query(
        "SELECT b.id, b.code, b.status, b.ward_id, w.name AS ward_name, w.kind AS ward_kind, a.id AS admission_id, "
        "a.adm_no, a.admit_at, a.expected_days, p.name AS patient_name, p.file_no, d.name AS doctor_name "
        "FROM beds b JOIN wards w ON w.id = b.ward_id "
        "LEFT JOIN admissions a ON a.bed_id = b.id AND a.status = 'admitted' "
        "LEFT JOIN patients p ON p.id = a.patient_id LEFT JOIN doctors d ON d.id = a.doctor_id "
        "WHERE b.is_active = 1 AND w.is_active = 1 ORDER BY b.ward_id, b.code");
}

Rows HospitalService::listFreeBeds() {
    return db().query(
        "SELECT b.id, b.code, w.name AS ward_name, w.kind AS ward_kind FROM beds b JOIN wards w ON w.id = b.ward_id "
        "WHERE b.status = 'free' AND b.is_active = 1 AND w.is_active = 1 ORDER BY b.ward_id, b.code");
}

Rows HospitalService::listAdmissions(std::optional<std::string> fromDate, std::string_view status,
                                     std::optional<std::string> toDate) {
    // Discharged admissions are filtered by the day they ended, others by the day they began. The
    // text is one of two fixed fragments, so it can be joined into the SQL, while the values are
    // bound as parameters.
    const std::string day =
        status == "discharged" ? "substr(a.discharge_at, 1, 10)" : "substr(a.admit_at, 1, 10)";
    std::string sql = std::string(kAdmissionSelect) + "WHERE a.status = ?";
    Args args{std::string(status)};
    // Either limit may be missing, and both are inclusive. Only the first 10 characters are
    // compared, so an end of "2025-06-30" still takes in an admission at 23:15 that day. Arguments
    // must be added in the order of their placeholders.
    if (fromDate) {
        sql += " AND " + day + " >= ?";
        args.push_back(*fromDate);
    }
    if (toDate) {
        sql += " AND " + day + " <= ?";
        args.push_back(*toDate);
    }
    // The id settles the order of admissions with the same time, so the list does not shuffle
    // between calls.
    sql += " ORDER BY a.admit_at DESC, a.id DESC";
    return db().query(sql, args);
}

std::optional<Row> HospitalService::getAdmission(std::int64_t admissionId) {
    Rows rows = db().query(std::string(kAdmissionSelect) + "WHERE a.id = ?", {admissionId});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

Rows HospitalService::listWards() {
    // Inactive wards are listed too, but the two counts cover active beds only. The left join
    // keeps a ward without a service, with an empty day price.
    return db().query(
        "SELECT w.*, s.name AS service_name, s.price AS day_price, "
        "(SELECT COUNT(*) FROM beds b WHERE b.ward_id = w.id AND b.is_active = 1) AS beds, "
        "(SELECT COUNT(*) FROM beds b WHERE b.ward_id = w.id AND b.is_active = 1 AND b.status = 'occupied') AS occupied "
        "FROM wards w LEFT JOIN service_catalog s ON s.id = w.service_id ORDER BY w.id");
}

Rows HospitalService::listWardBeds(std::int64_t wardId) {
    // Codes are sorted as text; the padding in bedCode is what puts "B-02" before "B-10".
    return db().query("SELECT * FROM beds WHERE ward_id = ? AND is_active = 1 ORDER BY code", {wardId});
}

std::vector<Doctor> HospitalService::listDoctors() { return ClinicSetupRepository(context_).listDoctorsWithSchedules(true); }

// Admits a patient to a chosen bed and returns the admission's id. The steps are in admitWithin;
// this adds the right, the transaction and the audit.
std::int64_t HospitalService::admitPatient(const AdmissionRequest& request) {
    context_.requirePermission(kHospitalAdmitRight);
    std::string bedText;
    std::int64_t admissionId = 0;
    try {
        admissionId = db().transaction([&] { return admitWithin(request, bedText); }, hospitalNoRetryStep);
    } catch (const DbException& e) {
        hospitalRefuseOpenAdmissionClash(e);
        // Reached only when the error was no open-admission clash; the original exception goes on
        // unchanged.
        throw;
    }
    // Written after the transaction, so an admission that was rolled back leaves no audit line.
    context_.writeAudit("admit", "admissions", admissionId,
                        "A" + std::to_string(admissionId) + " bed " + bedText + " type " + request.admitType);
    return admissionId;
}

// Must run inside the caller's transaction: a refusal or failure after the bed is taken relies on
// the rollback to free it again. It checks no right itself; both callers do so before they start.
// The bed's code goes out through bedText for the audit line.
std::int64_t HospitalService::admitWithin(const AdmissionRequest& request, std::string& bedText) {
    // The id is dereferenced further down, so a doctor that was never stored has to be stopped
    // here.
    if (!request.doctor.id) throw BusinessRuleError("الطبيب غير موجود");
    const std::optional<std::string> reason = hospitalTrimmedOrNone(request.reason);
    const Rows bed = db().query("SELECT ward_id, status, code FROM beds WHERE id = ? AND is_active = 1", {request.bedId});
    if (bed.empty()) throw BusinessRuleError(std::string(kBedMissing));
    // This check and the next one give the user a clear reason in the usual case; the conditional
    // update below is what settles a race for the bed.
    if (bed.front().text("status") != "free") throw BusinessRuleError(std::string(kBedNotFree));
    if (queryInt(db(), "SELECT COUNT(*) FROM admissions WHERE patient_id = ? AND status = 'admitted'",
                 {request.patientId}) > 0)
        throw BusinessRuleError(std::string(kPatientAlreadyAdmitted));
    // The ward is taken from the bed's row, so the admission cannot name a ward that the bed is
    // not in.
    const Value wardId = bed.front()["ward_id"];
    bedText = bed.front().text("code");
    // The bed is taken first: a desk that lost the race is refused before it writes anything.
    if (db().execute("UPDATE beds SET status = 'occupied' WHERE id = ? AND status = 'free' AND is_active = 1",
                     {request.bedId}) != 1)
        throw BusinessRuleError(std::string(kBedNotFree));
    // One reading serves the admission time, the first bed move and the date of a new visit, so
    // these cannot fall on different days around midnight.
    const std::string now = context_.nowText();
    std::int64_t visitId = 0;
    if (request.visitToConvert) {
        // An existing visit is turned into the inpatient visit instead of opening a second one.
        // COALESCE keeps a coverage the visit already has: with 5 stored and 8 requested it stays
        // 5, and 8 is used only when none is stored.
        visitId = *request.visitToConvert;
        db().execute(
            "UPDATE visits SET visit_type = 'inpatient', status = 'in_progress', "
            "coverage_id = COALESCE(coverage_id, ?) WHERE id = ?",
            {Value(request.coverageId), visitId});
    } else {
        visitId = openDirectVisit(context_, {.clinicId = request.doctor.clinicId,
                                             .doctorId = *request.doctor.id,
                                             .patientId = request.patientId,
                                             .userId = request.userId,
                                             .visitType = "inpatient",
                                             .visitDate = now.substr(0, 10),
                                             .coverageId = request.coverageId});
    }
    // As with visits, the number follows from the new id: the row is inserted with an empty adm_no
    // and id 318 then becomes "A318".
    const std::int64_t id = db().execute(
        "INSERT INTO admissions (adm_no, patient_id, visit_id, doctor_id, ward_id, bed_id, admit_type, reason, "
        "admit_at, expected_days, coverage_id, status, user_id) VALUES ('', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'admitted', ?)",
        {request.patientId, visitId, *request.doctor.id, wardId, request.bedId, request.admitType, Value(reason), now,
         Value(request.expectedDays), Value(request.coverageId), Value(request.userId)});
    db().execute("UPDATE admissions SET adm_no = ? WHERE id = ?", {"A" + std::to_string(id), id});
    // The bed history starts with this row, which has no bed to come from. It is also one of the
    // rows that make deleteOrDeactivateBed retire the bed instead of deleting it.
    db().execute(
        "INSERT INTO bed_moves (admission_id, from_bed_id, to_bed_id, moved_at, reason, user_id) "
        "VALUES (?, NULL, ?, ?, 'تنويم', ?)",
        {id, request.bedId, now, Value(request.userId)});
    return id;
}

// Admits a patient from an emergency record, taking the patient, the visit and its coverage from
// that record and not from the caller. The bed and patient rules are those of admitWithin.
std::int64_t HospitalService::admitFromEmergency(std::int64_t erVisitId, std::int64_t bedId, const Doctor& doctor,
                                                 std::optional<std::string> reason, std::optional<std::int64_t> userId,
                                                 std::optional<int> expectedDays) {
    context_.requirePermission(kHospitalAdmitRight);
    std::int64_t admissionId = 0;
    std::string bedText;
    try {
        db().transaction(
            [&] {
                // The record is read and the request built inside the transaction, so a repeated
                // run starts from current data and not from values of the earlier one.
                const Rows er = db().query("SELECT * FROM er_visits WHERE id = ?", {erVisitId});
                if (er.empty()) throw BusinessRuleError(std::string(kEmergencyRecordMissing));
                const Row& row = er.front();
                AdmissionRequest request;
                request.admitType = "emergency";
                request.bedId = bedId;
                request.doctor = doctor;
                request.patientId = row.integer("patient_id");
                request.userId = userId;
                request.expectedDays = expectedDays;
                request.reason = hospitalTrimmedOrNone(reason);
                // A reason typed by the user wins; a missing or blank one is replaced by the
                // complaint on the emergency record.
                if (!request.reason) request.reason = row.optionalText("complaint");
                // Without a linked visit both fields stay empty, and admitWithin opens a new visit
                // without coverage.
                if (!row["visit_id"].isNull()) {
                    request.visitToConvert = row.integer("visit_id");
                    const auto coverage =
                        queryScalar(db(), "SELECT coverage_id FROM visits WHERE id = ?", {*request.visitToConvert});
                    // The null check keeps "no coverage" apart from an id: toIntOrZero would
                    // otherwise turn it into coverage 0.
                    if (coverage && !coverage->isNull()) request.coverageId = toIntOrZero(*coverage);
                }
                // The disposition is written with the admission or not at all.
                admissionId = admitWithin(request, bedText);
                // Comes after admitWithin because the record stores the id of the new admission.
                db().execute("UPDATE er_visits SET status = 'admitted', admission_id = ?, disposition_at = ? WHERE id = ?",
                             {admissionId, context_.nowText(), erVisitId});
            },
            hospitalNoRetryStep);
    } catch (const DbException& e) {
        hospitalRefuseOpenAdmissionClash(e);
        throw;
    }
    context_.writeAudit("admit", "admissions", admissionId,
                        "A" + std::to_string(admissionId) + " bed " + bedText + " er " + std::to_string(erVisitId));
    return admissionId;
}

// Changes a bed's status by hand. An occupied bed can be changed too, provided that no open
// admission holds it.
void HospitalService::setBedStatus(std::int64_t bedId, std::string_view status) {
    // "occupied" is refused along with unknown codes: in this class only admitWithin sets it,
    // together with an admission.
    if (status != "free" && status != "cleaning" && status != "maintenance")
        throw BusinessRuleError(std::string(kBedStatusUnknown));
    // Making a bed ready is the ward staff's daily act; taking it out of use belongs to the set-up.
    context_.requirePermission(status == "free" ? kHospitalViewRight : kHospitalSetupRight);
    // One statement: an admission that arrives between a read and the write cannot be left without its bed.
    const std::int64_t changed = db().execute(
        "UPDATE beds SET status = ? WHERE id = ? AND NOT (status = 'occupied' AND EXISTS "
        "(SELECT 1 FROM admissions a WHERE a.bed_id = beds.id AND a.status = 'admitted'))",
        {std::string(status), bedId});
    // No changed row has two possible causes, a bed that does not exist or one held by an
    // inpatient; the second read only picks the right message.
    if (changed != 1) {
        const Rows bed = db().query("SELECT status FROM beds WHERE id = ?", {bedId});
        if (bed.empty()) throw BusinessRuleError(std::string(kBedMissing));
        throw BusinessRuleError(std::string(kBedHoldsInpatient));
    }
    const auto code = queryScalar(db(), "SELECT code FROM beds WHERE id = ?", {bedId});
    context_.writeAudit("bed_status", "beds", bedId, (code ? code->toText() : std::string()) + " " + std::string(status));
}

// Adds beds that go on from the ward's highest number. The count must be positive, as a negative
// one would become a huge size in reserve; both callers check this. They also run it in a
// transaction, which keeps reading the numbers and inserting the beds together.
void HospitalService::insertBeds(std::int64_t wardId, int count, std::string_view prefix) {
    std::vector<std::string> codes;
    // Retired beds are read as well, since their rows still hold their codes and a new bed must
    // not take one of them.
    for (const Row& r : db().query("SELECT code FROM beds WHERE ward_id = ?", {wardId})) codes.push_back(r.text("code"));
    const std::int64_t start = largestBedNumber(codes);
    std::vector<SqlStatement> inserts;
    inserts.reserve(static_cast<std::size_t>(count));
    // With "B-01" and "ICU-07" in the ward, a count of 2 and the prefix "ICU-" the new codes are
    // "ICU-08" and "ICU-09".
    for (int k = 1; k <= count; ++k)
        inserts.push_back({"INSERT INTO beds (ward_id, code, status, is_active) VALUES (?, ?, 'free', 1)",
                           {wardId, bedCode(prefix, start + k)}});
    db().batch(inserts);
}

// Creates a ward, or updates it when the form has an id, and returns the id. The number of new
// beds counts only on creation; for an existing ward it is ignored and addBeds is the way to add
// some.
std::int64_t HospitalService::saveWard(const WardForm& form, int newBeds) {
    context_.requirePermission(kHospitalSetupRight);
    // Trimmed before the check, so a name of spaces alone is refused and the stored name has none
    // at its ends.
    const std::string name(utf8::trim(form.name));
    if (name.empty()) throw BusinessRuleError(std::string(kWardNameRequired));
    const std::optional<std::string> floor = hospitalTrimmedOrNone(form.floor);
    const std::int64_t id = db().transaction(
        [&]() -> std::int64_t {
            if (form.id) {
                db().execute("UPDATE wards SET name = ?, kind = ?, floor = ?, service_id = ?, is_active = ? WHERE id = ?",
                             {name, form.kind, Value(floor), Value(form.serviceId), form.active ? 1 : 0, *form.id});
                return *form.id;
            }
            const std::int64_t ward = db().execute(
                "INSERT INTO wards (name, kind, floor, service_id, is_active) VALUES (?, ?, ?, ?, ?)",
                {name, form.kind, Value(floor), Value(form.serviceId), form.active ? 1 : 0});
            // In the same transaction as the ward, so a failure here leaves no ward without its
            // beds. Numbering starts at 1: three beds in a new "icu" ward are "ICU-01" to
            // "ICU-03".
            if (newBeds > 0) insertBeds(ward, newBeds, bedCodePrefix(form.kind));
            return ward;
        },
        hospitalNoRetryStep);
    // The line repeats the conditions of the save, so beds are mentioned only if some were made:
    // "ward 7 icu beds 3".
    context_.writeAudit(form.id ? "update" : "create", "wards", id,
                        "ward " + std::to_string(id) + " " + form.kind + (form.active ? "" : " inactive") +
                            (!form.id && newBeds > 0 ? " beds " + std::to_string(newBeds) : ""));
    return id;
}

void HospitalService::addBeds(std::int64_t wardId, int count, std::string_view prefix) {
    context_.requirePermission(kHospitalSetupRight);
    // Nothing to add is not an error: it ends without a transaction or an audit line, though the
    // right has been checked already.
    if (count <= 0) return;
    db().transaction([&] { insertBeds(wardId, count, prefix); }, hospitalNoRetryStep);
    context_.writeAudit("add_beds", "wards", wardId, "ward " + std::to_string(wardId) + " beds " + std::to_string(count));
}

// Removes a bed from use, either by deleting its row or by marking it inactive, depending on
// whether other records refer to it.
void HospitalService::deleteOrDeactivateBed(std::int64_t bedId) {
    context_.requirePermission(kHospitalSetupRight);
    std::string outcome;
    db().transaction(
        [&] {
            const Rows bed = db().query("SELECT code, status FROM beds WHERE id = ?", {bedId});
            if (bed.empty()) throw BusinessRuleError(std::string(kBedMissing));
            // Asks the admissions and not the bed's own status, so a bed marked occupied without
            // an open admission can still be removed.
            if (queryInt(db(), "SELECT COUNT(*) FROM admissions WHERE bed_id = ? AND status = 'admitted'", {bedId}) > 0)
                throw BusinessRuleError(std::string(kBedHoldsInpatient));
            // A bed that any admission or bed move names keeps its row, so the history keeps its code.
            const bool used =
                queryInt(db(), "SELECT (SELECT COUNT(*) FROM admissions WHERE bed_id = ?) + "
                               "(SELECT COUNT(*) FROM bed_moves WHERE from_bed_id = ? OR to_bed_id = ?)",
                         {bedId, bedId, bedId}) > 0;
            // An inactive bed drops out of the board, the free beds, the ward's list and the
            // counts, as those queries ask for is_active = 1.
            if (used) db().execute("UPDATE beds SET is_active = 0 WHERE id = ?", {bedId});
            else db().execute("DELETE FROM beds WHERE id = ?", {bedId});
            // Uses the code read at the start, because after a delete the row is gone. The audit
            // then reads, for example, "B-04 retired".
            outcome = bed.front().text("code") + (used ? " retired" : " deleted");
        },
        hospitalNoRetryStep);
    context_.writeAudit("remove_bed", "beds", bedId, outcome);
}

}  // namespace tesvar
