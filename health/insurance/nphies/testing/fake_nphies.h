#pragma once
// A fake NPHIES platform (or intermediary) on 127.0.0.1 over TLS, for the transport and gateway tests. Its
// server certificate comes from the shared test authority; direct mode asks for the facility's client
// certificate signed by the facility authority made here, intermediary mode for the configured key header
// (401 with a text body otherwise). Each request is checked by the bundle rules and recorded; replies are
// routed by the MessageHeader's event and scripted per test, including the broken answers a real network
// gives (HTML errors, empty or cut bodies, stalls, wrong types, invalid UTF-8).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/testing/loopback_https_service.h"
#include "health/insurance/nphies/fhir_message_builder.h"

namespace tesvar::testing {

// A client certificate for the facility and the authority that signed it; the key is AES-encrypted with
// the password.
struct FacilityCertificates {
    std::string caFile;
    std::string certFile;
    std::string keyFile;  // mode 0600
    std::string password;
};
// `name` keeps several sets apart in one folder; each call makes its own authority.
FacilityCertificates makeFacilityCertificates(const std::filesystem::path& folder, const std::string& password,
                                              const std::string& name = "facility");

struct FakeNphiesRequest {
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string event;                  // eventCoding.code
    std::vector<std::string> problems;  // what the bundle rules found
    std::string header(const std::string& name) const;  // "" when missing; names compared without case
    int headerCount(const std::string& name) const;
};

// One scripted ClaimResponse (claim or prior authorisation).
struct FakeClaimResponse {
    std::string outcome = "complete";
    std::optional<std::string> adjudication = "approved";
    std::optional<double> benefit = 80.456;
    std::optional<std::string> identifier = "PAYER-1";
    std::optional<std::string> preAuthRef = std::nullopt;
    std::optional<std::string> preAuthPeriodEnd = std::nullopt;
    std::map<std::int64_t, double> items = {};
    std::optional<std::string> disposition = std::nullopt;
    std::vector<std::pair<std::string, std::string>> errors = {};  // code, display
    std::optional<std::string> created = std::nullopt;              // ClaimResponse.created
    std::string currency = "SAR";                                   // of every amount
};

// A payer's request for more information (CommunicationRequest) about a claim or prior authorisation.
struct FakeInfoRequest {
    std::string text = "Please send the operative report";
    std::string authoredOn = "2024-05-17T10:15:00+03:00";
    std::string identifier = "CR-77";
};

// How the header of a reply a poll carries in its own message Bundle stands to the request it answers.
enum class FakeCarriedHeader {
    matching,       // answers the last request received for the identifier, from its receiver to its sender
    otherMessage,   // answers a message never sent
    otherSender,    // sent by another payer
    otherReceiver,  // addressed to another facility
};

enum class FakeNphiesFailure {
    none,
    fatalError,     // MessageHeader response "fatal-error" with an OperationOutcome
    bundleWith500,  // the scripted reply, with HTTP 500
    empty200,
    html502,
    longText,       // 1 000 characters of text, HTTP 400
    entryNotList,   // "entry": {}
    invalidUtf8,
    stall,          // holds the answer until the fake is stopped
    cutMidBody,     // announces a body and drops the connection halfway
    oversized,      // a 9 MiB body
};

class FakeNphies : public LoopbackHttpsService {
public:
    enum class Mode { direct, intermediary };
    // Direct: requires a client certificate of `trustedClients`' authority. Intermediary: requires the
    // header `authName: authValue`.
    FakeNphies(const std::filesystem::path& folder, Mode mode, const FacilityCertificates& trustedClients = {},
               std::string authName = {}, std::string authValue = {});
    ~FakeNphies() override;

    std::string url(const std::string& path = "/$process-message") const;

    void setEligibility(std::optional<bool> inforce, std::optional<std::string> disposition = std::nullopt);
    void setClaimResponse(FakeClaimResponse response);
    void setFailure(FakeNphiesFailure failure);
    // The same Claim identifier twice gets an error reply.
    void setDuplicateDetection(bool on);
    // A reply the next poll hands over, for the claim or prior authorisation with that identifier ("CL12",
    // "PA7"). Every poll reply also carries a PaymentReconciliation and a CoverageEligibilityResponse, which
    // a client must pass over; a poll empties the queue.
    void queuePollReply(std::string requestIdentifier, FakeClaimResponse response);
    // A reply the next poll hands over inside a message Bundle of its own, which the poll's Task output
    // points to, the way the platform delivers a payer's late answer; its header as told.
    void queueCarriedPollReply(std::string requestIdentifier, FakeClaimResponse response,
                               FakeCarriedHeader header = FakeCarriedHeader::matching);

    // A question the next poll hands over (carried in a message Bundle of its own when `carried`), or that the
    // next claim or prior-authorisation reply carries beside its ClaimResponse.
    void queueInfoRequest(std::string requestIdentifier, FakeInfoRequest request, bool carried = false);
    void setReplyInfoRequest(std::optional<FakeInfoRequest> request);

    // Every further valid request is answered with the Bundle this makes of it (the request's header id and
    // Claim at hand), for replies shaped as a test needs them; an empty function ends it.
    using ReplyMaker = std::function<FhirJson(const FhirJson& request)>;
    void setReplyMaker(ReplyMaker maker);

    std::vector<FakeNphiesRequest> requests() const;

private:
    struct Answer {
        int status = 200;
        std::string contentType = "application/fhir+json";
        std::string body;
        bool cut = false;
        bool stall = false;
    };
    Answer answer(FakeNphiesRequest& request);
    void releaseStalled();

    Mode mode_;
    std::string authName_, authValue_;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::vector<FakeNphiesRequest> requests_;
    std::optional<bool> inforce_ = true;
    std::optional<std::string> eligibilityDisposition_;
    FakeClaimResponse claimResponse_;
    FakeNphiesFailure failure_ = FakeNphiesFailure::none;
    bool duplicates_ = false;
    std::vector<std::string> seenClaims_;
    std::vector<std::pair<std::string, FakeClaimResponse>> pollQueue_;
    struct Carried {
        std::string identifier;
        FakeClaimResponse response;
        FakeCarriedHeader header;
    };
    std::vector<Carried> carriedQueue_;
    struct Asked {
        std::string identifier;
        FakeInfoRequest request;
        bool carried = false;
    };
    std::vector<Asked> infoQueue_;
    std::optional<FakeInfoRequest> replyInfoRequest_;
    // Per Claim identifier, the header of the last request received for it.
    std::map<std::string, nlohmann::ordered_json> requestHeaders_;
    ReplyMaker replyMaker_;
};

}  // namespace tesvar::testing
