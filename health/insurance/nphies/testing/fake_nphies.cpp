/*
 * Plays the NPHIES side of an exchange for tests: it makes client certificates, accepts POSTs over
 * TLS and answers with FHIR message Bundles built from scripted state. A request goes from the
 * POST handler into answer(), which checks the key header, parses the body, runs the bundle rules
 * and picks a refusal, a scripted failure, a reply maker's Bundle, a poll reply or a claim or
 * eligibility reply. The handler then records the request with what answer() wrote into it, before
 * it stalls, cuts or sends. Setters change the script under mutex_, which answer() holds while
 * reading it.
 */
#include "health/insurance/nphies/testing/fake_nphies.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "health/insurance/nphies/testing/nphies_bundle_rules.h"

namespace tesvar::testing {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("facility certificate: ") + what);
}

// `value` is in OpenSSL's extension configuration syntax. "hash" is computed from the subject's
// public key and "keyid" is taken from the issuer, so `cert` needs its key, and `issuer` its key
// identifier, before this call.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so this one has to be freed here. The free stands before the
    // check so that a throw does not leak it.
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    check(added == 1, "extension");
}

// With no issuer the certificate signs itself and becomes an authority; otherwise it is an end
// certificate for TLS clients, signed with issuerKey. The order matters: the subject name must be
// set before a self-signed certificate copies it as issuer, the public key before its hash is
// taken, and the signature comes last because it covers everything else.
CertPtr certificate(EVP_PKEY* key, const char* name, long serial, X509* issuer, EVP_PKEY* issuerKey) {
    CertPtr cert(X509_new(), &X509_free);
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_ext_key_usage, "clientAuth");
    }
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

// A file created here gets mode 0600, because fopen asks for 0666 and the umask removes the group
// and other bits; an existing file keeps its mode. The umask belongs to the whole process, so it
// is put back straight after the open.
void writeText(const std::filesystem::path& path, const std::function<bool(FILE*)>& write) {
    const mode_t previous = ::umask(077);
    FILE* f = std::fopen(path.c_str(), "w");
    ::umask(previous);
    check(f != nullptr, "cannot write");
    const bool ok = write(f);
    // fclose stands first in the condition, so the file is closed even when `write` failed, and an
    // error met while flushing the buffer counts too.
    check(std::fclose(f) == 0 && ok, "cannot write");
}

using json = nlohmann::ordered_json;

json coding(const std::string& system, const std::string& code) {
    return json{{"coding", json::array({json{{"system", system}, {"code", code}}})}};
}

// The reply's header answers the request's header by its id, as the platform's do.
json header(const std::string& event, const std::string& code, const std::string& answers) {
    return json{{"fullUrl", "urn:uuid:3e1f8c2a-8d4b-4f6e-a1c3-7b9d2e4f6a8c"},
                {"resource",
                 {{"resourceType", "MessageHeader"},
                  {"id", "3e1f8c2a-8d4b-4f6e-a1c3-7b9d2e4f6a8c"},
                  {"eventCoding", {{"system", "http://nphies.sa/terminology/CodeSystem/ksa-message-events"}, {"code", event}}},
                  {"response", {{"identifier", answers}, {"code", code}}}}}};
}

json issuesOutcome(const std::vector<std::string>& problems) {
    json issues = json::array();
    for (const std::string& p : problems)
        issues.push_back(json{{"severity", "error"}, {"code", "invalid"}, {"details", {{"text", p}}}});
    return json{{"fullUrl", "http://nphies.sa/OperationOutcome/oo-invalid"},
                {"resource", {{"resourceType", "OperationOutcome"}, {"id", "oo-invalid"}, {"issue", std::move(issues)}}}};
}

// Id and timestamp are constants, which keeps replies repeatable. A poll that nests several of
// these Bundles therefore has to overwrite their ids.
json replyBundle(json entries) {
    return json{{"resourceType", "Bundle"},
                {"id", "b1c2e9a4-5f3d-4c1e-9a7b-1d2e3f4a5b6c"},
                {"type", "message"},
                {"timestamp", "2024-05-17T09:00:05+03:00"},
                {"entry", std::move(entries)}};
}

