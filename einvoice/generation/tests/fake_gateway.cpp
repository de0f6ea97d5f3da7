/*
 * Runs an HTTP server inside the test process and answers five routes under each of three
 * environment prefixes through one shared handler. The handler copies the headers, checks the
 * invoice in the body, then takes mutex_ to judge credentials, choose a scripted or automatic
 * reply and record the request. Automatic onboarding has an order: a compliance call issues a
 * token, three compliance invoices must pass with it, and then a production call issues the
 * credentials that clearance and reporting accept. This state is shared by the three environments,
 * so a certificate issued under one prefix also counts under the others.
 */
#include "einvoice/generation/tests/fake_gateway.h"

#include <httplib.h>

#include <condition_variable>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "core/files/base64.h"
#include "einvoice/generation/zatca_response.h"
#include "einvoice/signing/certificate_fields.h"
#include "einvoice/xml/invoice_hash.h"

namespace tesvar::testing {

namespace {

// Takes the first open marker and the nearest close after it: "<a>x</a>" with "<a>" and "</a>"
// gives "x". A missing marker and an empty element both give an empty string, so callers cannot
// tell them apart.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t at = text.find(open);
    if (at == std::string::npos) return {};
    const std::size_t from = at + open.size();
    const std::size_t end = text.find(close, from);
    return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

// The hash arrives as Base64 and is decoded first. Its bytes are the signed message, and
// EVP_DigestVerify applies SHA-256 to them again, so the signature covers the digest of the hash
// bytes, not of the XML. Input that does not decode, or a certificate that does not parse, gives
// false.
bool signatureVerifies(const std::string& xml, const std::string& hash) {
    const auto signature = decodeBase64(between(xml, "<ds:SignatureValue>", "</ds:SignatureValue>"));
    const auto der = decodeBase64(between(xml, "<ds:X509Certificate>", "<"));
    const auto hashBytes = decodeBase64(hash);
    if (!signature || !der || !hashBytes || signature->empty() || der->empty()) return false;
    // d2i_X509 moves the pointer it is given past the bytes it read, so it gets a separate
    // variable.
    const unsigned char* p = der->data();
    std::unique_ptr<X509, decltype(&X509_free)> certificate(d2i_X509(nullptr, &p, static_cast<long>(der->size())), &X509_free);
    if (!certificate) return false;
    // This key is borrowed from the certificate and must not be freed here; it is valid as long as
    // the certificate lives.
    EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
    return EVP_DigestVerify(context.get(), signature->data(), signature->size(), hashBytes->data(), hashBytes->size()) == 1;
}

// Walks the decoded QR as records of one tag byte, one length byte and the value. The bytes 06 03
// 61 62 63 give tag 6 the value "abc" and move the position from 0 to 5. Tags 6 and 7 are compared
// with the hash and signature as Base64 text, not as decoded bytes.
bool qrMatches(const std::string& xml, const std::string& hash) {
    const auto qr = decodeBase64(clearedQrText(xml));
    if (!qr) return false;
    std::string tag6, tag7;
    for (std::size_t at = 0; at + 1 < qr->size();) {
        const std::size_t length = (*qr)[at + 1];
        // A length that runs past the end must be refused before the iterators are formed, as they
        // would point outside the buffer.
        if (at + 2 + length > qr->size()) return false;
        const std::string value(qr->begin() + static_cast<long>(at + 2), qr->begin() + static_cast<long>(at + 2 + length));
        if ((*qr)[at] == 6) tag6 = value;
        if ((*qr)[at] == 7) tag7 = value;
        at += 2 + length;
    }
    return tag6 == hash && tag7 == between(xml, "<ds:SignatureValue>", "</ds:SignatureValue>");
}

// Copies the text out because the pointer refers to the BIO's own memory; the caller still owns
// the BIO.
std::string fakeGatewayBioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// The request the compliance call carries: the csr member, Base64 of the PEM text.
std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> requestOf(const std::string& body) {
    // A unique_ptr whose deleter is a function pointer has no default constructor, so the null
    // result needs its deleter spelled out.
    std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> none(nullptr, &X509_REQ_free);
    try {
        const auto pem = decodeBase64(nlohmann::json::parse(body).at("csr").get<std::string>());
        if (!pem) return none;
        // The BIO reads straight from pem without copying, so pem has to outlive it. Text that is
        // not a PEM request makes the reader return null, the same result as a body that fails to
        // parse.
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())), &BIO_free);
        return {PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr), &X509_REQ_free};
    } catch (const std::exception&) {
        return none;
    }
}

