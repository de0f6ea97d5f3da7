#pragma once
// The reads and writes behind the CRM dialogs (task, complaint, feedback, loyalty, recall rule and referral),
// run on a worker over a copy of the context so that the dialogs hold no services or queries: the user
// choices, the file numbers and service codes typed in a dialog resolved to their records, and the saves.
// Each service tests the rights again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crm/care/complaint_desk.h"
#include "crm/setup/crm_setup.h"
#include "crm/store/crm_context.h"
#include "crm/store/crm_records.h"
#include "crm/store/crm_store.h"

namespace tesvar {

class CrmDialogActions {
public:
    // The follow-up tasks of the filter.
    static std::vector<CrmTask> listTasks(const CrmContext& context, const CrmTaskFilter& filter);
    // (id, name) of the active users, for an assignment choice.
    static std::vector<std::pair<std::string, std::string>> userChoices(const CrmContext& context);
    // Whom a new task from the tasks screen may name: ("lead:<id>", "محتمل — " + name) for the open leads,
    // newest first, then ("customer:<id>", "عميل — " + name) for the active customers, at most `limit` each.
    static std::vector<std::pair<std::string, std::string>> taskTargetChoices(const CrmContext& context, int limit = 300);
    // The task's lead or contact from such a choice ("" names nobody).
    static void applyTaskTarget(std::string_view choice, NewCrmTask& task);
    // Opens the complaint for the patient, else for the patient of the typed file number (BusinessRuleError
    // "المريض غير موجود" when none has it), else for a complainant without a file.
    static void openComplaint(const CrmContext& context, NewComplaint complaint, std::string_view typedFileNo);
    static SavedFeedback saveFeedback(const CrmContext& context, const FeedbackEntry& entry);
    static void resolveComplaint(const CrmContext& context, std::int64_t id, std::string_view resolution, std::string_view rootCause);
    static void closeComplaint(const CrmContext& context, std::int64_t id, std::optional<int> satisfaction);
    static void adjustLoyaltyPoints(const CrmContext& context, std::int64_t patientId, std::string_view pointsText, std::string_view reason);
    // Saves the rule with the service of the typed code (BusinessRuleError "الخدمة غير موجودة" for an unknown
    // one); a blank code keeps the rule's own service. A rule on a service keeps no clinic kind.
    static void saveRecallRule(const CrmContext& context, RecallRuleInput rule, std::string_view typedServiceCode);
    // Saves the source, the referrer of the typed file number (none when blank) and the tags.
    static void saveReferral(const CrmContext& context, std::int64_t patientId, std::string_view typedReferrerFile,
                             std::optional<std::int64_t> sourceId, std::string_view tags);
};

}  // namespace tesvar
