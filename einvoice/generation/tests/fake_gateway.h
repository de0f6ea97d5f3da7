#pragma once
// The authority's gateway as the tests see it, on 127.0.0.1 only: the onboarding paths (compliance
// certificate, compliance invoices, production certificate) and the clearance and reporting paths, under each
// of the three base paths of the environments; answers scripted per call, every request recorded. Each
// request is checked as the authority would: the OTP, the Basic credentials, the hash recomputed from the
// invoice text, the signature and the QR. Unscripted onboarding calls are answered as the authority does:
// certificates issued by the fake's own test CA for the key of the request sent.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/loopback_https_service.h"

namespace tesvar::testing {

struct FakeGatewayRequest {
    std::string path;
    std::string authorization;
    std::string clearanceStatus;  // the clearance-status header
    std::string acceptVersion;
    std::string body;
    bool credentialsMatch = false;
    bool hashMatches = false;
    bool signatureVerifies = false;  // over the hash bytes, with the key of the certificate in the text
    bool qrMatches = false;          // the QR in the text carries the hash and the signature of the text
    std::string environment;         // "core", "simulation" or "developer-portal": the base path called
    std::string otp;                 // the OTP header
    std::string accept;
    std::string acceptLanguage;
    std::string contentType;
    bool otpMatches = false;
    bool csrVerifies = false;        // the compliance call's request parses and its signature holds
};

struct FakeReply {
    int status = 200;
    std::string body;
    // Held until release() is called after the script was set: a gateway slower than the client's limit.
    bool hold = false;
    // Answered as the authority would, as if nothing was scripted for this call.
    bool automatic = false;
};

// What the fake issued on the onboarding calls (empty until issued).
struct FakeIssued {
    std::string complianceToken;  // binarySecurityToken: Base64 of the Base64 certificate text
    std::string complianceSecret;
    std::string requestId;
    std::string productionToken;
    std::string productionSecret;
    int compliancePassed = 0;     // compliance invoices that passed every check
};

class FakeGateway : public LoopbackHttpsService {
public:
    // The Basic credentials the gateway accepts.
    FakeGateway(std::string certificate, std::string secret);
    ~FakeGateway() override;
    std::string baseUrl() const;  // http://127.0.0.1:<port>/e-invoicing/core
    std::string origin() const;   // http://127.0.0.1:<port>
    // The next replies, in order; when they run out, the automatic answer (for clearance and reporting 200
    // with an empty object).
    void script(std::vector<FakeReply> replies);
    // The OTP the compliance path accepts ("123456" unless set).
    void setOtp(std::string otp);
    FakeIssued issued() const;
    std::vector<FakeGatewayRequest> requests() const;
    void release();
    // Returns once n requests have arrived (the event itself, never a time).
    void waitForRequests(std::size_t n) const;
    // Every answer leaves this long after its request arrived, as a distant gateway's would (benchmarks).
    void setLatency(std::chrono::milliseconds latency);

private:
    FakeReply automaticReply(const std::string& route, const std::string& body, FakeGatewayRequest& request);

    std::string expectedAuthorization_;
    mutable std::mutex mutex_;
    std::vector<FakeReply> replies_;
    std::vector<FakeGatewayRequest> requests_;
    bool released_ = false;
    std::string otp_ = "123456";
    FakeIssued issued_;
    std::string issuedCsr_;  // the PEM request the compliance certificate was issued for
    std::vector<std::string> productionAuthorizations_;
    int issuedCount_ = 0;
    std::chrono::milliseconds latency_{0};
    std::condition_variable releasedChanged_;
    mutable std::condition_variable requestArrived_;
};

// A gateway base on 127.0.0.1 where nothing listens: every connection is refused (a gateway that is down).
std::string refusingBaseUrl();

// A device key on secp256k1 and a self-signed certificate for it, in PEM: what a phase-2 device signs with in the
// tests that send through the fake gateway.
struct DeviceCertificate {
    explicit DeviceCertificate(const std::string& commonName = "EGS1-TEST");
    std::string certificate, key;
};

}  // namespace tesvar::testing
