/*
 * Carries a clinic visit from the reception desk through the doctor's workspace to its billed
 * state, along with its orders, diagnoses, prescriptions, vitals, sick leave and insurance
 * approvals. Registration writes the visit and what hangs on it in one transaction, and the later
 * methods find their rows by the visit id. Workspace writes pass through one gate that refuses
 * closed visits and other doctors' visits, while reception, nursing and approval work test their
 * own rights. The shared state is the context, which supplies the database, the permissions, the
 * clock and the audit. Changes that desks may race for are decided by conditional updates.
 */
#include "health/visits/visit_service.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/sync/synced_database.h"
#include "health/clinic/clinic_setup_repository.h"
#include "health/insurance/claim_records.h"
#include "health/reception/appointment_service.h"

namespace tesvar {

namespace {

// Visit types that listVisitsOfDay leaves out, and callNext with it. The text goes straight into
// the SQL, so it must stay a list of fixed literals.
constexpr std::string_view kHospitalVisitTypes = "('inpatient', 'physio', 'surgery')";
// Shared head of the visit reads; it ends in a space because callers append their WHERE directly.
// Clinics are left-joined since a visit may have no clinic, whereas a visit without its patient or
// doctor row is not returned.
constexpr std::string_view kVisitColumns =
    "SELECT v.*, p.name AS patient_name, p.file_no, d.name AS doctor_name, c.specialty AS clinic_specialty "
    "FROM visits v JOIN patients p ON p.id = v.patient_id JOIN doctors d ON d.id = v.doctor_id "
    "LEFT JOIN clinics c ON c.id = v.clinic_id ";

// For id columns, where 0 means no reference just as NULL does. Readings must not use this,
// because there 0 is a value.
std::optional<std::int64_t> optionalId(const Value& v) {
    if (v.isNull()) return std::nullopt;
    const std::int64_t id = toIntOrZero(v);
    return id == 0 ? std::nullopt : std::optional<std::int64_t>(id);
}

// Unlike optionalId this keeps 0: a pain score of 0 is a recorded reading, and only NULL means
// that nothing was entered.
std::optional<int> optionalInt(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return static_cast<int>(toIntOrZero(v));
}

std::optional<double> optionalReal(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return toDoubleOrZero(v);
}

// Expects a row selected with kVisitColumns, because the patient, doctor and clinic names are read
// by the aliases given there.
Visit visitFromRow(const Row& row) {
    Visit v;
    v.id = row.integer("id");
    v.visitNo = row.text("visit_no");
    v.patientId = row.integer("patient_id");
    v.doctorId = row.integer("doctor_id");
    v.clinicId = optionalId(row["clinic_id"]);
    v.appointmentId = optionalId(row["appointment_id"]);
    v.coverageId = optionalId(row["coverage_id"]);
    v.visitDate = row.text("visit_date");
    v.queueNo = static_cast<int>(row.integer("queue_no"));
    v.status = row.text("status");
    v.visitType = row.text("visit_type");
    // Rows with a blank type are treated as ordinary new visits, so callers never meet an empty
    // type.
    if (v.visitType.empty()) v.visitType = "new";
    v.chiefComplaint = row.optionalText("chief_complaint");
    v.history = row.optionalText("history");
    v.examNotes = row.optionalText("exam_notes");
    v.plan = row.optionalText("plan");
    v.patientName = row["patient_name"].isNull() ? std::string() : row.text("patient_name");
    v.fileNo = row["file_no"].isNull() ? std::string() : row.text("file_no");
    v.doctorName = row["doctor_name"].isNull() ? std::string() : row.text("doctor_name");
    v.clinicSpecialty = row.optionalText("clinic_specialty");
    return v;
}

// Whether the gateway works on its device copy alone, where no queue number can be checked against the
// other desks'.
bool queueDrawnApart(DataGateway& gateway) {
    // A gateway of another class makes the cast give null, which counts as not apart, so its
    // visits draw ordinary numbers.
    const auto* synced = dynamic_cast<SyncedDatabase*>(&gateway);
    return synced && !synced->online();
}

// Recognises the clash by its text: the index name, or SQLite's wording for a unique failure on
// the visits table. The cause is searched too, since the outer message may not carry the
// database's own words. registerVisit retries on this answer, so if the index is renamed the retry
// stops working for errors that name only the index.
bool isQueueViolation(const std::exception& e) {
    std::string text = e.what();
    if (const auto* db = dynamic_cast<const DbException*>(&e); db && db->cause()) text += " " + *db->cause();
    return text.find("ux_visit_queue") != std::string::npos ||
           text.find("UNIQUE constraint failed: visits.") != std::string::npos;
}

// Blank optional texts become none and are then stored as NULL, so a field holding only spaces
// reads back as not filled in.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t(utf8::trim(*text));
    if (t.empty()) return std::nullopt;
    return t;
}

// The shortest form with at least one decimal digit: 37 → "37.0", 37.25 → "37.25".
std::string decimalText(double value) {
    // Tries one more decimal until the printed text reads back as the same number. For 37.25 one
    // digit is off by about 0.05 and is rejected, and two digits match.
    char buffer[64];
    for (int digits = 1; digits <= 6; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
        if (std::abs(std::strtod(buffer, nullptr) - value) < 1e-9) return buffer;
    }
    // A value that needs more than six decimals leaves the loop and is shown rounded to six.
    return buffer;
}

// The calendar day number of a "yyyy-MM-dd" text, none when it is not one.
std::optional<std::int64_t> dayNumber(std::string_view text) {
    // The length test refuses a date followed by a time, so only a bare ten-character date gets as
    // far as the parser.
    if (text.size() != 10) return std::nullopt;
    const auto d = parseIsoDateTime(text);
    if (!d) return std::nullopt;
    return daysFromCivil(d->year, d->month, d->day);
}

}  // namespace

// Falls back to 14 days when the setting is missing or is not a number. Zero or a negative number
// is passed on unchanged, and followUpStatus reads it as no free follow-up at all.
int followUpDays(const LedgerSettings& settings) {
    const auto it = settings.find("clinic.followup_days");
    if (it == settings.end()) return 14;
    const auto days = parseIntOrNull(it->second);
    return days ? static_cast<int>(*days) : 14;
}

// Gives no text for a patient without an earlier visit, the last visit alone when there is no free
// period, and otherwise adds the last free day, worded by whether it has passed.
std::string followUpText(const FollowUpStatus& status) {
    if (!status.lastVisit) return {};
    std::string text = "آخر زيارة عند الطبيب " + *status.lastVisit;
    if (!status.freeUntil) return text;
    return text + (status.free ? " — المراجعة مجانية حتى " : " — انتهت المراجعة المجانية في ") + *status.freeUntil;
}

