/*
 * Moves complaints through their statuses with SQL updates, and reads feedback and loyalty totals
 * back as rounded figures. A manual status change loads the complaint first, updates it, then
 * writes a line to the patient's contact log. The overdue run works from a list instead: it picks
 * the candidates, then claims them one at a time, and a won claim brings its note and task with
 * it. Both paths write through CrmStore and take their status labels from the shared vocabulary.
 * The feedback and loyalty functions keep no state and only need a gateway.
 */
#include "crm/store/care_stores.h"

#include "core/errors/errors.h"
#include "crm/care/care_unit.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "crm/store/crm_records.h"
#include "crm/store/crm_store.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

ComplaintStore::ComplaintStore(CrmContext context) : context_(std::move(context)) { context_.db(); }

// The LEFT joins keep a complaint that has no patient, doctor or assignee; an inner join would
// make it look missing. Callers may rely on getting a row, since an empty result throws.
Row ComplaintStore::getComplaint(std::int64_t id) {
    const Rows rows = context_.db().query(
        "SELECT c.*, p.name AS patient_name, p.file_no, p.mobile AS patient_mobile, d.name AS doctor_name, "
        "u.full_name AS assignee FROM crm_complaints c LEFT JOIN patients p ON p.id = c.patient_id "
        "LEFT JOIN doctors d ON d.id = c.doctor_id LEFT JOIN users u ON u.id = c.assigned_to WHERE c.id = ?",
        {id});
    if (rows.empty()) throw BusinessRuleError(std::string(kComplaintMissing));
    return rows.front();
}