// A certificate for the request's key and subject, signed by the fake's CA; as the gateway returns it:
// Base64 of the Base64 text of the DER.
std::string issueFor(X509_REQ* request, EVP_PKEY* caKey, int serialNumber) {
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    // X.509 versions are counted from zero, so 2 means version 3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 7000 + serialNumber);
    X509_NAME* issuer = X509_NAME_new();
    X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Fake Gateway CA"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer);
    // Setting the issuer copied the name, so this one is freed here.
    X509_NAME_free(issuer);
    X509_set_subject_name(cert.get(), X509_REQ_get_subject_name(request));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365);
    X509_set_pubkey(cert.get(), X509_REQ_get0_pubkey(request));
    // The signature covers the fields set above, so signing comes last; a field changed afterwards
    // would invalidate it. A failure is reported as an empty token.
    if (X509_sign(cert.get(), caKey, EVP_sha256()) <= 0) return {};
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(bio.get(), cert.get());
    return encodeBase64(stripPem(fakeGatewayBioText(bio.get())));
}

// The key is generated on the first call and kept for the whole process, so gateways created in
// the same run sign with the same CA key.
std::shared_ptr<EVP_PKEY> caKey() {
    static std::shared_ptr<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp256k1"), &EVP_PKEY_free);
    return key;
}

}  // namespace

FakeReply FakeGateway::automaticReply(const std::string& route, const std::string& body, FakeGatewayRequest& r) {
    // Called with mutex_ held.
    if (route == "compliance") {
        auto request = requestOf(body);
        // Checked before the OTP is judged, so the recorded request tells whether the CSR held
        // even when the answer is "Invalid OTP". A null request stops the expression before it is
        // dereferenced.
        r.csrVerifies = request && X509_REQ_verify(request.get(), X509_REQ_get0_pubkey(request.get())) == 1;
        if (!r.otpMatches) return {400, R"({"errors":["Invalid OTP"]})"};
        if (!r.csrVerifies) return {400, R"({"errors":["Invalid-CSR"]})"};
        // The counter is shared with production certificates. On a new gateway the first
        // compliance call gets serial 7001, "compliance-secret-1" and request id 1234567891; a
        // production call after it gets serial 7002 and "production-secret-2".
        issued_.complianceToken = issueFor(request.get(), caKey().get(), ++issuedCount_);
        issued_.complianceSecret = "compliance-secret-" + std::to_string(issuedCount_);
        issued_.requestId = std::to_string(1234567890 + issuedCount_);
        // A new compliance certificate starts the count again, so earlier passes do not carry over
        // to it.
        issued_.compliancePassed = 0;
        // Keeps the whole JSON body, not just the PEM, because the production branch passes it
        // through requestOf again.
        issuedCsr_ = body;
        nlohmann::ordered_json answer{{"requestID", std::stoll(issued_.requestId)},
                                      {"dispositionMessage", "ISSUED"},
                                      {"binarySecurityToken", issued_.complianceToken},
                                      {"secret", issued_.complianceSecret},
                                      {"errors", nlohmann::json::array()}};
        return {200, answer.dump()};
    }
    // Built from the latest issue, so a further compliance call makes the previous compliance
    // credentials stop matching.
    const std::string complianceAuthorization =
        "Basic " + encodeBase64(issued_.complianceToken + ":" + issued_.complianceSecret);
    if (route == "compliance/invoices") {
        // Without the check for an empty token, a header encoding just ":" would match before
        // anything was issued.
        r.credentialsMatch = !issued_.complianceToken.empty() && r.authorization == complianceAuthorization;
        if (!r.credentialsMatch) return {401, ""};
        // The handler set these three flags before taking the lock; this branch just reads them.
        if (r.hashMatches && r.signatureVerifies && r.qrMatches) {
            ++issued_.compliancePassed;
            return {200, R"({"validationResults":{"status":"PASS","infoMessages":[],"warningMessages":[],"errorMessages":[]},"reportingStatus":"REPORTED"})"};
        }
        return {400, R"({"validationResults":{"status":"ERROR","errorMessages":[{"code":"invalid-signature","message":"The invoice hash, signature or QR does not match"}]}})"};
    }
    if (route == "production/csids") {
        r.credentialsMatch = !issued_.complianceToken.empty() && r.authorization == complianceAuthorization;
        if (!r.credentialsMatch) return {401, ""};
        std::string id;
        try {
            const auto value = nlohmann::json::parse(body).at("compliance_request_id");
            // The id may come as a JSON string or a number: "1234567891" and 1234567891 both end
            // as the same text. A body that cannot be read leaves id empty, which differs from the
            // issued id and gives the 400 below.
            id = value.is_string() ? value.get<std::string>() : value.dump();
        } catch (const std::exception&) {
        }
        if (id != issued_.requestId) return {400, R"({"code":"Invalid-Request-ID","message":"compliance_request_id is not known"})"};
        // Counts accepted calls: after two the answer is still 400, after the third the
        // certificate is issued.
        if (issued_.compliancePassed < 3) return {400, R"({"code":"Missing-ComplianceSteps","message":"Compliance steps are not completed"})"};
        auto request = requestOf(issuedCsr_);
        issued_.productionToken = issueFor(request.get(), caKey().get(), ++issuedCount_);
        issued_.productionSecret = "production-secret-" + std::to_string(issuedCount_);
        // Added to the list rather than replacing an entry, so credentials from an earlier
        // production call stay valid after a renewal.
        productionAuthorizations_.push_back("Basic " + encodeBase64(issued_.productionToken + ":" + issued_.productionSecret));
        nlohmann::ordered_json answer{{"requestID", std::stoll(issued_.requestId) + 1},
                                      {"tokenType", "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3"},
                                      {"dispositionMessage", "ISSUED"},
                                      {"binarySecurityToken", issued_.productionToken},
                                      {"secret", issued_.productionSecret}};
        return {200, answer.dump()};
    }
    // Clearance and reporting end here. The hash, signature and QR results are recorded for the
    // test to inspect but do not change this answer.
    if (!r.credentialsMatch) return {401, ""};
    return {200, "{}"};
}