// Builds one line from the readings that are present, so a missing reading leaves no gap or
// separator behind. A systolic value alone shows as 120/-, while a diastolic value alone is not
// shown.
std::string vitalsSummary(const VitalSigns& v) {
    std::vector<std::string> parts;
    if (v.temp) parts.push_back("حرارة " + decimalText(*v.temp));
    if (v.pulse) parts.push_back("نبض " + std::to_string(*v.pulse));
    if (v.bpSys) parts.push_back("ضغط " + std::to_string(*v.bpSys) + "/" + (v.bpDia ? std::to_string(*v.bpDia) : "-"));
    if (v.spo2) parts.push_back("أكسجين " + std::to_string(*v.spo2) + "%");
    if (v.weight) parts.push_back("وزن " + decimalText(*v.weight));
    // Height is in centimetres and must be above zero, since it becomes a divisor. With 70 kg and
    // 175 cm the sum is 70 / (1.75 * 1.75) = 22.86, printed as 22.9.
    if (v.weight && v.height && *v.height > 0) {
        const double metres = *v.height / 100.0;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f", *v.weight / (metres * metres));
        parts.push_back(std::string("BMI ") + buffer);
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
    return out;
}

// Turns the typed texts into numbers after normalizeDigits. The first whole-number field that
// cannot be read throws with that field's name, so the caller gets either a full set of readings
// or none of them.
VitalSigns parseVitals(const VitalsEntry& e) {
    const auto decimal = [](const std::string& text) -> std::optional<double> {
        return parseAmountText(normalizeDigits(text));
    };
    // A fraction in a whole-number field is refused: storing nothing in its place would lose a reading
    // the nurse believes saved.
    const auto whole = [](const std::string& text, std::string_view name) -> std::optional<int> {
        const std::string digits = normalizeDigits(text);
        // An empty field is a reading not taken, which is allowed; only text that is present but
        // not a whole number is refused.
        if (digits.empty()) return std::nullopt;
        if (const auto n = parseIntOrNull(digits)) return static_cast<int>(*n);
        throw BusinessRuleError(std::string(name) + " عدد صحيح");
    };
    VitalSigns v;
    v.temp = decimal(e.temp);
    v.pulse = whole(e.pulse, "النبض");
    v.respRate = whole(e.resp, "التنفس");
    v.bpSys = whole(e.sys, "الضغط الانقباضي");
    v.bpDia = whole(e.dia, "الضغط الانبساطي");
    v.spo2 = whole(e.spo2, "تشبّع الأكسجين");
    v.weight = decimal(e.weight);
    v.height = decimal(e.height);
    v.pain = whole(e.pain, "الألم");
    return v;
}

// Counts both end days: from the 10th to the 12th is 12 - 10 + 1 = 3 days, and a leave that starts
// and ends on one day is 1. When either text is not a date the result is none, and saveSickLeave
// then stores NULL for the days.
std::optional<int> sickLeaveDays(std::string_view from, std::string_view to) {
    const auto a = dayNumber(from), b = dayNumber(to);
    if (!a || !b) return std::nullopt;
    if (*b < *a) throw BusinessRuleError(std::string(kLeaveEndsBeforeStart));
    return static_cast<int>(*b - *a) + 1;
}

// Offers the orders that need an approval and do not have it yet, flagged true. Only when there
// are none does it offer the whole list, flagged false. With three orders of which one still needs
// approval, the result is that one alone.
std::vector<PriorAuthCandidate> priorAuthCandidates(const std::vector<VisitOrder>& orders) {
    std::vector<PriorAuthCandidate> out;
    for (const auto& o : orders)
        if (o.needsAuth && !isApprovalGranted(o.authStatus)) out.push_back({o, true});
    if (!out.empty()) return out;
    for (const auto& o : orders) out.push_back({o, false});
    return out;
}

// Asks the context for its database once at construction, so a failure to provide one shows up
// here and not in the first method called.
VisitService::VisitService(HealthContext context) : context_(std::move(context)) { context_.db(); }

// Works out whether a visit on the given date falls inside the free follow-up period of the
// patient's last visit to the same doctor. The status is filled step by step, so an early return
// leaves the later fields at their defaults, and followUpText words whatever was reached.
FollowUpStatus VisitService::followUpStatus(std::int64_t patientId, std::int64_t doctorId, std::string_view date) {
    FollowUpStatus status;
    // Follow-up visits are not counted, so a free follow-up does not start a new free period. MAX
    // over no rows still returns one row holding NULL, which is why the result is tested both for
    // absence and for NULL.
    const auto last = queryScalar(db(),
                                  "SELECT MAX(visit_date) FROM visits WHERE patient_id = ? AND doctor_id = ? AND visit_date <= ? "
                                  "AND visit_type IN ('new', 'emergency') AND status <> 'cancelled'",
                                  {patientId, doctorId, std::string(date)});
    if (!last || last->isNull()) return status;
    status.lastVisit = last->toText();
    const int days = followUpDays(*context_.settings);
    if (days <= 0) return status;
    const auto lastDay = dayNumber(*status.lastVisit);
    const auto on = dayNumber(date);
    if (!lastDay || !on) return status;
    status.freeUntil = addDaysIso(*status.lastVisit, days);
    // The last free day is included. With 14 days and a last visit on the 1st, the 15th is still
    // free and the 16th is not.
    status.free = *on <= *lastDay + days;
    return status;
}

// Stores a check made before any visit exists, so visit_id is NULL. The returned id is what the
// caller later hands to registerVisit, which ties the check to the new visit.
std::int64_t VisitService::recordEligibilityCheck(std::int64_t coverageId, std::string_view gateway, std::string_view note,
                                                  std::string_view outcome, std::int64_t patientId,
                                                  std::optional<std::string> payerRef) {
    context_.requirePermission(kEligibilityRight);
    // For an insert, execute gives back the new row's id; for an update, the code here uses it as
    // the number of rows changed.
    return db().execute(
        "INSERT INTO eligibility_checks (coverage_id, patient_id, visit_id, checked_at, gateway, outcome, payer_ref, "
        "response_note) VALUES (?, ?, NULL, ?, ?, ?, ?, ?)",
        {coverageId, patientId, context_.nowText(), std::string(gateway), std::string(outcome), Value(trimmedOrNone(payerRef)),
         std::string(note)});
}

// Prefers the newest check tied to the visit itself. Failing that, it takes the newest unattached
// check of the same coverage made on the visit's date.
std::optional<std::string> VisitService::eligibilityOutcomeOfVisit(std::int64_t visitId) {
    const auto own = db().query("SELECT outcome FROM eligibility_checks WHERE visit_id = ? ORDER BY id DESC LIMIT 1", {visitId});
    if (!own.empty()) return own.front().text("outcome");
    // The first ten characters of checked_at are its date part. A visit without coverage finds
    // nothing here, because NULL equals no value in SQL.
    const auto dated = db().query(
        "SELECT e.outcome FROM eligibility_checks e JOIN visits v ON v.id = ? WHERE e.visit_id IS NULL "
        "AND e.coverage_id = v.coverage_id AND substr(e.checked_at, 1, 10) = v.visit_date ORDER BY e.id DESC LIMIT 1",
        {visitId});
    if (!dated.empty()) return dated.front().text("outcome");
    return std::nullopt;
}

namespace {

// The last nine digits of a mobile number, however it was typed (05…, 9665…, +966 5…); empty when shorter.
std::string mobileTail(std::string_view mobile) {
    std::string digits;
    for (const char c : mobile)
        if (c >= '0' && c <= '9') digits.push_back(c);
    // Callers must test for the empty result before comparing, or two numbers that are too short
    // would count as the same mobile.
    return digits.size() < 9 ? std::string() : digits.substr(digits.size() - 9);
}

}  // namespace

// Runs inside registerVisit's transaction, so leads are linked only if the visit itself is saved.
// It handles leads that carry no patient yet; those already tied to the patient are moved on by
// the update just before the call.
void VisitService::linkLeadsOfArrivingPatient(std::int64_t patientId) {
    // A patient registered at the desk rather than booked from his lead: his open clinic lead, found by the
    // mobile, becomes his and «حضر» with this visit, as a booked lead does.
    const std::string tail = mobileTail(
        queryScalar(db(), "SELECT COALESCE(mobile, '') FROM patients WHERE id = ?", {patientId}).value_or(Value()).toText());
    if (tail.empty()) return;
    // The LIKE on the last four digits only narrows the candidates, and the nine-digit comparison
    // in the loop decides. Blank modules count as clinic and blank stages as new, so leads with
    // those fields left empty are found too. More than one lead can match, and each match is
    // linked.
    for (const Row& lead : db().query("SELECT id, mobile FROM leads WHERE patient_id IS NULL AND partner_id IS NULL "
                                      "AND COALESCE(NULLIF(module, ''), 'clinic') = 'clinic' "
                                      "AND COALESCE(NULLIF(stage, ''), 'new') IN ('new', 'contacted', 'interested', 'booked') "
                                      "AND mobile LIKE ?",
                                      {"%" + tail.substr(tail.size() - 4)}))
        if (mobileTail(lead.text("mobile")) == tail)
            db().execute("UPDATE leads SET patient_id = ?, stage = 'visited', status = 'booked' WHERE id = ?",
                         {patientId, lead.integer("id")});
}

// Registers an arriving patient and returns the visit id. The visit, its queue number, the
// appointment, the leads, the consultation order and the eligibility checks are saved in one
// transaction, so a failure at any of them undoes the others.
std::int64_t VisitService::registerVisit(std::optional<std::int64_t> coverageId, const Doctor& doctor, std::int64_t patientId,
                                         std::optional<std::int64_t> userId, std::string_view visitType, bool addConsultation,
                                         std::optional<std::int64_t> appointmentId,
                                         const std::vector<std::int64_t>& eligibilityCheckIds) {
    context_.requirePermission(kReceptionRight);
    if (!doctor.id) throw BusinessRuleError("الطبيب غير موجود");
    // Any type other than follow_up and emergency is stored as new, so the hospital types cannot
    // be created through this method.
    const std::string type = (visitType == "follow_up" || visitType == "emergency") ? std::string(visitType) : "new";
    const std::string today = context_.today();
    // Looked up before the transaction. If the doctor's consultation service is no longer in the
    // catalog, the visit is still registered, just without an order.
    std::optional<ServiceCatalogEntry> consultation;
    if (addConsultation && doctor.consultServiceId) {
        const Rows rows = db().query("SELECT * FROM service_catalog WHERE id = ?", {*doctor.consultServiceId});
        if (!rows.empty()) consultation = serviceFromRow(rows.front());
    }
    // Kept as a callable so that the whole transaction can run a second time. A retry has to read
    // the highest number again, since the first one drawn is already taken.
    const auto attempt = [&] {
        return db().transaction([&] {
            // Tested inside the transaction, so one appointment does not get a second live visit.
            // Cancelled visits are ignored, which lets a patient check in again after his visit
            // was cancelled.
            if (appointmentId &&
                queryInt(db(), "SELECT COUNT(*) FROM visits WHERE appointment_id = ? AND status <> 'cancelled'",
                         {*appointmentId}) > 0)
                throw BusinessRuleError(std::string(kAlreadyCheckedIn));
            // A desk cut off from the other devices cannot see their numbers: its visit takes a number above
            // every day's queue, made of its own id, which no other device can draw.
            const bool apart = queueDrawnApart(db());
            std::int64_t queueNo = 0;
            if (!apart) {
                // Numbers are never reused within a day: cancelled visits keep theirs. The read is the save's
                // condition: on the data server two desks drawing at once get two numbers.
                const Rows top = queryCondition(
                    db(), "SELECT COALESCE(MAX(queue_no), 0) AS n FROM visits WHERE doctor_id = ? AND visit_date = ? AND queue_no < ?",
                    {*doctor.id, today, kApartQueueBase},
                    OnceOnlyAct{"doctors", *doctor.id, "رقم الدور عند " + doctor.name + " أُعطي مرتين"});
                // The first visit of the day gets 0 + 1 = 1, and after a highest number of 7 the
                // next is 8. Numbers from kApartQueueBase upward were filtered out of the read;
                // otherwise one visit registered offline would push the rest of the day above that
                // base.
                queueNo = (top.empty() ? 0 : valueToIntOrZero(top.front()["n"])) + 1;
            }
            // The visit is the first write: on the data server a refused insert leaves nothing behind.
            const std::int64_t id = db().execute(
                "INSERT INTO visits (visit_no, patient_id, doctor_id, clinic_id, appointment_id, coverage_id, visit_date, "
                "queue_no, status, visit_type, created_at, user_id) VALUES ('', ?, ?, ?, ?, ?, ?, ?, 'waiting', ?, ?, ?)",
                {patientId, *doctor.id, Value(doctor.clinicId), Value(appointmentId), Value(coverageId), today, queueNo, type,
                 context_.nowText(), Value(userId)});
            // The visit number, and the queue number of an offline desk, are made from the row's
            // id, which is known only after the insert. Until this update the row holds an empty
            // visit number. Both updates are in the insert's transaction, so the placeholder is
            // never committed.
            if (apart)
                db().execute("UPDATE visits SET visit_no = ?, queue_no = ? WHERE id = ?",
                             {"V" + std::to_string(id), kApartQueueBase + id, id});
            else
                db().execute("UPDATE visits SET visit_no = ? WHERE id = ?", {"V" + std::to_string(id), id});
            // The arrived status matters later: setVisitStatus closes only appointments that are
            // still arrived.
            if (appointmentId)
                db().execute("UPDATE appointments SET status = 'arrived', visit_id = ? WHERE id = ?", {id, *appointmentId});
            db().execute(
                "UPDATE leads SET stage = 'visited', status = 'booked' WHERE patient_id = ? "
                "AND stage IN ('new', 'contacted', 'interested', 'booked')",
                {patientId});
            linkLeadsOfArrivingPatient(patientId);
            // Calls addVisitOrder and not addWorkspaceOrder, because the latter demands the
            // doctor's right and the person at this desk may hold only the reception right.
            if (consultation) addVisitOrder(id, *consultation);
            // A check is taken over only if it belongs to this patient and is not yet tied to a
            // visit. Ids that fail either test are passed over without an error.
            for (const std::int64_t check : eligibilityCheckIds)
                db().execute("UPDATE eligibility_checks SET visit_id = ? WHERE id = ? AND visit_id IS NULL AND patient_id = ?",
                             {id, check, patientId});
            return id;
        });
    };
    std::int64_t id = 0;
    // Business refusals, such as an appointment already checked in, go straight to the caller. Of
    // the remaining errors only a queue number clash earns a second attempt.
    try {
        id = attempt();
    } catch (const BusinessRuleError&) {
        throw;
    } catch (const std::exception& e) {
        // Another device drew the same number between our read and our insert: draw once more.
        if (!isQueueViolation(e)) throw;
        // Runs outside the try block, so a second clash reaches the caller instead of looping.
        id = attempt();
    }
    // Written after the transaction has succeeded, so a retried registration leaves one audit
    // entry.
    context_.writeAudit("create", "visits", id, "V" + std::to_string(id));
    return id;
}

// Tests no right itself, so the caller must already have done so. The price is copied into the
// order, from the argument or else the catalog, and a later change in the catalog leaves existing
// orders as they were.
std::int64_t VisitService::addVisitOrder(std::int64_t visitId, const ServiceCatalogEntry& service, std::optional<std::string> toothNo,
                                         std::optional<std::string> notes, double qty, std::optional<double> unitPrice) {
    return db().execute(
        "INSERT INTO visit_orders (visit_id, service_id, qty, unit_price, tooth_no, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {visitId, service.id, qty, unitPrice.value_or(service.price), Value(trimmedOrNone(toothNo)), Value(trimmedOrNone(notes)),
         context_.nowText()});
}