json infoRequestResource(const FakeInfoRequest& r, const std::string& about) {
    return json{{"resourceType", "CommunicationRequest"},
                {"id", "comreq-1"},
                {"identifier", json::array({json{{"system", "http://payer.example/communicationrequest"}, {"value", r.identifier}}})},
                {"status", "active"},
                {"about", json::array({json{{"type", "Claim"}, {"identifier", {{"value", about}}}}})},
                {"authoredOn", r.authoredOn},
                {"payload", json::array({json{{"contentString", r.text}}})}};
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// An unset optional leaves its member out of the JSON instead of writing null. A duplicate
// overrides the script: the outcome becomes "error", BV-00027 replaces the scripted errors, and
// adjudication and total are left out, while the other scripted members stay.
json claimResponseResource(const FakeClaimResponse& s, const std::string& claimIdentifier, bool duplicate) {
    json resource{{"resourceType", "ClaimResponse"}, {"id", "cr-501"}};
    std::vector<std::pair<std::string, std::string>> errors = s.errors;
    if (duplicate) errors = {{"BV-00027", "Duplicate claim"}};
    if (s.adjudication && !duplicate)
        resource["extension"] = json::array({json{{"url", "http://nphies.sa/fhir/ksa/nphies-fs/StructureDefinition/extension-adjudication-outcome"},
                                                  {"valueCodeableConcept", coding("http://nphies.sa/terminology/CodeSystem/adjudication-outcome", *s.adjudication)}}});
    if (s.identifier) resource["identifier"] = json::array({json{{"system", "http://payer.example/claimresponse"}, {"value", *s.identifier}}});
    resource["status"] = "active";
    resource["request"] = {{"type", "Claim"}, {"identifier", {{"value", claimIdentifier}}}};
    resource["outcome"] = duplicate ? "error" : s.outcome;
    if (s.disposition) resource["disposition"] = *s.disposition;
    if (!s.items.empty()) {
        json items = json::array();
        for (const auto& [seq, amount] : s.items)
            items.push_back({{"itemSequence", seq},
                             {"adjudication", json::array({json{{"category", coding("http://terminology.hl7.org/CodeSystem/adjudication", "benefit")},
                                                                {"amount", {{"value", amount}, {"currency", s.currency}}}}})}});
        resource["item"] = items;
    }
    if (s.benefit && !duplicate)
        resource["total"] = json::array({json{{"category", coding("http://terminology.hl7.org/CodeSystem/adjudication", "benefit")},
                                              {"amount", {{"value", *s.benefit}, {"currency", s.currency}}}}});
    if (s.created) resource["created"] = *s.created;
    if (s.preAuthRef) resource["preAuthRef"] = *s.preAuthRef;
    if (s.preAuthPeriodEnd) resource["preAuthPeriod"] = {{"end", *s.preAuthPeriodEnd}};
    if (!errors.empty()) {
        json list = json::array();
        for (const auto& [code, display] : errors)
            list.push_back({{"code", {{"coding", json::array({json{{"code", code}, {"display", display}}})}}}});
        resource["error"] = list;
    }
    return resource;
}

// Maps a request event to its answer: "priorauth-request" becomes "priorauth-response". A code
// without "-request", the empty one included, comes back unchanged.
std::string responseEvent(const std::string& event) {
    const auto at = event.rfind("-request");
    return at == std::string::npos ? event : event.substr(0, at) + "-response";
}

}  // namespace

FacilityCertificates makeFacilityCertificates(const std::filesystem::path& folder, const std::string& password,
                                              const std::string& name) {
    // The authority's key is not written out, so nothing more can be signed with it after the
    // return, and certificates from two calls do not verify against each other's caFile.
    KeyPtr caKey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    check(caKey && key, "key generation");
    const CertPtr ca = certificate(caKey.get(), "Facility Test Authority", 11, nullptr, nullptr);
    const CertPtr leaf = certificate(key.get(), "10000 Dar Al Shifa", 12, ca.get(), caKey.get());
    FacilityCertificates out{(folder / (name + "-ca.pem")).string(), (folder / (name + "-cert.pem")).string(),
                             (folder / (name + "-key.pem")).string(), password};
    writeText(out.caFile, [&](FILE* f) { return PEM_write_X509(f, ca.get()) == 1; });
    writeText(out.certFile, [&](FILE* f) { return PEM_write_X509(f, leaf.get()) == 1; });
    writeText(out.keyFile, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), EVP_aes_256_cbc(),
                                    reinterpret_cast<const unsigned char*>(password.data()),
                                    static_cast<int>(password.size()), nullptr, nullptr) == 1;
    });
    return out;
}

