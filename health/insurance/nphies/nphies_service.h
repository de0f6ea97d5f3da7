#pragma once
// The NPHIES messages of a facility's records: the rows of a claim, a prior authorisation or a coverage
// (with its patient, payer, visit and doctor) loaded and handed to the message builder in a fixed order. The
// assembly only reads the database; sending and the replies' application build on it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"
#include "health/common/health_context.h"
#include "health/insurance/nphies/fhir_message_builder.h"
#include "health/insurance/nphies/nphies_gateway.h"
#include "health/insurance/nphies/nphies_reply.h"
#include "health/insurance/nphies/nphies_settings.h"

namespace tesvar {

inline constexpr const char* kNphiesRowNotFound = "nphies: not found";

struct CoverageParties {
    Row coverage;  // with policy_no and class_name
    Row patient;
    Row payer;
};

// What one exchange is made of: the settings read at its start, the builder with its one moment, the
// transport (direct or through the intermediary).
struct PreparedExchange {
    NphiesSettings settings;
    FhirMessageBuilder builder;
    std::unique_ptr<NphiesTransport> transport;
};

// What a poll did: how many replies it applied, and the Arabic text of each reply it refused because it
// answers no request of ours or comes from another party (kept in the poll's log row, never applied).
struct NphiesPollResult {
    int applied = 0;
    std::vector<std::string> refused;
    // What the poll did beside applying: each reply passed over because the record holds a newer decision
    // (or the same one) and which was kept, and each question of a payer kept on its record.
    std::vector<std::string> notes;
    int infoRequests = 0;
    // Each answer naming a request the company never sent (no claim or prior authorisation of ours has that
    // number): told to the user, kept in the poll's log row (status "unmatched"), never applied.
    std::vector<std::string> unmatched;
};

inline constexpr const char* kNphiesReplyNoRecord = "لا مطالبة ولا موافقة مسبقة عندنا بهذا الرقم";
// An answer naming a sending of the claim that a corrected sending (under `currentIdentifier`) has replaced.
std::string earlierSendingText(const std::string& claimNo, const std::string& currentIdentifier);
// The status of an answer that came but was not taken (its amounts in another currency): the claim is then
// "submitted" and the prior authorisation "pending", the refusal their note.
inline constexpr const char* kNphiesRefusedReply = "refused";
// The poll's message to the user: "طُبّق n ردّ" and the questions of payers it kept; each answer passed over,
// refused or unmatched is told on its own after it.
std::string nphiesPollText(const NphiesPollResult& result);

inline constexpr const char* kNphiesCancelledClaim = "المطالبة ملغاة — لا تُرسل إلى الشركة";
// The note a payer's question leaves on its record: the date, the text and that the answer goes through the
// payer's portal.
std::string payerQuestionNote(const std::string& askedOn, const std::string& text);
inline constexpr const char* kNphiesInfoRequested = "info_requested";
// A reply the record already holds (the same decision), or one older than the decision it holds.
inline constexpr const char* kNphiesRepeatedReply = "ردّ مكرّر — طُبّق من قبل";
inline constexpr const char* kNphiesOlderReply = "ردّ أقدم من القرار المطبَّق — أُبقي الأحدث";
inline constexpr const char* kNphiesReplyUnknownMessage = "يجيب رسالة لم نرسلها";
inline constexpr const char* kNphiesReplyOtherSender = "من غير الجهة التي أُرسل إليها الطلب";
inline constexpr const char* kNphiesReplyOtherReceiver = "موجّه إلى منشأة أخرى";
// "ردّ على CL12 لم يُطبَّق — " and the reason.
std::string pollRefusalText(const std::string& request, const std::string& reason);

class NphiesService : public NphiesGateway {
public:
    explicit NphiesService(HealthContext context);
    NphiesService(HealthContext context, bool intermediary, NphiesExchangeOptions options = {});

    // The gateway operations: build, exchange (logging "out" before the post and "in" after), apply the
    // first outcome. A failed post leaves only the "out" row and raises NphiesException. A cancelled claim is
    // refused before anything is built or sent (BusinessRuleError kNphiesCancelledClaim).
    GatewayOutcome sendClaim(std::int64_t claimId) override;
    GatewayOutcome checkEligibility(const PatientCoverage& coverage, std::string_view serviceDate) override;
    GatewayOutcome sendPriorAuthorization(std::int64_t priorAuthId) override;
    std::string gatewayKind() const override { return "nphies"; }

