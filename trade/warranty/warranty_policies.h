#pragma once
// Warranty policies: a named warranty period with optional written terms, linked to items and chosen at sale.
// The service that lists, saves and deletes policies (the record and its label are inventory's), and the policies screen's state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "database/gateway/sql_value.h"
#include "inventory/catalogue/warranty_policy.h"

namespace tesvar {

class DataGateway;


inline constexpr std::string_view kPolicyInUse = "لا يمكن الحذف: السياسة مستعملة في فواتير";

class WarrantyPolicyService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    WarrantyPolicyService(DataGateway* gateway, LedgerContext context = {});

    // Default first, then by id.
    std::vector<WarrantyPolicy> listWarrantyPolicies(bool activeOnly = true);
    // One transaction: a default policy clears the mark on every other first, so one default is left.
    // Requires "settings.edit".
    std::int64_t saveWarrantyPolicy(WarrantyPolicy& policy);
    // None when deleted (items using it lose the link), else kPolicyInUse. Requires "settings.edit".
    std::optional<std::string> deleteWarrantyPolicy(std::int64_t id);

private:
    void requireRight() const;
    DataGateway& gateway_;
    LedgerContext context_;
};

// The editor's form: texts as typed.
struct WarrantyPolicyForm {
    std::optional<std::int64_t> id;
    std::string name;
    std::string months = "12";
    std::string terms;
    bool isDefault = false;
    bool isActive = true;
};

class WarrantyPoliciesState {
public:
    struct Toast {
        std::string text;
        bool error = false;
    };

    WarrantyPoliciesState(DataGateway* gateway, LedgerContext context);
    void loadWarrantyPolicies();
    bool loading() const { return loading_; }
    const std::vector<WarrantyPolicy>& policies() const { return policies_; }

    WarrantyPolicyForm formFor(const std::optional<WarrantyPolicy>& policy) const;
    static std::string editorTitle(const WarrantyPolicyForm& form);
    static std::string subtitle(const WarrantyPolicy& policy);
    // Saves the form when its trimmed name is not empty (months that are no whole number give 12) and
    // reloads; true when something was saved.
    bool saveFromEditor(const WarrantyPolicyForm& form);
    // Deletes at once; a refusal becomes an error toast; the list is reloaded either way.
    void deletePolicy(std::int64_t id);
    const std::optional<Toast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

    static constexpr std::string_view kEmptyText = "لا سياسات ضمان — أضف مثلاً «ضمان الوكيل 12 شهراً» وشروطه";
    static constexpr std::string_view kNote = "تُربط السياسة بالصنف من بطاقته، وتُختار عند البيع مع الأرقام التسلسلية";

private:
    WarrantyPolicyService& service();
    DataGateway* gateway_;
    LedgerContext context_;
    std::optional<WarrantyPolicyService> service_;
    std::vector<WarrantyPolicy> policies_;
    bool loading_ = true;
    std::optional<Toast> toast_;
};

}  // namespace tesvar
