/*
 * Carries out what the CRM dialogs ask for by building the store, desk or programme for the given
 * context on each call; nothing is kept between calls. The work of its own is small: it offers
 * choices as text pairs, reads a picked choice back into a task, and resolves typed codes and file
 * numbers into ids before saving.
 */
#include "crm/tasks/crm_dialog_states.h"

#include "crm/care/patient_care.h"
#include "crm/loyalty/loyalty_programme.h"
#include "crm/store/crm_store.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

std::vector<CrmTask> CrmDialogActions::listTasks(const CrmContext& context, const CrmTaskFilter& filter) {
    return CrmStore(context).listCrmTasks(filter);
}

std::vector<std::pair<std::string, std::string>> CrmDialogActions::userChoices(const CrmContext& context) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Row& u : CrmStore(context).listActiveUserNames()) out.emplace_back(u.text("id"), u.text("name"));
    return out;
}

// Each choice pairs a key such as "lead:42" or "customer:7" with its label; applyTaskTarget reads
// the same form back, so the two must change together. The limit applies to leads and customers
// separately, so up to twice as many can come back.
std::vector<std::pair<std::string, std::string>> CrmDialogActions::taskTargetChoices(const CrmContext& context, int limit) {
    std::vector<std::pair<std::string, std::string>> out;
    DataGateway& db = context.db();
    for (const Row& r : db.query("SELECT id, name FROM leads WHERE COALESCE(stage, 'new') NOT IN ('visited', 'lost') "
                                 "ORDER BY received_at DESC, id DESC LIMIT ?",
                                 {static_cast<std::int64_t>(limit)}))
        out.emplace_back("lead:" + r.text("id"), "محتمل — " + r.text("name"));
    for (const Row& r : db.query("SELECT id, name FROM partners WHERE kind IN ('customer', 'both') AND COALESCE(is_active, 1) = 1 "
                                 "AND COALESCE(is_retail, 0) = 0 ORDER BY id DESC LIMIT ?",
                                 {static_cast<std::int64_t>(limit)}))
        out.emplace_back("customer:" + r.text("id"), "عميل — " + r.text("name"));
    return out;
}

// A choice that does not fit leaves the task untouched: no colon, a non-digit after it, another
// kind, or an id of 0, which is also what "lead:" with nothing after it gives. "lead:42" builds 4,
// then 4 * 10 + 2 = 42, and sets leadId.
void CrmDialogActions::applyTaskTarget(std::string_view choice, NewCrmTask& task) {
    const auto colon = choice.find(':');
    if (colon == std::string_view::npos) return;
    const std::string kind(choice.substr(0, colon));
    std::int64_t id = 0;
    for (char c : choice.substr(colon + 1)) {
        if (c < '0' || c > '9') return;
        id = id * 10 + (c - '0');
    }
    if (id <= 0) return;
    if (kind == "lead") {
        task.leadId = id;
    } else if (kind == "customer") {
        task.contactType = "customer";
        task.contactId = id;
    }
}

void CrmDialogActions::openComplaint(const CrmContext& context, NewComplaint complaint, std::string_view typedFileNo) {
    // The typed number is looked up only when the complaint has no patient yet, and an unknown
    // number throws before the complaint is opened.
    if (!complaint.patientId) complaint.patientId = CrmStore(context).patientIdOfFileNo(typedFileNo);
    ComplaintDesk(context).openComplaint(complaint);
}

SavedFeedback CrmDialogActions::saveFeedback(const CrmContext& context, const FeedbackEntry& entry) {
    return ComplaintDesk(context).saveFeedback(entry);
}

void CrmDialogActions::resolveComplaint(const CrmContext& context, std::int64_t id, std::string_view resolution,
                                        std::string_view rootCause) {
    ComplaintDesk(context).resolveComplaint(id, resolution, rootCause);
}

void CrmDialogActions::closeComplaint(const CrmContext& context, std::int64_t id, std::optional<int> satisfaction) {
    ComplaintDesk(context).closeComplaint(id, satisfaction);
}

void CrmDialogActions::adjustLoyaltyPoints(const CrmContext& context, std::int64_t patientId, std::string_view pointsText,
                                           std::string_view reason) {
    LoyaltyProgramme(context).adjustLoyaltyPoints(patientId, pointsText, reason);
}

void CrmDialogActions::saveRecallRule(const CrmContext& context, RecallRuleInput rule, std::string_view typedServiceCode) {
    // A service found from the typed code replaces the one already in the rule; with none found
    // the rule keeps its own.
    if (const std::optional<std::int64_t> service = serviceIdOfCode(context, typedServiceCode)) rule.serviceId = service;
    // A rule on a service has no clinic kind.
    if (rule.serviceId) rule.clinicDiscipline.clear();
    tesvar::saveRecallRule(context, rule);
}

void CrmDialogActions::saveReferral(const CrmContext& context, std::int64_t patientId, std::string_view typedReferrerFile,
                                    std::optional<std::int64_t> sourceId, std::string_view tags) {
    // Looked up first, so an unknown file number throws before anything is saved; a blank one
    // gives no referrer.
    const std::optional<std::int64_t> referrerId = CrmStore(context).patientIdOfFileNo(typedReferrerFile);
    savePatientReferral(context, patientId, referrerId, sourceId, tags);
}

}  // namespace tesvar
