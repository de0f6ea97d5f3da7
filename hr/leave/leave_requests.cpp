/*
 * Carries a leave request through its states in hr_leaves: a save writes a draft, approval and
 * rejection start from a draft, and cancelling takes a draft or an approved request. Dates are
 * brought to "yyyy-MM-dd" before they are stored, so comparing them as text, here and in SQL,
 * compares them by day. Saving and approving share the overlap test; approval then applies the
 * limit of the type's rule before it writes. The service holds only its context between calls, so
 * each decision rests on what the database says at that moment.
 */
#include "hr/leave/leave_requests.h"

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"
#include "hr/attendance/attendance_repository.h"
#include "hr/leave/leave_balance.h"
#include "hr/leave/leave_types.h"

namespace tesvar {

namespace {

// Days, not money: a request compared with the days left, past the noise of summing fractions of a day.
constexpr double kLeaveCheckTolerance = 0.001;

// Keeps the first ten characters of the normalised text, so anything after the day is cut off. A
// shorter result is refused along with an unreadable one. The label in the message tells the user
// which of the two dates failed.
std::string requireLeaveDate(std::string_view label, std::string_view typed) {
    const std::optional<std::string> normal = normalizeDateText(typed);
    if (!normal || normal->size() < 10) throw ValidationError(std::string(label) + " غير صحيح: " + std::string(typed));
    return normal->substr(0, 10);
}

}  // namespace

LeaveRequestService::LeaveRequestService(HrContext context) : context_(std::move(context)) {}

std::vector<LeaveRequest> LeaveRequestService::listLeaveRequests(const std::optional<std::string>& status) const {
    // The condition that is always true lets the status filter be appended as a plain AND. Both
    // joins are inner, so a request without its employee or type row is not listed.
    std::string sql =
        "SELECT l.*, e.name AS employee_name, t.name AS type_name, t.rule FROM hr_leaves l JOIN hr_employees e ON "
        "e.id = l.employee_id JOIN hr_leave_types t ON t.id = l.type_id WHERE 1 = 1";
    Args args;
    if (status && !status->empty()) {
        sql += " AND l.status = ?";
        args.emplace_back(*status);
    }
    // The id settles the order of requests that start on the same day, the newest first.
    sql += " ORDER BY l.from_date DESC, l.id DESC";
    std::vector<LeaveRequest> out;
    for (const Row& row : db().query(sql, args)) out.push_back(leaveRequestFromRow(row));
    return out;
}

LeaveRequest LeaveRequestService::requestById(std::int64_t id) const {
    const Rows rows = db().query(
        "SELECT l.*, e.name AS employee_name, t.name AS type_name FROM hr_leaves l JOIN hr_employees e ON e.id = "
        "l.employee_id JOIN hr_leave_types t ON t.id = l.type_id WHERE l.id = ?",
        {id});
    if (rows.empty()) throw ValidationError(std::string(kLeaveMissing));
    return leaveRequestFromRow(rows.front());
}

void LeaveRequestService::checkLeaveOverlap(const LeaveRequest& request) const {
    // Two ranges share a day exactly when each starts no later than the other ends, hence to_date
    // is bound before from_date. With a stored leave from the 10th to the 12th, a request for the
    // 12th to the 14th clashes (12 >= 12) and one for the 13th to the 14th does not. Excluding its
    // own id lets a saved draft be saved again, and rejected or cancelled requests free their
    // days.
    const Rows rows = db().query(
        "SELECT doc_no, from_date, to_date FROM hr_leaves WHERE employee_id = ? AND id <> ? AND status IN ('draft', "
        "'approved') AND from_date <= ? AND to_date >= ? ORDER BY from_date, id LIMIT 1",
        {request.employee_id, request.id, request.to_date, request.from_date});
    if (rows.empty()) return;
    throw ValidationError("تتداخل مع الإجازة " + rows.front().text("doc_no") + " (" + rows.front().text("from_date") +
                          " — " + rows.front().text("to_date") + ")");
}

std::int64_t LeaveRequestService::saveLeaveRequest(LeaveRequest request) const {
    context_.requireRight("hr.leaves");
    request.from_date = requireLeaveDate("بداية الإجازة", request.from_date);
    request.to_date = requireLeaveDate("نهاية الإجازة", request.to_date);
    // Comparing text is enough because both dates were normalised just above. Equal dates pass:
    // that is a leave of one day.
    if (request.to_date < request.from_date) throw ValidationError(std::string(kLeaveEndBeforeStart));
    if (request.id != 0) {
        const Rows stored = db().query("SELECT doc_no, status, created_at FROM hr_leaves WHERE id = ?", {request.id});
        if (stored.empty()) throw ValidationError(std::string(kLeaveMissing));
        if (stored.front().text("status") != "draft") throw ValidationError(std::string(kLeaveOnlyDraftEdited));
        // The number and creation time come from the stored row, so an edit cannot change them
        // whatever the caller's record holds.
        request.doc_no = stored.front().text("doc_no");
        request.created_at = stored.front().optionalText("created_at");
    }
    request.status = "draft";
    // Has to follow the normalising of the dates, since the query compares them as text with the
    // stored ones.
    checkLeaveOverlap(request);
    // Counted on the dates and type it now has, at every save: the approval and payroll read these days.
    request.days = LeaveTypeService(context_).countLeaveDays(request.type_id, request.from_date, request.to_date);

    std::optional<std::string> note;
    if (request.note) {
        const std::string trimmed(utf8::trim(*request.note));
        if (!trimmed.empty()) note = trimmed;
    }
    DocumentNumbering numbering(db(), SettingsMap{});
    // Stays empty for an edit, which is how the catch block knows whether there is a number to
    // give back. The number is drawn after all the checks above, so a refused request uses none.
    std::string drawn;
    if (request.id == 0) {
        drawn = numbering.nextDocumentNumber(kLeaveSequence);
        request.doc_no = drawn;
        request.created_at = context_.nowSeconds();
    }
    const ValueMap values = {{"doc_no", request.doc_no},     {"employee_id", request.employee_id},
                             {"type_id", request.type_id},   {"from_date", request.from_date},
                             {"to_date", request.to_date},   {"days", request.days},
                             {"status", request.status},     {"approved_by", request.approved_by},
                             {"note", note},                 {"created_at", request.created_at}};
    // Taken before the insert, which puts the new id into request.id; the audit row below still
    // has to tell a creation from an update.
    const bool isNew = request.id == 0;
    try {
        if (isNew) {
            const SqlStatement insert = buildInsertStatement("hr_leaves", values);
            request.id = db().execute(insert.sql, insert.args);
        } else {
            // For an update execute gives the number of rows changed, while for the insert above
            // it gives the new id. Zero rows means the request stopped being a draft after its
            // status was read.
            const SqlStatement update = buildUpdateStatement("hr_leaves", values, "id = ? AND status = 'draft'", {request.id});
            if (db().execute(update.sql, update.args) == 0) throw ValidationError(std::string(kLeaveNotDraft));
        }
    } catch (...) {
        if (!drawn.empty()) numbering.giveBackDocumentNumber(kLeaveSequence, drawn);
        throw;
    }
    context_.writeAudit(isNew ? "create" : "update", "hr_leave", request.id,
                        std::to_string(request.employee_id) + " " + request.from_date + ".." + request.to_date + " " +
                            formatNumberTrimmed(request.days));
    return request.id;
}

// Lets the approval go on in three cases: nobody is signed in, the user is not linked to this
// employee, or the user's role is an administrator's. The role is looked up only once the link is
// found.
void LeaveRequestService::refuseSelfApproval(std::int64_t employeeId) const {
    if (!context_.userId) return;
    if (queryInt(db(), "SELECT COUNT(*) FROM hr_employees WHERE id = ? AND user_id = ?", {employeeId, *context_.userId}) == 0)
        return;
    if (queryInt(db(), "SELECT COUNT(*) FROM users u JOIN roles r ON r.id = u.role_id WHERE u.id = ? AND r.is_admin = 1",
                 {*context_.userId}) > 0)
        return;
    throw ValidationError(std::string(kNoSelfApproval));
}

void LeaveRequestService::recompute(const LeaveRequest& request) const {
    AttendanceRepository(context_).computeAttendanceDays(request.from_date, request.to_date,
                                                         std::vector<std::int64_t>{request.employee_id});
}

// The right, the status, self-approval, the overlap and the rule's limit are tested in that order,
// and the row is written only when all have passed. A type whose rule is not annual, monthly or
// fixed has no limit here.
void LeaveRequestService::approveLeaveRequest(std::int64_t id) const {
    context_.requireRight("hr.approve");
    const LeaveRequest request = requestById(id);
    if (request.status != "draft") throw ValidationError(std::string(kLeaveNotDraft));
    refuseSelfApproval(request.employee_id);
    checkLeaveOverlap(request);
    const LeaveType type = LeaveTypeService(context_).leaveTypeById(request.type_id);
    if (type.rule == "annual") {
        // The balance is taken as of the first day of the leave, while this request is still a
        // draft. With 5 days remaining, a request for 5 passes (0 over) and one for 5.5 is refused
        // (0.5 over).
        const double remaining = annualLeaveBalanceRemaining(LeaveBalanceService(context_).annualLeaveEntitlement(
            request.employee_id, request.from_date, LeaveTakenCount::AllApproved));
        if (request.days - remaining > kLeaveCheckTolerance)
            throw ValidationError("الرصيد " + formatNumberTrimmed(remaining) + " يوماً لا يكفي " +
                                  formatNumberTrimmed(request.days) + " يوماً");
    } else if (type.rule == "monthly") {
        // An employee without a schedule at that date reads as 0 and is refused here too, with the
        // message that points to the schedule.
        const std::int64_t rest = scheduleMonthlyRest(request.employee_id, request.from_date);
        if (rest < 1) throw ValidationError(std::string(kLeaveNoMonthlyRest));
        const std::string month = request.from_date.substr(0, 7);
        // This request is not in the sum, being still a draft, so its days are added below. With a
        // rest of 4 and 3 taken, a request for 1 day passes and one for 2 is refused.
        const double taken = approvedLeaveDaysInMonth(request.employee_id, request.type_id, month);
        if (taken + request.days - static_cast<double>(rest) > kLeaveCheckTolerance)
            throw ValidationError("الراحة الشهرية " + std::to_string(rest) + " يوماً — أُخذ منها " +
                                  formatNumberTrimmed(taken) + " في " + isolateInSentence(month, true));
    } else if (type.rule == "fixed") {
        // A type with 0 days sets no limit.
        if (type.days > 0 && request.days - type.days > kLeaveCheckTolerance)
            throw ValidationError("«" + type.name + "» " + formatNumberTrimmed(type.days) + " أيام نظاماً");
    }
    if (db().execute("UPDATE hr_leaves SET status = 'approved', approved_by = ? WHERE id = ? AND status = 'draft'",
                     {context_.userId, id}) == 0)
        throw ValidationError(std::string(kLeaveNotDraft));
    context_.writeAudit("hr_leave_approve", "hr_leave", id,
                        std::to_string(request.employee_id) + " " + formatNumberTrimmed(request.days));
    // Comes after the update, so that attendance is computed with the request already approved.
    recompute(request);
}

// A blank reason is bound as null, and COALESCE then keeps the note already stored. An unknown id
// changes no row and gets the same refusal as a request that is no longer a draft.
void LeaveRequestService::rejectLeaveRequest(std::int64_t id, std::string_view reason) const {
    context_.requireRight("hr.approve");
    const std::string text(utf8::trim(reason));
    const std::optional<std::string> note = text.empty() ? std::nullopt : std::optional<std::string>(text);
    if (db().execute("UPDATE hr_leaves SET status = 'rejected', note = COALESCE(?, note) WHERE id = ? AND status = 'draft'",
                     {note, id}) == 0)
        throw ValidationError(std::string(kLeaveNotDraft));
    context_.writeAudit("hr_leave_reject", "hr_leave", id, {});
}

void LeaveRequestService::cancelLeaveRequest(std::int64_t id) const {
    context_.requireRight("hr.approve");
    // An id that is gone ends quietly here; requestById would throw for it.
    if (queryInt(db(), "SELECT COUNT(*) FROM hr_leaves WHERE id = ?", {id}) == 0) return;
    // Read before the update, because afterwards the row says 'cancelled' and the last step must
    // know whether the request had been approved.
    const LeaveRequest request = requestById(id);
    if (db().execute("UPDATE hr_leaves SET status = 'cancelled' WHERE id = ? AND status IN ('draft', 'approved')", {id}) == 0)
        throw ValidationError(std::string(kLeaveNotCancellable));
    context_.writeAudit("hr_leave_cancel", "hr_leave", id, {});
    if (request.status == "approved") recompute(request);
}

// The first query serves to explain the refusal; the DELETE repeats the condition in case the
// request is approved in between. The audit row is written only when a row was really removed.
void LeaveRequestService::deleteLeaveRequest(std::int64_t id) const {
    context_.requireRight("hr.leaves");
    const Rows rows = db().query("SELECT status FROM hr_leaves WHERE id = ?", {id});
    if (!rows.empty() && rows.front().text("status") == "approved")
        throw ValidationError(std::string(kLeaveCancelBeforeDelete));
    if (db().execute("DELETE FROM hr_leaves WHERE id = ? AND status <> 'approved'", {id}) > 0)
        context_.writeAudit("delete", "hr_leave", id, {});
}

// Takes the latest assignment that starts on or before the date. With assignments from 2024-01-01
// and 2024-06-01, the date 2024-05-20 gets the first one.
std::int64_t LeaveRequestService::scheduleMonthlyRest(std::int64_t employeeId, std::string_view date) const {
    return queryInt(db(),
                    "SELECT s.monthly_rest FROM hr_emp_schedule e JOIN hr_schedules s ON s.id = e.schedule_id WHERE "
                    "e.employee_id = ? AND e.valid_from <= ? ORDER BY e.valid_from DESC LIMIT 1",
                    {employeeId, std::string(date)});
}

// A request counts in full in the month it starts in: one from 30 January to 2 February adds
// nothing to February.
double LeaveRequestService::approvedLeaveDaysInMonth(std::int64_t employeeId, std::int64_t typeId,
                                                     std::string_view month) const {
    return queryDouble(db(),
                       "SELECT SUM(days) AS d FROM hr_leaves WHERE employee_id = ? AND type_id = ? AND status = "
                       "'approved' AND substr(from_date, 1, 7) = ?",
                       {employeeId, typeId, std::string(month)});
}

}  // namespace tesvar
