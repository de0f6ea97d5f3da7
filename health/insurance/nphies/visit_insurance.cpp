#include "health/insurance/nphies/visit_insurance.h"

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/insurance_store.h"

namespace tesvar {

namespace {

bool isLinked(const Payer& payer) { return payer.gateway == "nphies" || payer.gateway == "intermediary"; }

}  // namespace

EligibilityAnswer checkCardEligibility(const HealthContext& context, const Payer& payer, const PatientCoverage& card,
                                       std::string_view date, NphiesExchangeOptions options) {
    if (!isLinked(payer)) return checkEligibility(payer, card, date);
    const GatewayOutcome outcome = eligibilityCheckerFor(context, payer, std::move(options))->checkEligibility(card, date);
    if (outcome.status == "error") throw BusinessRuleError(outcome.note.empty() ? std::string(kNphiesErrorReply) : outcome.note);
    const bool eligible = outcome.status == "eligible";
    std::string note = outcome.note;
    if (note.empty()) note = eligible ? "مؤهل — ردّ نفيس" : "غير مؤهل — ردّ نفيس";
    return {eligible ? "eligible" : "not_eligible", note, payer.gateway};
}

EligibilityChecker visitEligibilityChecker(HealthContext context, NphiesExchangeOptions options) {
    return [context = std::move(context), options = std::move(options)](const Payer& payer, const PatientCoverage& card,
                                                                        std::string_view date) {
        return checkCardEligibility(context, payer, card, date, options);
    };
}

std::string priorAuthOutcomeText(const GatewayOutcome& outcome) {
    std::string text;
    if (outcome.status == "approved") text = "وافقت الشركة على الطلب";
    else if (outcome.status == "partial") text = "وافقت الشركة على جزء من الطلب";
    else if (outcome.status == "rejected") text = "رفضت الشركة الطلب";
    else if (outcome.status == "pending") text = "أُرسل الطلب — قيد المراجعة لدى الشركة";
    else if (outcome.status == "error") text = "لم يُقبل الطلب";
    else if (outcome.status == "late") text = kNphiesLateReply;
    else text = outcome.status;
    if (!outcome.note.empty() && outcome.note != text) text += " — " + outcome.note;
    return text;
}

PriorAuthSendResult sendVisitPriorAuthorization(const HealthContext& context, std::int64_t priorAuthId,
                                                NphiesExchangeOptions options) {
    context.requirePermission(kPriorAuthRight);
    const Rows rows = context.db().query(
        "SELECT pc.payer_id FROM prior_auths pa LEFT JOIN patient_coverages pc ON pc.id = pa.coverage_id WHERE pa.id = ?",
        {priorAuthId});
    const std::optional<Payer> payer =
        rows.empty() || rows.front()["payer_id"].isNull()
            ? std::nullopt
            : InsuranceStore(context).getPayerById(toIntOrZero(rows.front()["payer_id"]));
    if (!payer || !isLinked(*payer)) return VisitService(context).sendPriorAuthRequest(priorAuthId);
    const GatewayOutcome outcome =
        eligibilityCheckerFor(context, *payer, std::move(options))->sendPriorAuthorization(priorAuthId);
    context.writeAudit("send", "prior_auths", priorAuthId, priorAuthNumberFor(priorAuthId) + " " + payer->gateway);
    return {outcome.status != "error" && outcome.status != "late", priorAuthOutcomeText(outcome)};
}

}  // namespace tesvar