// The doctor's way to add an order: the gate comes first, then the same insert that registration
// uses, then the audit.
std::int64_t VisitService::addWorkspaceOrder(std::int64_t visitId, const ServiceCatalogEntry& service,
                                             std::optional<std::string> toothNo) {
    requireWorkspaceWrite(visitId);
    const std::int64_t id = addVisitOrder(visitId, service, std::move(toothNo));
    context_.writeAudit("add", "visit_orders", id, "V" + std::to_string(visitId) + " service " + std::to_string(service.id));
    return id;
}

// None means that the visit does not exist, or that its patient or doctor row is missing, since
// both are inner-joined.
std::optional<Visit> VisitService::visitById(std::int64_t id) {
    const Rows rows = db().query(std::string(kVisitColumns) + "WHERE v.id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return visitFromRow(rows.front());
}

// Lists a date's clinic visits in queue order, optionally for one doctor and for given statuses.
// An empty status list means no status filter, not an empty result. callNext depends on this order
// to call the lowest number first.
std::vector<Visit> VisitService::listVisitsOfDay(std::string_view date, std::optional<std::int64_t> doctorId,
                                                 const std::vector<std::string>& statuses) {
    std::string sql = std::string(kVisitColumns) + "WHERE v.visit_date = ? AND v.visit_type NOT IN " + std::string(kHospitalVisitTypes);
    // Arguments are bound by position, so they must be added in the order in which their
    // placeholders enter the text: date, doctor, then statuses. Two statuses produce IN (?, ?) and
    // two arguments.
    Args args{std::string(date)};
    if (doctorId) {
        sql += " AND v.doctor_id = ?";
        args.push_back(*doctorId);
    }
    if (!statuses.empty()) {
        sql += " AND v.status IN (";
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            sql += i ? ", ?" : "?";
            args.push_back(statuses[i]);
        }
        sql += ")";
    }
    sql += " ORDER BY v.queue_no, v.id";
    std::vector<Visit> out;
    for (const Row& row : db().query(sql, args)) out.push_back(visitFromRow(row));
    return out;
}

