/*
 * Drives a complaint from opening to closing and stores patients' ratings. complaintActionsFor is
 * the table of allowed moves: the screen builds its menu from it, and requireOffered tests the
 * stored status against the same table before a write, so menu and desk follow one rule. The
 * public actions check the right first, refuse bad input next, and write last inside one
 * transaction. Assigning sets the status with its own UPDATE, while the other status changes go
 * through ComplaintStore. The complaint's rows in crm_tasks are found by ref_type 'complaint' and
 * ref_id, and the outcome 'resolved' written by resolving is what reopening searches for.
 */
#include "crm/care/complaint_desk.h"

#include <algorithm>
#include <cstdio>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "crm/store/care_stores.h"
#include "crm/store/crm_records.h"
#include "crm/store/crm_store.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// Missing and blank text both come back as none, so an optional column holds NULL and not spaces:
// "  Ali " gives "Ali", "   " gives none. The trimmed view points into the argument, hence the
// copy on return.
std::optional<std::string> complaintTrimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view trimmed = utf8::trim(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Local time as ISO text: it sorts in time order, and its first ten characters are the date, which
// openComplaint relies on for the task's due day.
std::string complaintMomentText(std::chrono::system_clock::time_point at) { return localIsoSeconds(at); }

struct ComplaintActionText {
    std::string_view code, label;
};

// The codes here must be the ones complaintActionsFor hands out; a code without a row is shown to
// the user as the bare code.
constexpr ComplaintActionText kComplaintActionTexts[] = {
    {"assign", "إسناد"},          {"start", "بدء المعالجة"}, {"escalate", "تصعيد"},
    {"resolve", "تسجيل الحل"},    {"close", "إغلاق مع رضا الشاكي"}, {"reopen", "إعادة فتح"},
    {"file", "ملف المريض الشامل"},
};

}  // namespace

// The statuses are compared as stored text. "in_progress" with a patient gives assign, escalate,
// resolve, file; "resolved" without one gives assign, close, reopen. The order of the ifs is the
// order of the menu.
std::vector<std::string> complaintActionsFor(std::string_view status, bool hasPatient) {
    std::vector<std::string> out;
    // Tested as "not closed", so a resolved complaint can still change hands, and a status outside
    // the known ones offers nothing but this (and the file).
    if (status != "closed") out.emplace_back("assign");
    if (status == "open") out.emplace_back("start");
    if (status == "open" || status == "in_progress") out.emplace_back("escalate");
    // Starting and escalating are optional steps: an open complaint may go straight to resolved.
    // Escalated has no way back to in_progress, only on to resolved.
    if (status == "open" || status == "in_progress" || status == "escalated") out.emplace_back("resolve");
    if (status == "resolved") out.emplace_back("close");
    // Closed is not final; reopening is the one status change it still offers.
    if (status == "resolved" || status == "closed") out.emplace_back("reopen");
    if (hasPatient) out.emplace_back("file");
    return out;
}

std::string complaintActionLabel(std::string_view code) {
    for (const auto& a : kComplaintActionTexts)
        if (a.code == code) return std::string(a.label);
    return std::string(code);
}

// A new code in complaintActionsFor needs a row here as well. Without it the menu shows the entry,
// but choosing it lands on `unknown`, where the screen does nothing.
ComplaintAction complaintActionOf(std::string_view code) {
    static constexpr std::pair<std::string_view, ComplaintAction> kActions[] = {
        {"assign", ComplaintAction::assign}, {"start", ComplaintAction::start},   {"escalate", ComplaintAction::escalate},
        {"resolve", ComplaintAction::resolve}, {"close", ComplaintAction::close}, {"reopen", ComplaintAction::reopen},
        {"file", ComplaintAction::openFile}};
    for (const auto& [known, action] : kActions)
        if (known == code) return action;
    return ComplaintAction::unknown;
}

