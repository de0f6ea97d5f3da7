/*
 * Keeps follow-up tasks and the contact log in SQL, and moves a lead forward when someone gets in
 * touch with it. The list methods grow a condition list and an argument list side by side, so
 * placeholders and bound values must stay in the same order. Adding a task checks its text and
 * inserts inside a transaction; completing one claims the open row and then logs the contact
 * through logCrmContact, as a plain contact would be.
 */
#include "crm/store/crm_store.h"

#include "crm/care/care_unit.h"

#include "company/messaging/mobile_optouts.h"
#include "crm/contacts/contact_file_store.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// Folds a missing text and a blank one into none, so a note of spaces never replaces a stored note
// and a dedupe key of spaces does not count as a key.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view t = utf8::trim(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

}  // namespace

CrmStore::CrmStore(CrmContext context) : context_(std::move(context)) { context_.db(); }

std::vector<CrmTask> CrmStore::listCrmTasks(const CrmTaskFilter& filter) {
    const std::string today = context_.today();
    std::vector<std::string> conditions;
    Args args;
    if (filter.status == "open") {
        conditions.emplace_back("t.status = 'open'");
    } else if (filter.status == "overdue") {
        conditions.emplace_back("t.status = 'open' AND t.due_date < ?");
        args.emplace_back(today);
    } else if (filter.status == "today") {
        // Takes in the overdue tasks too: with <= a task due yesterday shows under both "today"
        // and "overdue", while one due today is not yet overdue.
        conditions.emplace_back("t.status = 'open' AND t.due_date <= ?");
        args.emplace_back(today);
    } else if (filter.status == "done") {
        conditions.emplace_back("t.status = 'done'");
    }
    if (filter.assignee) {
        // The parentheses matter: the conditions are joined with AND, and a bare OR would let
        // unassigned tasks past the other filters.
        conditions.emplace_back("(t.assigned_to = ? OR t.assigned_to IS NULL)");
        args.emplace_back(*filter.assignee);
    }
    if (filter.kind) {
        conditions.emplace_back("t.kind = ?");
        args.emplace_back(*filter.kind);
    }
    if (filter.leadId) {
        conditions.emplace_back("t.lead_id = ?");
        args.emplace_back(*filter.leadId);
    }
    if (filter.contactType) {
        // A customer's or tenant's tasks include those of the leads converted into or linked to him, as his
        // contacts do.
        const bool partner = *filter.contactType == "customer" || *filter.contactType == "tenant";
        // The partner form has three placeholders and the plain one two, so the id is bound a
        // second time for a partner. For customer 7 the arguments are customer, 7, 7: his own
        // tasks, or those of a lead whose partner_id is 7.
        conditions.emplace_back(partner ? "((t.contact_type = ? AND t.contact_id = ?) OR t.lead_id IN (SELECT id FROM leads WHERE partner_id = ?))"
                                        : "t.contact_type = ? AND t.contact_id = ?");
        args.emplace_back(*filter.contactType);
        args.emplace_back(filter.contactId);
        if (partner) args.emplace_back(filter.contactId);
    }
    std::string sql =
        "SELECT t.*, p.name AS patient_name, p.mobile AS patient_mobile, l.name AS lead_name, l.mobile AS lead_mobile, " +
        sqlContactNameExpr(ContactColumns::tasks) + " AS contact_name, " + sqlContactMobileExpr(ContactColumns::tasks) +
        " AS contact_mobile, u.full_name AS assignee FROM crm_tasks t LEFT JOIN patients p ON p.id = t.patient_id "
        "LEFT JOIN leads l ON l.id = t.lead_id LEFT JOIN users u ON u.id = t.assigned_to";
    for (std::size_t i = 0; i < conditions.size(); ++i) sql.append(i == 0 ? " WHERE " : " AND ").append(conditions[i]);
    // Open tasks come before the rest, so the limit cuts the others first. Within a group the
    // earliest due date leads, then the lower priority number, and the id settles ties so the
    // order stays the same between calls.
    sql.append(" ORDER BY CASE t.status WHEN 'open' THEN 0 ELSE 1 END, t.due_date, t.priority, t.id LIMIT ?");
    // The limit is the last placeholder, so its argument goes in after those of the filters. Zero
    // or a negative limit becomes 1000.
    args.emplace_back(filter.limit > 0 ? filter.limit : 1000);
    std::vector<CrmTask> tasks;
    for (Row& row : db().query(sql, args)) tasks.push_back(CrmTask{std::move(row)});
    return tasks;
}

