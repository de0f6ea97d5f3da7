/*
 * Writes task and contact-log changes through CrmStore and direct SQL over one CrmContext held by
 * the object. The constructor reaches for the database first, so an object that exists had one at
 * that moment. Completing a task hands CrmStore a callback that can add tomorrow's task;
 * cancelling and postponing are single updates that only touch open tasks. Notes are trimmed on
 * the way in, and a blank note becomes none.
 */
#include "crm/tasks/follow_up_actions.h"

#include "company/messaging/whatsapp_outbox.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "crm/store/crm_records.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

std::optional<std::string> followUpTrimmedOrNone(std::string_view text) {
    const std::string_view trimmed = utf8::trim(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// The null test comes first because a null column must stay "no link"; turned into 0 it would look
// like an id.
std::optional<std::int64_t> followUpOptionalId(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return toIntOrZero(v);
}

}  // namespace

bool isCallBackOutcome(std::string_view outcome) {
    return outcome == "busy" || outcome == "no_answer" || outcome == "call_back";
}

std::string defaultCompletionKind(std::string_view taskKind) { return taskKind == "birthday" ? "whatsapp" : "call"; }

// Dates are compared as yyyy-MM-dd text, where text order is date order: "2024-05-09" is before
// "2024-05-10", so overdue. A task without a due date is never overdue.
bool isTaskOverdue(std::string_view status, std::string_view dueDate, std::string_view today) {
    return status == "open" && !dueDate.empty() && dueDate.substr(0, 10) < today;
}

// db() is called only for its throw, and on context_ because the parameter has already been moved
// from.
FollowUpActions::FollowUpActions(CrmContext context) : context_(std::move(context)) { context_.db(); }

std::optional<std::int64_t> FollowUpActions::completeTask(std::int64_t taskId, const TaskCompletionInput& input) {
    std::optional<std::int64_t> followUp;
    CrmStore store(context_);
    // The callback gets the row of the task and sets followUp by reference, so followUp is read
    // only after this call returns.
    store.completeCrmTask(
        taskId, {.outcome = input.outcome, .contactKind = input.kind, .note = followUpTrimmedOrNone(input.note)},
        [&](const Row& task) {
            if (!isCallBackOutcome(input.outcome)) return;
            // The row must carry each column read here. Nullable links are copied as none, and no
            // dedupe key is set.
            NewCrmTask next{.dueDate = addDaysIso(context_.today(), 1),
                            .kind = task.text("kind"),
                            .title = task.text("title"),
                            .patientId = followUpOptionalId(task["patient_id"]),
                            .leadId = followUpOptionalId(task["lead_id"]),
                            .contactType = task["contact_type"].isNull() ? std::nullopt
                                                                         : std::optional<std::string>(task.text("contact_type")),
                            .contactId = followUpOptionalId(task["contact_id"]),
                            .assignee = followUpOptionalId(task["assigned_to"]),
                            .priority = static_cast<int>(task.integer("priority")),
                            .note = "معاودة — " + crmLabel(outcomeLabels(), input.outcome)};
            followUp = store.addCrmTask(next);
        });
    return followUp;
}

void FollowUpActions::cancelTask(std::int64_t taskId) {
    context_.requirePermission("crm.tasks");
    // The status test sits in the UPDATE itself, so a missing task and one no longer open both
    // change 0 rows and give the same error.
    if (context_.db().execute("UPDATE crm_tasks SET status = 'cancelled' WHERE id = ? AND status = 'open'", {taskId}) == 0)
        throw BusinessRuleError(std::string(kTaskMissing));
}

void FollowUpActions::postponeTask(std::int64_t taskId) {
    context_.requirePermission("crm.tasks");
    // Counts from today, not from the old date: on 2024-05-10 a task due 2024-05-20 moves to
    // 2024-05-11.
    if (context_.db().execute("UPDATE crm_tasks SET due_date = ? WHERE id = ? AND status = 'open'",
                              {addDaysIso(context_.today(), 1), taskId}) == 0)
        throw BusinessRuleError(std::string(kTaskMissing));
}

std::int64_t FollowUpActions::addTask(const NewCrmTask& task) {
    context_.requirePermission("crm.tasks");
    NewCrmTask typed = task;
    if (typed.note) typed.note = followUpTrimmedOrNone(*typed.note);
    // No dedupe key: a task a user adds is always added.
    typed.dedupeKey.reset();
    return CrmStore(context_).addCrmTask(typed).value_or(0);
}

std::int64_t FollowUpActions::logContact(CrmContactEntry entry, const std::optional<std::string>& callBackDate) {
    context_.requirePermission("crm.tasks");
    // The outcome is dropped here, so callers may pass one for other kinds. The user is likewise
    // overwritten with the context's own.
    if (entry.kind != "call") entry.outcome.reset();
    const std::optional<std::string> note = followUpTrimmedOrNone(entry.note);
    entry.note = note.value_or(std::string());
    entry.userId = context_.userId;
    DataGateway& db = context_.db();
    return db.transaction(
        [&] {
            CrmStore store(context_);
            const std::int64_t id = store.logCrmContact(entry);
            // The call-back task is added in the same transaction as the entry, so the two are
            // kept or undone together. A blank date adds no task.
            if (callBackDate && !utf8::trim(*callBackDate).empty()) {
                store.addCrmTask({.dueDate = std::string(utf8::trim(*callBackDate)),
                                  .kind = entry.leadId ? "lead" : "call",
                                  .title = "معاودة التواصل",
                                  .patientId = entry.patientId,
                                  .leadId = entry.leadId,
                                  .contactType = entry.contactType,
                                  .contactId = entry.contactId,
                                  .assignee = context_.userId,
                                  .note = note});
            }
            return id;
        },
        [] {});
}

void FollowUpActions::setMarketingOptOut(std::string_view mobile, bool optOut, std::string_view reason) {
    context_.requirePermission("crm.campaigns");
    // Both branches use the normalised number, so a number listed in one spelling can be taken off
    // in another.
    const std::string number = normalizeMobileIntl(mobile);
    if (number.empty()) return;
    if (optOut) {
        context_.db().execute("INSERT OR REPLACE INTO crm_optouts (mobile, at, reason) VALUES (?, ?, ?)",
                              {number, context_.nowIso(), std::string(reason)});
    } else {
        context_.db().execute("DELETE FROM crm_optouts WHERE mobile = ?", {number});
    }
}

}  // namespace tesvar
