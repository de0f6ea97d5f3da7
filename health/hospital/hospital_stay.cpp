// The admission file's writes and reads: stay days, services, transfer, discharge, cancel, nursing notes
// and medication administration.
#include <algorithm>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "health/hospital/hospital_service.h"

namespace tesvar {

namespace {

// Blank or all-space text becomes none, so optional columns store null rather than an empty
// string: "  " gives none, " fever " gives "fever". Callers can therefore test the optional alone
// to know whether something was really written.
std::optional<std::string> stayTrimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t(utf8::trim(*text));
    if (t.empty()) return std::nullopt;
    return t;
}

// A save on the data server that meets another device's change runs again on fresh data.
void stayRetryStep() {}

// The admission's visit, bed and status read inside the caller's transaction; refuses one not admitted.
struct OpenAdmission {
    std::int64_t visitId = 0;
    // None when the row's bed_id is null. Callers test it before updating the old bed, and a
    // transfer then records a null from_bed_id.
    std::optional<std::int64_t> bedId;
    std::string admNo;
};
// Call it inside the transaction that does the writes, so the status test and the writes stand or
// fall together. An unknown id and a closed admission are refused with the same message.
OpenAdmission stayRequireAdmitted(DataGateway& db, std::int64_t admissionId) {
    const Rows rows = db.query("SELECT visit_id, bed_id, adm_no, status FROM admissions WHERE id = ?", {admissionId});
    if (rows.empty() || rows.front().text("status") != "admitted") throw BusinessRuleError(std::string(kAdmissionNotOpen));
    OpenAdmission a;
    a.visitId = rows.front().integer("visit_id");
    if (!rows.front()["bed_id"].isNull()) a.bedId = rows.front().integer("bed_id");
    a.admNo = rows.front().text("adm_no");
    return a;
}

// The admission's status changes only from "admitted": a second desk's stale action changes nothing.
void stayMoveStatus(DataGateway& db, std::string_view sql, const Args& args) {
    // The statement passed in must carry AND status = 'admitted' in its WHERE. The count of
    // changed rows is the whole test, and the throw abandons the writes made earlier in the
    // caller's transaction.
    if (db.execute(sql, args) != 1) throw BusinessRuleError(std::string(kAdmissionNotOpen));
}

}  // namespace

// Needs the caller's transaction, since the order and charged_to must be kept or dropped together.
// Admitted on 1 May and charged up to 4 May, a stay owes 3 days and charged_to becomes 4 May; a
// later call up to 6 May charges 2. The price comes from the ward_id on the row now, so a ward
// change has to come after this call.
std::int64_t HospitalService::chargeStayDaysWithin(std::int64_t admissionId, const std::string& upTo, bool atLeastOneDay) {
    const Rows rows = db().query(
        "SELECT a.visit_id, a.admit_at, a.charged_to, a.status, w.service_id FROM admissions a "
        "LEFT JOIN wards w ON w.id = a.ward_id WHERE a.id = ?",
        {admissionId});
    // A closed stay charges nothing more: its last days went with its discharge.
    if (rows.empty() || rows.front().text("status") != "admitted") return 0;
    const Row& a = rows.front();
    const std::string chargedTo = a.text("charged_to");
    // charged_to is the start of the unpaid span; while it is empty the span starts at admission.
    std::int64_t days = stayDaysBetween(chargedTo.empty() ? a.text("admit_at") : chargedTo, upTo);
    // The minimum applies to a stay never charged. Admitted and discharged on 1 May gives 0 days,
    // raised to 1; a stay already charged up to 4 May and discharged that day keeps 0, because its
    // earlier days were paid for.
    if (days == 0 && atLeastOneDay && chargedTo.empty()) days = 1;
    if (days == 0) return 0;
    // A ward without a service, or whose service has no catalogue row, gets no order. The days
    // still count as passed: charged_to moves below and the number is returned.
    if (!a["service_id"].isNull()) {
        const Rows service = db().query("SELECT * FROM service_catalog WHERE id = ?", {a["service_id"]});
        if (!service.empty())
            VisitService(context_).addVisitOrder(a.integer("visit_id"), serviceFromRow(service.front()), std::nullopt,
                                                 "إقامة " + std::to_string(days) + " يوم حتى " + upTo,
                                                 static_cast<double>(days));
    }
    // charged_to moves only from the value read: a second device that read the same value charges nothing.
    if (db().execute("UPDATE admissions SET charged_to = ? WHERE id = ? AND COALESCE(charged_to, '') = ?",
                     {upTo, admissionId, chargedTo}) != 1)
        throw BusinessRuleError(std::string(kEmergencyRowChanged));
    return days;
}