FakeGateway::FakeGateway(std::string certificate, std::string secret)
    : LoopbackHttpsService({}, "fake e-invoicing gateway", {.tls = false}),
      expectedAuthorization_("Basic " + encodeBase64(certificate + ":" + secret)) {
    auto handleAt = [this](std::string environment, std::string route) {
        // environment and route are captured by value because the handler runs long after the
        // registering loop has ended. this is captured too, so the server has to stop before the
        // members go away.
        return [this, environment, route](const httplib::Request& req, httplib::Response& res) {
            FakeGatewayRequest r;
            r.path = req.path;
            r.environment = environment;
            r.authorization = req.get_header_value("authorization");
            r.clearanceStatus = req.get_header_value("clearance-status");
            r.acceptVersion = req.get_header_value("accept-version");
            r.otp = req.get_header_value("OTP");
            r.accept = req.get_header_value("accept");
            r.acceptLanguage = req.get_header_value("accept-language");
            r.contentType = req.get_header_value("content-type");
            r.body = req.body;
            // A prefix test: "invoices/clearance/single" is not onboarding, while
            // "compliance/invoices" is, since the word does not stand at its start.
            const bool onboarding = route.rfind("invoices/", 0) != 0;
            if (route == "compliance/invoices" || !onboarding) {
                try {
                    const auto json = nlohmann::json::parse(req.body);
                    // value() throws when the invoice is not Base64, which lands in the catch
                    // below like malformed JSON or a missing member, and the request is still
                    // recorded and answered.
                    const auto xml = decodeBase64(json.at("invoice").get<std::string>()).value();
                    const std::string text(xml.begin(), xml.end()), hash = json.at("invoiceHash").get<std::string>();
                    r.hashMatches = zatcaInvoiceHash(text) == hash;
                    r.signatureVerifies = signatureVerifies(text, hash);
                    r.qrMatches = qrMatches(text, hash);
                } catch (const std::exception&) {
                    r.hashMatches = false;
                }
            }
            FakeReply reply{200, "{}"};
            bool scripted = false;
            std::chrono::milliseconds latency{0};
            {
                std::unique_lock lock(mutex_);
                r.otpMatches = !r.otp.empty() && r.otp == otp_;
                if (!onboarding) {
                    r.credentialsMatch = r.authorization == expectedAuthorization_;
                    // Accepts the constructor's credentials or those of a production certificate
                    // this gateway issued.
                    for (const std::string& a : productionAuthorizations_) r.credentialsMatch = r.credentialsMatch || r.authorization == a;
                }
                if (!replies_.empty()) {
                    reply = replies_.front();
                    // An entry marked automatic also uses up its place in the script, so it can
                    // stand between two fixed replies.
                    replies_.erase(replies_.begin());
                    scripted = !reply.automatic;
                }
                if (!scripted) {
                    // automaticReply returns a fresh reply with hold unset, so the scripted hold
                    // is carried over by hand.
                    const bool hold = reply.hold;
                    reply = automaticReply(route, req.body, r);
                    reply.hold = hold;
                }
                // Recorded after automaticReply has filled in its flags, yet before the hold, so
                // waitForRequests can return while the client is still waiting for its answer.
                requests_.push_back(r);
                requestArrived_.notify_all();
                // Waiting gives up mutex_, so other requests, script() and release() can proceed
                // meanwhile.
                if (reply.hold) releasedChanged_.wait(lock, [this] { return released_; });
                latency = latency_;
            }
            // Slept outside the lock, so that concurrent calls are each delayed but do not queue
            // behind one another.
            if (latency.count() > 0) std::this_thread::sleep_for(latency);
            // Wrong credentials override a scripted clearance or reporting reply, though the
            // script entry has already been consumed.
            if (scripted && !onboarding && !r.credentialsMatch) reply = {401, ""};
            res.status = reply.status;
            if (!reply.body.empty()) res.set_content(reply.body, "application/json");
        };
    };
    for (const char* environment : {"core", "simulation", "developer-portal"}) {
        const std::string base = std::string("/e-invoicing/") + environment + "/";
        for (const char* route : {"compliance", "compliance/invoices", "production/csids", "invoices/clearance/single",
                                  "invoices/reporting/single"}) {
            server().Post(base + route, handleAt(environment, route));
        }
    }
    // Started once the routes are registered, so no request can meet a missing one.
    start();
}

