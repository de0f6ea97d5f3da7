#pragma once
// The CRM set-up as plain state: the working copy of the thirty "crm." settings, the validation of the
// fifteen number fields and the saving of the whole copy, and the recall rules. The screen holds one of
// these and draws it; a test drives it without widgets.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "crm/store/crm_context.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

inline constexpr std::string_view kCrmSetupBadValue = "قيمة غير صحيحة";
inline constexpr std::string_view kRecallRuleNameRequired = "اسم القاعدة مطلوب";
inline constexpr std::string_view kRecallRuleTargetRequired = "اختر خدمة أو تخصصاً";
inline constexpr std::string_view kRecallRuleDaysPositive = "عدد الأيام يجب أن يكون أكبر من صفر";

using CrmSetupValues = std::map<std::string, std::string, std::less<>>;

// The set-up's keys: every "crm." key of the defaults table, thirty of them.
std::span<const std::string_view> crmSetupKeys();
// The fifteen number keys in the order they are validated.
std::span<const std::string_view> crmSetupNumberKeys();
// Day and hour keys (crm.*_days, crm.*_hours, crm.sla_*) are read as whole numbers, so they must be typed
// as whole numbers; the point keys take decimals.
bool isWholeNumberCrmKey(std::string_view key);
// For each set-up key, the stored value, else its default.
CrmSetupValues crmSetupWorkingCopy(const LedgerSettings& settings);

// Writes the settings as one save (the session's saveSettings: rows, map and audit).
using CrmSettingsSaver = std::function<void(const CrmSetupValues& values)>;

class CrmSetupState {
public:
    explicit CrmSetupState(CrmContext context);

    const CrmSetupValues& values() const { return values_; }
    bool canEdit() const { return context_.allowed("crm.setup"); }
    // A switch or the channel; ignored without "crm.setup".
    void set(std::string_view key, std::string_view value);
    // Validates the typed number fields in their order: the first that is no number, is below 0, or (for a
    // day or hour key) is not whole refuses the save with ValidationError "قيمة غير صحيحة" and nothing is
    // saved. Otherwise the trimmed texts join the copy and all thirty keys go to the saver. Needs "crm.setup".
    void save(const CrmSetupValues& numberFields, const CrmSettingsSaver& saver);

private:
    CrmContext context_;
    CrmSetupValues values_;
};

struct RecallRuleInput {
    std::optional<std::int64_t> id;
    std::string name;
    std::optional<std::int64_t> serviceId;
    std::string clinicDiscipline;  // the clinic kind ("dental"), used without a service
    std::string daysText = "180";
    std::optional<std::int64_t> templateId;
    bool autoSend = false, active = true;
};

// Needs "crm.setup"; refuses in order "اسم القاعدة مطلوب", "اختر خدمة أو تخصصاً", "عدد الأيام يجب أن يكون
// أكبر من صفر" (days that are no whole number count as 0). A chosen service stores no clinic kind. The id.
std::int64_t saveRecallRule(const CrmContext& context, const RecallRuleInput& rule);
// Needs "crm.setup".
void deleteRecallRule(const CrmContext& context, std::int64_t id);

// The recall rules tab's load, on a worker: the rules, and (id, name) of the active templates by name.
struct RecallRulesLoad {
    Rows rules;
    Rows templates;
};
RecallRulesLoad loadRecallRules(const CrmContext& context);
// The service of a code typed in the rule dialog (trimmed); none for a blank text. BusinessRuleError "الخدمة
// غير موجودة" when the catalogue has no such code.
std::optional<std::int64_t> serviceIdOfCode(const CrmContext& context, std::string_view typedCode);

}  // namespace tesvar