// The stand-alone form of the charge, with its own right check, transaction and audit row.
// Transfer and discharge call the inner function instead, because they already hold a transaction
// and write their own audit.
std::int64_t HospitalService::chargeStayDays(std::int64_t admissionId, std::optional<std::string> upTo, bool atLeastOneDay) {
    context_.requirePermission(kHospitalAdmitRight);
    const std::string date = upTo.value_or(context_.today());
    const std::int64_t days =
        db().transaction([&] { return chargeStayDaysWithin(admissionId, date, atLeastOneDay); }, stayRetryStep);
    // Nothing due leaves no audit row, so repeating the charge on the same day adds nothing to the
    // log.
    if (days > 0)
        context_.writeAudit("charge_stay", "admissions", admissionId, "days " + std::to_string(days) + " to " + date);
    return days;
}

std::int64_t HospitalService::chargeServiceToAdmission(std::int64_t admissionId, const ServiceCatalogEntry& service,
                                                       double qty) {
    context_.requirePermission(kHospitalAdmitRight);
    // Written as a negated comparison so that a NaN quantity is refused as well as zero and
    // negative ones.
    if (!(qty > 0)) throw BusinessRuleError(std::string(kServiceQuantityInvalid));
    const std::int64_t id = db().transaction(
        [&] {
            const Rows rows = db().query("SELECT visit_id, status FROM admissions WHERE id = ?", {admissionId});
            if (rows.empty()) throw BusinessRuleError(std::string(kAdmissionMissing));
            // Status is read in the same transaction as the insert, so an order is not added on
            // the strength of an older screen that still showed the stay as open.
            if (rows.front().text("status") != "admitted") throw BusinessRuleError(std::string(kAdmissionNotOpen));
            return VisitService(context_).addVisitOrder(rows.front().integer("visit_id"), service, std::nullopt,
                                                        std::nullopt, qty);
        },
        stayRetryStep);
    // Written after the transaction returns: its body may run again on a retry, and the audit row
    // should name the order that was kept.
    context_.writeAudit("add_service", "admissions", admissionId,
                        "order " + std::to_string(id) + " service " + std::to_string(service.id));
    return id;
}

void HospitalService::removeAdmissionService(std::int64_t orderId) {
    context_.requirePermission(kHospitalAdmitRight);
    std::int64_t admissionId = 0;
    db().transaction(
        [&] {
            // The order is tied to its admission through the shared visit_id. An order whose visit
            // has no admission finds no row and is refused like one on a closed stay.
            const Rows rows = db().query(
                "SELECT o.status, a.id AS admission_id, a.status AS admission_status FROM visit_orders o "
                "JOIN admissions a ON a.visit_id = o.visit_id WHERE o.id = ?",
                {orderId});
            if (rows.empty() || rows.front().text("admission_status") != "admitted")
                throw BusinessRuleError(std::string(kAdmissionNotOpen));
            admissionId = rows.front().integer("admission_id");
            // The order is marked cancelled, not deleted. The status test sits in the UPDATE
            // itself, so an order billed or cancelled meanwhile changes no row and is refused.
            if (db().execute("UPDATE visit_orders SET status = 'cancelled' WHERE id = ? AND status NOT IN ('billed', 'cancelled')",
                             {orderId}) != 1)
                throw BusinessRuleError(std::string(kOrderBilled));
        },
        stayRetryStep);
    context_.writeAudit("remove_service", "admissions", admissionId, "order " + std::to_string(orderId));
}