    PreparedExchange prepareExchange();
    std::vector<NphiesOutcome> exchangeMessage(NphiesTransport& transport, const std::string& messageType,
                                               const std::string& entity, std::int64_t entityId, const FhirJson& bundle);
    // Asks NPHIES for the replies it holds and applies each ClaimResponse to the claim or prior
    // authorisation its request identifier names (other resources and unknown identifiers are passed over;
    // both stay in the log). The number applied.
    int pollReplies();
    // The same, with the replies refused: a poll whose own header answers another message is refused whole
    // (NphiesException, its log row "refused"); a message it carries is applied only when its header answers
    // a request of ours for the record it names, from the party that request went to, addressed to us.
    NphiesPollResult pollRepliesChecked();
    // The claim's request Bundle as it would be sent; nothing is sent or logged.
    FhirJson buildClaimMessageForView(std::int64_t claimId);

    // A reply applied only from the status it answers: an error sends a "queued" or "submitted" claim back
    // to "draft"; a pending reply moves only those two to "submitted"; a decision never touches a "paid",
    // "cancelled", "draft" or "ready" claim. A reply that changes no row is reported kNphiesLateReply
    // (status "late"); its log rows stay.
    // A decision is kept with the time the payer made it; a later one handed over with an older or the same
    // time changes nothing (status "late", kNphiesOlderReply or kNphiesRepeatedReply), unless it is the answer
    // to the request just sent (`answersThisRequest`), which is the payer's newest word on the claim.
    GatewayOutcome applyClaimReply(std::int64_t claimId, const NphiesOutcome& outcome, bool answersThisRequest = false);
    // Only a "draft", "sent" or "pending" request takes a reply. An approval without preAuthRef takes the
    // response's identifier, else no reference at all.
    GatewayOutcome applyPriorAuthReply(std::int64_t priorAuthId, const NphiesOutcome& outcome);
    // Keeps a payer's question (a CommunicationRequest outcome) on the claim ("claim") or prior authorisation
    // ("prior_auth"), once per question, and puts it in the record's reply note, where the claims screen
    // shows it as waiting for the user. False when the record already holds that question.
    bool recordPayerQuestion(const std::string& entity, std::int64_t id, const NphiesOutcome& question);
    const HealthContext& context() const { return context_; }

    // A builder for one exchange: the facility's identity from the settings, the context's moment and
    // OpenSSL's random bytes unless a source is given.
    FhirMessageBuilder makeBuilder(const NphiesSettings& settings, RandomBytesSource random = {}) const;

    FhirJson buildClaimMessage(const NphiesSettings& settings, FhirMessageBuilder& builder, std::int64_t claimId);
    FhirJson buildPriorAuthMessage(const NphiesSettings& settings, FhirMessageBuilder& builder, std::int64_t priorAuthId);
    // The eligibility message of a coverage for a service date; the request id carries the context's moment.
    FhirJson buildEligibilityMessage(FhirMessageBuilder& builder, std::int64_t coverageId, std::string_view serviceDate);

    // The coverage's own patient and payer (not those a claim names).
    CoverageParties loadCoverageParties(std::int64_t coverageId);
    // The visit's doctor with clinic_specialty and the practice code of that specialty; none without one.
    std::optional<Row> loadVisitDoctor(std::optional<std::int64_t> visitId, const NphiesSettings& settings);
    std::optional<Row> loadVisitRow(std::optional<std::int64_t> visitId);
    // The first row; NphiesException "nphies: not found" when there is none.
    Row requireRow(std::string_view sql, const Args& args);

private:
    // A refused answer a poll carried, marked on its record as applyClaimReply or applyPriorAuthReply marks
    // one received straight away, with the record's own answer row logged "refused".
    void markRefusedByPoll(const std::string& entity, std::int64_t id, const NphiesOutcome& outcome);
    // The reply to a request just sent: its first response applied, each question of the payer kept.
    GatewayOutcome applyImmediateReply(const std::string& entity, std::int64_t id, const std::vector<NphiesOutcome>& outcomes);

    HealthContext context_;
    bool intermediary_ = false;
    NphiesExchangeOptions options_;
    std::int64_t lastReplyLogId_ = 0;  // the "in" row of the last exchange's reply
    NphiesOutcome lastReplyHeader_;     // what that reply's own MessageHeader says
};

// The disposition and the error texts of an outcome, missing and empty ones left out, joined by " · ".
std::string nphiesReplyNote(const NphiesOutcome& outcome);

// A copy of the row with the column set to the value (added when missing).
Row withColumn(const Row& row, const std::string& column, Value value);

}  // namespace tesvar