std::optional<Doctor> VisitService::findDoctorOfUser(std::int64_t userId) {
    return ClinicSetupRepository(context_).doctorOfUser(userId);
}

std::vector<Doctor> VisitService::listActiveDoctors() { return ClinicSetupRepository(context_).listDoctorsWithSchedules(true); }

// Returns the reason a visit cannot be edited, or an empty text when it can, so a caller can ask
// without catching an exception. Billed and cancelled visits are closed to everyone, while a done
// visit can still be edited. The ownership test applies only when the signed-in user has a doctor
// record.
std::string VisitService::workspaceRefusal(const Visit& visit) {
    if (visit.status == "billed" || visit.status == "cancelled") return std::string(kVisitClosed);
    if (!context_.allowed(kDoctorRight)) return missingPermissionText(kDoctorRight);
    if (context_.userId) {
        if (const auto own = findDoctorOfUser(*context_.userId); own && own->id && *own->id != visit.doctorId)
            return std::string(kOtherDoctorsVisit);
    }
    return {};
}

// The gate in front of the workspace writes: it turns the text of workspaceRefusal into an
// exception. Call it before the first write, because it undoes nothing. It also proves that the
// visit exists, which saveSickLeave builds on.
void VisitService::requireWorkspaceWrite(std::int64_t visitId) {
    context_.requirePermission(kDoctorRight);
    const auto visit = visitById(visitId);
    if (!visit) throw BusinessRuleError(std::string(kVisitMissing));
    const std::string refusal = workspaceRefusal(*visit);
    if (!refusal.empty()) throw BusinessRuleError(refusal);
}