// Moves an admitted patient in a fixed order: check the stay and the new bed, charge the old ward,
// take the new bed, release the old one, repoint the admission, log the move. Admitted on 1 May,
// moved on 4 May and discharged on 6 May, the patient pays 3 days at the first ward's price and 2
// at the second's.
void HospitalService::transferPatient(std::int64_t admissionId, std::int64_t newBedId, std::optional<std::string> reason,
                                      std::optional<std::int64_t> userId) {
    context_.requirePermission(kHospitalAdmitRight);
    const std::optional<std::string> why = stayTrimmedOrNone(reason);
    std::int64_t days = 0;
    std::string bedText;
    try {
        db().transaction(
            [&] {
                const OpenAdmission a = stayRequireAdmitted(db(), admissionId);
                // The bed and its ward must both be active. A bed marked occupied is refused, the
                // patient's present one included.
                const Rows bed = db().query(
                    "SELECT b.ward_id, b.status, b.code FROM beds b JOIN wards w ON w.id = b.ward_id "
                    "WHERE b.id = ? AND b.is_active = 1 AND w.is_active = 1",
                    {newBedId});
                if (bed.empty() || bed.front().text("status") != "free") throw BusinessRuleError(std::string(kNewBedNotFree));
                bedText = bed.front().text("code");
                // One time is used for both the charge and the move, so they cannot fall on
                // different dates around midnight. Its first 10 characters are the date.
                const std::string now = context_.nowText();
                // The days until today are priced by the ward being left: charged before the ward changes.
                days = chargeStayDaysWithin(admissionId, now.substr(0, 10), false);
                // The free test is repeated in the write: the earlier read gives the early
                // refusal, while this row count decides who gets the bed.
                if (db().execute("UPDATE beds SET status = 'occupied' WHERE id = ? AND status = 'free' AND is_active = 1",
                                 {newBedId}) != 1)
                    throw BusinessRuleError(std::string(kNewBedNotFree));
                // The bed left behind goes to cleaning, not free, so it is not offered to the next
                // patient until someone changes its status.
                if (a.bedId) db().execute("UPDATE beds SET status = 'cleaning' WHERE id = ?", {*a.bedId});
                // ward_id moves with bed_id because later stay days are priced from the
                // admission's ward_id.
                stayMoveStatus(db(), "UPDATE admissions SET bed_id = ?, ward_id = ? WHERE id = ? AND status = 'admitted'",
                               {newBedId, bed.front()["ward_id"], admissionId});
                db().execute(
                    "INSERT INTO bed_moves (admission_id, from_bed_id, to_bed_id, moved_at, reason, user_id) VALUES (?, ?, ?, ?, ?, ?)",
                    {admissionId, Value(a.bedId), newBedId, now, Value(why), Value(userId)});
            },
            stayRetryStep);
    } catch (const DbException& e) {
        // Another admission took the bed where the checks could not see it.
        const std::string text = e.what();
        // The violated index is recognised by its name in the database's message, so renaming the
        // index means changing this text too. Other database errors pass on unchanged.
        if (text.find("ux_admissions_admitted_bed") != std::string::npos) throw BusinessRuleError(std::string(kNewBedNotFree));
        throw;
    }
    context_.writeAudit("transfer", "admissions", admissionId, "bed " + bedText + " days " + std::to_string(days));
}

