#pragma once
// The follow-up desk's actions on tasks and the contact log: completing a task (with tomorrow's call-back
// task when the person was not reached), cancelling and postponing it, adding one, logging a contact with an
// optional call-back task, and a contact's marketing opt-out. Each re-tests its right and writes its rows
// as one unit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crm/store/crm_context.h"
#include "crm/store/crm_store.h"

namespace tesvar {

// The outcomes after which a completed task comes back tomorrow: busy, no_answer, call_back.
bool isCallBackOutcome(std::string_view outcome);
// "whatsapp" for a birthday task, "call" for any other: how the completion dialog starts.
std::string defaultCompletionKind(std::string_view taskKind);
// Only a call records how it went (reached, busy, no answer...), so only a call's entry asks for it.
inline bool contactHasOutcome(std::string_view kind) { return kind == "call"; }
// A task still to be done; done and cancelled ones show their status beside their title.
inline bool isTaskOpen(std::string_view status) { return status == "open"; }
// A task is overdue when it is open and due before today (a task due today is not).
bool isTaskOverdue(std::string_view status, std::string_view dueDate, std::string_view today);

struct TaskCompletionInput {
    std::string outcome = "reached";
    std::string kind = "call";  // how the person was reached, the kind of the contact-log entry
    std::string note;
};

class FollowUpActions {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit FollowUpActions(CrmContext context);

    // Completes an open task ("المهمة غير موجودة" for a missing, completed or cancelled one) and, for a
    // call-back outcome, adds tomorrow's task with the same kind, title, priority, assignee and person and
    // the note "معاودة — <outcome>". The new task's id, when one was added.
    std::optional<std::int64_t> completeTask(std::int64_t taskId, const TaskCompletionInput& input);
    void cancelTask(std::int64_t taskId);
    // Due tomorrow (today + 1, whatever it was due).
    void postponeTask(std::int64_t taskId);
    std::int64_t addTask(const NewCrmTask& task);
    // The entry (its outcome kept only for a call) and, with a call-back date, the task "معاودة التواصل"
    // (kind "lead" with a lead, else "call") assigned to the user. The entry's id.
    std::int64_t logContact(CrmContactEntry entry, const std::optional<std::string>& callBackDate);
    // Puts the number (normalised) on the opt-out list with the reason, or takes it off; a number that
    // normalises to nothing changes nothing. Needs "crm.campaigns".
    void setMarketingOptOut(std::string_view mobile, bool optOut, std::string_view reason = "من ملف الجهة");

private:
    CrmContext context_;
};

}  // namespace tesvar