// Writes a status and what follows from it. It tests no right, so workspace callers go through
// setWorkspaceStatus. The first start time is kept when a visit is put in progress again, whereas
// the end time is replaced each time the visit is set to done.
void VisitService::setVisitStatus(std::int64_t visitId, std::string_view status) {
    const std::string now = context_.nowText();
    db().transaction([&] {
        db().execute(
            "UPDATE visits SET status = ?, started_at = CASE WHEN ? = 'in_progress' AND started_at IS NULL THEN ? ELSE started_at END, "
            "ended_at = CASE WHEN ? = 'done' THEN ? ELSE ended_at END WHERE id = ?",
            {std::string(status), std::string(status), now, std::string(status), now, visitId});
        // Leaves only the transaction body; the status change is still saved and the audit below
        // still runs.
        if (status != "done") return;
        db().execute("UPDATE appointments SET status = 'done' WHERE visit_id = ? AND status = 'arrived'", {visitId});
        // One guarded statement: the counts are read where the status is written.
        db().execute(
            "UPDATE visits SET status = 'billed' WHERE id = ? AND status = 'done' "
            "AND NOT EXISTS (SELECT 1 FROM visit_orders WHERE visit_id = ? AND status NOT IN ('billed', 'cancelled')) "
            "AND EXISTS (SELECT 1 FROM clinic_bills WHERE visit_id = ? AND status <> 'cancelled')",
            {visitId, visitId, visitId});
    });
    context_.writeAudit("status", "visits", visitId, std::string(status));
}

void VisitService::setWorkspaceStatus(std::int64_t visitId, std::string_view status) {
    requireWorkspaceWrite(visitId);
    setVisitStatus(visitId, status);
}

// Records a call of the visit's number without touching its status. Calling the same number twice
// adds two rows. The room is the clinic's name, and stays NULL for a visit without a clinic.
void VisitService::callQueueNumber(std::int64_t visitId) {
    context_.requirePermission(kDoctorRight);
    const Rows rows = db().query(
        "SELECT v.doctor_id, v.queue_no, c.name AS room FROM visits v LEFT JOIN clinics c ON c.id = v.clinic_id WHERE v.id = ?",
        {visitId});
    if (rows.empty()) throw BusinessRuleError(std::string(kVisitMissing));
    const Row& row = rows.front();
    db().execute("INSERT INTO queue_calls (visit_id, doctor_id, queue_no, room, called_at) VALUES (?, ?, ?, ?, ?)",
                 {visitId, row.integer("doctor_id"), row.integer("queue_no"), row["room"], context_.nowText()});
}

// Takes the lowest waiting number of the doctor's queue, records the call and returns the visit,
// or none when nobody is waiting.
std::optional<Visit> VisitService::callNext(std::int64_t doctorId, std::string_view date) {
    context_.requirePermission(kDoctorRight);
    for (const Visit& visit : listVisitsOfDay(date, doctorId, {"waiting"})) {
        // Only one desk turns a waiting visit into in_progress; the other moves on to the next number.
        const std::int64_t taken = db().execute(
            "UPDATE visits SET status = 'in_progress', started_at = COALESCE(started_at, ?) WHERE id = ? AND status = 'waiting'",
            {context_.nowText(), visit.id});
        // If two desks both read numbers 5 and 6 as waiting, the first to update takes 5. The
        // second changes no row for 5, skips it here and goes on to 6.
        if (taken != 1) continue;
        callQueueNumber(visit.id);
        // Read again because the listed copy still says waiting.
        return visitById(visit.id);
    }
    return std::nullopt;
}

// Lists the visit's orders that are not cancelled, oldest first, with the catalog data and any
// approval. Approvals are left-joined, so an order without one stays in the list with its approval
// fields empty.
std::vector<VisitOrder> VisitService::listVisitOrders(std::int64_t visitId) {
    const Rows rows = db().query(
        "SELECT o.*, s.name AS service_name, s.category, s.std_code, s.needs_auth, s.vat_rate, pa.status AS auth_status, "
        "pa.payer_ref AS auth_ref FROM visit_orders o JOIN service_catalog s ON s.id = o.service_id "
        "LEFT JOIN prior_auths pa ON pa.id = o.prior_auth_id WHERE o.visit_id = ? AND o.status <> 'cancelled' ORDER BY o.id",
        {visitId});
    std::vector<VisitOrder> out;
    for (const Row& row : rows) {
        VisitOrder o;
        o.id = row.integer("id");
        o.serviceId = row.integer("service_id");
        o.qty = row.number("qty");
        o.unitPrice = row.number("unit_price");
        o.status = row.text("status");
        o.toothNo = row.optionalText("tooth_no");
        o.notes = row.optionalText("notes");
        o.serviceName = row.text("service_name");
        o.category = row.text("category");
        o.stdCode = row.optionalText("std_code");
        o.needsAuth = row.integer("needs_auth") == 1;
        o.vatRate = row.number("vat_rate");
        o.priorAuthId = optionalId(row["prior_auth_id"]);
        o.authStatus = row.optionalText("auth_status");
        o.authRef = row.optionalText("auth_ref");
        out.push_back(std::move(o));
    }
    return out;
}

namespace {
// The Arabic name of a diagnosis row, none when the code list has none (or only blanks).
std::optional<std::string> arabicNameOf(const Row& row) {
    // A name of only spaces or tabs is dropped, so the caller can fall back to the other name with
    // a single test.
    std::optional<std::string> name = row.optionalText("display_ar");
    if (name && name->find_first_not_of(" \t") == std::string::npos) name.reset();
    return name;
}
}  // namespace

// The primary diagnosis comes first, then the rest in the order they were added. A blank code
// system is looked up as icd10am. A code that is not in the reference list still appears, only
// without its Arabic name.
std::vector<VisitDiagnosis> VisitService::listVisitDiagnoses(std::int64_t visitId) {
    std::vector<VisitDiagnosis> out;
    for (const Row& row : db().query("SELECT g.*, r.display_ar FROM visit_diagnoses g LEFT JOIN ref_codes r ON r.system = "
                                     "COALESCE(NULLIF(g.code_system, ''), 'icd10am') AND r.code = g.code "
                                     "WHERE g.visit_id = ? ORDER BY g.is_primary DESC, g.id",
                                     {visitId}))
        out.push_back({row.integer("id"), row.text("code"), row.text("display"), row.text("code_system"),
                       row.integer("is_primary") == 1, arabicNameOf(row)});
    return out;
}

