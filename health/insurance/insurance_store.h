#pragma once
// The data service of the insurance records: reads of payers, policies, classes and coverage cards, the
// remaining annual limit, the per-order answer of prior authorisations, the payers' contract prices, and the
// saves of the insurance set-up.
//
// Every write re-tests "ins.setup" and refuses with "لا تملك صلاحية: " and its label; payer, policy, class
// and price saves are audited. A save is one transaction: a refused or failed one leaves the file as it was.
// A failing statement surfaces as the gateway's DbException.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/common/health_context.h"
#include "health/insurance/insurance_records.h"

namespace tesvar {

inline constexpr std::string_view kInsuranceSetupRight = "ins.setup";

// Whether a visit order's prior authorisation lets the payer carry it, and up to what amount.
struct OrderApproval {
    bool granted = false;
    std::optional<double> cap;  // the approved amount of the line; none: no cap
    bool operator==(const OrderApproval&) const = default;
};

// One service of the contract price editor and the text typed for it.
struct ContractPriceEntry {
    std::int64_t serviceId = 0;
    std::string code;
    std::string name;
    double generalPrice = 0;
    std::string entry;  // empty: the general price applies
};

class InsuranceStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit InsuranceStore(HealthContext context);
    const HealthContext& context() const { return context_; }

    std::optional<Payer> getPayerById(std::int64_t id);
    std::optional<PolicyClass> getPolicyClassById(std::int64_t id);
    // None also when the card's payer row is gone.
    std::optional<PatientCoverage> getPatientCoverageById(std::int64_t id);
    std::vector<Payer> listPayers(bool activeOnly = true);
    std::vector<InsurancePolicy> listInsurancePolicies(std::int64_t payerId);
    std::vector<PolicyClass> listPolicyClasses(std::int64_t policyId);
    // The patient's cards, primary first, then newest first.
    std::vector<PatientCoverage> listPatientCoverages(std::int64_t patientId, bool activeOnly = true);

    // What is left of the class's annual limit for the calendar year of the date ("yyyy-MM-dd"); none when
    // the card has no class, its class is gone or has no limit. The used amount is the net payer total of
    // the card's claims that are neither cancelled nor rejected, each counted in the year of its service
    // date: its visit's date, else its dispense's date, else the day it was created. The read runs on the
    // caller's transaction when there is one, so a checkout that reads it inside its save sees the claims
    // that save has written and holds the write lock against another device's checkout.
    std::optional<double> remainingAnnualLimit(const PatientCoverage& coverage, std::string_view date);

    // For each order of the list that a prior authorisation names: granted when the request is "approved"
    // (and the order's item is not "rejected"), or "partial" with the order's item "approved" or approved
    // above 0; a request expired before the service date grants nothing. The cap is the item's approved
    // amount; a "partial" reply with no figure on any item shares its approved total over its items in
    // order. Of several requests naming one order, the latest counts. Orders no request names are left out.
    std::map<std::int64_t, OrderApproval> approvalOfOrders(const std::vector<std::int64_t>& orderIds,
                                                           std::string_view serviceDate);

    // The payer's contract prices: service id to price.
    std::map<std::int64_t, double> payerPriceMap(std::int64_t payerId);
    // Sets a contract price, or removes it for none.
    void setPayerPrice(std::int64_t payerId, std::int64_t serviceId, std::optional<double> price);
    // The services the editor shows (active ones, by category and name, at most 300) with the payer's
    // prices written as the editor pre-fills them (1,250.5; empty without a price).
    std::vector<ContractPriceEntry> loadContractPrices(std::int64_t payerId);
    // Writes every entry in one batch: empty removes the price, a number (commas removed) sets it. An entry
    // that is no number refuses the whole save with "سعر العقد غير صحيح: <code> — <name>", nothing written.
    void saveContractPrices(std::int64_t payerId, const std::vector<ContractPriceEntry>& entries);

    // Checks and saves the payer; a payer without a partner gets its customer partner and ledger account in
    // the same transaction. Sets and returns the id.
    std::int64_t savePayer(Payer& payer);
    std::int64_t saveInsurancePolicy(InsurancePolicy& policy);
    std::int64_t savePolicyClass(PolicyClass& policyClass);

private:
    DataGateway& db() const { return *context_.gateway; }
    HealthContext context_;
};

inline constexpr std::string_view kPayerNameRequired = "اسم الشركة مطلوب";
inline constexpr std::string_view kPayerNphiesIdRequired = "الربط بنفيس يحتاج معرّف الشركة في نفيس";
inline constexpr std::string_view kPolicyNoRequired = "رقم الوثيقة مطلوب";
inline constexpr std::string_view kClassNameRequired = "اسم الفئة مطلوب";
inline constexpr std::string_view kCopayOutOfRange = "نسبة التحمّل بين ٠ و١٠٠";
inline constexpr std::string_view kPayerPartnerNotes = "شركة تأمين طبي";

}  // namespace tesvar
