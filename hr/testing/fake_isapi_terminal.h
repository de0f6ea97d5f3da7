#pragma once
// A Hikvision terminal on 127.0.0.1 for the ISAPI tests, on cpp-httplib: device information, clock read and
// setting, access-event and user searches with paging, following the public ISAPI documentation. Its login is
// none, Basic or Digest (with the variants terminals show: no qop, auth-int only, MD5-sess, no nonce, a stale
// nonce after some requests); it checks every Digest answer against its own password and counts every request,
// so a test can see that nothing follows a refusal. A TLS mode serves https with a test certificate; the
// listener is the common loopback one, so plain HTTP is its default here, as a terminal on the LAN answers.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/testing/loopback_https_service.h"

namespace tesvar::testing {

class FakeIsapiTerminal : public LoopbackHttpsService {
public:
    enum class Auth { none, basic, digest };
    struct Options {
        Auth auth = Auth::digest;
        std::string user = "admin";
        std::string password = "Secret123";
        std::string realm = "DS-K1T";
        std::optional<std::string> qop = std::string("auth");
        std::string algorithm = "MD5";
        bool noNonce = false;
        int staleAfter = 0;        // after this many accepted answers, one stale=true challenge (0: never)
        bool alwaysStale = false;  // every answer is called stale
        bool tls = false;
        std::string folder;  // for the TLS certificate files
    };

    struct Event {
        std::string pin;
        std::string time;  // as the terminal writes it
        int minor = 75;
        std::int64_t serialNo = 0;
        std::string status = "checkIn";
    };

    explicit FakeIsapiTerminal(Options options);
    ~FakeIsapiTerminal() override;

    // Data and failures (set before the client talks to it).
    std::string serial = "ABC123";
    std::string localTime = "2024-03-05T07:58:12+03:00";
    std::vector<Event> events;
    std::vector<std::pair<std::string, std::string>> users;  // employeeNo, name
    std::map<std::string, int> statusOf;                      // path → status answered instead
    std::map<std::string, std::string> bodyOf;                // path → body answered instead (status 200)
    std::optional<std::string> challenge;                     // every request refused 401 with this challenge
    bool timeFails = false;                                   // /ISAPI/System/time answers 500
    bool stallPaging = false;                                 // MORE with the same events forever
    bool zeroMatches = false;                                 // MORE with numOfMatches 0
    void addManyEvents(int n);

    int requests() const { return requests_.load(); }
    std::vector<std::string> authorizations() const;
    std::vector<std::string> eventBodies() const;
    std::string lastClockBody() const;
    // A Digest answer that did not check out (parameter order, nc, uri or response), empty when all did.
    std::string digestFault() const;

private:
    bool authorize(const std::string& method, const std::string& uri, const std::string& header, std::string& challenge);

    Options options_;
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> authorizations_;
    std::vector<std::string> eventBodies_;
    std::string clockBody_;
    std::string digestFault_;
    std::string nonce_ = "6e6f6e63652d31";
    int nonceNumber_ = 1;
    std::uint32_t lastNc_ = 0;
    int accepted_ = 0;
    bool staleSent_ = false;
};

}  // namespace tesvar::testing