// Returns the first match in the order received. A missing header and an empty one both give "",
// so headerCount() is needed to tell them apart.
std::string FakeNphiesRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(name)) return v;
    return {};
}

int FakeNphiesRequest::headerCount(const std::string& name) const {
    return static_cast<int>(std::count_if(headers.begin(), headers.end(),
                                          [&](const auto& h) { return lower(h.first) == lower(name); }));
}

// In direct mode the facility authority's file goes to the base as its client CA; in intermediary
// mode that path stays empty and answer() checks the key header instead.
FakeNphies::FakeNphies(const std::filesystem::path& folder, Mode mode, const FacilityCertificates& trustedClients,
                       std::string authName, std::string authValue)
    : LoopbackHttpsService(folder, "fake NPHIES",
                           {.clientCaFile = mode == Mode::direct ? trustedClients.caFile : std::string()}),
      mode_(mode),
      authName_(std::move(authName)),
      authValue_(std::move(authValue)) {
    server().set_payload_max_length(16u * 1024u * 1024u);
    server().Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        FakeNphiesRequest r;
        r.path = req.path;
        r.headers = sentHeaders(req);
        r.body = req.body;
        // answer() locks mutex_ itself, so it has to run before the lock below; a std::mutex
        // cannot be locked twice by one thread. Recording follows it so that the stored copy holds
        // the event and problems it found. Requests refused with 401 or 400 are recorded too.
        Answer a = answer(r);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
        }
        if (a.stall) {
            // The wait gives mutex_ up while it sleeps, so other requests and the setters go on
            // during a stall. If stopping_ is already set, the handler passes at once.
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return stopping_; });
            res.status = 503;
            return;
        }
        res.status = a.status;
        if (a.cut) {
            // The full size is announced but half is written: for a body of 1001 bytes the client
            // is told 1001 and gets 500. The next call has a non-zero offset and returns false, on
            // which httplib drops the connection. `half` is captured by value because the provider
            // runs after this handler has returned.
            const std::string half = a.body.substr(0, a.body.size() / 2);
            res.set_content_provider(a.body.size(), a.contentType, [half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == 0) sink.write(half.data(), half.size());
                return offset == 0;
            });
            return;
        }
        res.set_content(a.body, a.contentType);
    });
    start();
}

FakeNphies::~FakeNphies() {
    // A stalled handler leaves its wait only once stopping_ is set, so the release goes before
    // stop(). Both belong here, because by the time the base destructor runs, mutex_ and released_
    // are already destroyed.
    releaseStalled();
    stop();
}

// The flag is set under the mutex so that a handler between testing it and falling asleep cannot
// miss the wake-up. It is not reset afterwards.
void FakeNphies::releaseStalled() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
}

std::string FakeNphies::url(const std::string& path) const { return baseUrl() + path; }

void FakeNphies::setEligibility(std::optional<bool> inforce, std::optional<std::string> disposition) {
    std::lock_guard lock(mutex_);
    inforce_ = inforce;
    eligibilityDisposition_ = std::move(disposition);
}

void FakeNphies::setClaimResponse(FakeClaimResponse response) {
    std::lock_guard lock(mutex_);
    claimResponse_ = std::move(response);
}

// Holds for later requests until set to none again. The key check and the JSON parse come earlier
// in answer(), so their 401 and 400 win over it.
void FakeNphies::setFailure(FakeNphiesFailure failure) {
    std::lock_guard lock(mutex_);
    failure_ = failure;
}

void FakeNphies::queuePollReply(std::string requestIdentifier, FakeClaimResponse response) {
    std::lock_guard lock(mutex_);
    pollQueue_.emplace_back(std::move(requestIdentifier), std::move(response));
}

// The header kind is applied when the poll is answered, so the claim it refers to may still arrive
// after this call.
void FakeNphies::queueCarriedPollReply(std::string requestIdentifier, FakeClaimResponse response, FakeCarriedHeader header) {
    std::lock_guard lock(mutex_);
    carriedQueue_.push_back({std::move(requestIdentifier), std::move(response), header});
}