// The empty test comes first, so the score is read only when there is one. 6 is the highest score
// that gets the appeasement text, 7 the lowest that does not.
std::string feedbackSavedText(std::optional<int> nps) {
    return !nps || *nps > 6 ? "حُفظ التقييم" : "حُفظ — وفُتحت مهمة استرضاء";
}

// The result of db() is dropped on purpose: the call is there to throw at once when no company
// database is open, not halfway through an action. It goes through context_ because the parameter
// has already been moved from.
ComplaintDesk::ComplaintDesk(CrmContext context) : context_(std::move(context)) { context_.db(); }

// All refusals come before the transaction, so a rejected form writes nothing. Returns the id of
// the new complaint, which is also the number in its ticket.
std::int64_t ComplaintDesk::openComplaint(const NewComplaint& complaint) {
    context_.requirePermission("crm.complaints");
    const std::string subject(utf8::trim(complaint.subject));
    if (subject.empty()) throw BusinessRuleError(std::string(kComplaintSubjectRequired));
    // A complainant with a file is known by it: a name or mobile typed before the patient was picked is dropped.
    const std::optional<std::string> name = complaint.patientId ? std::nullopt : complaintTrimmedOrNone(complaint.name);
    const std::optional<std::string> mobile = complaint.patientId ? std::nullopt : complaintTrimmedOrNone(complaint.mobile);
    // Without a patient file the name is the minimum; a mobile alone does not identify the
    // complainant. A name of spaces counts as missing, since it was trimmed to none above.
    if (!complaint.patientId && !name) throw BusinessRuleError(std::string(kComplainantRequired));
    // The severity arrives as free text and also picks the deadline hours below, so it must be one
    // of the codes in the label list. The comparison is with the code, not with the label.
    const auto severities = complaintSeverityLabels();
    if (std::none_of(severities.begin(), severities.end(), [&](const CrmCode& c) { return c.first == complaint.severity; }))
        throw BusinessRuleError(std::string(kComplaintSeverityUnknown));
    // One clock reading feeds both opened_at and due_at, so the two cannot drift apart. The hours
    // are added to the time point and not to the text, which lets day and month ends carry over:
    // with 4 hours, a complaint opened at 22:00 is due at 02:00 the next day, and its task is
    // dated that next day.
    const auto now = context_.now();
    const std::string opened = complaintMomentText(now);
    const int hours = complaintSlaHours(*context_.settings, complaint.severity);
    const std::string due = complaintMomentText(now + std::chrono::hours(hours));
    DataGateway& db = context_.db();
    // The complaint, its ticket, its task and its note are one unit: a failure leaves no complaint without a
    // ticket or a deadline task behind, and a second try does not make a second complaint.
    return db.transaction(
        [&] {
            // For an INSERT the result of execute is used as the new row's id. The parameters
            // follow the column list, skipping visit_id and assigned_to, which are literal NULLs:
            // 13 values for 15 columns. A column added in the middle shifts the ones after it.
            const std::int64_t id = db.execute(
                "INSERT INTO crm_complaints (patient_id, visit_id, name, mobile, channel, category, department, "
                "doctor_id, severity, subject, details, assigned_to, due_at, opened_at, user_id) "
                "VALUES (?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)",
                {complaint.patientId, name, mobile, complaint.channel, complaint.category,
                 complaintTrimmedOrNone(complaint.department), complaint.doctorId, complaint.severity, subject,
                 complaintTrimmedOrNone(complaint.details), due, opened, context_.userId});
            // The ticket is built from the id, which exists only after the insert, so it needs a
            // second statement: id 57 becomes "C57".
            db.execute("UPDATE crm_complaints SET ticket_no = ? WHERE id = ?", {"C" + std::to_string(id), id});
            const bool urgent = complaint.severity == "high" || complaint.severity == "critical";
            // A task has a day and no time, so it takes the date part of the deadline; the exact
            // hour stays in due_at. refType and refId are what assigning, resolving and reopening
            // use to find this task again.
            CrmStore(context_).addCrmTask({.dueDate = due.substr(0, 10),
                                           .kind = "complaint",
                                           .title = "شكوى C" + std::to_string(id) + ": " + subject,
                                           .patientId = complaint.patientId,
                                           .refType = "complaint",
                                           .refId = id,
                                           .priority = urgent ? 1 : 2,
                                           .dedupeKey = "complaint:" + std::to_string(id)});
            // A complaint without a patient file gets no opening note.
            if (complaint.patientId) ComplaintStore(context_).logComplaintNote(id, "فُتحت الشكوى", context_.userId);
            return id;
        },
        [] {});
}