FakeGateway::~FakeGateway() {
    // Wakes handlers still holding a reply before the server stops; otherwise a thread could be
    // left waiting on a condition nobody will signal.
    release();
    stop();
}

std::string FakeGateway::origin() const { return LoopbackHttpsService::baseUrl(); }
std::string FakeGateway::baseUrl() const { return origin() + "/e-invoicing/core"; }

void FakeGateway::script(std::vector<FakeReply> replies) {
    std::lock_guard lock(mutex_);
    // Replaces what was left of an earlier script; recorded requests are kept.
    replies_ = std::move(replies);
    released_ = false;  // a held reply of this script waits for the next release()
}

std::vector<FakeGatewayRequest> FakeGateway::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeGateway::waitForRequests(std::size_t n) const {
    std::unique_lock lock(mutex_);
    // n counts from the construction of the gateway, not from the last script. It returns at once
    // if that many have arrived, and otherwise blocks without a time limit.
    requestArrived_.wait(lock, [&] { return requests_.size() >= n; });
}

void FakeGateway::setOtp(std::string otp) {
    std::lock_guard lock(mutex_);
    otp_ = std::move(otp);
}

FakeIssued FakeGateway::issued() const {
    std::lock_guard lock(mutex_);
    return issued_;
}

std::string refusingBaseUrl() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero, which lets the system pick a free one; getsockname then reads which it
    // was. The socket is closed without ever listening, so a connection to that port is refused.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/e-invoicing/core";
}

void FakeGateway::setLatency(std::chrono::milliseconds latency) {
    std::lock_guard lock(mutex_);
    latency_ = latency;
}

void FakeGateway::release() {
    {
        std::lock_guard lock(mutex_);
        // Stays set until the next script(), so a held reply whose request arrives after release()
        // goes out without waiting.
        released_ = true;
    }
    releasedChanged_.notify_all();
}

namespace {

// Unlike fakeGatewayBioText this also frees the BIO, which must not be used afterwards; the text
// is copied first because the memory goes with it.
std::string takeBioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return text;
}

}  // namespace

DeviceCertificate::DeviceCertificate(const std::string& commonName) {
    EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp256k1");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 4242);
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    // Issuer and subject are the same name and the certificate is signed with its own key, which
    // makes it self-signed.
    X509_set_subject_name(cert, name);
    X509_NAME_free(name);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 365);
    X509_set_pubkey(cert, pkey);
    X509_sign(cert, pkey, EVP_sha256());
    BIO* c = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(c, cert);
    certificate = takeBioText(c);
    BIO* k = BIO_new(BIO_s_mem());
    // The traditional form writes the EC key as SEC1 PEM rather than PKCS#8, and the null cipher
    // leaves it unencrypted.
    PEM_write_bio_PrivateKey_traditional(k, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    key = takeBioText(k);
    X509_free(cert);
    EVP_PKEY_free(pkey);
}

}  // namespace tesvar::testing
