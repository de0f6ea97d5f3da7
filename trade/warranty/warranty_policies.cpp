/*
 * Stores warranty policies and backs the screen that edits them. WarrantyPolicyService does the
 * SQL and checks the settings right before each write, while WarrantyPoliciesState turns form text
 * into a policy, calls the service and reloads its list. A refused delete comes back as text and
 * becomes a toast, but a missing right is thrown and passes through the screen state uncaught.
 */
#include "trade/warranty/warranty_policies.h"

#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

WarrantyPolicyService::WarrantyPolicyService(DataGateway* gateway, LedgerContext context)
    : gateway_(requireGateway(gateway)), context_(std::move(context)) {}

void WarrantyPolicyService::requireRight() const {
    if (!context_.allowed("settings.edit")) throw ValidationError(std::string(kNoSettingsEditRight));
}

std::vector<WarrantyPolicy> WarrantyPolicyService::listWarrantyPolicies(bool activeOnly) {
    std::string sql = "SELECT * FROM warranty_policies";
    if (activeOnly) sql += " WHERE is_active = 1";
    sql += " ORDER BY is_default DESC, id";
    std::vector<WarrantyPolicy> out;
    for (const Row& r : gateway_.query(sql)) out.push_back(warrantyPolicyFromRow(r));
    return out;
}

// A policy without an id is inserted, one with an id is updated. The id is written back only after
// the transaction returns, so a save that throws leaves the caller's object unchanged.
std::int64_t WarrantyPolicyService::saveWarrantyPolicy(WarrantyPolicy& policy) {
    requireRight();
    const ValueMap row{{"name", policy.name},
                       {"months", policy.months},
                       {"terms", policy.terms},
                       {"is_default", policy.is_default ? 1 : 0},
                       {"is_active", policy.is_active ? 1 : 0}};
    // Clearing the other defaults and writing this one are one unit: never two defaults, never none left by
    // a failed save.
    const std::int64_t id = gateway_.transaction([&] {
        // Must run before the row is written: afterwards it would clear the flag just set on this
        // policy too.
        if (policy.is_default) gateway_.execute("UPDATE warranty_policies SET is_default = 0");
        if (!policy.id) {
            const auto st = buildInsertStatement("warranty_policies", row);
            return gateway_.execute(st.sql, st.args);
        }
        const auto st = buildUpdateStatement("warranty_policies", row, "id = ?", {*policy.id});
        gateway_.execute(st.sql, st.args);
        return *policy.id;
    });
    policy.id = id;
    return id;
}

// Returns nullopt when the policy was deleted and the refusal text when an invoice line uses it.
// Items do not block the delete; their link is set to NULL in the same transaction, so none is
// left pointing at a removed policy.
std::optional<std::string> WarrantyPolicyService::deleteWarrantyPolicy(std::int64_t id) {
    requireRight();
    return gateway_.transaction([&]() -> std::optional<std::string> {
        if (queryInt(gateway_, "SELECT COUNT(*) FROM invoice_lines WHERE warranty_policy_id = ?", {id}) > 0)
            return std::string(kPolicyInUse);
        gateway_.execute("DELETE FROM warranty_policies WHERE id = ?", {id});
        gateway_.execute("UPDATE items SET warranty_policy_id = NULL WHERE warranty_policy_id = ?", {id});
        return std::nullopt;
    });
}

// ---- screen state ----

WarrantyPoliciesState::WarrantyPoliciesState(DataGateway* gateway, LedgerContext context)
    : gateway_(gateway), context_(std::move(context)) {}

WarrantyPolicyService& WarrantyPoliciesState::service() {
    // Built on first use and then reused, so requireGateway runs at the first load, save or delete
    // and not when the screen state is constructed.
    if (!service_) service_.emplace(gateway_, context_);
    return *service_;
}

void WarrantyPoliciesState::loadWarrantyPolicies() {
    // Passing false keeps inactive policies in the list, so they can still be edited.
    policies_ = service().listWarrantyPolicies(false);
    loading_ = false;
}

WarrantyPolicyForm WarrantyPoliciesState::formFor(const std::optional<WarrantyPolicy>& policy) const {
    WarrantyPolicyForm f;
    // No policy gives a form without an id, which saveFromEditor will store as a new one.
    if (!policy) return f;
    f.id = policy->id;
    f.name = policy->name;
    f.months = std::to_string(policy->months);
    f.terms = policy->terms.value_or("");
    f.isDefault = policy->is_default;
    f.isActive = policy->is_active;
    return f;
}

std::string WarrantyPoliciesState::editorTitle(const WarrantyPolicyForm& form) {
    return form.id ? "تعديل سياسة الضمان" : "سياسة ضمان جديدة";
}

std::string WarrantyPoliciesState::subtitle(const WarrantyPolicy& policy) {
    const std::string terms = policy.terms ? trimmed(*policy.terms) : std::string();
    // Trimming only decides whether the terms are blank; the text shown is the stored one.
    return terms.empty() ? "بلا شروط مكتوبة" : *policy.terms;
}

// Returns false only for a blank name, before the database is touched.
bool WarrantyPoliciesState::saveFromEditor(const WarrantyPolicyForm& form) {
    const std::string name = trimmed(form.name);
    if (name.empty()) return false;
    WarrantyPolicy p;
    p.id = form.id;
    p.name = name;
    // Text that does not parse as a whole number, such as "6.5", becomes 12 months.
    p.months = parseIntOrNull(form.months).value_or(12);
    const std::string terms = trimmed(form.terms);
    // Blank terms stay unset, undoing the empty string that formFor puts in for missing terms.
    if (!terms.empty()) p.terms = terms;
    p.is_default = form.isDefault;
    p.is_active = form.isActive;
    service().saveWarrantyPolicy(p);
    loadWarrantyPolicies();
    return true;
}

void WarrantyPoliciesState::deletePolicy(std::int64_t id) {
    if (auto refusal = service().deleteWarrantyPolicy(id)) toast_ = Toast{*refusal, true};
    // Reloads after a refusal as well, so the list matches the table either way.
    loadWarrantyPolicies();
}

}  // namespace tesvar