// A blank title or due date is refused before the database is touched, and both are stored
// trimmed. A key that is already taken is not an error: the caller gets none and the existing task
// stays as it is, even if the new title or date differs.
std::optional<std::int64_t> CrmStore::addCrmTask(const NewCrmTask& task) {
    const std::string title(utf8::trim(task.title));
    if (title.empty()) throw BusinessRuleError(std::string(kTaskTitleRequired));
    if (utf8::trim(task.dueDate).empty()) throw BusinessRuleError(std::string(kTaskDueDateRequired));
    const std::optional<std::string> key = trimmedOrNone(task.dedupeKey);
    // The duplicate test and the insert are one unit (joining the caller's, when there is one): on a file a
    // write-locked transaction, on a synced computer a commit whose read the server checks again; the
    // unique index, where the file has it, turns a lost race into "nothing inserted" as well. The insert
    // names its values, so a synced computer can give the row an id of its own inside a larger save.
    const std::int64_t id = db().transaction(
        [&]() -> std::int64_t {
            if (key && queryScalar(db(), "SELECT 1 FROM crm_tasks WHERE dedupe_key = ? LIMIT 1", {key})) return 0;
            return db().execute(
                "INSERT INTO crm_tasks (kind, title, due_date, patient_id, lead_id, contact_type, contact_id, ref_type, "
                "ref_id, assigned_to, priority, note, dedupe_key, auto, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
                {task.kind.empty() ? std::string("custom") : task.kind, title, std::string(utf8::trim(task.dueDate)),
                 task.patientId, task.leadId, task.contactType, task.contactId, task.refType, task.refId, task.assignee,
                 task.priority, task.note, key, task.automatic ? 1 : 0, context_.nowIso()});
        },
        [] {});
    if (id == 0) return std::nullopt;
    return id;
}

std::int64_t CrmStore::logCrmContact(const CrmContactEntry& entry) {
    // A type without an id, or an id without a type, counts as no contact at all. When a patient
    // or lead is given as well, the entry is still logged, with neither half of the contact
    // reference.
    const bool hasContact = entry.contactType && !entry.contactType->empty() && entry.contactId;
    if (!entry.patientId && !entry.leadId && !hasContact) throw BusinessRuleError(std::string(kContactRequired));
    const std::string at = entry.at && !entry.at->empty() ? *entry.at : context_.nowIso();
    const std::int64_t id = db().execute(
        "INSERT INTO crm_activities (patient_id, lead_id, contact_type, contact_id, kind, direction, outcome, note, "
        "ref_type, ref_id, at, user_id) VALUES (?, ?, ?, ?, ?, 'out', ?, ?, ?, ?, ?, ?)",
        {entry.patientId, entry.leadId, hasContact ? Value(*entry.contactType) : Value(),
         hasContact ? Value(*entry.contactId) : Value(), entry.kind, entry.outcome, entry.note, entry.refType,
         entry.refId, at, entry.userId});
    if (entry.leadId && isOutgoingContactKind(entry.kind)) {
        // first_contact_at is set once and then kept, last_contact_at is replaced each time, and
        // handled_by keeps the earlier user when the entry names none. Stage and status leave
        // "new" separately: a first call with outcome "no_answer" makes the stage "contacted" but
        // the status "no_answer". Later contacts change neither, since neither is "new" any more.
        db().execute(
            "UPDATE leads SET first_contact_at = COALESCE(first_contact_at, ?), last_contact_at = ?, "
            "handled_by = COALESCE(?, handled_by), handled_at = ?, "
            "stage = CASE WHEN stage = 'new' THEN 'contacted' ELSE stage END, "
            "status = CASE WHEN status = 'new' THEN (CASE WHEN ? = 'no_answer' THEN 'no_answer' ELSE 'contacted' END) "
            "ELSE status END WHERE id = ?",
            {at, at, entry.userId, at, entry.outcome.value_or(""), *entry.leadId});
    }
    return id;
}

Rows CrmStore::listCrmActivities(const CrmActivityFilter& filter) {
    std::vector<std::string> conditions;
    Args args;
    if (filter.contactType) {
        const bool partner = *filter.contactType == "customer" || *filter.contactType == "tenant";
        if (partner) {
            conditions.emplace_back(
                "((a.contact_type = ? AND a.contact_id = ?) OR a.lead_id IN (SELECT id FROM leads WHERE partner_id = ?))");
            args.insert(args.end(), {*filter.contactType, filter.contactId, filter.contactId});
        } else {
            conditions.emplace_back("(a.contact_type = ? AND a.contact_id = ?)");
            args.insert(args.end(), {*filter.contactType, filter.contactId});
        }
    }
    if (filter.patientId) {
        // A patient's list also takes in contacts logged on the leads linked to him by patient_id,
        // so what was said while he was still a lead shows as well.
        conditions.emplace_back("(a.patient_id = ? OR a.lead_id IN (SELECT id FROM leads WHERE patient_id = ?))");
        args.insert(args.end(), {*filter.patientId, *filter.patientId});
    }
    if (filter.leadId) {
        conditions.emplace_back("a.lead_id = ?");
        args.emplace_back(*filter.leadId);
    }
    std::string sql = "SELECT a.*, u.full_name AS user_name FROM crm_activities a LEFT JOIN users u ON u.id = a.user_id";
    for (std::size_t i = 0; i < conditions.size(); ++i) sql.append(i == 0 ? " WHERE " : " AND ").append(conditions[i]);
    sql.append(" ORDER BY a.at DESC, a.id DESC LIMIT 300");
    return db().query(sql, args);
}

