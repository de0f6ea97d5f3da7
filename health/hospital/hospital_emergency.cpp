// The emergency department's board and the operating rooms' schedule.
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "health/hospital/hospital_service.h"
#include "health/reception/appointment_service.h"

namespace tesvar {

namespace {

// Missing and blank texts both become none, so the columns get NULL and never a string of spaces.
std::optional<std::string> erTrimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t(utf8::trim(*text));
    if (t.empty()) return std::nullopt;
    return t;
}

// The second argument of the transactions here. It resets nothing, so a transaction body that sets
// outer variables has to reset them itself, as recordSurgery does with its order.
void erRetryStep() {}

}  // namespace

// Opens the reception visit and the emergency row in one transaction, so a refusal in either step
// leaves neither behind. The audit line follows the transaction and is written only for an arrival
// that was stored.
std::int64_t HospitalService::registerErArrival(const ErArrival& arrival) {
    context_.requirePermission(kHospitalEmergencyRight);
    const std::optional<std::string> complaint = erTrimmedOrNone(arrival.complaint);
    // A code whose label is the code itself counts as unknown and is stored as "walk_in".
    const std::string mode = arrivalModeLabel(arrival.arrivalMode) == arrival.arrivalMode ? std::string("walk_in")
                                                                                           : arrival.arrivalMode;
    // The arrival's visit is part of the emergency desk's own write: its right stands for the queue's.
    HealthContext visitContext = context_;
    // Held by value, so the new check needs no reference back to this service. Only the copied
    // context is widened: kReceptionRight is granted there, every other key still goes to the
    // user's own check, and an empty check refuses.
    const PermissionCheck base = context_.hasPermission;
    visitContext.hasPermission = [base](std::string_view key) {
        return key == kReceptionRight || (base && base(key));
    };
    const std::int64_t id = db().transaction(
        [&] {
            // Only open rows count, so a patient who was discharged or left can be registered
            // again. The test sits in the same transaction as the insert it guards.
            if (queryInt(db(), "SELECT COUNT(*) FROM er_visits WHERE patient_id = ? AND status IN ('waiting', 'in_treatment')",
                         {arrival.patientId}) > 0)
                throw BusinessRuleError(std::string(kPatientInEmergency));
            // The visit comes first because the emergency row stores its id.
            const std::int64_t visitId = VisitService(visitContext).registerVisit(arrival.coverageId, arrival.doctor,
                                                                                  arrival.patientId, context_.userId, "emergency");
            if (complaint) db().execute("UPDATE visits SET chief_complaint = ? WHERE id = ?", {*complaint, visitId});
            // For an INSERT the result of execute() is used as the new row's id, while the UPDATEs
            // below compare it with 1 as the number of rows changed.
            return db().execute(
                "INSERT INTO er_visits (patient_id, visit_id, arrived_at, arrival_mode, triage, complaint, status, doctor_id, "
                "user_id) VALUES (?, ?, ?, ?, ?, ?, 'waiting', ?, ?)",
                {arrival.patientId, visitId, context_.nowText(), mode, clampTriage(arrival.triage), Value(complaint),
                 Value(arrival.doctor.id), Value(context_.userId)});
        },
        erRetryStep);
    context_.writeAudit("er_arrival", "er_visits", id, "triage " + std::to_string(clampTriage(arrival.triage)) + " " + mode);
    return id;
}

