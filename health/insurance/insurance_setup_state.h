#pragma once
// The state of the insurance set-up screen: the payers (every one, by name), the selected payer, its policies
// and their classes, the texts the screen and its dialogs show, and the fields of the class dialog. The
// screen only draws it; the saves run on a worker through InsuranceStore (each re-tests "ins.setup").
//
// Loading is no action: a read that fails keeps the list it would have replaced and reports nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "health/common/health_context.h"
#include "health/insurance/insurance_records.h"
#include "health/insurance/insurance_store.h"

namespace tesvar {

// The texts the class dialog edits: the amounts as typed, the two category sets as chosen.
struct PolicyClassFields {
    std::string name;
    std::string copayPct, copayMax, annualLimit, authOver;
    CategorySet excluded, auth;
    bool operator==(const PolicyClassFields&) const = default;
};

class InsuranceSetupState {
public:
    explicit InsuranceSetupState(HealthContext context);
    const HealthContext& context() const { return context_; }

    // Reads every payer and keeps the selection by id (else the first payer), then the selected payer's
    // policies and classes. False when a read failed.
    bool reloadPayersForSetup();
    bool reloadPayerPolicies();
    // Selects the payer and reloads its policies.
    void selectPayer(std::int64_t payerId);
    // After a save the saved payer is the one selected by the next reload.
    void preferPayer(std::int64_t payerId) { selectedId_ = payerId; }

    const std::vector<Payer>& payers() const { return payers_; }
    const Payer* selectedPayer() const;
    const std::vector<InsurancePolicy>& policies() const { return policies_; }
    const std::vector<PolicyClass>& classesOf(std::int64_t policyId) const;

    // What the panes show, in the interface's language (names as they are written).
    static constexpr const char* kTitle = "إعداد التأمين الطبي";
    static constexpr const char* kNoPayersNote = "أضف شركات التأمين";
    bool showsNoPayersNote() const { return payers_.empty(); }
    bool showsPolicyButtons() const { return selectedPayer() != nullptr; }
    static std::string payerSubtitle(const Payer& payer);
    std::string policiesTitle() const;
    static std::string policyTitle(const InsurancePolicy& policy);
    static std::string policySubtitle(const InsurancePolicy& policy);
    static std::string classSubtitle(const PolicyClass& policyClass);

    // The payer dialog.
    static Payer newPayer();
    static std::string payerDialogTitle(const Payer& payer);
    // The insurers a TPA may manage: the screen's payers of kind insurer, active or not, other than the one
    // being edited.
    std::vector<Payer> parentChoices(const Payer& editing) const;
    static bool showsParentChoice(const Payer& payer) { return payer.kind == "tpa"; }
    static bool needsNphiesId(const Payer& payer) { return payer.gateway == "nphies" || payer.gateway == "intermediary"; }
    static std::string nphiesIdLabel(const Payer& payer);
    // The note under the gateway that says what each linked gateway needs: one for the exchange, one for an
    // intermediary.
    static bool showsNphiesHint(const Payer& payer) { return payer.gateway == "nphies"; }
    static bool showsIntermediaryHint(const Payer& payer) { return payer.gateway == "intermediary"; }
    static std::optional<std::string> gatewayHint(const Payer& payer);

    // The policy dialog: a new policy of the selected payer.
    InsurancePolicy newPolicy() const;

    // The class dialog.
    static PolicyClassFields classFields(const PolicyClass& policyClass);
    // Amounts read with commas removed; empty or not a number reads 0.
    static PolicyClass classFromFields(const PolicyClass& original, const PolicyClassFields& fields);

    // The dialogs' saves and the contract prices, worker side; a save returns the saved row's id.
    static std::int64_t savePayer(const HealthContext& context, Payer payer);
    static std::int64_t savePolicy(const HealthContext& context, InsurancePolicy policy);
    static std::int64_t saveClass(const HealthContext& context, PolicyClass policyClass);
    static std::vector<ContractPriceEntry> contractPrices(const HealthContext& context, std::int64_t payerId);
    static void saveContractPrices(const HealthContext& context, std::int64_t payerId, const std::vector<ContractPriceEntry>& entries);

private:
    HealthContext context_;
    std::vector<Payer> payers_;
    std::optional<std::int64_t> selectedId_;
    std::vector<InsurancePolicy> policies_;
    std::map<std::int64_t, std::vector<PolicyClass>> classes_;
};

}  // namespace tesvar