// addVisitVitals inserts a new row each time, so the highest id is the current set. Sets are not
// merged: a reading left out of the latest one comes back as none even if an earlier set had it.
std::optional<VitalSigns> VisitService::latestVisitVitals(std::int64_t visitId) {
    const Rows rows = db().query("SELECT * FROM visit_vitals WHERE visit_id = ? ORDER BY id DESC LIMIT 1", {visitId});
    if (rows.empty()) return std::nullopt;
    const Row& r = rows.front();
    // Filled by position, so the values must stay in the order in which VitalSigns declares its
    // members; swapping two of the same type would still compile.
    return VitalSigns{optionalReal(r["temp"]),   optionalInt(r["pulse"]),  optionalInt(r["resp_rate"]),
                      optionalInt(r["bp_sys"]),  optionalInt(r["bp_dia"]), optionalInt(r["spo2"]),
                      optionalReal(r["weight"]), optionalReal(r["height"]), optionalInt(r["pain"])};
}

// The lines hang on a prescription and not on the visit, hence the join. A visit without a
// prescription gives an empty list.
std::vector<PrescriptionLine> VisitService::listVisitPrescriptionLines(std::int64_t visitId) {
    std::vector<PrescriptionLine> out;
    for (const Row& r : db().query("SELECT l.* FROM prescription_lines l JOIN prescriptions p ON p.id = l.prescription_id "
                                   "WHERE p.visit_id = ? ORDER BY l.id",
                                   {visitId})) {
        PrescriptionLine l;
        l.id = r.integer("id");
        l.itemId = optionalId(r["item_id"]);
        l.drugName = r.text("drug_name");
        l.sfdaCode = r.optionalText("sfda_code");
        l.dose = r.optionalText("dose");
        l.frequency = r.optionalText("frequency");
        l.route = r.optionalText("route");
        l.durationDays = optionalInt(r["duration_days"]);
        l.qty = r.number("qty");
        l.instructions = r.optionalText("instructions");
        out.push_back(std::move(l));
    }
    return out;
}

// Returns one entry per test result, so a verified sample with five tests gives five entries with
// the same sampleId. Samples in any other status are left out, which keeps unverified values from
// the caller.
std::vector<VerifiedLabResult> VisitService::verifiedLabResultsOfVisit(std::int64_t visitId) {
    std::vector<VerifiedLabResult> out;
    for (const Row& r : db().query("SELECT s.id AS sample_id, s.status, c.name AS service_name, t.name AS test_name, "
                                   "lr.value, lr.flag, lr.unit, lr.ref_range FROM lab_results lr "
                                   "JOIN lab_samples s ON s.id = lr.sample_id JOIN lab_tests t ON t.id = lr.test_id "
                                   "JOIN visit_orders o ON o.id = s.order_id JOIN service_catalog c ON c.id = o.service_id "
                                   "WHERE s.visit_id = ? AND s.status = 'verified' ORDER BY s.id, t.seq, t.id",
                                   {visitId})) {
        VerifiedLabResult l;
        l.sampleId = r.integer("sample_id");
        l.status = r.text("status");
        l.serviceName = r.text("service_name");
        l.testName = r.text("test_name");
        l.value = r.optionalText("value");
        l.flag = r.optionalText("flag");
        l.unit = r.optionalText("unit");
        l.refRange = r.optionalText("ref_range");
        out.push_back(std::move(l));
    }
    return out;
}

// Follows the same rule as the laboratory results: a report appears only once its status is
// verified. The service name comes through the order the report was written for.
std::vector<VerifiedRadiologyReport> VisitService::verifiedRadiologyReportsOfVisit(std::int64_t visitId) {
    std::vector<VerifiedRadiologyReport> out;
    for (const Row& r : db().query("SELECT r.*, c.name AS service_name FROM rad_reports r "
                                   "JOIN visit_orders o ON o.id = r.order_id JOIN service_catalog c ON c.id = o.service_id "
                                   "WHERE r.visit_id = ? AND r.status = 'verified' ORDER BY r.id",
                                   {visitId})) {
        VerifiedRadiologyReport x;
        x.id = r.integer("id");
        x.orderId = r.integer("order_id");
        x.status = r.text("status");
        x.serviceName = r.text("service_name");
        x.findings = r.optionalText("findings");
        x.impression = r.optionalText("impression");
        x.reportedAt = r.optionalText("reported_at");
        x.verifiedAt = r.optionalText("verified_at");
        out.push_back(std::move(x));
    }
    return out;
}

// Matches the start of a code, or any part of either name, and returns at most 100 rows in code
// order. Blank text becomes a bare wildcard, which lists the first 100 codes.
std::vector<IcdCode> VisitService::searchIcdCodes(std::string_view text) {
    const std::string t(utf8::trim(text));
    // The typed text is a bound value; its LIKE wildcards are escaped so "%" finds a percent sign.
    std::string escaped;
    // The backslash is escaped as well, because the query names it as the escape character; left
    // alone, it would change the meaning of the character after it.
    for (char c : t) {
        if (c == '%' || c == '_' || c == '\\') escaped += '\\';
        escaped += c;
    }
    std::vector<IcdCode> out;
    for (const Row& r : db().query("SELECT code, display, display_ar FROM ref_codes WHERE system = 'icd10am' AND "
                                   "(code LIKE ? ESCAPE '\\' OR display LIKE ? ESCAPE '\\' OR display_ar LIKE ? ESCAPE '\\') "
                                   "ORDER BY code LIMIT 100",
                                   {escaped + "%", "%" + escaped + "%", "%" + escaped + "%"}))
        out.push_back({r.text("code"), r.text("display"), r.optionalText("display_ar")});
    return out;
}

// Replaces the four note fields together. A field passed as none or blank is set to NULL, so the
// caller must send the current text of fields that did not change. The audit names the visit and
// not what was written.
void VisitService::saveVisitNotes(std::int64_t visitId, std::optional<std::string> chiefComplaint, std::optional<std::string> history,
                                  std::optional<std::string> examNotes, std::optional<std::string> plan) {
    requireWorkspaceWrite(visitId);
    db().execute("UPDATE visits SET chief_complaint = ?, history = ?, exam_notes = ?, plan = ? WHERE id = ?",
                 {Value(trimmedOrNone(chiefComplaint)), Value(trimmedOrNone(history)), Value(trimmedOrNone(examNotes)),
                  Value(trimmedOrNone(plan)), visitId});
    context_.writeAudit("notes", "visits", visitId, "V" + std::to_string(visitId));
}

