#pragma once
// The authority's gateway as the tests see it, on 127.0.0.1 only: the clearance and reporting paths under a
// base path, answers scripted per call, every request recorded. Each request is checked as the authority
// would: the Basic credentials, the hash recomputed from the invoice text.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tesvar::testing {

struct FakeRequest {
    std::string path;
    std::string authorization;
    std::string clearanceStatus;  // the clearance-status header
    std::string acceptVersion;
    std::string body;
    bool credentialsMatch = false;
    bool hashMatches = false;
    bool signatureVerifies = false;  // over the hash bytes, with the key of the certificate in the text
    bool qrMatches = false;          // the QR in the text carries the hash and the signature of the text
};

struct FakeReply {
    int status = 200;
    std::string body;
    // Held until release() is called: a gateway slower than the client's limit.
    bool hold = false;
};

class FakeGateway {
public:
    // The Basic credentials the gateway accepts.
    FakeGateway(std::string certificate, std::string secret);
    ~FakeGateway();
    std::string baseUrl() const;  // http://127.0.0.1:<port>/e-invoicing/core
    // The next replies, in order; when they run out, 200 with an empty object.
    void script(std::vector<FakeReply> replies);
    std::vector<FakeRequest> requests() const;
    void release();
    // Returns once n requests have arrived (the event itself, never a time).
    void waitForRequests(std::size_t n) const;
    // Every answer leaves this long after its request arrived, as a distant gateway's would (benchmarks).
    void setLatency(std::chrono::milliseconds latency);

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::string expectedAuthorization_;
    mutable std::mutex mutex_;
    std::vector<FakeReply> replies_;
    std::vector<FakeRequest> requests_;
    bool released_ = false;
    std::chrono::milliseconds latency_{0};
    std::condition_variable releasedChanged_;
    mutable std::condition_variable requestArrived_;
};

// A gateway base on 127.0.0.1 where nothing listens: every connection is refused (a gateway that is down).
std::string refusingBaseUrl();

}  // namespace tesvar::testing