// Moves a visit from waiting to in_treatment, or from either of these to discharged or left, and
// carries the change over to the linked reception visit. A closed row cannot move again.
void HospitalService::setErStatus(std::int64_t erVisitId, std::string_view status) {
    context_.requirePermission(kHospitalEmergencyRight);
    // This list is joined into the SQL text, so it is built from fixed literals only; the caller's
    // status is bound as a parameter.
    std::string from;
    if (status == "in_treatment") from = "'waiting'";
    else if (status == "discharged" || status == "left") from = "'waiting', 'in_treatment'";
    else throw BusinessRuleError(std::string(kEmergencyRowChanged));
    const std::string target(status);
    db().transaction(
        [&] {
            // Read first so that a missing record and a wrong status give different messages; the
            // UPDATE alone would report zero rows for both.
            const Rows rows = db().query("SELECT visit_id FROM er_visits WHERE id = ?", {erVisitId});
            if (rows.empty()) throw BusinessRuleError(std::string(kEmergencyRecordMissing));
            const std::string now = context_.nowText();
            // The status condition decides between two desks: if one has already marked the
            // patient as left, the other's discharge changes 0 rows and is refused. disposition_at
            // is set only by the two closing statuses.
            if (db().execute("UPDATE er_visits SET status = ?, disposition_at = CASE WHEN ? IN ('discharged', 'left') THEN ? "
                             "ELSE disposition_at END WHERE id = ? AND status IN (" + from + ")",
                             {target, target, now, erVisitId}) != 1)
                throw BusinessRuleError(std::string(kEmergencyRowChanged));
            // This leaves only the transaction body; the status change stands and the audit line
            // is still written.
            if (rows.front()["visit_id"].isNull()) return;
            const std::int64_t visitId = rows.front().integer("visit_id");
            if (target == "in_treatment") {
                // COALESCE keeps the first start time when the visit was already under way, and a
                // billed visit is not reopened.
                db().execute(
                    "UPDATE visits SET status = 'in_progress', started_at = COALESCE(started_at, ?) WHERE id = ? AND status <> 'billed'",
                    {now, visitId});
            } else if (target == "discharged") {
                // A visit already billed keeps that status, and a visit row that no longer exists
                // is passed over.
                const auto visitStatus = queryScalar(db(), "SELECT status FROM visits WHERE id = ?", {visitId});
                if (visitStatus && visitStatus->toText() != "billed") VisitService(context_).setVisitStatus(visitId, "done");
            } else if (queryInt(db(), "SELECT COUNT(*) FROM visit_orders WHERE visit_id = ? AND status = 'billed'", {visitId}) == 0) {
                // Only "left" reaches this branch. A single billed order keeps the visit and all
                // its orders as they are; with none billed, the orders and the visit are cancelled
                // together.
                db().execute("UPDATE visit_orders SET status = 'cancelled' WHERE visit_id = ?", {visitId});
                db().execute("UPDATE visits SET status = 'cancelled' WHERE id = ?", {visitId});
            }
        },
        erRetryStep);
    context_.writeAudit("er_status", "er_visits", erVisitId, target);
}

void HospitalService::setErTriage(std::int64_t erVisitId, std::int64_t level) {
    context_.requirePermission(kHospitalEmergencyRight);
    // The clamped level is what is stored and audited, so it can differ from the one passed in.
    const int triage = clampTriage(level);
    if (db().execute("UPDATE er_visits SET triage = ? WHERE id = ?", {triage, erVisitId}) != 1)
        throw BusinessRuleError(std::string(kEmergencyRecordMissing));
    context_.writeAudit("er_triage", "er_visits", erVisitId, "triage " + std::to_string(triage));
}

// Shows either the patients still present, whatever day they came, or everyone who arrived today,
// whatever their status. A patient who came yesterday and still waits is therefore in the first
// list and not in the second. Lower triage numbers come first, then earlier arrivals.
Rows HospitalService::listErVisits(bool presentOnly) {
    const std::string where = presentOnly ? "e.status IN ('waiting', 'in_treatment')" : "substr(e.arrived_at, 1, 10) = ?";
    Args args;
    // The date is bound only when the condition has its placeholder; the counts must match.
    if (!presentOnly) args.push_back(context_.today());
    return db().query(
        "SELECT e.*, p.name AS patient_name, p.file_no, d.name AS doctor_name, v.status AS visit_status FROM er_visits e "
        "JOIN patients p ON p.id = e.patient_id LEFT JOIN doctors d ON d.id = e.doctor_id "
        "LEFT JOIN visits v ON v.id = e.visit_id WHERE " + where + " ORDER BY e.triage, e.arrived_at, e.id",
        args);
}