void VisitService::addVisitDiagnosis(std::int64_t visitId, const VisitDiagnosis& diagnosis, bool primary) {
    requireWorkspaceWrite(visitId);
    const bool added = db().transaction([&] {
        // A code already on the visit is skipped quietly. The false result keeps the audit from
        // recording an addition that did not happen.
        if (queryInt(db(), "SELECT COUNT(*) FROM visit_diagnoses WHERE visit_id = ? AND code = ?", {visitId, diagnosis.code}) > 0)
            return false;
        // When the visit has no primary diagnosis yet, the new one takes the mark even if the
        // caller did not ask for it.
        const bool first = queryInt(db(), "SELECT COUNT(*) FROM visit_diagnoses WHERE visit_id = ? AND is_primary = 1", {visitId}) == 0;
        db().execute("INSERT INTO visit_diagnoses (visit_id, code_system, code, display, is_primary) VALUES (?, ?, ?, ?, ?)",
                     {visitId, diagnosis.codeSystem.empty() ? std::string("icd10am") : diagnosis.codeSystem, diagnosis.code,
                      diagnosis.display, (first || primary) ? 1 : 0});
        return true;
    });
    // A diagnosis is health data: the audit says that one was added, never which.
    if (added) context_.writeAudit("add", "visit_diagnoses", visitId, "التشخيص: أُضيف");
}

std::int64_t VisitService::visitOfDiagnosis(std::int64_t id) {
    return queryInt(db(), "SELECT visit_id FROM visit_diagnoses WHERE id = ?", {id});
}

// The visit id is read from the diagnosis first, because the gate needs it. An id that no longer
// exists returns without error, so deleting twice does no harm.
void VisitService::deleteVisitDiagnosis(std::int64_t diagnosisId) {
    const Rows rows = db().query("SELECT visit_id FROM visit_diagnoses WHERE id = ?", {diagnosisId});
    if (rows.empty()) return;
    const std::int64_t visitId = rows.front().integer("visit_id");
    requireWorkspaceWrite(visitId);
    db().transaction([&] {
        db().execute("DELETE FROM visit_diagnoses WHERE id = ?", {diagnosisId});
        // A claim needs a primary diagnosis: the first remaining one takes the mark.
        db().execute(
            "UPDATE visit_diagnoses SET is_primary = 1 WHERE id = (SELECT MIN(id) FROM visit_diagnoses WHERE visit_id = ?) "
            "AND NOT EXISTS (SELECT 1 FROM visit_diagnoses WHERE visit_id = ? AND is_primary = 1)",
            {visitId, visitId});
    });
    context_.writeAudit("delete", "visit_diagnoses", diagnosisId, "V" + std::to_string(visitId) + " التشخيص: حُذف");
}

void VisitService::setPrimaryDiagnosis(std::int64_t visitId, std::int64_t diagnosisId) {
    requireWorkspaceWrite(visitId);
    // The old mark is cleared before the new one is set; in the other order the clearing would
    // wipe the new mark too. The second statement also tests the visit, so a diagnosis of another
    // visit is not marked.
    db().batch({{"UPDATE visit_diagnoses SET is_primary = 0 WHERE visit_id = ?", {visitId}},
                {"UPDATE visit_diagnoses SET is_primary = 1 WHERE id = ? AND visit_id = ?", {diagnosisId, visitId}}});
}

// Cancels by changing the status, so the row stays and listVisitOrders simply stops showing it.
// The service id is read along with the visit for the audit text.
void VisitService::cancelVisitOrder(std::int64_t orderId) {
    const Rows rows = db().query("SELECT visit_id, service_id, status FROM visit_orders WHERE id = ?", {orderId});
    if (rows.empty()) return;
    const std::int64_t visitId = rows.front().integer("visit_id");
    requireWorkspaceWrite(visitId);
    // Gives the refusal early for an order known to be billed. The update below repeats the
    // condition, because the status can change between this read and that write.
    if (rows.front().text("status") == "billed") throw BusinessRuleError(std::string(kOrderBilled));
    // Guarded: a checkout that billed the order meanwhile wins.
    if (db().execute("UPDATE visit_orders SET status = 'cancelled' WHERE id = ? AND status <> 'billed'", {orderId}) != 1)
        throw BusinessRuleError(std::string(kOrderBilled));
    context_.writeAudit("cancel", "visit_orders", orderId,
                        "V" + std::to_string(visitId) + " service " + std::to_string(rows.front().integer("service_id")));
}

// Adds a line to the visit's prescription and creates the prescription with the first line. The
// transaction keeps a failed line from leaving an empty prescription behind.
void VisitService::addPrescriptionLine(std::int64_t visitId, const PrescriptionLine& line) {
    requireWorkspaceWrite(visitId);
    db().transaction([&] {
        std::int64_t rx = queryInt(db(), "SELECT id FROM prescriptions WHERE visit_id = ?", {visitId});
        // queryInt gives 0 here when the visit has no prescription yet. The number is made from
        // the visit id, so visit 52 gets RX52, and later lines reuse that prescription.
        if (rx == 0)
            rx = db().execute("INSERT INTO prescriptions (visit_id, rx_no, created_at) VALUES (?, ?, ?)",
                              {visitId, "RX" + std::to_string(visitId), context_.nowText()});
        db().execute(
            "INSERT INTO prescription_lines (prescription_id, item_id, drug_name, sfda_code, dose, frequency, route, duration_days, "
            "qty, instructions) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {rx, Value(line.itemId), std::string(utf8::trim(line.drugName)), Value(trimmedOrNone(line.sfdaCode)),
             Value(trimmedOrNone(line.dose)), Value(trimmedOrNone(line.frequency)), Value(trimmedOrNone(line.route)),
             line.durationDays ? Value(static_cast<std::int64_t>(*line.durationDays)) : Value(), line.qty,
             Value(trimmedOrNone(line.instructions))});
    });
}

// Finds the visit through the line's prescription so that the gate can be applied. A result of 0
// means that the line does not exist, and nothing is done.
void VisitService::deletePrescriptionLine(std::int64_t lineId) {
    const std::int64_t visitId = queryInt(
        db(), "SELECT p.visit_id FROM prescription_lines l JOIN prescriptions p ON p.id = l.prescription_id WHERE l.id = ?", {lineId});
    if (visitId == 0) return;
    requireWorkspaceWrite(visitId);
    db().execute("DELETE FROM prescription_lines WHERE id = ?", {lineId});
    context_.writeAudit("delete", "prescription_lines", lineId, "V" + std::to_string(visitId));
}

