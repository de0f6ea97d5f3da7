#pragma once
// The CRM's follow-up work: tasks (crm_tasks) and the contact log (crm_activities) of patients, leads and
// the contacts of the other modules, the contact lookup and the shared list queries. Names and mobiles of
// contacts come from SQL that is fixed text throughout; the kind and id a caller hands in are checked
// against the five kinds and bound as arguments.
//
// A task made with a dedupe key exists once: the duplicate test and the insert are one statement, and new
// files (and older ones without duplicates) also hold a unique index on the key, so two threads or two
// computers adding "complaint_overdue:12" at once leave one row.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crm/store/crm_context.h"
#include "crm/store/crm_records.h"

namespace tesvar {

inline constexpr std::string_view kTaskTitleRequired = "عنوان المهمة مطلوب";
inline constexpr std::string_view kContactRequired = "اختر جهة التواصل";
inline constexpr std::string_view kTaskDueDateRequired = "تاريخ الاستحقاق مطلوب";
inline constexpr std::string_view kTaskMissing = "المهمة غير موجودة";
inline constexpr std::string_view kLeadMissing = "المحتمل غير موجود";

struct CrmTaskFilter {
    std::string status = "all";  // "open", "overdue", "today", "done"; anything else: every status
    std::optional<std::string> contactType;
    std::optional<std::int64_t> contactId;
    std::optional<std::int64_t> assignee;  // that user's tasks and the unassigned ones
    std::optional<std::string> kind;
    std::optional<std::int64_t> leadId;  // the tasks of that lead only
    int limit = 1000;
};

struct NewCrmTask {
    std::string dueDate, kind = "custom", title;
    std::optional<std::int64_t> patientId, leadId;
    std::optional<std::string> contactType;
    std::optional<std::int64_t> contactId;
    std::optional<std::string> refType;
    std::optional<std::int64_t> refId, assignee;
    int priority = 2;
    std::optional<std::string> note, dedupeKey;
    bool automatic = false;
};

struct CrmContactEntry {
    std::string kind, note;
    std::optional<std::int64_t> leadId;
    std::optional<std::string> contactType;
    std::optional<std::int64_t> contactId;
    std::optional<std::string> outcome;
    std::optional<std::int64_t> refId;
    std::optional<std::string> refType;
    std::optional<std::int64_t> patientId, userId;
    std::optional<std::string> at;  // none: now
};

struct CrmActivityFilter {
    std::optional<std::int64_t> leadId;
    std::optional<std::string> contactType;
    std::optional<std::int64_t> contactId;
    std::optional<std::int64_t> patientId;
};

struct ContactRef {
    std::string name, mobile;
};

struct CrmTaskCompletion {
    std::string outcome;
    std::string contactKind = "call";  // the kind of the contact-log entry
    std::optional<std::string> note;
};

// The lead fields the details view edits; a field left empty keeps the stored value.
struct LeadDetailsChange {
    std::optional<double> estimatedValue;
    std::optional<std::int64_t> score, sourceId, campaignId;
};

class CrmStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit CrmStore(CrmContext context);

    std::vector<CrmTask> listCrmTasks(const CrmTaskFilter& filter = {});
    // The new task's id, or none when a task with the dedupe key exists already (of any status).
    // BusinessRuleError "عنوان المهمة مطلوب" for a blank title.
    std::optional<std::int64_t> addCrmTask(const NewCrmTask& task);
    // The new activity's id. An outgoing contact (call, whatsapp, sms, email, meeting) on a lead also moves
    // the lead's contact times, handler, a "new" stage and a "new" status. BusinessRuleError "اختر جهة
    // التواصل" without a patient, a lead or a whole contact reference.
    std::int64_t logCrmContact(const CrmContactEntry& entry);

    // Marks an open task done with the outcome, the note (when given), the time and the user, and logs the
    // contact on the task's patient, lead or contact ("<title>[ — note]", reference "task"). A task that is missing, or that another user completed or cancelled meanwhile, is refused
    // with BusinessRuleError "المهمة غير موجودة" and nothing is written. Needs "crm.tasks". `alsoOnCompletion`
    // (given the task's row) writes what follows a real completion, in the same unit.
    void completeCrmTask(std::int64_t taskId, const CrmTaskCompletion& completion,
                         const std::function<void(const Row& task)>& alsoOnCompletion = {});
    // One UPDATE of the lead; needs "crm.pipeline"; "المحتمل غير موجود" when there is no such lead.
    void updateLeadDetails(std::int64_t leadId, const LeadDetailsChange& change);

    // The patient's row with source_name, referrer_name and referrer_file, and the 360 figures: visits,
    // first_visit, last_visit, spend, outstanding, points, referrals, no_shows, next_appt, open_tasks,
    // open_complaints, last_nps. BusinessRuleError "المريض غير موجود" when there is no such patient.
    Row patient360Facts(std::int64_t patientId);
    // Every visit, appointment, bill, contact, rating, complaint, points move, web registration and campaign
    // message of the patient, newest first (by the text of `at`: a date alone sorts after the timed entries
    // of the same day).
    std::vector<TimelineEntry> patientTimeline(std::int64_t patientId);

    // Newest first, at most 300.
    Rows listCrmActivities(const CrmActivityFilter& filter);
    // (id, name) of the active users: the user name when the full name is empty; ordered by that name.
    Rows listActiveUserNames();
    // (id, name) of every marketing source, active or not, ordered by name: the choices of a source field.
    Rows listCrmSourceNames();
    // The patient of a typed file number (trimmed); none for a blank text. BusinessRuleError "المريض غير
    // موجود" when no patient has it.
    std::optional<std::int64_t> patientIdOfFileNo(std::string_view typedFileNo);
    // The contact's name and mobile; none for an unknown kind, a missing row or an empty name.
    std::optional<ContactRef> lookupContact(std::string_view kind, std::int64_t id);
    // The number is on the opt-out list, in normalizeMobileIntl's form.
    bool isMobileOptedOut(std::string_view mobile);

private:
    DataGateway& db() const { return *context_.gateway; }
    CrmContext context_;
};

}  // namespace tesvar