// Reads the status from the database and not from the row on the screen, which may be old. If the
// row was drawn as open and a colleague has closed the complaint since, "start" is refused here
// with the closed message. The patient flag is false because "file" only opens a view and is never
// a write to check.
void ComplaintDesk::requireOffered(std::int64_t id, std::string_view action) {
    const Row complaint = ComplaintStore(context_).getComplaint(id);
    const std::string status = complaint.text("status");
    const auto offered = complaintActionsFor(status, false);
    if (std::find(offered.begin(), offered.end(), action) != offered.end()) return;
    throw BusinessRuleError(std::string(status == "closed" ? kComplaintClosed : kComplaintActionUnavailable));
}

// An empty assignee stores NULL, which takes the complaint and its open tasks away from whoever
// had them.
void ComplaintDesk::assignComplaint(std::int64_t id, std::optional<std::int64_t> assignee) {
    context_.requirePermission("crm.complaints");
    requireOffered(id, "assign");
    DataGateway& db = context_.db();
    db.transaction(
        [&] {
            // Assigning an open complaint also starts it. The CASE leaves other statuses alone, so
            // an escalated complaint stays escalated under its new owner.
            db.execute(
                "UPDATE crm_complaints SET assigned_to = ?, status = CASE WHEN status = 'open' THEN 'in_progress' "
                "ELSE status END WHERE id = ?",
                {assignee, id});
            // The complaint's open tasks follow the assignee.
            db.execute("UPDATE crm_tasks SET assigned_to = ? WHERE ref_type = 'complaint' AND ref_id = ? AND status = 'open'",
                       {assignee, id});
            // Tasks that are already done were left out by the status test, so they keep the
            // person they had.
            ComplaintStore(context_).logComplaintNote(id, "أُسندت", context_.userId);
        },
        [] {});
}

// Only "open" offers this action, so a second start is refused. The status has no columns of its
// own to fill, hence ComplaintExtra::none with an empty value list.
void ComplaintDesk::startComplaint(std::int64_t id) {
    context_.requirePermission("crm.complaints");
    requireOffered(id, "start");
    DataGateway& db = context_.db();
    db.transaction([&] { ComplaintStore(context_).setComplaintStatus(id, "in_progress", ComplaintExtra::none, {}, context_.userId); },
                   [] {});
}

// Possible from open or in_progress. An escalated complaint does not offer it, so escalating twice
// is refused.
void ComplaintDesk::escalateComplaint(std::int64_t id) {
    context_.requirePermission("crm.complaints");
    requireOffered(id, "escalate");
    DataGateway& db = context_.db();
    db.transaction([&] { ComplaintStore(context_).setComplaintStatus(id, "escalated", ComplaintExtra::none, {}, context_.userId); },
                   [] {});
}

