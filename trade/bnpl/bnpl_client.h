#pragma once
// What the two buy-now-pay-later provider clients share: the records that pass through their operations,
// the transport beneath them (live HTTP, or the built-in demonstration simulator), the guarded request step
// with its error texts and the international form of a phone number.
//
// The operations block until the provider answers; the screens run them on a worker, never on the UI
// thread.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesvar {

class HttpClient;

using BnplJson = nlohmann::ordered_json;
using BnplTextMap = std::map<std::string, std::string>;

// A refusal or an error answer of a provider (or a refusal of the payment service), written for the user.
class BnplError : public std::runtime_error {
public:
    explicit BnplError(const std::string& message) : std::runtime_error(message) {}
};

struct BnplBuyer {
    std::string name;
    std::string phone;  // as typed
    std::optional<std::string> email;
    std::optional<std::string> birthDate;
    std::optional<std::string> city;
    std::optional<std::string> address;
    std::optional<std::string> registeredSince;
};

struct BnplOrderItem {
    std::string title;
    int quantity = 1;
    double amount = 0;  // the whole line's amount; the clients send it as the unit price of one
    std::string reference;
};

struct BnplSession {
    std::string orderId;
    std::optional<std::string> sessionId;
    std::optional<std::string> qrData;
    std::optional<std::string> webUrl;
    bool linkSent = false;
};

struct BnplStatusReport {
    std::string status;  // "created", "authorized", "captured", "closed", "rejected" or "expired"
    double captured = 0;
    double refunded = 0;
    std::string providerStatus;
};

// A parsed request address: "https://host[:port]" and the path that follows it.
struct BnplUrl {
    std::string origin;
    std::string path;
    std::string host() const;
    std::string text() const { return origin + path; }
};
BnplUrl bnplUrl(const std::string& origin, const std::string& path);

struct BnplReply {
    int status = 0;
    BnplJson body;  // an object, an array, a string, a number or null
};

class BnplTransport {
public:
    virtual ~BnplTransport() = default;
    // "GET", or a POST of the body as JSON (no body when it is null).
    virtual BnplReply send(const std::string& method, const BnplUrl& url, const BnplTextMap& headers,
                           const std::optional<BnplJson>& body) = 0;
};

// The live transport over the project's HTTP client: 40 seconds for the whole exchange, the reply decoded
// as UTF-8 (malformed bytes fail), an empty reply as null, JSON when it parses, else the text itself.
// Transport failures (HttpError, or a runtime_error for undecodable bytes) are thrown as they are.
class BnplHttpTransport : public BnplTransport {
public:
    BnplHttpTransport();
    // For the tests: the client to send with, an origin that stands in for every provider address (a fake
    // server on this machine), and a shorter limit.
    BnplHttpTransport(std::shared_ptr<HttpClient> client, std::string originOverride,
                      std::chrono::milliseconds limit = std::chrono::seconds(40));
    BnplReply send(const std::string& method, const BnplUrl& url, const BnplTextMap& headers,
                   const std::optional<BnplJson>& body) override;

private:
    std::shared_ptr<HttpClient> client_;
    std::string originOverride_;
    std::chrono::milliseconds limit_;
};

// Sends through the transport; a 2xx reply gives its body when that is an object (else an empty object);
// any other status throws BnplError with the provider's label.
BnplJson sendBnplRequest(BnplTransport& transport, const std::string& label, const std::string& method,
                         const BnplUrl& url, const BnplTextMap& headers, const std::optional<BnplJson>& body);

// The international form without "+": "0551234567" with "966" → "966551234567".
std::string normalizeBnplPhone(const std::string& phone, const std::string& countryCode);

// The loose readers of reply fields: a missing member reads as null, text as itself, a number as its digits.
const BnplJson& bnplMember(const BnplJson& object, const char* key);
std::string bnplText(const BnplJson& value);
double bnplNumber(const BnplJson& value);

// The current time in UTC, "2026-12-16T09:30:00Z".
std::string bnplUtcNowText();

class BnplClient {
public:
    virtual ~BnplClient() = default;
    virtual std::string providerKey() const = 0;
    virtual std::string providerLabel() const = 0;
    virtual std::string currency() const = 0;
    virtual std::vector<std::string> configurationProblems() const = 0;
    virtual std::optional<std::string> checkEligibility(const std::optional<std::string>& email,
                                                        const std::string& phone, double amount) = 0;
    virtual BnplSession createCheckout(const BnplBuyer& buyer, const std::vector<BnplOrderItem>& items,
                                       const std::string& mode, const std::string& reference, double amount) = 0;
    virtual void cancelCheckout(const std::optional<std::string>& sessionId) = 0;
    virtual BnplStatusReport fetchStatus(const std::string& orderId) = 0;
    // The status as the provider holds it, changing nothing there (a read that would also authorise an
    // approved order does not): for payments the system has given up.
    virtual BnplStatusReport peekStatus(const std::string& orderId) { return fetchStatus(orderId); }
    // Withdraws a checkout the buyer has not completed, so that he can no longer approve it.
    virtual void withdrawCheckout(const std::string& orderId, const std::optional<std::string>& sessionId,
                                  double amount) {
        (void)orderId, (void)amount;
        cancelCheckout(sessionId);
    }
    virtual void capturePayment(const std::string& orderId, const std::string& reference, double amount) = 0;
    virtual void refundPayment(const std::string& orderId, const std::string& reference,
                               const std::optional<std::string>& reason, double amount) = 0;
    virtual void voidPayment(const std::string& orderId, double amount) = 0;

    bool demo() const { return demo_; }

protected:
    BnplClient(bool demo, std::shared_ptr<BnplTransport> transport);
    BnplTransport& transport() { return *transport_; }

private:
    bool demo_;
    std::shared_ptr<BnplTransport> transport_;
};

}  // namespace tesvar
