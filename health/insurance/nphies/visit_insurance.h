#pragma once
// The visit's own insurance acts for a payer linked to the exchange: the eligibility check at check-in and the
// prior authorisation asked for from the visit go through the same gateway and client as claims, and their
// answers are what the visit shows. A payer handled by hand keeps the manual way. Both run on a worker: they
// wait on the network.

#include <cstdint>
#include <string_view>

#include "health/common/health_context.h"
#include "health/insurance/insurance_records.h"
#include "health/insurance/nphies/nphies_gateway.h"
#include "health/visits/visit_service.h"
#include "health/visits/visit_workspace_state.h"

namespace tesvar {

// The card's eligibility on the date: by hand for a manual payer (checkEligibility of the visit), else asked
// of the exchange: "eligible" or "not_eligible" with the reply's note and the payer's gateway. An error reply
// raises BusinessRuleError with its note; nothing is recorded then.
EligibilityAnswer checkCardEligibility(const HealthContext& context, const Payer& payer, const PatientCoverage& card,
                                       std::string_view date, NphiesExchangeOptions options = {});

// The check-in's checker over checkCardEligibility, for CheckInState::checkSelectedCard.
EligibilityChecker visitEligibilityChecker(HealthContext context, NphiesExchangeOptions options = {});

// Sends a prior authorisation made from the visit: a manual payer's request is marked sent (as the visit
// does); a linked payer's goes to the exchange and its reply is applied. `sent` is false while the request
// stays a draft (an error reply, a missing payer).
PriorAuthSendResult sendVisitPriorAuthorization(const HealthContext& context, std::int64_t priorAuthId,
                                                NphiesExchangeOptions options = {});

// A pharmacy prior authorisation made from an insured dispensing: one item for each of its lines whose drug
// needs approval, named by the drug's catalogue service and its GTIN, for the dispensing's visit, patient and
// card; send it with sendVisitPriorAuthorization. Refuses a dispensing without a card, one with no drug that
// needs approval, and a drug without a catalogue service, naming the drug. A request of the same drugs for the
// same patient, card and visit that is still a draft (its send failed) is given back to be sent again; one
// sent or answered refuses a second with its number.
std::int64_t createDispensePriorAuthorization(const HealthContext& context, std::int64_t dispenseId);

inline constexpr const char* kDispenseNotInsured = "الصرف بلا بطاقة تأمين";
inline constexpr const char* kDispenseNothingToApprove = "لا دواء في الصرف يحتاج موافقة مسبقة";
inline constexpr const char* kDispenseCancelled = "الصرف ملغى";
inline constexpr const char* kDispenseAlreadyRequested = "طُلبت الموافقة لهذا الصرف من قبل — ";

// The dispensing log's prior-authorisation button: shown only to a holder of ins.prior_auth, on an insured
// dispensing that is not cancelled and has a drug that needs approval. The request is made and sent on the
// caller's worker; its answer (or the reason it was refused) is what the log shows, and the request is sent
// only once the payer's side answered.
class DispensePriorAuthState {
public:
    explicit DispensePriorAuthState(HealthContext context, NphiesExchangeOptions options = {})
        : context_(std::move(context)), options_(std::move(options)) {}
    // `dispense` is a row of the dispensing log: coverage_id, status and auth_lines (its drugs that need approval).
    bool mayRequest(const Row& dispense) const;
    PriorAuthSendResult request(std::int64_t dispenseId) const;

private:
    HealthContext context_;
    NphiesExchangeOptions options_;
};

// The text a prior authorisation's outcome shows: "وافقت الشركة على الطلب" and the like, with the reply's note.
std::string priorAuthOutcomeText(const GatewayOutcome& outcome);

}  // namespace tesvar