// The resolution is required and the root cause is not. The text is tested before the status, so
// an empty form is refused without reading the complaint.
void ComplaintDesk::resolveComplaint(std::int64_t id, std::string_view resolution, std::string_view rootCause) {
    context_.requirePermission("crm.complaints");
    const std::string text(utf8::trim(resolution));
    if (text.empty()) throw BusinessRuleError(std::string(kComplaintResolutionRequired));
    requireOffered(id, "resolve");
    const std::string cause(utf8::trim(rootCause));
    // Taken once, so the complaint's resolution time and its tasks' done_at are the same moment.
    const std::string now = context_.nowIso();
    DataGateway& db = context_.db();
    db.transaction(
        [&] {
            // The values stand in the order resolution, root cause, time, and must keep it to
            // match ComplaintExtra::resolve. A blank cause is stored as NULL.
            ComplaintStore(context_).setComplaintStatus(id, "resolved", ComplaintExtra::resolve,
                                                        {text, cause.empty() ? Value() : Value(cause), now},
                                                        context_.userId, text);
            // Only open tasks are closed. One that was finished earlier keeps its own outcome and
            // time, and because reopening looks for the outcome 'resolved', it will not be brought
            // back by mistake.
            db.execute(
                "UPDATE crm_tasks SET status = 'done', outcome = 'resolved', done_at = ?, done_by = ? "
                "WHERE ref_type = 'complaint' AND ref_id = ? AND status = 'open'",
                {now, context_.userId, id});
        },
        [] {});
}

// Makes its own status test in place of requireOffered so that it can say that a complaint is
// closed after it is resolved. The rule is the same as in complaintActionsFor, and the two must
// change together.
void ComplaintDesk::closeComplaint(std::int64_t id, std::optional<int> satisfaction) {
    context_.requirePermission("crm.complaints");
    if (satisfaction && (*satisfaction < 1 || *satisfaction > 5))
        throw BusinessRuleError(std::string(kComplaintSatisfactionRange));
    const Row complaint = ComplaintStore(context_).getComplaint(id);
    if (complaint.text("status") != "resolved") throw BusinessRuleError(std::string(kComplaintCloseAfterResolve));
    DataGateway& db = context_.db();
    db.transaction(
        [&] {
            // The values are satisfaction, then closing time. An unasked complainant gives NULL,
            // which stays distinct from the lowest score, 1.
            ComplaintStore(context_).setComplaintStatus(
                id, "closed", ComplaintExtra::close,
                {satisfaction ? Value(static_cast<std::int64_t>(*satisfaction)) : Value(), context_.nowIso()},
                context_.userId);
        },
        [] {});
}

// Works from resolved and from closed. In both cases the status becomes open, not the one held
// before the resolution.
void ComplaintDesk::reopenComplaint(std::int64_t id) {
    context_.requirePermission("crm.complaints");
    requireOffered(id, "reopen");
    DataGateway& db = context_.db();
    db.transaction(
        [&] {
            ComplaintStore(context_).setComplaintStatus(id, "open", ComplaintExtra::reopen, {}, context_.userId);
            // The resolution closed the complaint's tasks; the reopened complaint has them again.
            db.execute(
                "UPDATE crm_tasks SET status = 'open', outcome = NULL, done_at = NULL, done_by = NULL "
                "WHERE ref_type = 'complaint' AND ref_id = ? AND status = 'done' AND outcome = 'resolved'",
                {id});
        },
        [] {});
}