// Refuses a surgery that overlaps another in the same room. The time and the duration are checked
// even when no room is named, so scheduleSurgery relies on this call for both.
void HospitalService::checkRoomClash(std::optional<std::string> room, std::string_view scheduledAt, std::int64_t durationMin) {
    const std::optional<std::string> name = erTrimmedOrNone(room);
    const auto start = surgeryMinutesOf(scheduledAt);
    if (!start) throw BusinessRuleError(std::string(kSurgeryTimeInvalid));
    if (durationMin < 1) throw BusinessRuleError(std::string(kSurgeryDurationInvalid));
    if (!name) return;
    // The first ten characters are the yyyy-MM-dd part. With the previous date included, a surgery
    // from 23:00 lasting 180 minutes holds the room until 02:00 and clashes with a 01:00 start on
    // the next day.
    const std::string date(scheduledAt.substr(0, 10));
    // The previous date too: a late surgery that runs past midnight still holds the room.
    const Rows rows = db().query(
        "SELECT procedure_name, scheduled_at, duration_min FROM surgeries WHERE room = ? "
        "AND status IN ('scheduled', 'in_progress') AND substr(scheduled_at, 1, 10) IN (?, date(?, '-1 day')) "
        "ORDER BY scheduled_at, id",
        {*name, date, date});
    // A booking without a stored duration is passed on as none, not as zero minutes.
    std::vector<RoomBooking> bookings;
    for (const Row& r : rows)
        bookings.push_back({r.text("procedure_name"), r.text("scheduled_at"), r.optionalInteger("duration_min")});
    if (const auto clash = firstRoomClash(bookings, *start, durationMin))
        throw BusinessRuleError(roomClashText(*name, *clash));
}

std::int64_t HospitalService::scheduleSurgery(const SurgeryForm& form) {
    context_.requirePermission(kHospitalSurgeryRight);
    const std::string procedure(utf8::trim(form.procedureName));
    if (procedure.empty()) throw BusinessRuleError(std::string(kSurgeryNameRequired));
    const std::optional<std::string> room = erTrimmedOrNone(form.room);
    // The clash check and the insert share one transaction, so the booking is stored only if its
    // own check passed. The row starts with charged = 0, which recordSurgery requires before it
    // charges.
    const std::int64_t id = db().transaction(
        [&] {
            checkRoomClash(room, form.scheduledAt, form.durationMin);
            return db().execute(
                "INSERT INTO surgeries (patient_id, admission_id, procedure_name, service_id, surgeon_id, anesthetist, "
                "anesthesia_type, room, scheduled_at, duration_min, status, charged, user_id) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'scheduled', 0, ?)",
                {form.patientId, Value(form.admissionId), procedure, Value(form.serviceId), form.surgeonId,
                 Value(erTrimmedOrNone(form.anesthetist)), form.anesthesiaType, Value(room), form.scheduledAt,
                 form.durationMin, Value(context_.userId)});
        },
        erRetryStep);
    context_.writeAudit("schedule", "surgeries", id, (room ? *room : std::string("-")) + " " + form.scheduledAt);
    return id;
}

// Closes a surgery and puts its service on a visit, returning the order's id, or none when the
// surgery names no service or the catalogue has no such row. The visit is the surgery's own, else
// the admission's, else one opened here; it is opened only when there is something to charge.
std::optional<std::int64_t> HospitalService::recordSurgery(std::int64_t surgeryId, std::optional<std::string> report,
                                                           std::optional<std::int64_t> userId) {
    context_.requirePermission(kHospitalSurgeryRight);
    const std::optional<std::string> text = erTrimmedOrNone(report);
    std::optional<std::int64_t> order;
    db().transaction(
        [&] {
            // The body may run again, and an order id from an attempt that was undone must not be
            // returned.
            order.reset();
            const Rows rows = db().query("SELECT * FROM surgeries WHERE id = ?", {surgeryId});
            if (rows.empty()) throw BusinessRuleError(std::string(kSurgeryMissing));
            const Row& s = rows.front();
            const std::string status = s.text("status");
            // Refuses before a visit or an order is created; the UPDATE at the end repeats the
            // same conditions as it writes.
            if (status == "done" || status == "cancelled" || s.integer("charged") != 0)
                throw BusinessRuleError(std::string(kSurgeryClosed));
            // Zero means "no visit yet" from here on and is stored back as NULL.
            std::int64_t visitId = s.integer("visit_id");
            if (visitId == 0 && !s["admission_id"].isNull())
                visitId = queryInt(db(), "SELECT visit_id FROM admissions WHERE id = ?", {s["admission_id"]});
            if (!s["service_id"].isNull()) {
                const Rows service = db().query("SELECT * FROM service_catalog WHERE id = ?", {s["service_id"]});
                if (!service.empty()) {
                    if (visitId == 0) {
                        // The surgeon's clinic goes on the new visit; a surgeon without one leaves
                        // it unset.
                        const auto clinic = queryScalar(db(), "SELECT clinic_id FROM doctors WHERE id = ?", {s["surgeon_id"]});
                        std::optional<std::int64_t> clinicId;
                        if (clinic && !clinic->isNull()) clinicId = toIntOrZero(*clinic);
                        visitId = openDirectVisit(context_, {.clinicId = clinicId,
                                                             .doctorId = s.integer("surgeon_id"),
                                                             .patientId = s.integer("patient_id"),
                                                             .userId = userId,
                                                             .visitType = "surgery",
                                                             .status = "done"});
                    }
                    // One unit is charged, described by the procedure's name as it was scheduled.
                    order = VisitService(context_).addVisitOrder(visitId, serviceFromRow(service.front()), std::nullopt,
                                                                 s.text("procedure_name"), 1);
                }
            }
            // One moment serves both columns, so a surgery recorded without startSurgery gets
            // equal start and end times, while one that was started keeps its own start.
            const std::string now = context_.nowText();
            // Charged once: a retry or a second desk finds the surgery closed and writes nothing.
            if (db().execute("UPDATE surgeries SET status = 'done', ended_at = ?, started_at = COALESCE(started_at, ?), "
                             "op_notes = ?, visit_id = ?, charged = 1 WHERE id = ? AND status IN ('scheduled', 'in_progress') "
                             "AND charged = 0",
                             {now, now, Value(text), visitId == 0 ? Value() : Value(visitId), surgeryId}) != 1)
                throw BusinessRuleError(std::string(kSurgeryClosed));
        },
        erRetryStep);
    context_.writeAudit("record", "surgeries", surgeryId, order ? "order " + std::to_string(*order) : std::string("no charge"));
    return order;
}