// Closes the stay and what hangs on it in one transaction, so a refusal at one step leaves the
// patient admitted, the bed occupied and the medication orders active.
void HospitalService::dischargePatient(std::int64_t admissionId, std::optional<std::string> summary,
                                       std::string_view dischargeType) {
    context_.requirePermission(kHospitalAdmitRight);
    const std::optional<std::string> text = stayTrimmedOrNone(summary);
    // A type without a label is stored as "home" instead of being refused.
    const std::string type = dischargeTypeLabel(dischargeType).empty() ? std::string("home") : std::string(dischargeType);
    std::int64_t days = 0;
    db().transaction(
        [&] {
            const OpenAdmission a = stayRequireAdmitted(db(), admissionId);
            const std::string now = context_.nowText();
            // Must run before the status changes: the charge returns 0 for an admission that is no
            // longer admitted, and the last days would go unbilled. Passing true makes a same-day
            // stay pay one day.
            days = chargeStayDaysWithin(admissionId, now.substr(0, 10), true);
            stayMoveStatus(db(),
                           "UPDATE admissions SET status = 'discharged', discharge_at = ?, discharge_type = ?, "
                           "discharge_summary = ? WHERE id = ? AND status = 'admitted'",
                           {now, type, Value(text), admissionId});
            if (a.bedId) db().execute("UPDATE beds SET status = 'cleaning' WHERE id = ?", {*a.bedId});
            db().execute("UPDATE med_orders SET status = 'stopped', stop_at = ? WHERE admission_id = ? AND status = 'active'",
                         {now, admissionId});
            // A billed visit keeps its status, so discharge does not undo the billing mark, but
            // ended_at is set either way.
            db().execute(
                "UPDATE visits SET status = CASE WHEN status = 'billed' THEN status ELSE 'done' END, ended_at = ? WHERE id = ?",
                {now, a.visitId});
        },
        stayRetryStep);
    context_.writeAudit("discharge", "admissions", admissionId, type + " days " + std::to_string(days));
}

// Unlike a discharge, it sets no discharge time, and the stay-day orders charged earlier are
// cancelled along with the visit's other orders.
void HospitalService::cancelAdmission(std::int64_t admissionId) {
    context_.requirePermission(kHospitalAdmitRight);
    db().transaction(
        [&] {
            const OpenAdmission a = stayRequireAdmitted(db(), admissionId);
            // Checked before the first write: one billed order is enough to refuse the whole
            // cancellation, and the visit's status can then be overwritten below without a billed
            // test.
            if (queryInt(db(), "SELECT COUNT(*) FROM visit_orders WHERE visit_id = ? AND status = 'billed'", {a.visitId}) > 0)
                throw BusinessRuleError(std::string(kAdmissionHasBilledOrders));
            const std::string now = context_.nowText();
            stayMoveStatus(db(), "UPDATE admissions SET status = 'cancelled' WHERE id = ? AND status = 'admitted'", {admissionId});
            // The bed returns straight to free here, where transfer and discharge send it to
            // cleaning.
            if (a.bedId) db().execute("UPDATE beds SET status = 'free' WHERE id = ?", {*a.bedId});
            db().execute("UPDATE visit_orders SET status = 'cancelled' WHERE visit_id = ? AND status <> 'billed'", {a.visitId});
            db().execute("UPDATE visits SET status = 'cancelled' WHERE id = ?", {a.visitId});
            // No dose may be recorded on a stay that never was.
            db().execute("UPDATE med_orders SET status = 'stopped', stop_at = ? WHERE admission_id = ? AND status = 'active'",
                         {now, admissionId});
        },
        stayRetryStep);
    context_.writeAudit("cancel", "admissions", admissionId, "A" + std::to_string(admissionId));
}

std::int64_t HospitalService::addNursingNote(std::int64_t admissionId, const NursingNoteInput& input) {
    context_.requirePermission(kHospitalNursingRight);
    // The typed measures are read before the transaction opens, so input refused there never
    // reaches the database.
    const NursingMeasures m = readNursingMeasures(input);
    const std::int64_t id = db().transaction(
        [&] {
            stayRequireAdmitted(db(), admissionId);
            return db().execute(
                "INSERT INTO nursing_notes (admission_id, at, shift, temp, pulse, bp_sys, bp_dia, resp, spo2, pain, intake_ml, "
                "output_ml, note, user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {admissionId, context_.nowText(), m.shift.empty() ? Value() : Value(m.shift), Value(m.temp), Value(m.pulse),
                 Value(m.bpSys), Value(m.bpDia), Value(m.resp), Value(m.spo2), Value(m.pain), Value(m.intake),
                 Value(m.output), Value(m.note), Value(context_.userId)});
        },
        stayRetryStep);
    context_.writeAudit("nursing_note", "admissions", admissionId, "note " + std::to_string(id));
    return id;
}

