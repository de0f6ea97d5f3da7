/*
 * Holds what the insurance setup screen shows: the payers, the selected one, and that payer's
 * policies with their classes. Control runs downwards: reloading the payers settles the selection
 * and then reloads the policies, while choosing a payer reloads the policies alone. The database
 * is reached through a short-lived InsuranceStore made for each call. The remaining methods build
 * texts and dialog values from the records, or pass saves on to the store without touching the
 * loaded lists.
 */
#include "health/insurance/insurance_setup_state.h"

#include "accounting/common/amounts.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "health/insurance/insurance_store.h"

namespace tesvar {

namespace {

// Skips empty parts, so no separator is left hanging at either end.
void setupJoin(std::string& out, const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += " · ";
    out += part;
}

}  // namespace

InsuranceSetupState::InsuranceSetupState(HealthContext context) : context_(std::move(context)) {}

// Returns false when reading fails. If the payers themselves cannot be read, the earlier list and
// selection stay as they were.
bool InsuranceSetupState::reloadPayersForSetup() {
    try {
        payers_ = InsuranceStore(context_).listPayers(false);
    } catch (const std::exception&) {
        return false;
    }
    // Keeps the selection while that payer is still listed, otherwise moves to the first: with 5
    // selected and a new list of 3 and 8, 3 becomes selected. The leading test matters because two
    // empty optionals compare equal.
    const bool kept = selectedId_ && std::any_of(payers_.begin(), payers_.end(), [&](const Payer& p) { return p.id == selectedId_; });
    if (!kept) selectedId_ = payers_.empty() ? std::nullopt : payers_.front().id;
    return reloadPayerPolicies();
}

bool InsuranceSetupState::reloadPayerPolicies() {
    const Payer* payer = selectedPayer();
    if (!payer) {
        policies_.clear();
        classes_.clear();
        return true;
    }
    // Everything is read into locals and moved in at the end, so a failure halfway cannot leave
    // policies from one read beside classes from another.
    try {
        InsuranceStore store(context_);
        std::vector<InsurancePolicy> policies = store.listInsurancePolicies(*payer->id);
        std::map<std::int64_t, std::vector<PolicyClass>> classes;
        for (const InsurancePolicy& p : policies) classes[*p.id] = store.listPolicyClasses(*p.id);
        policies_ = std::move(policies);
        classes_ = std::move(classes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// An id that is not in the loaded list leaves no selected payer, which empties the policies and
// classes.
void InsuranceSetupState::selectPayer(std::int64_t payerId) {
    selectedId_ = payerId;
    reloadPayerPolicies();
}

// The pointer refers into payers_, so do not keep it across reloadPayersForSetup, which replaces
// that list.
const Payer* InsuranceSetupState::selectedPayer() const {
    for (const Payer& p : payers_)
        if (p.id == selectedId_) return &p;
    return nullptr;
}

const std::vector<PolicyClass>& InsuranceSetupState::classesOf(std::int64_t policyId) const {
    // Gives the reference something lasting to point to when the policy has no entry.
    static const std::vector<PolicyClass> none;
    const auto it = classes_.find(policyId);
    return it == classes_.end() ? none : it->second;
}

std::string InsuranceSetupState::payerSubtitle(const Payer& payer) {
    return tr(payerKindTag(payer.kind)) + " · " + tr(payerGatewayLabel(payer.gateway));
}

std::string InsuranceSetupState::policiesTitle() const {
    const Payer* payer = selectedPayer();
    return payer ? tr("وثائق ") + payer->name : std::string();
}

std::string InsuranceSetupState::policyTitle(const InsurancePolicy& policy) {
    return policy.name.empty() ? policy.policyNo : policy.policyNo + " " + policy.name;
}

std::string InsuranceSetupState::policySubtitle(const InsurancePolicy& policy) {
    std::string out;
    if (policy.holderName) setupJoin(out, *policy.holderName);
    if (policy.endDate && !policy.endDate->empty()) setupJoin(out, tr("حتى ") + *policy.endDate);
    return out;
}

// A cap or limit of 0 means none and is left out, matching how the class fields are defined. The
// authorisation rules do not appear in this text.
std::string InsuranceSetupState::classSubtitle(const PolicyClass& k) {
    std::string out = tr("تحمّل ") + formatNumberTrimmed(k.copayPct) + "%";
    if (k.copayMax > 0) setupJoin(out, tr("بحد ") + formatAmount(k.copayMax));
    if (k.annualLimit > 0) setupJoin(out, tr("سنوي ") + formatAmount(k.annualLimit));
    if (!k.excludedCategories.empty()) {
        std::string labels;
        for (const std::string& key : k.excludedCategories)
            labels += (labels.empty() ? "" : tr("، ")) + tr(serviceCategoryLabel(key));
        setupJoin(out, tr("مستثنى: ") + labels);
    }
    return out;
}

Payer InsuranceSetupState::newPayer() { return Payer{}; }

std::string InsuranceSetupState::payerDialogTitle(const Payer& payer) {
    return payer.id ? "تعديل الشركة" : "شركة تأمين جديدة";
}

// Offers insurers alone, without the payer being edited, so a payer cannot be chosen as its own
// parent.
std::vector<Payer> InsuranceSetupState::parentChoices(const Payer& editing) const {
    std::vector<Payer> out;
    for (const Payer& p : payers_)
        if (p.kind == "insurer" && !(editing.id && p.id == editing.id)) out.push_back(p);
    return out;
}

std::string InsuranceSetupState::nphiesIdLabel(const Payer& payer) {
    return needsNphiesId(payer) ? "معرّف الشركة في نفيس *" : "معرّف الشركة في نفيس";
}

std::optional<std::string> InsuranceSetupState::gatewayHint(const Payer& payer) {
    if (payer.gateway == "nphies")
        return "الربط المباشر يحتاج تسجيل المنشأة لدى نفيس وضبط «إعداد نفيس» (العنوان والترخيص والشهادة) — ابدأ ببيئة الاختبار";
    if (payer.gateway == "intermediary")
        return "الربط عبر وسيط: نفس رسائل نفيس تمرّ بعنوان الوسيط ومفتاحه — اضبطهما من «إعداد نفيس»، والمفتاح في "
               "متغيّر البيئة TESVAR_INTERMEDIARY_KEY";
    return std::nullopt;
}

// With no payer selected, payerId stays 0.
InsurancePolicy InsuranceSetupState::newPolicy() const {
    InsurancePolicy p;
    if (const Payer* payer = selectedPayer()) p.payerId = *payer->id;
    return p;
}

// Writes the numbers as text for editing; classFromFields is the way back.
PolicyClassFields InsuranceSetupState::classFields(const PolicyClass& k) {
    return {.name = k.name,
            .copayPct = formatNumberTrimmed(k.copayPct),
            .copayMax = formatNumberTrimmed(k.copayMax),
            .annualLimit = formatNumberTrimmed(k.annualLimit),
            .authOver = formatNumberTrimmed(k.authOver),
            .excluded = k.excludedCategories,
            .auth = k.authCategories};
}

// Starts from the original so that id and policyId, which the dialog fields do not carry, survive
// the edit. Text that does not parse becomes 0, and 0 has a meaning here: no co-pay, no cap, no
// annual limit or no authorisation threshold.
PolicyClass InsuranceSetupState::classFromFields(const PolicyClass& original, const PolicyClassFields& f) {
    PolicyClass k = original;
    k.name = f.name;
    k.copayPct = parseAmountText(f.copayPct).value_or(0);
    k.copayMax = parseAmountText(f.copayMax).value_or(0);
    k.annualLimit = parseAmountText(f.annualLimit).value_or(0);
    k.authOver = parseAmountText(f.authOver).value_or(0);
    k.excludedCategories = f.excluded;
    k.authCategories = f.auth;
    return k;
}

// Works on the arguments alone, as do the save and price methods below. A saved payer shows up in
// the list after reloadPayersForSetup, a saved policy or class after reloadPayerPolicies.
std::int64_t InsuranceSetupState::savePayer(const HealthContext& context, Payer payer) { return InsuranceStore(context).savePayer(payer); }

std::int64_t InsuranceSetupState::savePolicy(const HealthContext& context, InsurancePolicy policy) {
    return InsuranceStore(context).saveInsurancePolicy(policy);
}

std::int64_t InsuranceSetupState::saveClass(const HealthContext& context, PolicyClass policyClass) {
    return InsuranceStore(context).savePolicyClass(policyClass);
}

// Takes the payer id it is given, which need not be the selected one.
std::vector<ContractPriceEntry> InsuranceSetupState::contractPrices(const HealthContext& context, std::int64_t payerId) {
    return InsuranceStore(context).loadContractPrices(payerId);
}

void InsuranceSetupState::saveContractPrices(const HealthContext& context, std::int64_t payerId,
                                             const std::vector<ContractPriceEntry>& entries) {
    InsuranceStore(context).saveContractPrices(payerId, entries);
}

}  // namespace tesvar