void ComplaintStore::setComplaintStatus(std::int64_t id, std::string_view status, ComplaintExtra extra,
                                        const Args& extraArgs, std::optional<std::int64_t> userId, std::string_view note) {
    const Row complaint = getComplaint(id);
    // Reopening is the single way out of closed: closed to resolved throws, and so does closed to
    // closed. From the other statuses no order is enforced here.
    if (complaint.text("status") == "closed" && status != "open") throw BusinessRuleError(std::string(kComplaintClosed));
    std::string sql = "UPDATE crm_complaints SET status = ?";
    switch (extra) {
    case ComplaintExtra::none: break;
    case ComplaintExtra::reopen: sql += ", resolved_at = NULL, closed_at = NULL"; break;
    case ComplaintExtra::resolve: sql += ", resolution = ?, root_cause = ?, resolved_at = ?"; break;
    case ComplaintExtra::close: sql += ", satisfaction = ?, closed_at = ?"; break;
    }
    sql += " WHERE id = ?";
    // Bound values must follow the order of the question marks: the status, then the fragment's
    // own, then the id. For resolve that makes five: status, resolution, root cause, resolved_at,
    // id. For none and reopen extraArgs must be empty, as their fragments have no placeholder.
    Args args{std::string(status)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.emplace_back(id);
    context_.db().execute(sql, args);
    std::string text = crmLabel(complaintStatusLabels(), status);
    // A note of blanks only counts as no note, so the log line ends at the label without a
    // dangling colon.
    if (const std::string_view trimmedNote = utf8::trim(note); !trimmedNote.empty()) text += ": " + std::string(trimmedNote);
    logComplaintNote(id, text, userId);
}

void ComplaintStore::logComplaintNote(std::int64_t id, std::string_view text, std::optional<std::int64_t> userId) {
    const auto patient = queryScalar(context_.db(), "SELECT patient_id FROM crm_complaints WHERE id = ?", {id});
    // The contact log belongs to a patient, so a complaint without one is skipped silently. The
    // status change made before this call still stands.
    if (!patient || patient->isNull()) return;
    CrmStore(context_).logCrmContact({.kind = "note",
                                      .note = "شكوى C" + std::to_string(id) + " — " + std::string(text),
                                      .refId = id,
                                      .refType = "complaint",
                                      .patientId = toIntOrZero(*patient),
                                      .userId = userId});
}

int ComplaintStore::overdueComplaints() {
    // Read once, so the list, every claim and the task's due date all use the same moment even
    // when the run is long.
    const std::string now = context_.nowIso();
    DataGateway& db = context_.db();
    const Rows rows = db.query(
        "SELECT id, subject, patient_id FROM crm_complaints WHERE status IN ('open', 'in_progress') AND due_at < ?",
        {now});
    int escalated = 0;
    for (const Row& row : rows) {
        const std::int64_t id = row.integer("id");
        const std::optional<std::int64_t> patient =
            row.optionalInteger("patient_id");
        // The status change is the claim: of two loads at once only one changes the row, and only that one
        // writes the note and the overdue task, with the change, as one unit.
        const bool won = runClaimedCareUnit(
            db,
            [&] {
                // The update repeats the list's status and deadline test because the row may have
                // been resolved, or given a later deadline, since it was read.
                return db.execute(
                    "UPDATE crm_complaints SET status = 'escalated' WHERE id = ? AND status IN ('open', 'in_progress') "
                    "AND due_at < ?",
                    {id, now});
            },
            [&] {
                CrmStore store(context_);
                if (patient) {
                    store.logCrmContact({.kind = "note",
                                         .note = "شكوى C" + std::to_string(id) + " — " +
                                                 crmLabel(complaintStatusLabels(), "escalated") + ": " +
                                                 std::string(kComplaintOverdueNote),
                                         .refId = id,
                                         .refType = "complaint",
                                         .patientId = patient});
                }
                // The task is added even when the complaint has no patient; only the note depends
                // on one. It falls due today, the first ten characters of the timestamp.
                store.addCrmTask({.dueDate = now.substr(0, 10),
                                  .kind = "complaint",
                                  .title = "شكوى C" + std::to_string(id) + " متأخرة: " + row.text("subject"),
                                  .patientId = patient,
                                  .refType = "complaint",
                                  .refId = id,
                                  .priority = 1,
                                  .dedupeKey = "complaint_overdue:" + std::to_string(id),
                                  .automatic = true});
            });
        if (won) ++escalated;
    }
    return escalated;
}

FeedbackFigures feedbackFigures(DataGateway& gateway, std::string_view from, std::string_view to) {
    // COUNT(nps) skips rows where the score is NULL, so they count neither as answers nor in any
    // of the three groups. The date is cut from created_at so that ratings given during the last
    // day still fall inside the range.
    const Rows rows = gateway.query(
        "SELECT COUNT(nps) AS answers, SUM(nps >= 9) AS promoters, SUM(nps BETWEEN 7 AND 8) AS passives, "
        "SUM(nps <= 6) AS detractors, "
        // A star of 0 is no answer: only 1 to 5 enter an average, so an unanswered question never pulls it down.
        "AVG(CASE WHEN r_doctor BETWEEN 1 AND 5 THEN r_doctor END) AS doctor, "
        "AVG(CASE WHEN r_reception BETWEEN 1 AND 5 THEN r_reception END) AS reception, "
        "AVG(CASE WHEN r_wait BETWEEN 1 AND 5 THEN r_wait END) AS wait, "
        "AVG(CASE WHEN r_clean BETWEEN 1 AND 5 THEN r_clean END) AS clean FROM crm_feedback WHERE substr(created_at, 1, 10) BETWEEN ? AND ?",
        {from, to});
    FeedbackFigures f;
    if (rows.empty()) return f;
    const Row& r = rows.front();
    f.answers = static_cast<int>(r.integer("answers"));
    f.promoters = static_cast<int>(r.integer("promoters"));
    f.passives = static_cast<int>(r.integer("passives"));
    f.detractors = static_cast<int>(r.integer("detractors"));
    // With 10 answers, 6 promoters and 2 detractors this gives (6 - 2) * 100 / 10 = 40. The guard
    // avoids dividing by zero and leaves the score at 0.
    if (f.answers > 0) f.nps = roundTo((f.promoters - f.detractors) * 100.0 / f.answers, 1);
    f.doctor = roundTo(r.number("doctor"), 2);
    f.reception = roundTo(r.number("reception"), 2);
    f.wait = roundTo(r.number("wait"), 2);
    f.clean = roundTo(r.number("clean"), 2);
    return f;
}

double patientLoyaltyPoints(DataGateway& gateway, std::int64_t patientId) {
    return roundTo(queryDouble(gateway, "SELECT SUM(points) FROM crm_loyalty WHERE patient_id = ?", {patientId}), 2);
}

}  // namespace tesvar