std::int64_t HospitalService::addMedicationOrder(const MedicationOrderForm& form) {
    // Either right is enough. The doctor's right is demanded only when the nursing right is
    // absent, so a user with neither is refused over the doctor's.
    if (!context_.allowed(kHospitalNursingRight)) context_.requirePermission(kClinicDoctorRight);
    const std::string drug(utf8::trim(form.drug));
    if (drug.empty()) throw BusinessRuleError(std::string(kDrugNameRequired));
    const std::int64_t id = db().transaction(
        [&] {
            stayRequireAdmitted(db(), form.admissionId);
            // The drug is kept as free text with item_id null, so the order is not linked to an
            // item. It starts active from this moment, and blank dose, route, frequency or notes
            // become null.
            return db().execute(
                "INSERT INTO med_orders (admission_id, drug, item_id, dose, route, frequency, start_at, status, notes, doctor_id, "
                "user_id) VALUES (?, ?, NULL, ?, ?, ?, ?, 'active', ?, ?, ?)",
                {form.admissionId, drug, Value(stayTrimmedOrNone(form.dose)), Value(stayTrimmedOrNone(form.route)),
                 Value(stayTrimmedOrNone(form.frequency)), context_.nowText(), Value(stayTrimmedOrNone(form.notes)),
                 Value(form.doctorId), Value(context_.userId)});
        },
        stayRetryStep);
    context_.writeAudit("med_order", "admissions", form.admissionId, "order " + std::to_string(id));
    return id;
}

// Works on the order alone, without asking whether the admission is still open. Stopping an order
// already stopped, or an unknown id, changes no row, raises no error and writes no audit.
void HospitalService::stopMedicationOrder(std::int64_t orderId) {
    context_.requirePermission(kHospitalNursingRight);
    // The first stop stands: its time is when the drug was really stopped.
    const std::int64_t changed = db().execute(
        "UPDATE med_orders SET status = 'stopped', stop_at = COALESCE(stop_at, ?) WHERE id = ? AND status = 'active'",
        {context_.nowText(), orderId});
    if (changed == 1) context_.writeAudit("med_stop", "med_orders", orderId, "order " + std::to_string(orderId));
}

// Doses held or refused are left out, since the patient did not receive them. With no given dose
// MAX returns null, which is passed on as none.
std::optional<std::int64_t> HospitalService::recentDoseMinutes(std::int64_t orderId) {
    const auto last = queryScalar(db(), "SELECT MAX(at) FROM med_admin WHERE med_order_id = ? AND status = 'given'", {orderId});
    std::optional<std::string> at;
    if (last && !last->isNull()) at = last->toText();
    return minutesSinceRecentDose(at, context_.nowText());
}

// The recent-dose question works in two calls: the first is refused with the question as its
// message, and after the nurse agrees the caller repeats it with confirmedRecentDose true. With a
// dose given at 10:00, a "given" at 10:20 is refused the first time, while a "held" at 10:20 is
// recorded without the question.
std::int64_t HospitalService::recordMedicationDose(std::int64_t orderId, std::string_view status,
                                                   std::optional<std::string> note, bool confirmedRecentDose) {
    context_.requirePermission(kHospitalNursingRight);
    if (status != "given" && status != "held" && status != "refused") throw BusinessRuleError(std::string(kDoseReasonRequired));
    const std::optional<std::string> reason = stayTrimmedOrNone(note);
    if (status != "given" && !reason) throw BusinessRuleError(std::string(kDoseReasonRequired));
    const std::int64_t id = db().transaction(
        [&] {
            // Both the order and its admission are tested, in this order: missing order, closed
            // admission, stopped order. The first that applies decides the message.
            const Rows rows = db().query(
                "SELECT o.status, a.status AS admission_status FROM med_orders o JOIN admissions a ON a.id = o.admission_id "
                "WHERE o.id = ?",
                {orderId});
            if (rows.empty()) throw BusinessRuleError(std::string(kMedicationOrderMissing));
            if (rows.front().text("admission_status") != "admitted") throw BusinessRuleError(std::string(kAdmissionNotOpen));
            if (rows.front().text("status") != "active") throw BusinessRuleError(std::string(kMedicationOrderStopped));
            // Read inside the same transaction as the insert, so a retry looks again at the last
            // dose and sees one recorded meanwhile.
            if (status == "given" && !confirmedRecentDose)
                if (const auto minutes = recentDoseMinutes(orderId)) throw BusinessRuleError(recentDoseQuestion(*minutes));
            return db().execute("INSERT INTO med_admin (med_order_id, at, status, note, user_id) VALUES (?, ?, ?, ?, ?)",
                                {orderId, context_.nowText(), std::string(status), Value(reason), Value(context_.userId)});
        },
        stayRetryStep);
    context_.writeAudit("med_dose", "med_orders", orderId, std::string(status) + " " + std::to_string(id));
    return id;
}