void FakeNphies::queueInfoRequest(std::string requestIdentifier, FakeInfoRequest request, bool carried) {
    std::lock_guard lock(mutex_);
    infoQueue_.push_back({std::move(requestIdentifier), std::move(request), carried});
}

void FakeNphies::setReplyInfoRequest(std::optional<FakeInfoRequest> request) {
    std::lock_guard lock(mutex_);
    replyInfoRequest_ = std::move(request);
}

// Identifiers are noted in seenClaims_ even while this is off, so switching it on also catches
// repeats of claims answered earlier.
void FakeNphies::setDuplicateDetection(bool on) {
    std::lock_guard lock(mutex_);
    duplicates_ = on;
}

// answer() calls the maker with mutex_ held, so the maker must not call a setter or requests() on
// this object: that would deadlock.
void FakeNphies::setReplyMaker(ReplyMaker maker) {
    std::lock_guard lock(mutex_);
    replyMaker_ = std::move(maker);
}

std::vector<FakeNphiesRequest> FakeNphies::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// The mode and key settings do not change after construction, so they are read without the lock.
// The key header must occur exactly once with exactly the configured value, and an empty authName_
// refuses all requests in intermediary mode. A 401 leaves event and problems empty, since nothing
// has been parsed yet.
FakeNphies::Answer FakeNphies::answer(FakeNphiesRequest& r) {
    if (mode_ == Mode::intermediary && (authName_.empty() || r.header(authName_) != authValue_ || r.headerCount(authName_) != 1))
        return {401, "text/plain", "Unauthorized: missing or wrong API key"};
    json bundle;
    try {
        bundle = json::parse(r.body);
    } catch (const std::exception&) {
        r.problems.push_back("the body is no JSON");
        return {400, "text/plain", "Bad request"};
    }
    r.problems = nphiesBundleProblems(bundle);
    try {
        r.event = bundle.at("entry").at(0).at("resource").at("eventCoding").at("code").get<std::string>();
    } catch (const std::exception&) {
        r.problems.push_back("no eventCoding.code");
    }
    std::string answers = "00000000-0000-4000-8000-000000000000";
    try {
        answers = bundle.at("entry").at(0).at("resource").at("id").get<std::string>();
    } catch (const std::exception&) {
    }
    // Held until the function returns, so that the queues are read and emptied as one step: two
    // polls at once cannot both hand over the same queued reply.
    std::lock_guard lock(mutex_);
    const std::string event = responseEvent(r.event);
    // Remembers the message header per Claim identifier, so that a later poll can answer that very
    // message. This comes before refusals and failures, so a claim that met a stall or a 502 can
    // still be answered by a poll. A resent identifier replaces the header.
    try {
        for (const json& entry : bundle.at("entry"))
            if (entry.at("resource").value("resourceType", "") == "Claim")
                requestHeaders_[entry.at("resource").at("identifier").at(0).value("value", "")] = bundle.at("entry").at(0).at("resource");
    } catch (const std::exception&) {
    }
    // Hides the free function of the same name and fills in this request's id. Carried messages
    // below use the qualified name because they answer an earlier request.
    const auto header = [&answers](const std::string& e, const std::string& code) { return ::tesvar::testing::header(e, code, answers); };
    // A request the platform would refuse is refused here too, so that no test passes on a message the
    // real exchange turns away.
    if (!r.problems.empty() && failure_ == FakeNphiesFailure::none)
        return {200, "application/fhir+json", replyBundle(json::array({header(event, "fatal-error"), issuesOutcome(r.problems)})).dump()};
    // With a failure set, a request with problems gets here too, and its problems are still
    // recorded. bundleWith500 and cutMidBody fall to the default, because they alter the normal
    // reply once it is built.
    switch (failure_) {
    case FakeNphiesFailure::empty200: return {200, "application/fhir+json", ""};
    case FakeNphiesFailure::html502:
        return {502, "text/html", "<html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1></body></html>"};
    case FakeNphiesFailure::longText: return {400, "text/plain", std::string(1000, 'x')};
    case FakeNphiesFailure::entryNotList:
        return {200, "application/fhir+json", R"({"resourceType":"Bundle","type":"message","entry":{}})"};
    case FakeNphiesFailure::invalidUtf8:
        // The byte C3 announces a two-byte character, but 28 is no continuation byte. The text is
        // written by hand because json's dump() throws on invalid UTF-8.
        return {200, "application/fhir+json", "{\"resourceType\":\"Bundle\",\"type\":\"message\",\"id\":\"\xC3\x28\",\"entry\":[]}"};
    case FakeNphiesFailure::stall: return {200, "", "", false, true};
    case FakeNphiesFailure::oversized:
        return {200, "application/fhir+json", R"({"resourceType":"Bundle","note":")" + std::string(9u << 20, 'x') + "\"}"};
    case FakeNphiesFailure::fatalError: {
        json outcome{{"fullUrl", "http://nphies.sa/OperationOutcome/oo-2"},
                     {"resource",
                      {{"resourceType", "OperationOutcome"},
                       {"id", "oo-2"},
                       {"issue", json::array({json{{"severity", "error"},
                                                   {"code", "structure"},
                                                   {"details", {{"coding", json::array({json{{"system", "http://nphies.sa/terminology/CodeSystem/validation-error"},
                                                                                              {"code", "GE-00005"},
                                                                                              {"display", "Unable to resolve a reference"}}})}}}}})}}}};
        return {200, "application/fhir+json", replyBundle(json::array({header(event, "fatal-error"), outcome})).dump()};
    }
    default: break;
    }
    if (replyMaker_) return {200, "application/fhir+json", replyMaker_(bundle).dump()};
    if (r.event == "poll-request") {
        json entries = json::array({header(event, "ok")});
        int n = 0;
        // n numbers replies and loose questions together: two queued replies and one question
        // become p1, p2 and q3, so their fullUrls do not repeat.
        for (const auto& [identifier, response] : pollQueue_)
            entries.push_back(json{{"fullUrl", "http://payer.example/ClaimResponse/p" + std::to_string(++n)},
                                   {"resource", claimResponseResource(response, identifier, false)}});
        pollQueue_.clear();
        json outputs = json::array();
        std::vector<json> carried;
        std::vector<Carried> queue = carriedQueue_;
        for (const Asked& a : infoQueue_)
            if (!a.carried)
                entries.push_back(json{{"fullUrl", "http://payer.example/CommunicationRequest/q" + std::to_string(++n)},
                                       {"resource", infoRequestResource(a.request, a.identifier)}});
        // Carried questions join the carried replies, marked by the outcome "__ask__", so that one
        // loop wraps both; the question's own content comes from `asked`. A scripted ClaimResponse
        // must not use that outcome.
        for (const Asked& a : infoQueue_)
            if (a.carried) queue.push_back({a.identifier, FakeClaimResponse{.outcome = "__ask__", .disposition = a.request.text,
                                                                            .created = a.request.authoredOn},
                                            FakeCarriedHeader::matching});
        std::map<std::string, FakeInfoRequest> asked;
        for (const Asked& a : infoQueue_)
            if (a.carried) asked[a.identifier] = a.request;
        infoQueue_.clear();
        for (const Carried& c : queue) {
            const json request = requestHeaders_.count(c.identifier) ? requestHeaders_[c.identifier] : json::object();
            // The count so far gives the last digit: the first carried message ends in 0, the
            // second in 1. The modulo keeps the id at GUID length, so ids are distinct for up to
            // ten messages in a poll.
            const std::string inner = "8d8d8d8d-0000-4000-8000-00000000000" + std::to_string(carried.size() % 10);
            json h = ::tesvar::testing::header(responseEvent(request.value("eventCoding", json::object()).value("code", "claim-request")), "ok",
                            c.header == FakeCarriedHeader::otherMessage ? "11111111-2222-4333-8444-555555555555"
                                                                        : request.value("id", ""));
            // A reply travels the other way, so the request's receiver becomes the sender and its
            // sender the receiver. Both are copies, so the changes for otherSender and
            // otherReceiver leave the remembered header as it was.
            json sender = request.contains("destination") ? request["destination"][0]["receiver"] : json::object();
            json receiver = request.contains("sender") ? request["sender"] : json::object();
            if (c.header == FakeCarriedHeader::otherSender) sender["identifier"]["value"] = "7999999";
            if (c.header == FakeCarriedHeader::otherReceiver) receiver["identifier"]["value"] = "99999";
            h["resource"]["sender"] = sender;
            h["resource"]["destination"] = json::array({json{{"endpoint", "https://provider.example"}, {"receiver", receiver}}});
            const bool question = c.response.outcome == "__ask__";
            json message = replyBundle(json::array(
                {h, question ? json{{"fullUrl", "http://payer.example/CommunicationRequest/c" + std::to_string(carried.size() + 1)},
                                    {"resource", infoRequestResource(asked[c.identifier], c.identifier)}}
                             : json{{"fullUrl", "http://payer.example/ClaimResponse/c" + std::to_string(carried.size() + 1)},
                                    {"resource", claimResponseResource(c.response, c.identifier, false)}}}));
            // The Task output, the fullUrl and the Bundle's id have to agree on `inner`, because
            // that is how a client gets from the Task to the message.
            message["id"] = inner;
            outputs.push_back(json{{"type", {{"text", "response"}}}, {"valueReference", {{"reference", "Bundle/" + inner}}}});
            carried.push_back(json{{"fullUrl", "http://nphies.sa/Bundle/" + inner}, {"resource", std::move(message)}});
        }
        carriedQueue_.clear();
        if (!carried.empty()) {
            entries.push_back(json{{"fullUrl", "http://nphies.sa/Task/poll-1"},
                                   {"resource", {{"resourceType", "Task"}, {"id", "poll-1"}, {"status", "completed"},
                                                 {"intent", "order"}, {"output", std::move(outputs)}}}});
            for (json& m : carried) entries.push_back(std::move(m));
        }
        // These two go out even when the queues were empty. Both name CL1, so a client that
        // matched by identifier without looking at the resource type would take them for an answer
        // to that claim.
        entries.push_back(json{{"fullUrl", "http://payer.example/PaymentReconciliation/1"},
                               {"resource", {{"resourceType", "PaymentReconciliation"}, {"id", "pr-1"}, {"status", "active"},
                                             {"request", {{"identifier", {{"value", "CL1"}}}}}}}});
        entries.push_back(json{{"fullUrl", "http://payer.example/CoverageEligibilityResponse/1"},
                               {"resource", {{"resourceType", "CoverageEligibilityResponse"}, {"id", "cer-9"}, {"outcome", "complete"},
                                             {"request", {{"identifier", {{"value", "CL1"}}}}}}}});
        return {200, "application/fhir+json", replyBundle(entries).dump()};
    }
    json resource;
    if (r.event == "eligibility-request") {
        resource = json{{"resourceType", "CoverageEligibilityResponse"}, {"id", "cer-1"}, {"status", "active"}, {"outcome", "complete"}};
        if (eligibilityDisposition_) resource["disposition"] = *eligibilityDisposition_;
        json insurance = json::object();
        if (inforce_) insurance["inforce"] = *inforce_;
        resource["insurance"] = json::array({insurance});
    } else {
        std::string claimIdentifier;
        for (const json& entry : bundle.value("entry", json::array()))
            if (entry.contains("resource") && entry["resource"].value("resourceType", "") == "Claim")
                claimIdentifier = entry["resource"]["identifier"][0].value("value", "");
        // The search runs before the identifier is added, so a claim is not its own duplicate:
        // with detection on, the first CL12 gets the scripted response and the second gets
        // BV-00027.
        const bool duplicate =
            duplicates_ && std::find(seenClaims_.begin(), seenClaims_.end(), claimIdentifier) != seenClaims_.end();
        seenClaims_.push_back(claimIdentifier);
        resource = claimResponseResource(claimResponse_, claimIdentifier, duplicate);
    }
    json replyEntries = json::array({header(event, "ok"), json{{"fullUrl", "http://payer.example/" + resource.value("resourceType", "") + "/1"}, {"resource", resource}}});
    // An eligibility reply does not carry the question. The identifier is read back from the
    // ClaimResponse just built, so both resources name the same claim.
    if (replyInfoRequest_ && resource.value("resourceType", "") == "ClaimResponse")
        replyEntries.push_back(json{{"fullUrl", "http://payer.example/CommunicationRequest/1"},
                                    {"resource", infoRequestResource(*replyInfoRequest_, resource["request"]["identifier"].value("value", ""))}});
    const json reply = replyBundle(replyEntries);
    Answer a{200, "application/fhir+json", reply.dump()};
    if (failure_ == FakeNphiesFailure::bundleWith500) a.status = 500;
    if (failure_ == FakeNphiesFailure::cutMidBody) a.cut = true;
    return a;
}

}  // namespace tesvar::testing