// The condition on the status makes a separate read unnecessary. A second start changes no row and
// is refused, so the first started_at is kept; an unknown id gets the same refusal.
void HospitalService::startSurgery(std::int64_t surgeryId) {
    context_.requirePermission(kHospitalSurgeryRight);
    if (db().execute("UPDATE surgeries SET status = 'in_progress', started_at = ? WHERE id = ? AND status = 'scheduled'",
                     {context_.nowText(), surgeryId}) != 1)
        throw BusinessRuleError(std::string(kSurgeryClosed));
    context_.writeAudit("start", "surgeries", surgeryId, "in_progress");
}

// A surgery that is done cannot be cancelled, and since recordSurgery sets done and charged
// together, its charge is not left on a cancelled surgery.
void HospitalService::cancelSurgery(std::int64_t surgeryId) {
    context_.requirePermission(kHospitalSurgeryRight);
    if (db().execute("UPDATE surgeries SET status = 'cancelled' WHERE id = ? AND status IN ('scheduled', 'in_progress')",
                     {surgeryId}) != 1)
        throw BusinessRuleError(std::string(kSurgeryClosed));
    context_.writeAudit("cancel", "surgeries", surgeryId, "cancelled");
}

// The date must be yyyy-MM-dd, as it is compared with the first ten characters of the scheduled
// time. The LEFT JOINs keep surgeries that have no admission, bed or service; those columns are
// then null.
Rows HospitalService::listSurgeriesOfDay(std::string_view date) {
    return db().query(
        "SELECT s.*, p.name AS patient_name, p.file_no, d.name AS surgeon_name, a.adm_no, ab.code AS bed_code, "
        "sc.name AS service_name "
        "FROM surgeries s JOIN patients p ON p.id = s.patient_id LEFT JOIN doctors d ON d.id = s.surgeon_id "
        "LEFT JOIN admissions a ON a.id = s.admission_id LEFT JOIN beds ab ON ab.id = a.bed_id "
        "LEFT JOIN service_catalog sc ON sc.id = s.service_id "
        "WHERE substr(s.scheduled_at, 1, 10) = ? ORDER BY s.scheduled_at, s.room, s.id",
        {std::string(date)});
}

// Oldest admission first by id; no rows means the patient has no open stay.
Rows HospitalService::listOpenAdmissionsOfPatient(std::int64_t patientId) {
    return db().query("SELECT id, adm_no FROM admissions WHERE patient_id = ? AND status = 'admitted' ORDER BY id", {patientId});
}

}  // namespace tesvar