// Tests the nursing right instead of the workspace gate, so a user without the doctor's right can
// record readings. Earlier sets are kept, and latestVisitVitals picks the newest.
void VisitService::addVisitVitals(std::int64_t visitId, const VitalSigns& v) {
    context_.requirePermission(kNursingRight);
    if (!visitById(visitId)) throw BusinessRuleError(std::string(kVisitMissing));
    // Widens a whole-number reading to the 64-bit integer stored in a Value, and turns a missing
    // reading into NULL so that it is not saved as 0.
    const auto i = [](const std::optional<int>& x) { return x ? Value(static_cast<std::int64_t>(*x)) : Value(); };
    db().execute(
        "INSERT INTO visit_vitals (visit_id, temp, pulse, resp_rate, bp_sys, bp_dia, spo2, weight, height, pain, recorded_at, user_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {visitId, Value(v.temp), i(v.pulse), i(v.respRate), i(v.bpSys), i(v.bpDia), i(v.spo2), Value(v.weight), Value(v.height),
         i(v.pain), context_.nowText(), Value(context_.userId)});
}

std::int64_t VisitService::saveSickLeave(std::int64_t visitId, std::string_view from, std::string_view to,
                                         std::optional<std::string> note) {
    requireWorkspaceWrite(visitId);
    // Computed before the insert, so a leave that ends before it starts throws and no document is
    // written.
    const std::optional<int> days = sickLeaveDays(from, to);
    // Dereferenced without a test because requireWorkspaceWrite has already thrown if the visit
    // does not exist.
    const std::int64_t patientId = visitById(visitId)->patientId;
    const std::int64_t id = db().execute(
        "INSERT INTO medical_docs (visit_id, patient_id, kind, from_date, to_date, days, body, created_at, user_id) "
        "VALUES (?, ?, 'sick_leave', ?, ?, ?, ?, ?, ?)",
        {visitId, patientId, std::string(from), std::string(to), days ? Value(static_cast<std::int64_t>(*days)) : Value(),
         Value(trimmedOrNone(note)), context_.nowText(), Value(context_.userId)});
    context_.writeAudit("create", "medical_docs", id, "V" + std::to_string(visitId));
    return id;
}

// Creates a draft approval request for the chosen orders and links them to it. The tests run
// before the first write: at least one item, an existing visit, and a coverage, since a cash visit
// has no insurer to ask.
std::int64_t VisitService::createPriorAuthRequest(std::int64_t visitId, const std::vector<PriorAuthItem>& items,
                                                  std::optional<std::string> justification) {
    context_.requirePermission(kPriorAuthRight);
    if (items.empty()) throw BusinessRuleError(std::string(kPickOneService));
    const auto visit = visitById(visitId);
    if (!visit) throw BusinessRuleError(std::string(kVisitMissing));
    if (!visit->coverageId) throw BusinessRuleError(std::string(kCashVisitNoApproval));
    Halalas total = 0;
    // Summed in whole halalas so that binary fractions do not build up: 10.10 and 20.20 add as
    // 1010 + 2020 = 3030. The quantity is not multiplied in, so an item's amount must already
    // cover its whole quantity.
    for (const auto& item : items) total += toHalalas(item.amount);
    const std::int64_t id = db().transaction([&] {
        const std::int64_t authId = db().execute(
            "INSERT INTO prior_auths (auth_no, visit_id, patient_id, coverage_id, status, justification, requested_at, total_requested) "
            "VALUES ('', ?, ?, ?, 'draft', ?, ?, ?)",
            {visitId, visit->patientId, *visit->coverageId, Value(trimmedOrNone(justification)), context_.nowText(), fromHalalas(total)});
        std::vector<SqlStatement> batch;
        // The request number is derived from the new row's id, so it can be filled in only after
        // the insert.
        batch.push_back({"UPDATE prior_auths SET auth_no = ? WHERE id = ?", {priorAuthNumberFor(authId), authId}});
        for (const auto& item : items) {
            batch.push_back({"INSERT INTO prior_auth_items (prior_auth_id, order_id, service_id, std_code, qty, amount) "
                             "VALUES (?, ?, ?, ?, ?, ?)",
                             {authId, item.orderId, item.serviceId, Value(item.stdCode), item.qty, item.amount}});
            // The visit condition keeps an order of another visit from being linked. An order that
            // already had a request now points to this one, and listVisitOrders shows the status
            // of the newer request.
            batch.push_back({"UPDATE visit_orders SET prior_auth_id = ? WHERE id = ? AND visit_id = ?", {authId, item.orderId, visitId}});
        }
        db().batch(batch);
        return authId;
    });
    context_.writeAudit("create", "prior_auths", id, priorAuthNumberFor(id));
    return id;
}

// Marks a request as sent when its payer is handled manually; nothing is transmitted here. An
// unknown request throws, whereas a missing payer or another gateway returns false with a text to
// show and leaves the request unchanged.
PriorAuthSendResult VisitService::sendPriorAuthRequest(std::int64_t priorAuthId) {
    context_.requirePermission(kPriorAuthRight);
    const Rows rows = db().query(
        "SELECT pa.status, py.id AS payer_id, py.gateway FROM prior_auths pa LEFT JOIN patient_coverages pc ON pc.id = pa.coverage_id "
        "LEFT JOIN payers py ON py.id = pc.payer_id WHERE pa.id = ?",
        {priorAuthId});
    if (rows.empty()) throw BusinessRuleError("طلب الموافقة غير موجود");
    // Without its payer there is no channel to send through: the request stays a draft.
    if (rows.front()["payer_id"].isNull()) return {false, "شركة التأمين غير موجودة"};
    const std::string gateway = rows.front().text("gateway");
    if (gateway != "manual") return {false, std::string(kNphiesNotLinked)};
    // Guarded: a request another desk sent or answered meanwhile is left as it is.
    db().execute("UPDATE prior_auths SET status = 'sent' WHERE id = ? AND status = 'draft'", {priorAuthId});
    context_.writeAudit("send", "prior_auths", priorAuthId, priorAuthNumberFor(priorAuthId) + " manual");
    return {true, std::string(kManualPriorAuthSent)};
}

// Gives none when nobody is signed in or when the user has no doctor record, so a caller cannot
// tell the two apart from the result.
std::optional<std::int64_t> doctorOfSignedInUser(const HealthContext& context) {
    if (!context.userId) return std::nullopt;
    const auto doctor = VisitService(context).findDoctorOfUser(*context.userId);
    if (!doctor) return std::nullopt;
    return doctor->id;
}

}  // namespace tesvar
