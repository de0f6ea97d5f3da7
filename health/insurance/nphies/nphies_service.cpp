#include "health/insurance/nphies/nphies_service.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/log/program_log.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/nphies/nphies_request_check.h"
#include "health/insurance/nphies/nphies_text.h"
#include "health/insurance/nphies/prior_auth_replies.h"

namespace tesvar {

namespace {

std::optional<std::int64_t> idOrNone(const Value& value) {
    if (value.isNull()) return std::nullopt;
    return toIntOrZero(value);
}

// Items of the medication code system named by the drug's registration number take its GTIN from the drug
// codes, the code that system is made of; one without a known GTIN keeps its number and is refused before
// sending.
Rows withMedicationCodes(DataGateway& db, Rows items) {
    for (Row& item : items) {
        if (item.text("std_system") != "sfda" || medicationGtin(item.text("std_code"))) continue;
        const std::string registration = nphiesTrim(item.text("std_code"));
        if (registration.empty()) continue;
        const Rows codes = db.query(
            "SELECT gtin FROM drug_codes WHERE TRIM(sfda_code) = ? AND TRIM(COALESCE(gtin, '')) <> '' ORDER BY item_id LIMIT 1",
            {registration});
        if (!codes.empty())
            if (const std::optional<std::string> gtin = medicationGtin(codes.front().text("gtin")))
                item = withColumn(item, "std_code", *gtin);
    }
    return items;
}

std::string firstIdentifierOf(const FhirJson& resource) {
    const auto identifiers = resource.find("identifier");
    if (identifiers == resource.end() || !identifiers->is_array() || identifiers->empty()) return {};
    const FhirJson& first = (*identifiers)[0];
    return first.is_object() && first.contains("value") && first["value"].is_string() ? first["value"].get<std::string>()
                                                                                      : std::string();
}

// An Organization reference's identifier as "system|value", the form the reply reader gives; none without one.
std::optional<std::string> organisationKey(const FhirJson* reference) {
    if (!reference || !reference->is_object()) return std::nullopt;
    const auto identifier = reference->find("identifier");
    if (identifier == reference->end() || !identifier->is_object()) return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto it = identifier->find(key);
        if (it == identifier->end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const std::optional<std::string> system = text("system"), value = text("value");
    if (!system && !value) return std::nullopt;
    return system.value_or("") + "|" + value.value_or("");
}

// The header of a request Bundle we sent: its id, the receiver it went to and the sender it named.
struct SentHeader {
    std::string id;
    std::optional<std::string> receiver;
    std::optional<std::string> sender;
};

std::optional<SentHeader> sentHeaderOf(const FhirJson& request) {
    if (!request.is_object() || !request.contains("entry") || !request["entry"].is_array() || request["entry"].empty())
        return std::nullopt;
    const FhirJson& first = request["entry"][0];
    if (!first.is_object() || !first.contains("resource") || !first["resource"].is_object()) return std::nullopt;
    const FhirJson& header = first["resource"];
    if (header.value("resourceType", "") != "MessageHeader" || !header.contains("id") || !header["id"].is_string())
        return std::nullopt;
    SentHeader out{header["id"].get<std::string>(), std::nullopt, std::nullopt};
    if (const auto d = header.find("destination"); d != header.end() && d->is_array() && !d->empty() && (*d)[0].is_object())
        if (const auto r = (*d)[0].find("receiver"); r != (*d)[0].end()) out.receiver = organisationKey(&*r);
    if (const auto s = header.find("sender"); s != header.end()) out.sender = organisationKey(&*s);
    return out;
}

// Why the reply's header does not come from where our request went, or is not addressed to who sent it;
// none when it does (a reply naming neither is judged by what it answers alone).
std::optional<std::string> headerPartiesReason(const SentHeader& ours, const NphiesOutcome& o) {
    if (o.responseSender && ours.receiver && *o.responseSender != *ours.receiver) return std::string(kNphiesReplyOtherSender);
    if (o.responseReceiver && ours.sender && *o.responseReceiver != *ours.sender) return std::string(kNphiesReplyOtherReceiver);
    return std::nullopt;
}

// Why the reply does not answer the request Bundle sent, or none when it does: every response must name our
// request (by identifier or by reference) where it names one, and the header it came in must answer ours,
// from the party ours went to.
std::optional<std::string> foreignReplyReason(const FhirJson& request, const std::vector<NphiesOutcome>& outcomes) {
    const FhirJson& header = request.at("entry").at(0).at("resource");
    const FhirJson& focus = request.at("entry").at(1).at("resource");
    const std::string headerId = header.value("id", "");
    const std::string focusId = focus.value("id", "");
    const std::string identifier = firstIdentifierOf(focus);
    const std::optional<SentHeader> ours = sentHeaderOf(request);
    for (const NphiesOutcome& o : outcomes) {
        if (o.responseIdentifier && *o.responseIdentifier != headerId) return "response.identifier names another message";
        if (ours)
            if (const auto parties = headerPartiesReason(*ours, o)) return parties;
        if (!o.resourceType) continue;
        if (o.requestIdentifier && *o.requestIdentifier != identifier) return "the response names another request";
        if (o.requestReference) {
            const std::string& ref = *o.requestReference;
            const std::string tail = "/" + focus.value("resourceType", "") + "/" + focusId;
            if (ref != tail.substr(1) && !(ref.size() > tail.size() && ref.ends_with(tail)))
                return "the response refers to another request";
        }
    }
    return std::nullopt;
}

// Why a response that a poll carried in its own message Bundle is not the answer to a request we sent for
// the record, or none. Its header must answer one of the record's requests still on record (the log keeps
// the Bundles of its last sends), come from the party that request went to and be addressed to us. A
// record with no request Bundle on record has nothing to answer it by; its reply is then held to the
// record's payer and to our licence alone.
std::optional<std::string> carriedReplyReason(DataGateway& db, const std::string& entity, std::int64_t id,
                                              const NphiesOutcome& o, const std::string& providerKey) {
    const Rows sent = db.query(
        "SELECT payload FROM nphies_messages WHERE direction = 'out' AND entity = ? AND entity_id = ? AND payload IS NOT "
        "NULL ORDER BY id DESC",
        {entity, id});
    std::vector<SentHeader> headers;
    for (const Row& row : sent) {
        try {
            if (const auto header = sentHeaderOf(FhirJson::parse(row.text("payload")))) headers.push_back(*header);
        } catch (const FhirJson::exception&) {
        }
    }
    if (!headers.empty()) {
        const auto answered = std::find_if(headers.begin(), headers.end(), [&](const SentHeader& h) {
            return o.responseIdentifier && h.id == *o.responseIdentifier;
        });
        if (answered == headers.end()) return std::string(kNphiesReplyUnknownMessage);
        return headerPartiesReason(*answered, o);
    }
    const char* table = entity == "claim" ? "claims" : "prior_auths";
    const Rows payer = db.query(std::string("SELECT y.nphies_id FROM ") + table +
                                    " r JOIN patient_coverages c ON c.id = r.coverage_id JOIN payers y ON y.id = c.payer_id "
                                    "WHERE r.id = ?",
                                {id});
    SentHeader expected;
    if (!payer.empty()) expected.receiver = nphiesLicenceSystem("payer-license") + "|" + payer.front().text("nphies_id");
    expected.sender = providerKey;
    return headerPartiesReason(expected, o);
}

// The claim number and sending of the identifier a claim went under: "CL12" is the first sending (0), "CL12-2"
// its second corrected one; none when the identifier has no sending suffix.
std::optional<std::pair<std::string, std::int64_t>> sentIdentifierParts(const std::string& identifier) {
    const std::size_t dash = identifier.rfind('-');
    if (dash == std::string::npos || dash + 1 >= identifier.size() || identifier.size() - dash > 10 ||
        !std::all_of(identifier.begin() + static_cast<std::ptrdiff_t>(dash) + 1, identifier.end(),
                     [](char ch) { return ch >= '0' && ch <= '9'; }))
        return std::nullopt;
    return std::pair{identifier.substr(0, dash), std::stoll(identifier.substr(dash + 1))};
}

// The claim a reply names by the identifier it went under: its number, or its number and "-N" for its Nth
// corrected sending. A reply naming an earlier sending of a claim sent again since answers nothing current.
// A number brought from elsewhere may hold dashes of its own ("CL-2026-0060"): the whole identifier is tried
// as a claim's number first, and only then as a number and a sending.
std::int64_t claimOfSentIdentifier(DataGateway& db, const std::string& identifier) {
    const std::int64_t whole = queryInt(db, "SELECT id FROM claims WHERE claim_no = ? AND resubmission = 0", {identifier});
    if (whole >= 1) return whole;
    if (const auto parts = sentIdentifierParts(identifier)) {
        const std::int64_t resent = queryInt(db, "SELECT id FROM claims WHERE claim_no = ? AND resubmission = ?",
                                             {parts->first, parts->second});
        if (resent >= 1) return resent;
    }
    return 0;
}

// What an answer is when `identifier` names one of a claim's earlier sendings ("CL12" or "CL12-1" of a claim
// sent again as "CL12-2"): earlierSendingText; none when it names no sending of ours. The whole identifier is
// tried as a claim's number first, as above.
std::optional<std::string> earlierSendingNote(DataGateway& db, const std::string& identifier) {
    std::vector<std::pair<std::string, std::int64_t>> readings{{identifier, 0}};
    if (const auto parts = sentIdentifierParts(identifier)) readings.push_back(*parts);
    for (const auto& [number, sending] : readings) {
        const Rows claim =
            db.query("SELECT claim_no, resubmission FROM claims WHERE claim_no = ? AND resubmission > ?", {number, sending});
        if (claim.empty()) continue;
        return earlierSendingText(claim.front().text("claim_no"),
                                  claimSentIdentifier(claim.front().text("claim_no"), claim.front().integer("resubmission")));
    }
    return std::nullopt;
}

}  // namespace

std::string earlierSendingText(const std::string& claimNo, const std::string& currentIdentifier) {
    return "يجيب إرسالاً سابقاً للمطالبة " + claimNo + " — أُرسلت بعده مصحّحة برقم " + currentIdentifier;
}

Row withColumn(const Row& row, const std::string& column, Value value) {
    auto columns = std::make_shared<Row::Columns>(row.columns());
    std::vector<Value> values = row.values();
    for (std::size_t i = 0; i < columns->size(); ++i)
        if ((*columns)[i] == column) {
            values[i] = std::move(value);
            return Row(std::move(columns), std::move(values));
        }
    columns->push_back(column);
    values.push_back(std::move(value));
    return Row(std::move(columns), std::move(values));
}

NphiesService::NphiesService(HealthContext context) : context_(std::move(context)) {}

NphiesService::NphiesService(HealthContext context, bool intermediary, NphiesExchangeOptions options)
    : context_(std::move(context)), intermediary_(intermediary), options_(std::move(options)) {}

std::string nphiesReplyNote(const NphiesOutcome& outcome) {
    std::string note;
    const auto add = [&note](const std::string& text) {
        const std::string clean = plainRemoteText(text);
        if (clean.empty()) return;
        if (!note.empty()) note += " · ";
        note += clean;
    };
    if (outcome.disposition) add(*outcome.disposition);
    for (const std::string& e : outcome.errors) add(e);
    for (const std::string& n : outcome.notices) add(n);
    return note;
}

PreparedExchange NphiesService::prepareExchange() {
    DataGateway& db = context_.db();
    const EnvironmentMap environment = options_.environment ? *options_.environment : nphiesEnvironment();
    NphiesSettings settings = loadNphiesSettings(db, environment);
    std::unique_ptr<NphiesTransport> transport;
    if (intermediary_)
        transport = std::make_unique<IntermediaryNphiesTransport>(loadIntermediarySettings(db, environment),
                                                                  options_.transport);
    else
        transport = std::make_unique<DirectNphiesTransport>(settings, options_.transport);
    FhirMessageBuilder builder = makeBuilder(settings, options_.random);
    return PreparedExchange{std::move(settings), std::move(builder), std::move(transport)};
}

std::vector<NphiesOutcome> NphiesService::exchangeMessage(NphiesTransport& transport, const std::string& messageType,
                                                          const std::string& entity, std::int64_t entityId,
                                                          const FhirJson& bundle) {
    DataGateway& db = context_.db();
    const NphiesLogSubject subject{messageType, entity, entityId};
    // A request the exchange would refuse leaves nothing behind: not sent, not logged, the gaps named.
    requireSendableRequest(bundle);
    logNphiesMessage(db, "out", subject, bundle);
    const NphiesPostResult reply = transport.post(bundle);
    // Logged raw before it is read, so what came back stays on record even when it cannot be read.
    ReceivedNphiesReply received = receiveNphiesReply(db, subject, reply.body);
    lastReplyLogId_ = received.logId;
    lastReplyHeader_ = readNphiesReplyHeader(received.bundle);
    db.execute("UPDATE nphies_messages SET http_status = ? WHERE id = ?", {reply.httpStatus, received.logId});
    const auto daysAgo = [this](int days) {
        return formatIsoDate(localDateTime(context_.now() - std::chrono::hours(24) * days));
    };
    pruneNphiesPayloads(db, subject, daysAgo(kNphiesEligibilityKeptDays), daysAgo(kNphiesPollKeptDays));
    // A reply to another request (another claim's number, another message's header) is kept on record and
    // refused: applied here it would decide this request with someone else's answer.
    if (entity != "poll") {
        if (const std::optional<std::string> foreign = foreignReplyReason(bundle, received.outcomes)) {
            db.execute("UPDATE nphies_messages SET status = 'refused' WHERE id = ?", {received.logId});
            throw NphiesException(kNphiesForeignReply, *foreign);
        }
    }
    return std::move(received.outcomes);
}

int NphiesService::pollReplies() { return pollRepliesChecked().applied; }

NphiesPollResult NphiesService::pollRepliesChecked() {
    PreparedExchange exchange = prepareExchange();
    const FhirJson bundle = buildPollMessage(exchange.builder);
    const std::vector<NphiesOutcome> outcomes = exchangeMessage(*exchange.transport, "poll-request", "poll", 0, bundle);
    DataGateway& db = context_.db();
    // The poll's own reply must answer this poll, its header first: the messages it carries come with it, so a
    // header answering another message refuses them all. The carried ones answer earlier requests of ours.
    const std::string pollHeader = bundle.at("entry").at(0).at("resource").value("id", "");
    const std::int64_t pollLogId = lastReplyLogId_;
    std::vector<const NphiesOutcome*> own = {&lastReplyHeader_};
    for (const NphiesOutcome& outcome : outcomes)
        if (!outcome.carried) own.push_back(&outcome);
    for (const NphiesOutcome* outcome : own) {
        std::optional<std::string> reason;
        if (outcome->responseIdentifier && *outcome->responseIdentifier != pollHeader)
            reason = "response.identifier names another message";
        else if (const auto ours = sentHeaderOf(bundle))
            reason = headerPartiesReason(*ours, *outcome);
        if (reason) {
            db.execute("UPDATE nphies_messages SET status = 'refused' WHERE id = ?", {pollLogId});
            throw NphiesException(kNphiesForeignReply, *reason);
        }
    }
    const std::string providerKey =
        nphiesLicenceSystem("provider-license") + "|" + exchange.settings.providerIdentity().licenseId;
    NphiesPollResult result;
    // Each reply for a record of ours, checked; the replies of one record are then taken newest last.
    struct Target {
        NphiesOutcome outcome;
        std::string entity;
        std::int64_t id = 0;
        std::string named;
        std::size_t order = 0;
    };
    std::vector<Target> targets;
    for (const NphiesOutcome& outcome : outcomes) {
        if (outcome.resourceType != "ClaimResponse" && outcome.resourceType != "CommunicationRequest") continue;
        std::int64_t claimId = 0, authId = 0;
        std::string named;
        if (outcome.requestIdentifier && !outcome.requestIdentifier->empty()) {
            named = *outcome.requestIdentifier;
            claimId = claimOfSentIdentifier(db, *outcome.requestIdentifier);
            if (claimId < 1) authId = queryInt(db, "SELECT id FROM prior_auths WHERE auth_no = ?", {*outcome.requestIdentifier});
        } else if (outcome.requestReference) {
            // Named only by reference: our own resource id ("cl-12", "pa-7") says which record it answers.
            if (const auto ref = nphiesRequestOfReference(*outcome.requestReference)) {
                const char* table = ref->first == "claim" ? "claims" : "prior_auths";
                if (queryInt(db, std::string("SELECT COUNT(*) FROM ") + table + " WHERE id = ?", {ref->second}) == 1)
                    (ref->first == "claim" ? claimId : authId) = ref->second;
                named = *outcome.requestReference;
            }
        }
        if (claimId < 1 && authId < 1) {
            // An answer to a sending that a corrected one has replaced since is said to be that, not unknown.
            if (outcome.requestIdentifier)
                if (const std::optional<std::string> earlier = earlierSendingNote(db, *outcome.requestIdentifier)) {
                    result.notes.push_back(pollRefusalText(named, *earlier));
                    continue;
                }
            // An answer for a request we never sent is not dropped without a word.
            if (!named.empty()) result.unmatched.push_back(pollRefusalText(named, kNphiesReplyNoRecord));
            continue;
        }
        const std::string entity = claimId >= 1 ? "claim" : "prior_auth";
        const std::int64_t id = claimId >= 1 ? claimId : authId;
        if (outcome.carried) {
            if (const auto reason = carriedReplyReason(db, entity, id, outcome, providerKey)) {
                // Kept in the poll's log row, never applied: it would decide our request with another's answer.
                result.refused.push_back(pollRefusalText(named, *reason));
                continue;
            }
        }
        // A response refused on its own (amounts in another currency) is kept in the poll's log row and told,
        // and marked on the record it answers as an answer straight to the request would be: the payer hands
        // it over only once, so the record is where the user learns of it and corrects the request. The
        // other answers of the same poll are applied.
        if (outcome.refusal) {
            result.refused.push_back(pollRefusalText(named, *outcome.refusal));
            markRefusedByPoll(entity, id, outcome);
            continue;
        }
        Target target{outcome, entity, id, named, targets.size()};
        // A response straight in the poll's reply that names no time of its own has only the poll's: that is
        // when the platform handed it over, not when the payer decided.
        if (!outcome.carried && target.outcome.decidedAt == lastReplyHeader_.decidedAt) target.outcome.decidedAt.reset();
        targets.push_back(std::move(target));
    }
    for (const Target& t : targets)
        if (t.outcome.resourceType == "CommunicationRequest" && recordPayerQuestion(t.entity, t.id, t.outcome))
            ++result.infoRequests;
    // Of the answers one poll brings for one record only the newest is applied (an answer without a time
    // counts as given where it stands); the others are passed over and named.
    std::vector<const Target*> answers;
    for (const Target& t : targets)
        if (t.outcome.resourceType == "ClaimResponse") answers.push_back(&t);
    const auto newer = [](const Target& a, const Target& b) {
        if (a.outcome.decidedAt && b.outcome.decidedAt && *a.outcome.decidedAt != *b.outcome.decidedAt)
            return *a.outcome.decidedAt > *b.outcome.decidedAt;
        return a.order > b.order;
    };
    for (const Target* t : answers) {
        const Target* newest = t;
        for (const Target* other : answers)
            if (other->entity == t->entity && other->id == t->id && newer(*other, *newest)) newest = other;
        if (newest != t) {
            const bool same = t->outcome == newest->outcome;
            result.notes.push_back(t->named + ": " + (same ? kNphiesRepeatedReply : kNphiesOlderReply) +
                                   (newest->outcome.decidedAt ? " (" + *newest->outcome.decidedAt + ")" : std::string()));
            continue;
        }
        const GatewayOutcome applied =
            t->entity == "claim" ? applyClaimReply(t->id, t->outcome) : applyPriorAuthReply(t->id, t->outcome);
        if (applied.status != "late") ++result.applied;
        else if (applied.note != kNphiesLateReply) result.notes.push_back(t->named + ": " + applied.note);
        if (applied.warning) result.notes.push_back(t->named + ": " + *applied.warning);
    }
    if (!result.refused.empty()) db.execute("UPDATE nphies_messages SET status = 'refused' WHERE id = ?", {pollLogId});
    else if (!result.unmatched.empty()) db.execute("UPDATE nphies_messages SET status = 'unmatched' WHERE id = ?", {pollLogId});
    for (const std::string& text : result.unmatched) logInfo("NPHIES poll: " + text);
    // Which answer was kept goes on record with the poll; the texts hold request numbers and times only.
    for (const std::string& note : result.notes) logInfo("NPHIES poll: " + note);
    return result;
}

void NphiesService::markRefusedByPoll(const std::string& entity, std::int64_t id, const NphiesOutcome& outcome) {
    const GatewayOutcome marked = entity == "claim" ? applyClaimReply(id, outcome) : applyPriorAuthReply(id, outcome);
    if (marked.status != kNphiesRefusedReply) return;
    // The record's own answer row, refused as the reply to a request sent straight away is: what decides
    // whether the request may be corrected and sent again reads it there.
    context_.db().execute(
        "INSERT INTO nphies_messages (direction, message_type, entity, entity_id, bundle_id, status, created_at) "
        "VALUES ('in', ?, ?, ?, ?, ?, ?)",
        {std::string(entity == "claim" ? "claim-response" : "priorauth-response"), entity, id,
         outcome.identifier ? Value(*outcome.identifier) : Value(), std::string(kNphiesRefusedReply), context_.nowText()});
}

std::string claimedAgainText(double granted, const std::string& followUpNo) {
    return "قرار لاحق يوافق على " + formatAmount(granted) + " لبنود طولب بها في " + followUpNo + " — راجعها مع الشركة";
}

std::string approvedAboveAskedNote(double approved, double asked) {
    return "الموافقة " + formatAmount(approved) + " أعلى من المطلوب " + formatAmount(asked) + " — راجعها مع الشركة";
}

std::string nphiesPollText(const NphiesPollResult& result) {
    std::string text = "طُبّق " + std::to_string(result.applied) + " ردّ";
    if (result.infoRequests > 0) text += " · أسئلة من الشركات تنتظر الردّ: " + std::to_string(result.infoRequests);
    return tr(text);
}

bool NphiesService::recordPayerQuestion(const std::string& entity, std::int64_t id, const NphiesOutcome& question) {
    DataGateway& db = context_.db();
    const std::string text = question.requestedText.value_or("");
    const std::string askedAt = question.decidedAt.value_or("");
    const std::string ref = question.identifier.value_or("");
    const char* table = entity == "claim" ? "claims" : "prior_auths";
    return db.transaction([&] {
        if (queryInt(db,
                     "SELECT COUNT(*) FROM nphies_payer_requests WHERE entity = ? AND entity_id = ? AND "
                     "IFNULL(request_ref, '') = ? AND request_text = ? AND IFNULL(requested_at, '') = ?",
                     {entity, id, ref, text, askedAt}) > 0)
            return false;
        db.execute(
            "INSERT INTO nphies_payer_requests (entity, entity_id, request_ref, request_text, requested_at, status, "
            "received_at) VALUES (?, ?, ?, ?, ?, 'waiting', ?)",
            {entity, id, ref.empty() ? Value() : Value(ref), text, askedAt.empty() ? Value() : Value(askedAt),
             context_.nowText()});
        db.execute(std::string("UPDATE ") + table + " SET response_note = ? WHERE id = ?",
                   {payerQuestionNote(askedAt.substr(0, std::min<std::size_t>(askedAt.size(), 10)), text), id});
        return true;
    });
}

std::string payerQuestionNote(const std::string& askedOn, const std::string& text) {
    std::string note = "بانتظارك: تطلب الشركة معلومات إضافية";
    if (!askedOn.empty()) note += " (" + askedOn + ")";
    if (!text.empty()) note += ": " + text;
    return note + " — يُجاب عبر بوابة الشركة";
}

std::string pollRefusalText(const std::string& request, const std::string& reason) {
    return "ردّ على " + request + " لم يُطبَّق — " + reason;
}

FhirJson NphiesService::buildClaimMessageForView(std::int64_t claimId) {
    PreparedExchange exchange = prepareExchange();
    return buildClaimMessage(exchange.settings, exchange.builder, claimId);
}

GatewayOutcome NphiesService::sendClaim(std::int64_t claimId) {
    // A cancelled claim is no claim any more: nothing goes to the payer, whose answer would be ignored anyway.
    const Rows status = context_.db().query("SELECT status FROM claims WHERE id = ?", {claimId});
    if (!status.empty() && status.front().text("status") == "cancelled") throw BusinessRuleError(kNphiesCancelledClaim);
    PreparedExchange exchange = prepareExchange();
    const FhirJson bundle = buildClaimMessage(exchange.settings, exchange.builder, claimId);
    const std::vector<NphiesOutcome> outcomes =
        exchangeMessage(*exchange.transport, "claim-request", "claim", claimId, bundle);
    return applyImmediateReply("claim", claimId, outcomes);
}

GatewayOutcome NphiesService::sendPriorAuthorization(std::int64_t priorAuthId) {
    context_.requirePermission(kPriorAuthRight);
    PreparedExchange exchange = prepareExchange();
    const FhirJson bundle = buildPriorAuthMessage(exchange.settings, exchange.builder, priorAuthId);
    const std::vector<NphiesOutcome> outcomes =
        exchangeMessage(*exchange.transport, "priorauth-request", "prior_auth", priorAuthId, bundle);
    return applyImmediateReply("prior_auth", priorAuthId, outcomes);
}

GatewayOutcome NphiesService::applyImmediateReply(const std::string& entity, std::int64_t id,
                                                  const std::vector<NphiesOutcome>& outcomes) {
    const NphiesOutcome& first = outcomes.front();
    std::optional<GatewayOutcome> out;
    if (first.resourceType != "CommunicationRequest")
        out = entity == "claim" ? applyClaimReply(id, first, true) : applyPriorAuthReply(id, first);
    // The answer came and was read, but not taken: its log row says so.
    if (out && out->status == kNphiesRefusedReply)
        context_.db().execute("UPDATE nphies_messages SET status = 'refused' WHERE id = ?", {lastReplyLogId_});
    // A question of the payer in the reply is kept on the record, after the decision's note, so the user sees it.
    std::optional<std::string> asked;
    for (const NphiesOutcome& o : outcomes)
        if (o.resourceType == "CommunicationRequest") {
            recordPayerQuestion(entity, id, o);
            asked = payerQuestionNote(o.decidedAt.value_or("").substr(0, 10), o.requestedText.value_or(""));
        }
    if (!asked) return *out;
    if (!out || out->status == "submitted" || out->status == "pending" || out->status == "late")
        return {kNphiesInfoRequested, *asked};
    return {out->status, out->note.empty() ? *asked : out->note + " · " + *asked};
}

GatewayOutcome NphiesService::checkEligibility(const PatientCoverage& coverage, std::string_view serviceDate) {
    context_.requirePermission(kEligibilityRight);
    PreparedExchange exchange = prepareExchange();
    const std::int64_t coverageId = coverage.id.value_or(0);
    const FhirJson bundle = buildEligibilityMessage(exchange.builder, coverageId, serviceDate);
    const std::vector<NphiesOutcome> outcomes =
        exchangeMessage(*exchange.transport, "eligibility-request", "coverage", coverageId, bundle);
    const NphiesOutcome& first = outcomes.front();
    if (first.refusal) return {"error", *first.refusal};
    const std::string note = nphiesReplyNote(first);
    if (isNphiesError(first)) return {"error", note.empty() ? std::string(kNphiesErrorReply) : note};
    return {first.inforce.value_or(false) ? "eligible" : "not_eligible", note};
}

GatewayOutcome NphiesService::applyClaimReply(std::int64_t claimId, const NphiesOutcome& outcome, bool answersThisRequest) {
    DataGateway& db = context_.db();
    const std::string note = nphiesReplyNote(outcome);
    const Value noteValue = note.empty() ? Value() : Value(note);
    const GatewayOutcome late{"late", kNphiesLateReply};
    // The payer answered, so the claim went; what it answered cannot be taken as it stands. The claim is
    // marked sent with the refusal as its note and never goes again under the same identifier by itself:
    // the user records the payer's decision by hand or sends a corrected claim.
    if (outcome.refusal) {
        const std::int64_t changed = db.execute(
            "UPDATE claims SET status = 'submitted', submitted_at = COALESCE(submitted_at, ?), response_note = ? WHERE id = ? "
            "AND status IN ('queued', 'submitted')",
            {context_.nowText(), *outcome.refusal, claimId});
        if (changed == 0) return late;
        return {kNphiesRefusedReply, *outcome.refusal};
    }
    if (isNphiesError(outcome)) {
        const std::int64_t changed = db.execute(
            "UPDATE claims SET status = 'draft', response_note = ? WHERE id = ? AND status IN ('queued', 'submitted')",
            {noteValue, claimId});
        if (changed == 0) return late;
        return {"error", note.empty() ? std::string(kNphiesErrorReply) : note};
    }
    const std::optional<std::string> decision = nphiesDecision(outcome);
    if (outcome.outcome == "queued" || !decision) {
        const std::int64_t changed = db.execute(
            "UPDATE claims SET status = 'submitted', submitted_at = COALESCE(submitted_at, ?), response_note = ? "
            "WHERE id = ? AND status IN ('queued', 'submitted')",
            {context_.nowText(), noteValue, claimId});
        if (changed == 0) return late;
        return {"submitted", note.empty() ? std::string(kClaimQueuedNote) : note};
    }
    const std::string& adjudication = *decision;
    const std::string status = adjudication == "approved" ? "accepted" : adjudication == "partial" ? "partial" : "rejected";
    std::optional<GatewayOutcome> passedOver;
    std::optional<std::string> above, twice;
    std::string decidedStatus = status;
    const bool applied = db.transaction([&] {
        // Read inside the unit so that a shared company's commit re-checks the status it was applied from.
        const Rows current =
            db.query("SELECT status, claim_no, resubmission, total, vat, decided_at, approved_total FROM claims WHERE id = ?", {claimId});
        if (current.empty()) return false;
        const std::string from = current.front().text("status");
        if (from != "queued" && from != "submitted" && from != "accepted" && from != "partial" && from != "rejected")
            return false;
        // The payer's decisions are kept in the order it made them: an older one handed over after a newer one
        // never replaces it, and the same one again changes nothing.
        const std::optional<std::string> held = current.front().optionalText("decided_at");
        if (!answersThisRequest && held && outcome.decidedAt && *outcome.decidedAt <= *held) {
            passedOver = GatewayOutcome{
                "late", std::string(*outcome.decidedAt == *held ? kNphiesRepeatedReply : kNphiesOlderReply) + " (" + *held + ")"};
            return false;
        }
        // The decision is on one sending of the claim: the one its request names, else the latest. Its items
        // are those that sending carried, in the order it numbered them; an item a follow-up claims again is
        // that claim's, whatever this decision says of it.
        std::int64_t sending = current.front().integer("resubmission");
        if (outcome.requestIdentifier)
            for (std::int64_t r = 0; r <= current.front().integer("resubmission"); ++r)
                if (claimSentIdentifier(current.front().text("claim_no"), r) == *outcome.requestIdentifier) sending = r;
        std::vector<ClaimItemState> sent = claimItemStates(db, claimId);
        Halalas claimedHalalas = toHalalas(current.front().number("total")) + toHalalas(current.front().number("vat"));
        for (const ClaimItemState& i : sent)
            if (!i.inSending(sending)) claimedHalalas -= i.asked;
        std::erase_if(sent, [sending](const ClaimItemState& i) { return !i.inSending(sending); });
        const auto itemAt = [&sent](std::int64_t sequence) -> const ClaimItemState* {
            return sequence >= 1 && sequence <= static_cast<std::int64_t>(sent.size()) ? &sent[static_cast<std::size_t>(sequence - 1)]
                                                                                      : nullptr;
        };
        const double claimed = fromHalalas(claimedHalalas);
        double approved = 0;
        if (status == "accepted") approved = outcome.benefitTotal.value_or(claimed);
        else if (status == "partial") approved = outcome.benefitTotal.value_or(0);
        approved = roundToHalalas(approved);
        // What this decision grants the items claimed again is not taken twice: they stay refused here, what it
        // grants them is left out of the approved total, and the claim says so, to be settled with the payer.
        std::string claimedAgainIn;
        Halalas grantedAgain = 0;
        for (std::size_t k = 0; k < sent.size(); ++k) {
            const ClaimItemState& item = sent[k];
            if (!item.claimedAgain()) continue;
            claimedAgainIn = item.claimedAgainNo;
            if (status == "rejected") continue;
            if (const auto granted = outcome.itemBenefits.find(static_cast<std::int64_t>(k + 1)); granted != outcome.itemBenefits.end())
                grantedAgain += std::max<Halalas>(0, toHalalas(granted->second));
            else if (status == "accepted" && outcome.itemBenefits.empty())
                grantedAgain += item.asked;
        }
        std::string effective = status;
        Value storedNote = noteValue;
        if (grantedAgain > 0) {
            approved = fromHalalas(std::max<Halalas>(0, toHalalas(approved) - grantedAgain));
            effective = "partial";
            twice = claimedAgainText(fromHalalas(grantedAgain), claimedAgainIn);
            storedNote = note.empty() ? *twice : note + " · " + *twice;
        }
        // An approval above what was claimed is kept as the payer sent it, and said.
        if (toHalalas(approved) > toHalalas(claimed)) {
            above = approvedAboveAskedNote(approved, claimed);
            storedNote = storedNote.isNull() ? Value(*above) : Value(storedNote.toText() + " · " + *above);
        }
        const std::string now = context_.nowText();
        const std::int64_t changed = db.execute(
            "UPDATE claims SET status = ?, approved_total = ?, payer_ref = COALESCE(?, payer_ref), response_note = ?, "
            "submitted_at = COALESCE(submitted_at, ?), responded_at = ?, decided_at = COALESCE(?, decided_at) WHERE id = ? "
            "AND status IN ('queued', 'submitted', 'accepted', 'partial', 'rejected')",
            {effective, approved, outcome.identifier ? Value(*outcome.identifier) : Value(), storedNote, now, now,
             outcome.decidedAt ? Value(*outcome.decidedAt) : Value(), claimId});
        if (changed == 0) return false;
        decidedStatus = effective;
        // Each item keeps its own decision: the one the response gives it, else the claim's when that is
        // whole, else what its approved amount says against what was claimed for it. Amounts are rounded to
        // halalas once, as the claim's total is.
        for (const auto& [sequence, amount] : outcome.itemBenefits) {
            const ClaimItemState* item = itemAt(sequence);
            if (!item || item->claimedAgain()) continue;
            const Halalas granted = std::max<Halalas>(0, toHalalas(amount));
            std::string itemAdjudication = adjudication;
            if (const auto own = outcome.itemOutcomes.find(sequence); own != outcome.itemOutcomes.end()) {
                itemAdjudication = own->second;
            } else if (adjudication == "partial") {
                itemAdjudication = granted == 0 ? "rejected" : granted >= item->asked ? "approved" : "partial";
            }
            db.execute("UPDATE claim_items SET approved_amount = ?, adjudication = ? WHERE claim_id = ? AND seq = ?",
                       {fromHalalas(granted), itemAdjudication, claimId, item->seq});
        }
        // A refusal of the whole claim refuses each item it carried that no follow-up claims, so none of them
        // stays approved on a claim approved nothing.
        if (status == "rejected")
            for (const ClaimItemState& item : sent)
                if (!item.claimedAgain() && !outcome.itemBenefits.count(&item - sent.data() + 1))
                    db.execute("UPDATE claim_items SET approved_amount = 0, adjudication = 'rejected' WHERE claim_id = ? AND seq = ?",
                               {claimId, item.seq});
        return true;
    });
    if (passedOver) return *passedOver;
    if (!applied) return late;
    return {decidedStatus, note, twice ? twice : above};
}

GatewayOutcome NphiesService::applyPriorAuthReply(std::int64_t priorAuthId, const NphiesOutcome& outcome) {
    DataGateway& db = context_.db();
    const std::string note = nphiesReplyNote(outcome);
    const Value noteValue = note.empty() ? Value() : Value(note);
    const GatewayOutcome late{"late", kNphiesLateReply};
    // As a claim's: the request went and was answered, so it waits for the decision entered by hand.
    if (outcome.refusal) {
        const std::int64_t changed = db.execute(
            "UPDATE prior_auths SET status = 'pending', response_note = ? WHERE id = ? AND status IN ('draft', 'sent', 'pending')",
            {*outcome.refusal, priorAuthId});
        if (changed == 0) return late;
        return {kNphiesRefusedReply, *outcome.refusal};
    }
    if (isNphiesError(outcome)) {
        const std::int64_t changed = db.execute(
            "UPDATE prior_auths SET response_note = ? WHERE id = ? AND status IN ('draft', 'sent', 'pending')",
            {noteValue, priorAuthId});
        if (changed == 0) return late;
        return {"error", note.empty() ? std::string(kNphiesErrorReply) : note};
    }
    const std::optional<std::string> decision = nphiesDecision(outcome);
    if (outcome.outcome == "queued" || !decision) {
        const std::int64_t changed = db.execute(
            "UPDATE prior_auths SET status = 'pending', response_note = ? WHERE id = ? AND status IN ('draft', 'sent', "
            "'pending')",
            {noteValue, priorAuthId});
        if (changed == 0) return late;
        return {"pending", note.empty() ? std::string(kPriorAuthQueuedNote) : note};
    }
    const std::string& adjudication = *decision;
    const std::string status = adjudication == "approved" ? "approved" : adjudication == "partial" ? "partial" : "rejected";
    // The payer's own number, else the response's identifier; never one made up here.
    std::optional<std::string> ref;
    if (status != "rejected") {
        if (outcome.preAuthRef && !nphiesTrim(*outcome.preAuthRef).empty()) ref = outcome.preAuthRef;
        else if (outcome.identifier && !nphiesTrim(*outcome.identifier).empty()) ref = outcome.identifier;
    } else if (outcome.preAuthRef && !nphiesTrim(*outcome.preAuthRef).empty()) {
        ref = outcome.preAuthRef;
    }
    const Rows current = db.query("SELECT status, total_requested, decided_at FROM prior_auths WHERE id = ?", {priorAuthId});
    if (current.empty()) return late;
    // As a claim's: a decision older than the one held, or the same one again, is passed over and said.
    const std::string held = current.front().text("status");
    const std::optional<std::string> heldAt = current.front().optionalText("decided_at");
    if ((held == "approved" || held == "partial" || held == "rejected") && heldAt && outcome.decidedAt &&
        *outcome.decidedAt <= *heldAt)
        return {"late", std::string(*outcome.decidedAt == *heldAt ? kNphiesRepeatedReply : kNphiesOlderReply) + " (" + *heldAt + ")"};
    const double requested = current.front().number("total_requested");
    std::optional<std::string> above;
    std::string stored = note;
    if (status != "rejected" && outcome.benefitTotal && toHalalas(*outcome.benefitTotal) > toHalalas(requested)) {
        above = approvedAboveAskedNote(*outcome.benefitTotal, requested);
        stored = note.empty() ? *above : note + " · " + *above;
    }
    PriorAuthReply reply{status, outcome.benefitTotal, outcome.preAuthPeriodEnd,
                         stored.empty() ? std::nullopt : std::optional<std::string>(stored), ref, outcome.itemBenefits,
                         outcome.itemQuantities, outcome.decidedAt};
    if (!writePriorAuthReply(context_, priorAuthId, reply, false)) return late;
    return {status, note, above};
}

FhirMessageBuilder NphiesService::makeBuilder(const NphiesSettings& settings, RandomBytesSource random) const {
    return FhirMessageBuilder(settings.providerIdentity(), context_.now(), std::move(random));
}

Row NphiesService::requireRow(std::string_view sql, const Args& args) {
    Rows rows = context_.db().query(sql, args);
    if (rows.empty()) throw NphiesException(kNphiesRowNotFound);
    return std::move(rows.front());
}

CoverageParties NphiesService::loadCoverageParties(std::int64_t coverageId) {
    CoverageParties out;
    out.coverage = requireRow(
        "SELECT c.*, i.policy_no, k.name AS class_name FROM patient_coverages c LEFT JOIN insurance_policies i ON "
        "i.id = c.policy_id LEFT JOIN policy_classes k ON k.id = c.class_id WHERE c.id = ?",
        {coverageId});
    out.patient = requireRow("SELECT * FROM patients WHERE id = ?", {out.coverage["patient_id"]});
    out.payer = requireRow("SELECT * FROM payers WHERE id = ?", {out.coverage["payer_id"]});
    return out;
}

std::optional<Row> NphiesService::loadVisitDoctor(std::optional<std::int64_t> visitId, const NphiesSettings& settings) {
    if (!visitId) return std::nullopt;
    const Rows rows = context_.db().query(
        "SELECT d.*, c.specialty AS clinic_specialty FROM visits v JOIN doctors d ON d.id = v.doctor_id LEFT JOIN "
        "clinics c ON c.id = v.clinic_id WHERE v.id = ?",
        {*visitId});
    if (rows.empty()) return std::nullopt;
    const Row& doctor = rows.front();
    return withColumn(doctor, "practice_code", settings.practiceCodeFor(doctor.optionalText("clinic_specialty")));
}

std::optional<Row> NphiesService::loadVisitRow(std::optional<std::int64_t> visitId) {
    if (!visitId) return std::nullopt;
    Rows rows = context_.db().query("SELECT * FROM visits WHERE id = ?", {*visitId});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

FhirJson NphiesService::buildClaimMessage(const NphiesSettings& settings, FhirMessageBuilder& builder, std::int64_t claimId) {
    DataGateway& db = context_.db();
    const Row claim = requireRow("SELECT * FROM claims WHERE id = ?", {claimId});
    const CoverageParties parties = loadCoverageParties(claim.integer("coverage_id"));
    const std::optional<std::int64_t> visitId = idOrNone(claim["visit_id"]);
    ClaimMessageParts parts{.claimType = claim.text("claim_type"),
                            .coverage = parties.coverage,
                            .doctor = loadVisitDoctor(visitId, settings),
                            .diagnoses = db.query("SELECT * FROM claim_diagnoses WHERE claim_id = ? ORDER BY seq", {claimId}),
                            .resourceId = "cl-" + std::to_string(claimId),
                            .identifierValue = claimSentIdentifier(claim.text("claim_no"), claim.integer("resubmission")),
                            // An item a follow-up claims again goes in that claim alone: the sendings made
                            // after it leave it out.
                            .items = withMedicationCodes(
                                db, db.query("SELECT * FROM claim_items i WHERE claim_id = ? AND " + sqlItemInSending() + " ORDER BY seq",
                                             {claimId, claim.integer("resubmission")})),
                            .patient = parties.patient,
                            .payer = parties.payer,
                            .use = "claim",
                            .visit = loadVisitRow(visitId)};
    // A corrected claim sent again after the payer refused it names the sending it replaces.
    if (const std::int64_t resent = claim.integer("resubmission"); resent > 0) {
        parts.relatedClaimIdentifier = claimSentIdentifier(claim.text("claim_no"), resent - 1);
    } else if (const std::optional<std::int64_t> first = idOrNone(claim["related_claim_id"])) {
        // The refused items of a partly accepted claim, claimed again: the new claim names the sending the
        // payer decided them on.
        const Rows prior = db.query("SELECT claim_no, resubmission FROM claims WHERE id = ?", {*first});
        if (!prior.empty())
            parts.relatedClaimIdentifier = claimSentIdentifier(prior.front().text("claim_no"), prior.front().integer("resubmission"));
    }
    if (const std::optional<std::int64_t> authId = idOrNone(claim["prior_auth_id"])) {
        const Rows auth = db.query("SELECT payer_ref FROM prior_auths WHERE id = ?", {*authId});
        if (!auth.empty()) parts.preAuthRef = auth.front().optionalText("payer_ref");
    }
    const FhirJson focus = builder.buildClaim(parts);
    std::vector<FhirJson> further = {builder.buildProviderOrganization(), builder.buildPayerOrganization(parties.payer),
                                     builder.buildPatient(parties.patient),
                                     builder.buildCoverage(parties.coverage, parties.payer)};
    if (parts.doctor) further.push_back(builder.buildPractitioner(*parts.doctor));
    if (parts.visit) further.push_back(builder.buildEncounter(*parts.visit, parts.use, parts.claimType));
    return builder.buildMessageBundle("claim-request", focus, further, parties.payer.text("nphies_id"));
}

FhirJson NphiesService::buildPriorAuthMessage(const NphiesSettings& settings, FhirMessageBuilder& builder,
                                              std::int64_t priorAuthId) {
    DataGateway& db = context_.db();
    const Row auth = requireRow("SELECT * FROM prior_auths WHERE id = ?", {priorAuthId});
    const CoverageParties parties = loadCoverageParties(auth.integer("coverage_id"));
    const std::optional<std::int64_t> visitId = idOrNone(auth["visit_id"]);
    // The whole amount is asked of the payer, with the tax the service's rate puts on it. The item's own columns
    // are named one by one: with "i.*" its empty std_code would come first and hide the catalogue's code that
    // stands in for it.
    Rows items = withMedicationCodes(db, db.query(
        "SELECT i.id, i.prior_auth_id, i.order_id, i.service_id, i.qty, i.amount, i.approved_qty, i.approved_amount, "
        "i.status, i.reason_code, s.std_system, COALESCE(i.std_code, s.std_code) AS std_code, s.name AS display, o.tooth_no, "
        "i.amount AS net, i.amount * COALESCE(s.vat_rate, 0) / 100.0 AS vat, 0 AS patient_share, i.amount AS payer_share, "
        "CASE WHEN i.qty > 0 THEN i.amount / i.qty ELSE i.amount END AS unit_price FROM prior_auth_items i JOIN "
        "service_catalog s ON s.id = i.service_id LEFT JOIN visit_orders o ON o.id = i.order_id WHERE i.prior_auth_id = ? "
        "ORDER BY i.id",
        {priorAuthId}));
    Rows diagnoses;
    std::string claimType = "professional";
    if (visitId) {
        diagnoses = db.query("SELECT * FROM visit_diagnoses WHERE visit_id = ? ORDER BY is_primary DESC, id", {*visitId});
        const Rows specialty = db.query(
            "SELECT c.specialty FROM visits v LEFT JOIN clinics c ON c.id = v.clinic_id WHERE v.id = ?", {*visitId});
        const std::string s = specialty.empty() ? std::string() : specialty.front().text("specialty");
        if (s == "dental") claimType = "oral";
        else if (s == "eye") claimType = "vision";
    }
    const std::optional<Row> visit = loadVisitRow(visitId);
    // A stay's request is institutional, as the claim for the same stay is; one asking only for medications
    // is a pharmacy request.
    if (visit && visit->text("visit_type") == "inpatient") claimType = "institutional";
    else if (!items.empty() &&
             std::all_of(items.begin(), items.end(), [](const Row& item) { return item.text("std_system") == "sfda"; }))
        claimType = "pharmacy";
    ClaimMessageParts parts{.claimType = claimType,
                            .coverage = parties.coverage,
                            .doctor = loadVisitDoctor(visitId, settings),
                            .diagnoses = std::move(diagnoses),
                            .resourceId = "pa-" + std::to_string(priorAuthId),
                            .identifierValue = auth.text("auth_no"),
                            .items = std::move(items),
                            .patient = parties.patient,
                            .payer = parties.payer,
                            .use = "preauthorization",
                            .visit = visit,
                            .supportingInfo = auth.optionalText("justification"),
                            .chiefComplaint = visit ? visit->optionalText("chief_complaint") : std::nullopt};
    const FhirJson focus = builder.buildClaim(parts);
    std::vector<FhirJson> further = {builder.buildProviderOrganization(), builder.buildPayerOrganization(parties.payer),
                                     builder.buildPatient(parties.patient),
                                     builder.buildCoverage(parties.coverage, parties.payer)};
    if (parts.doctor) further.push_back(builder.buildPractitioner(*parts.doctor));
    if (parts.visit) further.push_back(builder.buildEncounter(*parts.visit, parts.use, parts.claimType));
    return builder.buildMessageBundle("priorauth-request", focus, further, parties.payer.text("nphies_id"));
}

FhirJson NphiesService::buildEligibilityMessage(FhirMessageBuilder& builder, std::int64_t coverageId,
                                                std::string_view serviceDate) {
    const CoverageParties parties = loadCoverageParties(coverageId);
    return tesvar::buildEligibilityMessage(builder, parties.coverage, parties.patient, parties.payer, serviceDate,
                                           context_.now());
}

}  // namespace tesvar
