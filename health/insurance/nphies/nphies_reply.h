#pragma once
// What NPHIES answered: one NphiesOutcome per response resource of a reply Bundle, the one rule that says
// whether an outcome is an error, and the message log (table nphies_messages) that keeps every message sent
// and received. The log holds national ids and diagnoses; it is the only place the payloads are written —
// never the program log or an audit row.
//
// A reply is logged before it is read: the "in" row holds the raw text (invalid UTF-8 replaced) with status
// "unreadable" and only gets its real status once the reply has been read, so what NPHIES answered stays on
// record even when it cannot be read.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/insurance/nphies/fhir_message_builder.h"

namespace tesvar {

class DataGateway;

struct NphiesOutcome {
    std::string responseCode = "ok";
    std::optional<std::string> resourceType;
    std::optional<std::string> outcome;
    std::optional<std::string> adjudicationOutcome;
    std::optional<bool> inforce;
    std::optional<std::string> preAuthRef;
    std::optional<std::string> requestIdentifier;
    std::optional<std::string> identifier;
    std::optional<double> benefitTotal;
    std::optional<std::string> disposition;
    std::vector<std::string> errors;
    std::map<std::int64_t, double> itemBenefits;
    std::optional<std::string> preAuthPeriodEnd;
    // Issues of severity "information": told to the user, never an error.
    std::vector<std::string> notices;
    // request.reference: the request named by its resource URL when no identifier is given.
    std::optional<std::string> requestReference;
    // The MessageHeader.response.identifier of the message the response came in: the id of the request's
    // MessageHeader it answers.
    std::optional<std::string> responseIdentifier;
    // The same header's sender and first destination's receiver, each as its identifier's system, "|" and
    // value; none when the header names none.
    std::optional<std::string> responseSender;
    std::optional<std::string> responseReceiver;
    // True when the response came in a message Bundle the reply carries (a poll's), not in the reply itself:
    // its header then answers an earlier request of ours, not the poll.
    bool carried = false;
    // When the payer made this answer, as UTC "yyyy-MM-ddTHH:mm:ssZ": the response's "created", else the
    // timestamp of the message Bundle it came in. Replies are applied in this order, whatever order the
    // platform hands them over in; none when the reply names neither.
    std::optional<std::string> decidedAt;
    // Per item sequence: the item's own adjudication outcome where the response gives one, and the quantity
    // the payer approved ("approved-quantity").
    std::map<std::int64_t, std::string> itemOutcomes;
    std::map<std::int64_t, double> itemQuantities;
    // A CommunicationRequest (resourceType "CommunicationRequest"): the payer asks for more information about
    // the request it names (requestIdentifier / requestReference); its texts and the day it was asked.
    std::optional<std::string> requestedText;
    // Why this response is not applied although the rest of its reply is (its amounts are in another currency):
    // the sentence the user is told. The response's other fields are read as usual, to name what it answers.
    std::optional<std::string> refusal;
    bool operator==(const NphiesOutcome&) const = default;
};

// One outcome per ClaimResponse or CoverageEligibilityResponse, in entry order, then one per CommunicationRequest
// (so the first outcome is a response whenever the reply holds one); the message Bundles a poll
// reply carries as entries (its Task's output points to them) are read the same way, each with its own
// MessageHeader and issues. A reply with none gives one outcome with the MessageHeader's code and the issue
// texts. Issues of severity "information" are notices, all others errors. Wrongly typed values, and amounts or
// quantities that are not finite numbers within kNphiesLargestAmount, refuse the reply with NphiesException
// "ردّ غير مقروء". A response whose amounts are in another currency than riyals refuses that response alone
// (its `refusal`), so one payer's answer in dollars never keeps another's in riyals from being applied.
std::vector<NphiesOutcome> readNphiesReply(const FhirJson& bundle);
// What the reply's own MessageHeader says (response code, the message it answers, sender and receiver), the
// fields of an outcome that come from the header; the messages it carries are not looked at.
NphiesOutcome readNphiesReplyHeader(const FhirJson& bundle);
// An error: a response code other than "ok", the outcome "error", or error texts on an outcome that is
// neither "complete" nor a "partial" with a benefit (the texts then concern the items refused).
bool isNphiesError(const NphiesOutcome& outcome);
// The decision a response carries: its adjudication outcome, else "partial" for the outcome "partial";
// none while the request is still pending.
std::optional<std::string> nphiesDecision(const NphiesOutcome& outcome);
// The claim ("cl-") or prior authorisation ("pa-") id a request reference names, with the kind; none for
// any other reference. Only the last two segments count: "<base>/Claim/cl-12" → {"claim", 12}.
std::optional<std::pair<std::string, std::int64_t>> nphiesRequestOfReference(std::string_view reference);
// The largest amount or quantity a reply may carry; beyond it (or not finite) the reply is refused unread.
inline constexpr double kNphiesLargestAmount = 1e11;
// A FHIR dateTime ("2024-05-17T10:40:00+03:00", "...Z", fractions allowed) as UTC "yyyy-MM-ddTHH:mm:ssZ";
// none for anything else.
std::optional<std::string> nphiesUtcMoment(std::string_view dateTime);
// The status of a reply's log row when the payer asks in it for more information.
inline constexpr const char* kNphiesInfoRequestStatus = "info-request";
inline constexpr const char* kNphiesForeignReply = "ردّ لا يخص هذا الطلب — لم يُطبَّق";
// The details code and its text (details.text, else diagnostics, else the coding's display), trimmed.
std::string issueText(const FhirJson& issue);

// Replies larger than this, or nested deeper than every outside answer may (kOutsideJsonMaxDepth), are refused
// unread.
inline constexpr std::size_t kNphiesReplyMaxBytes = 8u * 1024u * 1024u;
inline constexpr const char* kNphiesReplyUnreadable = "ردّ غير مقروء";
// Followed by the currency's code: a response whose amounts are not in riyals is not applied. The code is
// compared without case ("sar" is riyals).
inline constexpr const char* kNphiesReplyOtherCurrency = "ردّ الشركة بغير الريال السعودي فلم يُطبَّق — التبادل بالريال وحده، والعملة في الردّ: ";
inline constexpr const char* kNphiesReplyTooLarge = "ردّ أكبر من الحد المسموح (8 MiB)";

// The body as strict UTF-8 JSON within the limits above; NphiesException otherwise.
FhirJson parseNphiesReplyBody(std::string_view body);
// "claim-request" → "claim-response".
std::string nphiesResponseType(std::string_view requestType);

// What a message is about: the event ("claim-request"), the entity ("coverage", "prior_auth", "claim",
// "poll") and its id (0 for a poll).
struct NphiesLogSubject {
    std::string messageType;
    std::string entity;
    std::int64_t entityId = 0;
};

// Appends one row: the Bundle's id and its JSON text, the status (null when none), the local time.
std::int64_t logNphiesMessage(DataGateway& db, std::string_view direction, const NphiesLogSubject& subject,
                              const FhirJson& bundle, const std::optional<std::string>& status = std::nullopt);
// A request handled by hand: an outgoing row with status "manual" and no payload.
std::int64_t logManualNphiesMessage(DataGateway& db, const NphiesLogSubject& subject);

// What the log keeps of the messages' contents. A claim's or prior authorisation's history needs what was
// sent and answered last: the newest kNphiesKeptSends messages each way keep their Bundle, older ones keep
// their row (type, Bundle id, status, time) without it. An eligibility check's Bundles are kept
// kNphiesEligibilityKeptDays, a poll's kNphiesPollKeptDays (what it answered is applied to its records by then).
inline constexpr int kNphiesKeptSends = 3;
inline constexpr int kNphiesEligibilityKeptDays = 30;
inline constexpr int kNphiesPollKeptDays = 180;
// Clears the Bundles the rule above no longer keeps: the subject's older ones, and the eligibility and poll
// Bundles written before the given local dates ("yyyy-MM-dd").
void pruneNphiesPayloads(DataGateway& db, const NphiesLogSubject& subject, std::string_view eligibilityBefore,
                         std::string_view pollBefore);

struct ReceivedNphiesReply {
    std::int64_t logId = 0;
    FhirJson bundle;
    std::vector<NphiesOutcome> outcomes;
};
// Logs the raw reply to the request `subject` (message type turned into its "-response"), then parses and
// reads it, then sets the row's Bundle id and status (the first outcome's outcome, else its response code).
// A reply that cannot be read keeps its row with status "unreadable" and raises NphiesException.
ReceivedNphiesReply receiveNphiesReply(DataGateway& db, const NphiesLogSubject& subject, std::string_view body);

}  // namespace tesvar
