#pragma once
// A fake SMS provider for tests: an HTTPS listener (cpp-httplib) on 127.0.0.1 with a certificate of a
// throw-away authority, so the client checks it exactly as it checks a real provider's. Any path, GET and
// POST; every request is recorded (method, path, raw query, headers, body) and answered by the next scripted
// reply, or 200 "OK" when none is left. It relays nothing anywhere.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/testing/loopback_https_service.h"

namespace tesvar::testing {

struct FakeSmsRequest {
    std::string method;
    std::string path;
    std::string rawQuery;  // as sent, without "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The value of a header (any letter case), empty when absent; and how many times it was sent.
    std::string header(const std::string& name) const;
    int headerCount(const std::string& name) const;
};

struct FakeSmsReply {
    int status = 200;
    std::string body = "OK";
    std::string location = {};  // for a redirect
    bool hold = false;          // answer only when the test releases it (or the fake stops)
    bool drop = false;          // close the connection in the middle of the body
};

class FakeSmsGateway : public LoopbackHttpsService {
public:
    // The certificates are written into `folder`, which must exist.
    explicit FakeSmsGateway(const std::filesystem::path& folder);
    ~FakeSmsGateway() override;

    // "https://127.0.0.1:<port>" + path.
    std::string url(const std::string& path = "/") const;
    void script(std::vector<FakeSmsReply> replies);
    std::vector<FakeSmsRequest> requests() const;
    // Lets every held reply go.
    void release();

private:
    mutable std::mutex mutex_;  // guards the fields below
    std::condition_variable released_;
    bool releasedAll_ = false;
    std::vector<FakeSmsReply> replies_;
    std::vector<FakeSmsRequest> requests_;
};

}  // namespace tesvar::testing