Rows CrmStore::listActiveUserNames() {
    return db().query(
        "SELECT id, CASE WHEN COALESCE(full_name, '') = '' THEN username ELSE full_name END AS name FROM users "
        "WHERE is_active = 1 ORDER BY name");
}

Rows CrmStore::listCrmSourceNames() { return db().query("SELECT id, name FROM crm_sources ORDER BY name, id"); }

std::optional<std::int64_t> CrmStore::patientIdOfFileNo(std::string_view typedFileNo) {
    const std::string fileNo(utf8::trim(typedFileNo));
    if (fileNo.empty()) return std::nullopt;
    const auto found = queryScalar(db(), "SELECT id FROM patients WHERE file_no = ?", {fileNo});
    if (!found) throw BusinessRuleError("المريض غير موجود");
    return toIntOrZero(*found);
}

std::optional<ContactRef> CrmStore::lookupContact(std::string_view kind, std::int64_t id) {
    return findContactNameAndMobile(db(), kind, id);
}

void CrmStore::completeCrmTask(std::int64_t taskId, const CrmTaskCompletion& completion,
                               const std::function<void(const Row& task)>& alsoOnCompletion) {
    context_.requirePermission("crm.tasks");
    const std::optional<std::string> note = trimmedOrNone(completion.note);
    const std::string now = context_.nowIso();
    // What the log entry needs is read first: on a synced computer a read right after a write may still
    // come from the device copy.
    const Rows rows = db().query(
        "SELECT title, kind, priority, assigned_to, patient_id, lead_id, contact_type, contact_id FROM crm_tasks WHERE id = ?",
        {taskId});
    // This catches only an id without a row. A task that exists but is done or cancelled passes
    // here and is refused after the claim, with the same message.
    if (rows.empty()) throw BusinessRuleError(std::string(kTaskMissing));
    const Row& task = rows.front();
    // Only an open task completes: a stale screen or a second computer never overwrites another user's
    // completion, and the contact-log entry (and whatever the caller adds) is written only with a real
    // completion, in the same unit.
    const bool completed = runClaimedCareUnit(
        db(),
        [&] {
            // The status test in the WHERE clause is the claim: of two users completing the same
            // task, the second changes no row. A missing note keeps the one stored with the task.
            return db().execute(
                "UPDATE crm_tasks SET status = 'done', outcome = ?, note = COALESCE(?, note), done_at = ?, done_by = ? "
                "WHERE id = ? AND status = 'open'",
                {completion.outcome, note, now, context_.userId, taskId});
        },
        [&] {
            const bool hasContact = !task["contact_id"].isNull() && !task.text("contact_type").empty();
            // A task tied to nobody completes without a log entry. Calling logCrmContact for it
            // would throw, since that method requires a patient, a lead or a contact.
            if (!task["patient_id"].isNull() || !task["lead_id"].isNull() || hasContact) {
                CrmContactEntry entry;
                entry.kind = completion.contactKind.empty() ? std::string("call") : completion.contactKind;
                entry.note = task.text("title") + (note ? " — " + *note : std::string());
                if (!task["patient_id"].isNull()) entry.patientId = task.integer("patient_id");
                if (!task["lead_id"].isNull()) entry.leadId = task.integer("lead_id");
                if (hasContact) {
                    entry.contactType = task.text("contact_type");
                    entry.contactId = task.integer("contact_id");
                }
                if (!completion.outcome.empty()) entry.outcome = completion.outcome;
                entry.refType = "task";
                entry.refId = taskId;
                entry.userId = context_.userId;
                entry.at = now;
                logCrmContact(entry);
            }
            // The row passed on was read before the UPDATE and holds only the eight columns
            // selected above, so it has no status or outcome.
            if (alsoOnCompletion) alsoOnCompletion(task);
        });
    if (!completed) throw BusinessRuleError(std::string(kTaskMissing));
}

// None and zero differ here: an estimated value of 0 is stored as 0, while none keeps the old one.
// A field can therefore be changed but not emptied through this method.
void CrmStore::updateLeadDetails(std::int64_t leadId, const LeadDetailsChange& change) {
    context_.requirePermission("crm.pipeline");
    const std::int64_t changed = db().execute(
        "UPDATE leads SET est_value = COALESCE(?, est_value), score = COALESCE(?, score), "
        "source_id = COALESCE(?, source_id), campaign_id = COALESCE(?, campaign_id) WHERE id = ?",
        {change.estimatedValue, change.score, change.sourceId, change.campaignId, leadId});
    if (changed == 0) throw BusinessRuleError(std::string(kLeadMissing));
}

// The namespace prefix is needed; without it the name would find this member, which takes one
// argument, and not the free function.
bool CrmStore::isMobileOptedOut(std::string_view mobile) { return tesvar::isMobileOptedOut(db(), mobile); }

}  // namespace tesvar
