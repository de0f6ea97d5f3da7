#pragma once
// The demonstration simulator: answers the clients' requests in place of the providers' servers while
// demo mode is on, so a payment can be shown without a merchant account. One instance serves the whole
// process; its sessions live as long as the process.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "trade/bnpl/bnpl_client.h"

namespace tesvar {

struct BnplDemoSession {
    std::string id;
    int statusReads = 0;
    bool closed = false;  // for Tamara: cancelled
    bool authorised = false;
    std::vector<double> captured;
    std::vector<double> refunded;
};

class BnplDemoSimulator : public BnplTransport {
public:
    // `delay`: how long each answer takes, like a provider's round trip (none in the tests).
    explicit BnplDemoSimulator(std::chrono::milliseconds delay = std::chrono::milliseconds(300));
    BnplReply send(const std::string& method, const BnplUrl& url, const BnplTextMap& headers,
                   const std::optional<BnplJson>& body) override;

private:
    std::string openDemoSession(const std::string& providerKey);
    BnplReply simulateTabbyRequest(const std::string& method, const std::string& path, const BnplJson& body);
    BnplReply simulateTamaraRequest(const std::string& method, const std::string& path, const BnplJson& body);

    std::chrono::milliseconds delay_;
    std::mutex mutex_;  // one request at a time reads and updates the table
    std::map<std::string, BnplDemoSession> sessions_;
    long long counter_ = 0;
};

// The phone's digits end in "0002".
bool isDemoRejectedPhone(const std::string& phone);

}  // namespace tesvar