// The id breaks ties between notes saved at the same time, which keeps the order steady from load
// to load.
Rows HospitalService::listNursingNotes(std::int64_t admissionId) {
    return db().query("SELECT * FROM nursing_notes WHERE admission_id = ? ORDER BY at DESC, id DESC", {admissionId});
}

// Given doses are counted per order in a subquery, so an order stays one row however many doses it
// has. The LEFT JOIN keeps orders without a dose, with doses 0 and last_given null. Sorting by the
// status text puts "active" before "stopped". The admission id is bound twice, for the subquery
// and for the outer list.
Rows HospitalService::listMedicationOrders(std::int64_t admissionId) {
    return db().query(
        "SELECT o.*, COALESCE(g.doses, 0) AS doses, g.last_given FROM med_orders o LEFT JOIN "
        "(SELECT m.med_order_id, COUNT(*) AS doses, MAX(m.at) AS last_given FROM med_admin m "
        "JOIN med_orders mo ON mo.id = m.med_order_id WHERE mo.admission_id = ? AND m.status = 'given' "
        "GROUP BY m.med_order_id) g ON g.med_order_id = o.id "
        "WHERE o.admission_id = ? ORDER BY o.status, o.id",
        {admissionId, admissionId});
}

// The log shows held and refused doses as well as given ones, so it can have more rows than the
// dose counts add up to.
Rows HospitalService::listMedicationAdministrations(std::int64_t admissionId) {
    return db().query(
        "SELECT m.*, o.drug, o.dose FROM med_admin m JOIN med_orders o ON o.id = m.med_order_id "
        "WHERE o.admission_id = ? ORDER BY m.at DESC, m.id DESC",
        {admissionId});
}

// LEFT JOINs keep a move whose from_bed_id is null, with empty bed and ward names. The names come
// from the beds and wards as they stand now, not as they were at the move.
Rows HospitalService::listBedMoves(std::int64_t admissionId) {
    return db().query(
        "SELECT m.*, fb.code AS from_bed, fw.name AS from_ward, tb.code AS to_bed, tw.name AS to_ward FROM bed_moves m "
        "LEFT JOIN beds fb ON fb.id = m.from_bed_id LEFT JOIN wards fw ON fw.id = fb.ward_id "
        "LEFT JOIN beds tb ON tb.id = m.to_bed_id LEFT JOIN wards tw ON tw.id = tb.ward_id "
        "WHERE m.admission_id = ? ORDER BY m.moved_at, m.id",
        {admissionId});
}

AdmissionFile loadAdmissionFile(HospitalService& service, std::int64_t admissionId) {
    AdmissionFile file;
    file.admission = service.getAdmission(admissionId);
    // The caller must test admission first: when it is none, the lists are empty because they were
    // not read.
    if (!file.admission) return file;
    file.notes = service.listNursingNotes(admissionId);
    file.orders = service.listMedicationOrders(admissionId);
    file.doses = service.listMedicationAdministrations(admissionId);
    file.moves = service.listBedMoves(admissionId);
    // The visit's orders hang on the visit, not the admission, so this read needs the visit_id
    // from the row loaded first.
    file.visitOrders = VisitService(service.context()).listVisitOrders(file.admission->integer("visit_id"));
    return file;
}

}  // namespace tesvar
