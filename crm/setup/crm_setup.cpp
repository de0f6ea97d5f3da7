/*
 * Keeps an editable copy of the "crm." settings, checks its number fields before handing the whole
 * copy to a saver, and reads and writes the recall rules in the database. CrmSetupState fills its
 * copy from the context's settings; set changes single entries in memory, and save is the step
 * that passes them on. The recall rule functions hold no state and work straight on the context's
 * database. Saving the settings and changing a rule both demand "crm.setup" before anything else.
 */
#include "crm/setup/crm_setup.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "crm/store/crm_settings.h"
#include "crm/store/recall_loyalty_stores.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

constexpr std::string_view kCrmSetupNumberKeys[] = {
    "crm.renewal_days",   "crm.customer_inactive_days", "crm.inactive_days",  "crm.feedback_delay_hours",
    "crm.lead_sla_hours", "crm.recall_window_days",     "crm.points_per_sar", "crm.point_value",
    "crm.referral_points", "crm.min_redeem",            "crm.points_expiry_days", "crm.sla_low",
    "crm.sla_medium",     "crm.sla_high",               "crm.sla_critical"};

// Built on the first call and kept until the program ends, so the span that crmSetupKeys returns
// stays valid. The order is that of the defaults table.
const std::vector<std::string_view>& crmSetupKeyList() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> out;
        for (const auto& d : crmSettingDefaults())
            if (d.key.starts_with("crm.")) out.push_back(d.key);
        return out;
    }();
    return keys;
}

// The plain decimal reading of a typed number: digits with an optional sign and point, nothing else.
std::optional<double> crmSetupNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "12x". The isfinite check is needed because
    // from_chars reads "inf" and "nan" as numbers.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::span<const std::string_view> crmSetupKeys() { return crmSetupKeyList(); }
std::span<const std::string_view> crmSetupNumberKeys() { return kCrmSetupNumberKeys; }

bool isWholeNumberCrmKey(std::string_view key) {
    // "crm.sla_low" matches by its prefix and "crm.points_expiry_days" by its suffix;
    // "crm.point_value" matches neither, so it may hold decimals.
    return key.starts_with("crm.") && (key.ends_with("_days") || key.ends_with("_hours") || key.starts_with("crm.sla_"));
}

CrmSetupValues crmSetupWorkingCopy(const LedgerSettings& settings) {
    CrmSetupValues out;
    for (const std::string_view key : crmSetupKeys()) out.emplace(std::string(key), crmSetting(settings, key));
    return out;
}

CrmSetupState::CrmSetupState(CrmContext context) : context_(std::move(context)) {
    values_ = crmSetupWorkingCopy(*context_.settings);
}

void CrmSetupState::set(std::string_view key, std::string_view value) {
    if (!canEdit()) return;
    const auto it = values_.find(key);
    if (it != values_.end()) it->second = std::string(value);
}

void CrmSetupState::save(const CrmSetupValues& numberFields, const CrmSettingsSaver& saver) {
    context_.requirePermission("crm.setup");
    // The checks fill a second copy, so a bad value in a late field leaves values_ as it was, with
    // none of the earlier fields taken over.
    CrmSetupValues next = values_;
    for (const std::string_view key : crmSetupNumberKeys()) {
        const auto field = numberFields.find(key);
        // A key without a typed field falls back to the text in the working copy, which then
        // passes through the same checks.
        const std::string text(utf8::trim(field != numberFields.end() ? field->second : values_.at(std::string(key))));
        const std::optional<double> value = crmSetupNumber(normalizeNumberText(text));
        // The test for no value must come first, since the others dereference it. With "2.5",
        // crm.sla_low is refused because floor gives 2, while crm.point_value accepts it.
        const bool bad = !value || *value < 0 || (isWholeNumberCrmKey(key) && std::floor(*value) != *value);
        if (bad) throw ValidationError(std::string(kCrmSetupBadValue));
        next[std::string(key)] = normalizeNumberText(text);
    }
    // The saver runs before values_ is replaced: if it throws, the working copy keeps its earlier
    // content. With an empty saver only the copy changes.
    if (saver) saver(next);
    values_ = std::move(next);
}

std::int64_t saveRecallRule(const CrmContext& context, const RecallRuleInput& rule) {
    context.requirePermission("crm.setup");
    const std::string name(utf8::trim(rule.name));
    if (name.empty()) throw BusinessRuleError(std::string(kRecallRuleNameRequired));
    const std::string discipline(utf8::trim(rule.clinicDiscipline));
    if (!rule.serviceId && discipline.empty()) throw BusinessRuleError(std::string(kRecallRuleTargetRequired));
    // Blank or unreadable text becomes 0 here, so the check for positive days below refuses it
    // too.
    const std::int64_t days = parseIntOrNull(normalizeNumberText(rule.daysText)).value_or(0);
    if (days <= 0) throw BusinessRuleError(std::string(kRecallRuleDaysPositive));
    // A service takes precedence: if both are given, the discipline is stored as NULL.
    const Value storedDiscipline = rule.serviceId || discipline.empty() ? Value() : Value(discipline);
    DataGateway& db = context.db();
    if (!rule.id) {
        return db.execute(
            "INSERT INTO crm_recall_rules (name, service_id, specialty, days, template_id, auto_send, is_active) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {name, rule.serviceId, storedDiscipline, days, rule.templateId, rule.autoSend ? 1 : 0, rule.active ? 1 : 0});
    }
    db.execute(
        "UPDATE crm_recall_rules SET name = ?, service_id = ?, specialty = ?, days = ?, template_id = ?, auto_send = ?, "
        "is_active = ? WHERE id = ?",
        {name, rule.serviceId, storedDiscipline, days, rule.templateId, rule.autoSend ? 1 : 0, rule.active ? 1 : 0, *rule.id});
    return *rule.id;
}

void deleteRecallRule(const CrmContext& context, std::int64_t id) {
    context.requirePermission("crm.setup");
    context.db().execute("DELETE FROM crm_recall_rules WHERE id = ?", {id});
}

RecallRulesLoad loadRecallRules(const CrmContext& context) {
    RecallRulesLoad out;
    out.rules = RecallStore(context).listRecallRules();
    out.templates = context.db().query("SELECT id, name FROM crm_templates WHERE is_active = 1 ORDER BY name, id");
    return out;
}

std::optional<std::int64_t> serviceIdOfCode(const CrmContext& context, std::string_view typedCode) {
    const std::string code(utf8::trim(typedCode));
    if (code.empty()) return std::nullopt;
    // An unknown code throws instead of returning none, so the caller can tell it from a blank
    // text, which means that no service was chosen.
    const auto found = queryScalar(context.db(), "SELECT id FROM service_catalog WHERE code = ?", {code});
    if (!found) throw BusinessRuleError("الخدمة غير موجودة");
    return toIntOrZero(*found);
}

}  // namespace tesvar