// Checks the ranges, then that something was answered, then the visit, and writes only when all of
// it holds. The doctor and clinic stored with a rating come from the visit; without a visit both
// are NULL. Note that entry.doctor is a star count, while the local `doctor` is an id.
SavedFeedback ComplaintDesk::saveFeedback(const FeedbackEntry& entry) {
    context_.requirePermission("crm.feedback");
    // Both ends are allowed: 0 is a real answer, and an unanswered question is an empty optional.
    if (entry.nps && (*entry.nps < 0 || *entry.nps > 10)) throw BusinessRuleError("التقييم" + std::string(kOutOfRangeSuffix));
    // Pointers to the entry's own fields, paired with the names used in the messages, so that the
    // range test, the "anything answered" test and the low-star test all run over the same four.
    const std::pair<const std::optional<int>*, std::string_view> stars[] = {{&entry.doctor, "تقييم الطبيب"},
                                                                            {&entry.reception, "تقييم الاستقبال"},
                                                                            {&entry.wait, "تقييم الانتظار"},
                                                                            {&entry.clean, "تقييم النظافة"}};
    for (const auto& [value, label] : stars)
        if (*value && (**value < 0 || **value > 5)) throw BusinessRuleError(std::string(label) + std::string(kOutOfRangeSuffix));
    const std::string comment(utf8::trim(entry.comment));
    // Tests presence and not value, so a star of 0 counts as an answer. A comment alone is also
    // enough to save.
    const bool anyStar = std::any_of(std::begin(stars), std::end(stars), [](const auto& s) { return s.first->has_value(); });
    if (!entry.nps && !anyStar && comment.empty()) throw BusinessRuleError(std::string(kFeedbackEmpty));
    DataGateway& db = context_.db();
    std::optional<std::int64_t> patient = entry.patientId;
    Value doctor, clinic;
    if (entry.visitId) {
        const Rows visit = db.query("SELECT patient_id, doctor_id, clinic_id FROM visits WHERE id = ?", {*entry.visitId});
        if (visit.empty()) throw BusinessRuleError(std::string(kFeedbackVisitMissing));
        // One rating per visit. Ratings saved without a visit are not counted here, so a patient
        // may have several of those.
        if (queryInt(db, "SELECT COUNT(*) FROM crm_feedback WHERE visit_id = ?", {*entry.visitId}) > 0)
            throw BusinessRuleError(std::string(kFeedbackVisitRated));
        // A patient given by the caller wins; the visit fills the gap only when none was given.
        if (!patient && !visit.front()["patient_id"].isNull()) patient = visit.front().integer("patient_id");
        doctor = visit.front()["doctor_id"];
        clinic = visit.front()["clinic_id"];
    }
    // Has to come after the visit lookup, which may just have supplied the patient.
    if (!patient) throw BusinessRuleError(std::string(kFeedbackPatientRequired));
    // Value() is NULL, which keeps "not answered" apart from 0 in the table.
    auto optionalInt = [](const std::optional<int>& v) { return v ? Value(static_cast<std::int64_t>(*v)) : Value(); };
    // One low answer is enough, and empty answers do not count. A score of 9 with a waiting star
    // of 2 opens a task; a score of 7 with stars of 3 and above does not.
    const bool appease = (entry.nps && *entry.nps <= 6) ||
                         std::any_of(std::begin(stars), std::end(stars), [](const auto& s) { return *s.first && **s.first <= 2; });
    SavedFeedback saved;
    // Set before the write, yet a caller cannot see it without a task: if the transaction throws,
    // `saved` is never returned.
    saved.appeasementTask = appease;
    saved.id = db.transaction(
        [&] {
            const std::int64_t id = db.execute(
                "INSERT INTO crm_feedback (visit_id, patient_id, doctor_id, clinic_id, nps, r_doctor, r_reception, r_wait, "
                "r_clean, comment, channel, created_at, user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {entry.visitId, patient, doctor, clinic, optionalInt(entry.nps), optionalInt(entry.doctor),
                 optionalInt(entry.reception), optionalInt(entry.wait), optionalInt(entry.clean),
                 comment.empty() ? Value() : Value(comment), entry.channel.empty() ? std::string("desk") : entry.channel,
                 context_.nowIso(), context_.userId});
            if (appease) {
                // Written in the same transaction as the rating, due today. When the task comes
                // from a star alone, the title shows "-/10".
                CrmStore(context_).addCrmTask(
                    {.dueDate = context_.today(),
                     .kind = "feedback",
                     .title = "استرضاء — تقييم " + (entry.nps ? std::to_string(*entry.nps) : std::string("-")) + "/10",
                     .patientId = patient,
                     .refType = "feedback",
                     .refId = id,
                     .priority = 1,
                     .note = entry.comment.empty() ? std::nullopt : std::optional<std::string>(entry.comment),
                     .dedupeKey = "feedback:" + std::to_string(id)});
            }
            return id;
        },
        [] {});
    return saved;
}

}  // namespace tesvar
